/*
 * Tests the settings library from end to end: the key=value readers LoadSystemConfig and
 * LoadUserConfig, the merging writer SaveUserConfig, the speaker and font candidate lists, font
 * choice and effect tables, and how TSystemConfig loads the engine's files through the packs and
 * the user's file on disk. ConfigTest gives each test a fresh TSystemConfig and a TContextFixture,
 * and ServeFiles swaps in pack hooks so each test decides which pack files exist. ReadUser,
 * ReadSystem and Write wrap the stream functions, and UserFields flattens a record into strings so
 * whole records compare in one check. The disk tests run in scratch folders and cover backups,
 * links, leftover temporary files and failed syncs.
 */
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/PackLib.h"
#include "foundation/SystemConfigLib.h"
#include "platform/Encoding.h"
#include "platform/FileRoot.h"
#include "platform/FileSystem.h"
#include "tests/support/ContextFixture.h"
#include "tests/support/TestData.h"

using namespace SystemConfigLib;

namespace {

// Each test gets a new fixture, so Settings starts from its start values and Context from an empty
// log and no served files.
class ConfigTest : public ::testing::Test {
protected:
    TSystemConfig Settings;
    // Serves the named files, and no others, as if they were in the packs.
    void ServeFiles(std::map<std::string, std::string> files) {
        // One map is shared by both hooks so the existence check and the loader always agree, and
        // it lives on inside the lambdas after this call returns; calling ServeFiles again
        // replaces both hooks, so files served before are gone.
        auto shared = std::make_shared<std::map<std::string, std::string>>(std::move(files));
        Context.Packs.FileExistsHook = [shared](const std::string& n) { return shared->count(n) > 0; };
        Context.Packs.LoadFileHook = [shared](const std::string& n) -> std::unique_ptr<TMemoryStream> {
            auto it = shared->find(n);
            // A name not in the map loads as null, just as it reports not existing.
            if (it == shared->end()) return nullptr;
            // Each load builds its own stream from the text, so repeated loads of one file each
            // read from the start.
            return std::make_unique<TMemoryStream>(it->second);
        };
    }
    TContextFixture Context;
    // A reference into Context; it is declared after Context, so it binds to a member that is
    // already built.
    const TPackSet& Packs = Context.Packs;
};

// Parses text as a user file into a new TSystemData; the reader sets every key the text lacks to
// its own default.
TSystemData ReadUser(const std::string& text) {
    TSystemData d;
    TMemoryStream s(text);
    LoadUserConfig(d, &s);
    return d;
}

// The same for the system file, which holds screen, title, plug-in and option-tab keys.
TSystemData ReadSystem(const std::string& text) {
    TSystemData d;
    TMemoryStream s(text);
    LoadSystemConfig(d, &s);
    return d;
}

// Merges d into the old text before and returns the whole stream, so the result shows both the
// kept foreign lines and the written keys.
std::string Write(const TSystemData& d, const std::string& before) {
    TMemoryStream s(before);
    SaveUserConfig(d, &s);
    return s.AsString();
}

// Every user setting as a name and a text, for whole-record comparisons.
std::vector<std::string> UserFields(const TSystemData& d) {
    std::vector<std::string> r;
    auto add = [&](const std::string& n, const std::string& v) { r.push_back(n + "=" + v); };
    add("FullScreen", std::to_string(d.FullScreen));
    add("SurfaceMemory", std::to_string(d.SurfaceMemory));
    add("ColorMode", std::to_string(d.ColorMode));
    add("UseGamePad", std::to_string(d.UseGamePad));
    add("FPSLimit", std::to_string(d.FPSLimit));
    add("StreamLength", std::to_string(d.StreamLength));
    add("Interlace", std::to_string(d.Interlace));
    add("CacheSize", std::to_string(d.CacheSize));
    add("MovieDecoder", std::to_string(d.MovieDecoder));
    add("CRCCheck", std::to_string(d.CRCCheck));
    add("TaskTrayMode", std::to_string(d.TaskTrayMode));
    add("ForceDirectSoundMode", std::to_string(d.ForceDirectSoundMode));
    // The Font and ActorVolume loops take their sizes from the record, so every slot is compared;
    // ActorMute is read at the same indexes as ActorVolume.
    for (size_t i = 0; i < d.Font.size(); ++i) {
        const auto& f = d.Font[i];
        add("Font" + std::to_string(i),
            f.Name + "/" + std::to_string(f.Style) + "/" + std::to_string(f.AA) + "/" + std::to_string(f.StyleColor));
    }
    add("Volumes",
        std::to_string(d.BGMVolume) + "/" + std::to_string(d.VOICEVolume) + "/" + std::to_string(d.SEVolume));
    add("Mutes", std::to_string(d.BGMMute) + "/" + std::to_string(d.VOICEMute) + "/" + std::to_string(d.SEMute));
    add("MessageSpeed", std::to_string(d.MessageSpeed));
    add("MessageAlpha", std::to_string(d.MessageAlpha));
    add("AutoPlayWaitTime", std::to_string(d.AutoPlayWaitTime));
    add("AutoPlayClickTime", std::to_string(d.AutoPlayClickTime));
    for (size_t i = 0; i < d.ActorVolume.size(); ++i)
        add("Actor" + std::to_string(i), std::to_string(d.ActorVolume[i]) + "/" + std::to_string(d.ActorMute[i]));
    return r;
}

// ---- key=value syntax ----

TEST_F(ConfigTest, IntegerSyntax) {
    // 40 is the reader's default for FPSLimit, so each case expecting 40 is a value that was
    // rejected, not read.
    struct Case {
        std::string text;
        int32_t want;
    } cases[] = {
        {"FPSLimit=60", 60},
        {"fpslimit=60", 60},                  // names match without regard to case
        {"FPSLIMIT=60\r\nFPSLimit=80", 60},   // the first of duplicate keys
        {"FPSLimit=abc\r\nFPSLimit=80", 40},  // ... even when it does not parse
        {"FPSLimit =60", 40},                 // a blank before "=" belongs to the name
        {"FPSLimit= 60", 60},                 // leading spaces of a number are allowed
        {"FPSLimit=60 ", 40},                 // trailing ones are not
        {"FPSLimit=$3C", 60},
        {"FPSLimit=$3c", 60},
        {"FPSLimit=-$10", -16},
        {"FPSLimit=+7", 7},
        {"FPSLimit=-5", -5},
        {"FPSLimit=2147483647", 2147483647},
        {"FPSLimit=-2147483648", INT32_MIN},
        {"FPSLimit=2147483648", 40},
        {"FPSLimit=$FFFFFFFF", -1},
        {"FPSLimit=$100000000", 40},
        {"FPSLimit=$", 40},
        {"FPSLimit=-", 40},
        {"FPSLimit=", 40},
        {"FPSLimit=0x10", 40},
        {"FPSLimit=1.5", 40},
        {"FPSLimit", 40},
        {"", 40},
    };
    // A leading $ means hex, after an optional sign; the value must fit in 32 bits, so $FFFFFFFF
    // wraps to -1 while 2147483648 and $100000000 are rejected.
    for (const auto& c : cases)
        EXPECT_EQ(ReadUser(c.text).FPSLimit, c.want) << c.text;
}

TEST_F(ConfigTest, BooleanSyntax) {
    // Only TRUE or FALSE, in any case and with no blanks around it, is read; anything else,
    // including 1, 0 and an empty value, leaves the key's default, so two keys with opposite
    // defaults show which values were rejected.
    struct Case {
        std::string value;
        bool whenDefaultTrue, whenDefaultFalse;
    } cases[] = {
        {"TRUE", true, true},    {"true", true, true},    {"tRuE", true, true},   {"FALSE", false, false},
        {"false", false, false}, {"False", false, false}, {" TRUE", true, false}, {"TRUE ", true, false},
        {"1", true, false},      {"0", true, false},      {"yes", true, false},   {"", true, false},
    };
    for (const auto& c : cases) {
        // ConfigSoundTab defaults to true, ConfigStartupSkip to false.
        TSystemData d = ReadSystem("ConfigSoundTab=" + c.value + "\r\nConfigStartupSkip=" + c.value);
        EXPECT_EQ(d.ConfigSoundTab, c.whenDefaultTrue) << c.value;
        EXPECT_EQ(d.ConfigStartupSkip, c.whenDefaultFalse) << c.value;
    }
}

TEST_F(ConfigTest, SystemDefaultsAndValues) {
    // An empty file gives every system key its reader default.
    TSystemData d = ReadSystem("");
    EXPECT_EQ(d.ScreenWidth, 800);
    EXPECT_EQ(d.ScreenHeight, 600);
    EXPECT_EQ(d.GameTitle, "");
    EXPECT_EQ(d.CodeKey, 53041u);
    EXPECT_EQ(d.MinimizeSystemStop, 0);
    EXPECT_EQ(d.ThumWidth, 128);
    EXPECT_EQ(d.ThumHeight, 96);
    EXPECT_EQ(d.QuickSaveCount, 8);
    EXPECT_FALSE(d.ConfigStartupSkip);
    EXPECT_TRUE(d.ConfigSoundTab && d.ConfigGamePadTab && d.ConfigSpecTab && d.ConfigOptionTab && d.ConfigMovie &&
                d.ConfigCRC && d.ConfigSurfaceMemory);
    EXPECT_FALSE(d.ConfigForceWindowMode);
    EXPECT_EQ(d.MulSEVolume, 256);
    EXPECT_EQ(d.MulBGMVolume, 256);
    EXPECT_EQ(d.MulVOICEVolume, 256);

    const std::string title = "テストゲーム"_sj;
    // FormCaption and FormCloseEventLabel are stored as written, % and @ included, and the encoded
    // title comes back byte for byte.
    d = ReadSystem("ScreenWidth=1024\r\nScreenHeight=768\r\nGameTitle=" + title +
                   "\r\nFormCaption=%%%fps fps\r\nFormCloseEventLabel=@@close\r\nThumWidth=160\r\nThumHeight=120\r\n"
                   "QuickSaveCount=3\r\nConfigForceWindowMode=True\r\nMulSEVolume=128\r\nMinimizeSystemStop=1\r\n");
    EXPECT_EQ(d.ScreenWidth, 1024);
    EXPECT_EQ(d.ScreenHeight, 768);
    EXPECT_EQ(d.GameTitle, title);
    EXPECT_EQ(d.FormCaption, "%%%fps fps");
    EXPECT_EQ(d.FormCloseEventLabel, "@@close");
    EXPECT_EQ(d.ThumWidth, 160);
    EXPECT_EQ(d.ThumHeight, 120);
    EXPECT_EQ(d.QuickSaveCount, 3);
    EXPECT_TRUE(d.ConfigForceWindowMode);
    EXPECT_EQ(d.MulSEVolume, 128);
    EXPECT_EQ(d.MinimizeSystemStop, 1);
}

TEST_F(ConfigTest, CodeKeyKeepsLow24Bits) {
    // CodeKey is read as a 64-bit number and keeps only its low 24 bits, so -1 becomes 0xFFFFFF
    // and $FF123456 becomes 0x123456; a value that does not read leaves 53041.
    struct Case {
        std::string value;
        uint32_t want;
    } cases[] = {
        {"1", 1},
        {"16777217", 1},    // 0x1000001: differs from 1 only above bit 23
        {"4294967297", 1},  // read as a 64-bit number, so values past 32 bits still count
        {"$FF123456", 0x123456},
        {"-1", 0xFFFFFF},
        {"x", 53041},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadSystem("CodeKey=" + c.value).CodeKey, c.want) << c.value;
    // MinimizeSystemStop is read in 64 bits and stored in 32.
    EXPECT_EQ(ReadSystem("MinimizeSystemStop=4294967297").MinimizeSystemStop, 1);
}

TEST_F(ConfigTest, PlugInLibrariesSplitAtComma) {
    // Each DLLObject[n] value is split at commas with blanks trimmed and // comments cut off. The
    // first item is the path and the second the class name; more items are dropped, a missing
    // second item leaves the name empty, index 16 is ignored, and the key's case does not matter.
    TSystemData d = ReadSystem(
        "DLLObject[0]=DLL\\Clock.dll , TClockObject // the clock\r\n"
        "dllobject[3]=DLL\\Only.dll\r\n"
        "DLLObject[15]=a,b,c\r\n"
        "DLLObject[16]=DLL\\Ignored.dll,TIgnored\r\n");
    EXPECT_EQ(d.DLLObjectPaths[0], "DLL\\Clock.dll");
    EXPECT_EQ(d.DLLObjectNames[0], "TClockObject");
    EXPECT_EQ(d.DLLObjectPaths[3], "DLL\\Only.dll");
    EXPECT_EQ(d.DLLObjectNames[3], "");
    EXPECT_EQ(d.DLLObjectPaths[15], "a");
    EXPECT_EQ(d.DLLObjectNames[15], "b");
    // Slots with no line keep an empty path and name.
    for (int i : {1, 2, 4, 14})
        EXPECT_EQ(d.DLLObjectPaths[static_cast<size_t>(i)] + d.DLLObjectNames[static_cast<size_t>(i)], "");
}

// ---- user settings ----

TEST_F(ConfigTest, UserDefaultsStartValuesAndIndexedKeys) {
    // Start values: what a first start without a user file has.
    EXPECT_EQ(Settings.Config.ScreenWidth, 800);
    EXPECT_EQ(Settings.Config.ScreenHeight, 600);
    EXPECT_EQ(Settings.Config.MessageSpeed, 10);
    EXPECT_EQ(Settings.Config.AutoPlayClickTime, 2000);
    EXPECT_EQ(Settings.Config.Font[0].AA, 0);
    EXPECT_EQ(Settings.Config.FPSLimit, 40);
    EXPECT_EQ(Settings.Config.StreamLength, 131072);
    EXPECT_EQ(Settings.Config.ColorMode, 1);
    EXPECT_EQ(Settings.Config.ActorVolume[31], 255);
    // DefaultConfig starts all zero.
    EXPECT_EQ(UserFields(Settings.DefaultConfig), UserFields(TSystemData{}));

    // A file with one key: the others take the reader defaults, which differ from the start values.
    TSystemData d = Settings.Config;
    // Loading over a copy of the start values still resets every missing key to the reader
    // default: MessageSpeed goes from 10 to 20 and AutoPlayClickTime from 2000 to 3000, so start
    // values never mix into a loaded user file.
    TMemoryStream s(std::string("FPSLimit=60"));
    LoadUserConfig(d, &s);
    EXPECT_EQ(d.FPSLimit, 60);
    EXPECT_EQ(d.MessageSpeed, 20);
    EXPECT_EQ(d.AutoPlayClickTime, 3000);
    EXPECT_EQ(d.Font[7].AA, 1);
    EXPECT_EQ(d.Font[7].Name, "");
    EXPECT_EQ(d.MovieDecoder, 1);
    EXPECT_EQ(d.CRCCheck, 1);
    EXPECT_EQ(d.MessageAlpha, 255);
    EXPECT_EQ(d.AutoPlayWaitTime, 100);
    EXPECT_EQ(d.BGMVolume, 255);
    EXPECT_EQ(d.ActorVolume[0], 255);
    EXPECT_EQ(d.ActorMute[0], 0);

    // Indexed keys name a slot as Font[n].Field or ActorVolume[n], and their case does not matter.
    // A font name of none, in any case, reads as empty, and StyleColor takes hex.
    d = ReadUser(
        "Font[2].Name=IPAGothic\r\nFont[2].Style=5\r\nFont[2].AA=2\r\nFont[2].StyleColor=$00FF8000\r\n"
        "Font[1].Name=none\r\nFont[3].Name=NONE\r\nfont[4].name=Other\r\n"
        "ActorVolume[31]=100\r\nActorMute[0]=1\r\nActorVolume[32]=1\r\n");
    EXPECT_EQ(d.Font[2].Name, "IPAGothic");
    EXPECT_EQ(d.Font[2].Style, 5);
    EXPECT_EQ(d.Font[2].AA, 2);
    EXPECT_EQ(d.Font[2].StyleColor, 0xFF8000);
    EXPECT_EQ(d.Font[1].Name, "");
    EXPECT_EQ(d.Font[3].Name, "");
    EXPECT_EQ(d.Font[4].Name, "Other");
    EXPECT_EQ(d.ActorVolume[31], 100);
    // Channels with no line keep 255.
    EXPECT_EQ(d.ActorVolume[30], 255);
    EXPECT_EQ(d.ActorMute[0], 1);
}

TEST_F(ConfigTest, MergeKeepsForeignLinesAndReplacesInPlace) {
    TSystemData d = Settings.Config;
    d.FPSLimit = 60;
    d.FullScreen = 1;
    d.SurfaceMemory = 0;
    d.Font[0].Name = "";
    d.Font[1].Name = "IPAGothic";
    d.Font[1].StyleColor = 0xABCDEF;
    d.Font[2].StyleColor = -1;
    d.ActorVolume[3] = 255;
    d.ActorVolume[4] = 17;
    d.ActorMute[5] = 1;
    const std::string before = "MyKey=abc\n// a comment\nfpslimit=30\n\nActorVolume[3]=10\nActorVolume[3]=20\nTail=1";
    TStringList out;
    // The writer goes through the old lines. A line whose key it owns gets the current value, or
    // is dropped when that value is not written; other lines stay as they are; keys not yet
    // present are added after them.
    out.SetText(Write(d, before));
    ASSERT_GE(out.Count(), 6);
    EXPECT_EQ(out[0], "MyKey=abc");
    EXPECT_EQ(out[1], "// a comment");
    EXPECT_EQ(out[2], "FPSLimit=60");  // replaced in place, in the writer's spelling
    EXPECT_EQ(out[3], "");
    EXPECT_EQ(out[4], "Tail=1");        // both lines of a channel at full volume are gone
    EXPECT_EQ(out[5], "FullScreen=1");  // missing keys are appended in the table's order
    EXPECT_EQ(out[6], "SurfaceMemory=0");
    // An empty font name is written as none, which the reader turns back into empty.
    EXPECT_EQ(out.Values("Font[0].Name"), "none");
    EXPECT_EQ(out.Values("Font[1].Name"), "IPAGothic");
    // StyleColor is written as $ and at least six upper-case hex digits; -1 needs all eight.
    EXPECT_EQ(out.Values("Font[1].StyleColor"), "$ABCDEF");
    EXPECT_EQ(out.Values("Font[0].StyleColor"), "$000000");
    EXPECT_EQ(out.Values("Font[2].StyleColor"), "$FFFFFFFF");
    EXPECT_EQ(out.Values("ActorVolume[4]"), "17");
    EXPECT_EQ(out.Values("ActorMute[5]"), "1");
    // A channel at volume 255 with mute 0 writes no lines, and old lines for it are removed rather
    // than rewritten.
    EXPECT_EQ(out.IndexOfName("ActorVolume[3]"), -1);
    EXPECT_EQ(out.IndexOfName("ActorMute[3]"), -1);
    EXPECT_EQ(out.IndexOfName("ActorVolume[0]"), -1);
    // Added keys follow the table's order: all of one font's fields, then the next font's.
    EXPECT_EQ(out.IndexOfName("Font[0].Style") < out.IndexOfName("Font[0].AA"), true);
    EXPECT_LT(out.IndexOfName("Font[0].StyleColor"), out.IndexOfName("Font[1].Name"));

    // Lines end in CR LF, the last one too.
    const std::string written = Write(d, before);
    EXPECT_EQ(written.substr(0, 11), "MyKey=abc\r\n");
    EXPECT_EQ(written.substr(written.size() - 2), "\r\n");

    // Read back, every user setting is what was written, and the foreign lines stay through a
    // second merge.
    TSystemData back = ReadUser(written);
    EXPECT_EQ(UserFields(back), UserFields(d));
    EXPECT_EQ(back.FullScreen, 1);
    EXPECT_EQ(back.SurfaceMemory, 0);
    // Writing the read-back record over its own text changes nothing, byte for byte.
    EXPECT_EQ(Write(back, written), written);
}

TEST_F(ConfigTest, FontNameCannotAddLines) {
    TSystemData d = Settings.Config;
    // A name is cut at its first CR or LF before it is written, so "Face\r\nFPSLimit=1" writes
    // Face and adds no FPSLimit line (FPSLimit stays 40); a name that starts with LF is empty and
    // is written as none.
    d.Font[0].Name = "Face\r\nFPSLimit=1";
    d.Font[1].Name = "\nX";
    TStringList out;
    out.SetText(Write(d, ""));
    EXPECT_EQ(out.Values("Font[0].Name"), "Face");
    EXPECT_EQ(out.Values("Font[1].Name"), "none");
    EXPECT_EQ(out.Values("FPSLimit"), "40");
}

TEST_F(ConfigTest, LineEndsAndMissingFinalNewline) {
    const std::string lines[] = {"ScreenWidth=1024", "GameTitle=Kel", "ScreenHeight=768"};
    for (std::string eol : {"\r\n", "\n", "\r"}) {
        for (bool finalEol : {true, false}) {
            // Every mix of CR LF, LF or lone CR, with or without a final line end, must give the
            // same three values.
            std::string text = lines[0] + eol + lines[1] + eol + lines[2] + (finalEol ? eol : "");
            TSystemData d = ReadSystem(text);
            EXPECT_EQ(d.ScreenWidth, 1024);
            EXPECT_EQ(d.GameTitle, "Kel") << "no trailing CR or LF in the value";
            EXPECT_EQ(d.ScreenHeight, 768);
            // The user file reads alike and is rewritten with CR LF, its lines kept.
            std::string user = "Foo=1" + eol + "FPSLimit=60" + (finalEol ? eol : "");
            EXPECT_EQ(ReadUser(user).FPSLimit, 60);
            std::string written = Write(Settings.Config, user);
            // 18 characters: the foreign line Foo=1, CR LF, then FPSLimit rewritten with the
            // current 40, even when the input used a lone CR or LF.
            EXPECT_EQ(written.substr(0, 18), "Foo=1\r\nFPSLimit=40");
            // The first LF comes right after the first CR, so the first line end written is CR LF
            // whatever the input used.
            EXPECT_EQ(written.find('\n'), written.find('\r') + 1);
        }
    }
}

TEST_F(ConfigTest, NilStreamsAndReadingFromThePosition) {
    TSystemData d = Settings.Config;
    // Every loader and the writer accept a null stream and leave the record and the list as they
    // were.
    LoadSystemConfig(d, nullptr);
    LoadUserConfig(d, nullptr);
    SaveUserConfig(d, nullptr);
    LoadActorLists(d, nullptr);
    Settings.LoadFontLists(d, nullptr);
    TStringList l;
    l.Add("keep");
    LoadStrings(l, nullptr);
    EXPECT_EQ(l.Count(), 1);
    EXPECT_EQ(UserFields(d), UserFields(Settings.Config));
    EXPECT_EQ(d.ScreenWidth, 800);

    TMemoryStream s(std::string("FPSLimit=1\r\nFPSLimit=2\r\n"));
    // "FPSLimit=1\r\n" is 12 bytes, so from position 12 the reader sees only FPSLimit=2.
    s.SetPosition(12);
    LoadUserConfig(d, &s);
    EXPECT_EQ(d.FPSLimit, 2);
    // The writer takes the stream from its start whatever the position.
    s.SetPosition(12);
    SaveUserConfig(d, &s);
    TStringList out;
    out.SetText(s.AsString());
    // Both old FPSLimit lines are kept in place and each now holds the current value 2.
    EXPECT_EQ(out[0], "FPSLimit=2");
    EXPECT_EQ(out[1], "FPSLimit=2");
}

// ---- the user's file on the disk ----

TEST_F(ConfigTest, UserFileKeepsBackupAndNeverLosesTheOldFile) {
    const std::string root = TestData::ScratchDir();
    ASSERT_FALSE(root.empty());
    const TFileRoot files(root);

    // No file: the start values stay; saving makes the folder and the file.
    Settings.LoadUserSettings(files);
    // 10 is the start value, so the missing file loaded nothing.
    EXPECT_EQ(Settings.Config.MessageSpeed, 10);
    Settings.Config.FPSLimit = 80;
    ASSERT_TRUE(Settings.SaveUserSettings(files));
    // With no file before the save, no backup is made.
    EXPECT_FALSE(files.FileExists("GameData\\System\\config.txt.bak"));
    std::string first;
    ASSERT_TRUE(files.ReadFile(kUserConfigFile, first));
    EXPECT_NE(first.find("FPSLimit=80\r\n"), std::string::npos);

    // An existing file: its bytes go to ".bak", a line of its own survives.
    ASSERT_TRUE(files.WriteFileReplace(kUserConfigFile, "Mine=1\nFPSLimit=80\nMessageSpeed=55\n"));
    // InitDefaults restores the start values so this load begins the way a new run would.
    Settings.InitDefaults();
    Settings.LoadUserSettings(files);
    EXPECT_EQ(Settings.Config.FPSLimit, 80);
    EXPECT_EQ(Settings.Config.MessageSpeed, 55);
    // 3000 is the reader default, not the start value 2000, because the file lacks the key.
    EXPECT_EQ(Settings.Config.AutoPlayClickTime, 3000);
    Settings.Config.FPSLimit = 20;
    ASSERT_TRUE(Settings.SaveUserSettings(files));
    std::string bak, now;
    ASSERT_TRUE(files.ReadFile("GameData\\System\\config.txt.bak", bak));
    EXPECT_EQ(bak, "Mine=1\nFPSLimit=80\nMessageSpeed=55\n");
    ASSERT_TRUE(files.ReadFile(kUserConfigFile, now));
    // The foreign line comes first, FPSLimit is replaced in place, and line ends are now CR LF.
    EXPECT_EQ(now.substr(0, 21), "Mine=1\r\nFPSLimit=20\r\n");

    // A write that fails (here: the temporary file beside it cannot be created) is reported and
    // leaves the file as it was.
    const std::string host = files.HostPath(kUserConfigFile);
    // TemporaryName with this process's id gives the name the save uses for its temporary file; a
    // directory at that name stops the file from being created.
    const std::string blocker = FileSystem::TemporaryName(host, getpid());
    std::filesystem::create_directory(blocker);
    Settings.Config.FPSLimit = 60;
    EXPECT_FALSE(Settings.SaveUserSettings(files));
    // The blocker is removed so the later saves can succeed.
    std::filesystem::remove(blocker);
    std::string after;
    ASSERT_TRUE(files.ReadFile(kUserConfigFile, after));
    EXPECT_EQ(after, now);

    // Saved again unchanged, as every start saves: once the backup holds the same bytes too,
    // neither file is written anew (a file replaced gets a new inode).
    Settings.Config.FPSLimit = 20;
    // The text matches now, but the backup still holds the older file, so this save brings the
    // backup up to now.
    ASSERT_TRUE(Settings.SaveUserSettings(files));
    const auto inode = [&](const std::string& name) {
        struct stat st {};
        return stat(files.HostPath(name).c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const std::string backupName = std::string(kUserConfigFile) + ".bak";
    const ino_t file = inode(kUserConfigFile), backup = inode(backupName);
    ASSERT_TRUE(files.ReadFile(backupName, bak));
    EXPECT_EQ(bak, now);
    // File, backup and new text are now all equal, so both inodes must stay the same.
    ASSERT_TRUE(Settings.SaveUserSettings(files));
    EXPECT_EQ(inode(kUserConfigFile), file);
    EXPECT_EQ(inode(backupName), backup);
    // A change is written, its backup the bytes before it.
    Settings.Config.FPSLimit = 30;
    // A changed value replaces the file, giving it a new inode, and the backup gets the bytes
    // being replaced, which are now.
    ASSERT_TRUE(Settings.SaveUserSettings(files));
    EXPECT_NE(inode(kUserConfigFile), file);
    ASSERT_TRUE(files.ReadFile(backupName, bak));
    EXPECT_EQ(bak, now);
    ASSERT_TRUE(files.ReadFile(kUserConfigFile, after));
    EXPECT_NE(after.find("FPSLimit=30\r\n"), std::string::npos);
}

TEST_F(ConfigTest, UserFileNeverGoesThroughALinkOutsideAndLeftoversOfAKilledSaveGo) {
    namespace fs = std::filesystem;
    // Two separate scratch folders: root for the game, and outside for a file that a link may
    // point to.
    const std::string root = TestData::ScratchDir(), outside = TestData::ScratchDir();
    const TFileRoot files(root);
    std::ofstream(outside + "/config.txt", std::ios::binary) << "FPSLimit=5\r\n";
    fs::create_directories(root + "/GameData");
    // The settings' folder leads outside: nothing is read or written there.
    fs::create_symlink(outside, root + "/GameData/System");
    Settings.LoadUserSettings(files);
    // FPSLimit 5 would mean the file outside was read through the link.
    EXPECT_NE(Settings.Config.FPSLimit, 5);
    EXPECT_FALSE(Settings.SaveUserSettings(files));
    // outside still holds only its config.txt: no file, backup or temporary file was made there.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    // The file itself leads outside: it is not read, not copied to ".bak", and the save replaces
    // the link with a file of its own.
    fs::remove(root + "/GameData/System");
    fs::create_directories(root + "/GameData/System");
    // Now only the file itself is a link; its folder is real.
    fs::create_symlink(outside + "/config.txt", root + "/GameData/System/config.txt");
    Settings.LoadUserSettings(files);
    EXPECT_NE(Settings.Config.FPSLimit, 5);
    ASSERT_TRUE(Settings.SaveUserSettings(files));
    EXPECT_FALSE(fs::is_symlink(root + "/GameData/System/config.txt"));
    // No backup is made because the linked file was never read.
    EXPECT_FALSE(fs::exists(root + "/GameData/System/config.txt.bak"));
    std::string bytes;
    ASSERT_TRUE(files.ReadFile(outside + "/config.txt", bytes));
    EXPECT_EQ(bytes, "FPSLimit=5\r\n");

    // A save killed midway left its temporary files; the next load removes them.
    const pid_t child = fork();
    // The child exits at once and is reaped, so its id belongs to a process that has ended, the
    // state a killed save leaves behind.
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    for (const char* name : {"/config.txt", "/config.txt.bak"})
        std::ofstream(FileSystem::TemporaryName(root + "/GameData/System" + name, child)) << "half";
    Settings.LoadUserSettings(files);
    // Only config.txt remains: the load removed both leftovers.
    EXPECT_EQ(files.ListFiles("GameData\\System"), std::vector<std::string>{"config.txt"});
}

// ---- speaker and font lists ----

TEST_F(ConfigTest, SpeakerLists) {
    const std::string hanako = "花子"_sj;
    // act[n] values are split at commas with blanks trimmed and // comments cut off; the key's
    // case does not matter, an empty value gives an empty list, and index 32 is not a slot.
    TMemoryStream s("act[0]= Taro , " + hanako + " // the two leads\r\nACT[31]=Narrator\r\nact[2]=\r\nact[32]=X");
    TSystemData& d = Settings.Config;
    // A stale entry in a slot the file does not mention must be gone, so loading clears every list
    // first.
    d.ActorLists[5].Add("stale");
    LoadActorLists(d, &s);
    ASSERT_EQ(d.ActorLists[0].Count(), 2);
    EXPECT_EQ(d.ActorLists[0][0], "Taro");
    EXPECT_EQ(d.ActorLists[0][1], hanako);
    ASSERT_EQ(d.ActorLists[31].Count(), 1);
    EXPECT_EQ(d.ActorLists[31][0], "Narrator");
    EXPECT_EQ(d.ActorLists[2].Count(), 0);
    EXPECT_EQ(d.ActorLists[5].Count(), 0);
}

TEST_F(ConfigTest, FontListsNamedAndEnumerated) {
    // The enumerator stands in for the host's installed faces, listed with two numbers each.
    Settings.RegisterFontFaces([] {
        return std::vector<TFontFace>{
            {"IPAGothic", 128, 1},   {"@IPAGothic", 128, 1}, {"IPAPGothic", 128, 2}, {"System", 128, 2},
            {"Small Fonts", 128, 2}, {"Latin", 0, 2},        {"TERMINAL", 128, 1},   {"Fixedsys", 128, 1},
        };
    });
    TMemoryStream s(std::string(
        "font[0].list[0]= Named Face \r\nfont[0].list[1]=SYSTEM\r\n"
        "font[1].list[0]=system_fix\r\nFont[2].List[0]=System_Pro\r\n"
        "font[3].list[5]=Late\r\nfont[3].list[2]=   \r\nfont[3].list[31]=Last\r\nfont[3].list[32]=Beyond\r\n"
        "font[8].list[0]=NoSlot\r\n"));
    TSystemData& d = Settings.Config;
    Settings.LoadFontLists(d, &s);
    auto lines = [](const TStringList& l) { return l.Items; };
    using V = std::vector<std::string>;
    // SYSTEM, in any case, expands to just the first and third faces listed. system_fix keeps the
    // one whose last number is 1, and system_pro the one whose last number is 2.
    EXPECT_EQ(lines(d.FontLists[0]), (V{"Named Face", "IPAGothic", "IPAPGothic"}));
    // A flag of 1 marks a name given in the file, and 0 a name added by enumeration.
    EXPECT_EQ(lines(d.FontListFlags[0]), (V{"1", "0", "0"}));
    EXPECT_EQ(lines(d.FontLists[1]), (V{"IPAGothic"}));
    EXPECT_EQ(lines(d.FontLists[2]), (V{"IPAPGothic"}));
    // Entries come in index order with the gaps closed up; a blank name and index 32 are dropped.
    EXPECT_EQ(lines(d.FontLists[3]), (V{"Late", "Last"}));
    EXPECT_EQ(lines(d.FontListFlags[3]), (V{"1", "1"}));
    EXPECT_EQ(d.FontLists[4].Count(), 0);

    // Read again, the lists start afresh; without an enumeration "system" gives nothing.
    Settings.RegisterFontFaces(nullptr);
    s.SetPosition(0);
    Settings.LoadFontLists(d, &s);
    // With no enumerator, SYSTEM adds nothing, and the lists from the earlier load are gone.
    EXPECT_EQ(lines(d.FontLists[0]), (V{"Named Face"}));
    EXPECT_EQ(d.FontLists[1].Count(), 0);
}

// ---- applying the fonts ----

class TFakeFont : public IConfigFont {
public:
    const std::string& FaceName() const override { return Name; }
    bool IsBitmapFont() const override { return Bitmap; }
    // Counts calls and notes which glyph streams came. AcceptBitmap false makes the load fail with
    // Error's text, and ThrowOnBitmap makes it throw; both happen before the name or kind changes.
    bool LoadBitmapFont(const std::string& name, TStream* h, TStream* v) override {
        ++BitmapLoads;
        HadHorizontal = h != nullptr;
        HadVertical = v != nullptr;
        if (!AcceptBitmap) return false;
        if (ThrowOnBitmap) throw std::runtime_error("out of glyph memory");
        Name = name;
        Bitmap = true;
        return true;
    }
    std::string Error() const override { return AcceptBitmap ? "" : "horizontal glyph set: too short"; }
    void SetSystemFont(const std::string& name, int32_t ss, const TFontEffectTable& fx) override {
        ++SystemSets;
        Name = name;
        Bitmap = false;
        Factor = ss;
        Effects = fx;
    }
    // What ApplyFonts last set on this slot: its face, kind, supersampling factor and effect
    // table, plus how often each setup ran.
    std::string Name;
    bool Bitmap = false, AcceptBitmap = true, ThrowOnBitmap = false, HadHorizontal = false, HadVertical = false;
    int BitmapLoads = 0, SystemSets = 0;
    int32_t Factor = 0;
    TFontEffectTable Effects;
};

TEST_F(ConfigTest, ApplyFontsChoosesFacesAndSetsFonts) {
    // One fake per slot; the registered callback gives ApplyFonts the slot's font by index.
    std::array<TFakeFont, kFontSlotCount> fonts;
    Settings.RegisterFonts([&](int32_t slot) { return &fonts[static_cast<size_t>(slot)]; });
    // Pixel has only a horizontal glyph file; Both also has a vertical one, named with a leading
    // @.
    ServeFiles({{"system\\font\\Pixel.of", std::string(16, 'x')},
                {"system\\font\\Both.of", "h"},
                {"system\\font\\@Both.of", "v"}});
    const std::string& gothic = "ＭＳ ゴシック"_sj;

    TSystemData& d = Settings.Config;
    // 0: no candidates. 1: named, among them in another case. 2: not among them, first named in
    // the file. 3: not among them, first found by enumeration. 4: a bitmap font. 5: a bitmap font
    // whose file does not load. 6: a bitmap font of two files whose loading throws.
    d.Font[0].Name = "Anything";
    AddFontCandidate(d, 1, "IPAGothic", "0");
    AddFontCandidate(d, 1, "IPAMincho", "0");
    d.Font[1].Name = "  ipamincho ";
    AddFontCandidate(d, 2, "First", "1");
    AddFontCandidate(d, 2, "Second", "0");
    d.Font[2].Name = "Missing";
    AddFontCandidate(d, 3, "Enumerated", "0");
    AddFontCandidate(d, 3, "Named", "1");
    d.Font[3].Name = "Missing";
    AddFontCandidate(d, 4, "Pixel", "1");
    d.Font[4].Name = "Pixel";
    AddFontCandidate(d, 5, "Pixel", "1");
    d.Font[5].Name = "Pixel";
    fonts[5].AcceptBitmap = false;
    AddFontCandidate(d, 6, "Both", "1");
    d.Font[6].Name = "Both";
    fonts[6].ThrowOnBitmap = true;
    // AA sets the supersampling factor: 0 gives 1, 2 gives 4, and 7 gives 2, like the other values
    // Supersampling does not map.
    d.Font[0].AA = 0;
    d.Font[1].AA = 2;
    d.Font[2].AA = 7;

    Settings.ApplyFonts(d, Packs, &Context.Log);
    // Slot 0 has no candidates and falls back to the default face gothic. Slot 1 keeps its trimmed
    // name, found among the candidates in another case. Slot 2 takes its first candidate, which
    // the file named. Slot 3's first candidate came from enumeration, so it also gets gothic,
    // though a file-named one follows.
    EXPECT_EQ(d.Font[0].Name, gothic);
    EXPECT_EQ(d.Font[1].Name, "ipamincho");
    EXPECT_EQ(d.Font[2].Name, "First");
    EXPECT_EQ(d.Font[3].Name, gothic);
    EXPECT_EQ(fonts[0].Name, gothic);
    EXPECT_EQ(fonts[0].Factor, 1);
    EXPECT_EQ(fonts[1].Factor, 4);
    EXPECT_EQ(fonts[2].Factor, 2);
    // Slot 4 loads as a bitmap font from the horizontal file alone and is never set up as a system
    // font.
    EXPECT_TRUE(fonts[4].Bitmap);
    EXPECT_TRUE(fonts[4].HadHorizontal);
    EXPECT_FALSE(fonts[4].HadVertical);
    EXPECT_EQ(fonts[4].SystemSets, 0);
    EXPECT_FALSE(fonts[5].Bitmap);  // falls back to drawing the face as a system font
    EXPECT_EQ(fonts[5].Name, "Pixel");
    EXPECT_EQ(fonts[5].SystemSets, 1);
    EXPECT_FALSE(fonts[6].Bitmap);
    EXPECT_EQ(fonts[6].SystemSets, 1);
    // Each fallback leaves one line naming the files and the reason; the script is not stopped.
    EXPECT_EQ(Context.Log.ErrorList.Items,
              (std::vector<std::string>{
                  "[FONT]:system\\font\\Pixel.of: horizontal glyph set: too short; drawn with the system font instead",
                  "[FONT]:system\\font\\Both.of, system\\font\\@Both.of: out of glyph memory; drawn with the system "
                  "font instead"}));
    EXPECT_FALSE(Context.Log.ErrorFlag);

    // Same names again: system fonts are set up again (style changes take effect), bitmap fonts stay.
    d.Font[0].Style = 1;
    Settings.ApplyFonts(d, Packs, &Context.Log);
    EXPECT_EQ(fonts[0].SystemSets, 2);
    // Style bit 1 gives layer 15, the glyph's own, a weight of 3, which style 0 leaves at 0.
    EXPECT_EQ(fonts[0].Effects.Weight[15], 3);
    // The bitmap face did not change, so its file is not loaded again.
    EXPECT_EQ(fonts[4].BitmapLoads, 1);
    EXPECT_EQ(fonts[4].SystemSets, 0);
}

TEST_F(ConfigTest, ApplyFontsWithoutFontsOnlyChoosesNames) {
    Settings.Config.Font[6].Name = "Whatever";
    // With no font callback registered and no log, ApplyFonts still replaces a name that has no
    // candidates with the default face.
    Settings.ApplyFonts(Settings.Config, Packs, nullptr);
    EXPECT_EQ(Settings.Config.Font[6].Name, "ＭＳ ゴシック"_sj);
}

TEST_F(ConfigTest, EffectLayersAndSupersampling) {
    // Layer 15 is the glyph itself, opaque white with no weight; with style 0 every layer below it
    // stays empty.
    TFontEffectTable plain = FontEffects(0, 0x123456);
    EXPECT_EQ(plain.Color[15], 0xFFFFFFFFu);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(plain.Color[static_cast<size_t>(i)], 0u) << i;
    EXPECT_EQ(plain.Weight[15], 0);
    EXPECT_EQ(plain.OwnColor[15], 0);

    // Style 3 fills layer 0 with the style colour at alpha 0x66, offset by 2 and 2, with weight 3
    // and its own colour.
    TFontEffectTable shadow = FontEffects(1 | 2, 0x123456);
    EXPECT_EQ(shadow.Color[0], 0x66123456u);
    EXPECT_EQ(shadow.X[0], 2);
    EXPECT_EQ(shadow.Y[0], 2);
    EXPECT_EQ(shadow.Weight[0], 3);
    EXPECT_EQ(shadow.OwnColor[0], 1);
    EXPECT_EQ(shadow.Color[2], 0u);

    // Bit 4 puts four one-pixel outline copies in layers 2 to 5, each opaque in the style colour;
    // colour 0 becomes 0xFF000000.
    TFontEffectTable thin = FontEffects(4, 0);
    const int16_t thinX[] = {-1, 1, 0, 0}, thinY[] = {0, 0, 1, -1};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(thin.Color[2 + i], 0xFF000000u);
        EXPECT_EQ(thin.X[2 + i], thinX[i]);
        EXPECT_EQ(thin.Y[2 + i], thinY[i]);
        EXPECT_EQ(thin.OwnColor[2 + i], 1);
    }
    EXPECT_EQ(thin.Color[6], 0u);

    // Both outline bits: the thick one wins.
    TFontEffectTable thick = FontEffects(4 | 8, 0xFF);
    // Bit 8 uses eight layers, 2 to 9: four at distance 2 along the axes and four on the diagonals
    // at distance 1; colour 0xFF gains full alpha in the top byte.
    const int16_t x[] = {-2, 2, 0, 0, -1, 1, -1, 1}, y[] = {0, 0, 2, -2, -1, -1, 1, 1};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(thick.Color[2 + i], 0xFF0000FFu);
        EXPECT_EQ(thick.X[2 + i], x[i]);
        EXPECT_EQ(thick.Y[2 + i], y[i]);
    }
    EXPECT_EQ(thick.Color[10], 0u);
    EXPECT_EQ(thick.Color[1], 0u);

    // 3 and -1 fall back to 2, as 7 did above.
    const int32_t factors[][2] = {{0, 1}, {1, 2}, {2, 4}, {3, 2}, {-1, 2}};
    for (const auto& f : factors)
        EXPECT_EQ(Supersampling(f[0]), f[1]) << f[0];
}

// ---- the engine's files and the message table ----

TEST_F(ConfigTest, EngineFilesThroughThePacks) {
    // With no pack files, every engine loader returns false and DefaultConfig stays all zero.
    ServeFiles({});
    EXPECT_FALSE(Settings.LoadSystemSettings(Packs));
    EXPECT_FALSE(Settings.LoadUserDefaults(Packs));
    EXPECT_EQ(UserFields(Settings.DefaultConfig), UserFields(TSystemData{}));
    EXPECT_FALSE(Settings.LoadSpeakerLists(Packs));
    EXPECT_FALSE(Settings.LoadFontCandidateLists(Packs));

    ServeFiles({{"System\\etc\\Game.dat", "GameTitle=Demo\r\nScreenWidth=640"},
                {"System\\etc\\Config.txt", "MessageSpeed=50"},
                {"system\\voice\\voicedata.dat", "act[1]=A,B"},
                {"system\\font\\fontdata.dat", "font[0].list[0]=Face"}});
    EXPECT_TRUE(Settings.LoadSystemSettings(Packs));
    EXPECT_EQ(Settings.Config.GameTitle, "Demo");
    EXPECT_EQ(Settings.Config.ScreenWidth, 640);
    // Keys missing from Game.dat take their defaults, such as ScreenHeight 600.
    EXPECT_EQ(Settings.Config.ScreenHeight, 600);
    // The pack's Config.txt fills DefaultConfig, not Config: the defaults get MessageSpeed 50 and
    // the reader default 3000 for AutoPlayClickTime, while Config keeps its start value 10.
    EXPECT_TRUE(Settings.LoadUserDefaults(Packs));
    EXPECT_EQ(Settings.DefaultConfig.MessageSpeed, 50);
    EXPECT_EQ(Settings.DefaultConfig.AutoPlayClickTime, 3000);
    EXPECT_EQ(Settings.Config.MessageSpeed, 10);
    EXPECT_TRUE(Settings.LoadSpeakerLists(Packs));
    EXPECT_EQ(Settings.Config.ActorLists[1].Count(), 2);
    EXPECT_TRUE(Settings.LoadFontCandidateLists(Packs));
    EXPECT_EQ(Settings.Config.FontLists[0].Count(), 1);
}

TEST_F(ConfigTest, MessageTableFromDiskThenPacks) {
    const std::string root = TestData::ScratchDir();
    const TFileRoot files(root);
    ServeFiles({});
    // Neither source exists yet, so both loads fail and the table stays empty.
    EXPECT_FALSE(Settings.LoadDiskMessageTable(files));
    EXPECT_FALSE(Settings.LoadPackMessageTable(Packs));
    EXPECT_EQ(Settings.MessageTable.Count(), 0);

    const std::string text = "ゲームを終了しますか？"_sj;
    ASSERT_TRUE(files.ForceDirectories("GameData\\System"));
    // The lower-case path reaches the GameData\System folder just made, so file names under the
    // root are matched without regard to case.
    ASSERT_TRUE(files.WriteFileReplace("gamedata\\system\\message.dat", "OK=Disk\r\nEXIT_Text=" + text));
    EXPECT_TRUE(Settings.LoadDiskMessageTable(files));
    // Table keys match without regard to case, and a missing key reads as empty.
    EXPECT_EQ(Settings.MessageTable.Values("ok"), "Disk");
    EXPECT_EQ(Settings.MessageTable.Values("EXIT_Text"), text);
    EXPECT_EQ(Settings.MessageTable.Values("RESET_Text"), "");

    // A table that no pack holds keeps the one loaded.
    EXPECT_FALSE(Settings.LoadPackMessageTable(Packs));
    EXPECT_EQ(Settings.MessageTable.Values("OK"), "Disk");

    ServeFiles({{"System\\etc\\Message.txt", "OK=Text"}});
    EXPECT_TRUE(Settings.LoadPackMessageTable(Packs));
    EXPECT_EQ(Settings.MessageTable.Values("OK"), "Text");
    EXPECT_EQ(Settings.MessageTable.Values("EXIT_Text"), "");  // replaced, not merged

    // With both pack files present, Message.dat wins over Message.txt.
    ServeFiles({{"System\\etc\\Message.txt", "OK=Text"}, {"System\\etc\\Message.dat", "OK=Dat"}});
    EXPECT_TRUE(Settings.LoadPackMessageTable(Packs));
    EXPECT_EQ(Settings.MessageTable.Values("OK"), "Dat");
}

TEST_F(ConfigTest, GameFilesThatHoldNoSettingsOrUnusableValuesAreNamedInTheLog) {
    Settings.Log = &Context.Log;
    // Twenty binary bytes that hold no setting the readers know.
    const std::string random("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\xff=\x01", 20);
    struct TCase {
        const char* File;
        std::string Text;
        std::string Warning;  // UTF-8; empty: none
    };
    // A warning names the file and says either that it holds no settings (empty, blank or
    // unreadable text) or which keys have a value that did not read or is out of range.
    // MessageSpeed 100, actor volume 0, colour $FFFFFF and QuickSaveCount $10 all pass.
    const TCase cases[] = {
        {"System\\etc\\Config.txt", "", "[WARNING]:System\\etc\\Config.txt：設定がありません"},
        {"System\\etc\\Config.txt", random, "[WARNING]:System\\etc\\Config.txt：設定がありません"},
        {"System\\etc\\Config.txt", "BGMVolume=300\r\nMessageSpeed=50\r\nFPSLimit=fast\r\nFont[2].AA=7\r\nBGMVolume=1",
         "[WARNING]:System\\etc\\Config.txt：読めない値があります：FPSLimit, Font[2].AA, BGMVolume"},
        {"System\\etc\\Config.txt", "MessageSpeed=100\r\nActorVolume[31]=0\r\nFont[0].StyleColor=$FFFFFF", ""},
        {"System\\etc\\Game.dat", random, "[WARNING]:System\\etc\\Game.dat：設定がありません"},
        {"System\\etc\\Game.dat", "GameTitle=Demo", ""},
        {"System\\etc\\Game.dat", "ScreenWidth=-640\r\nConfigMovie=yes\r\nQuickSaveCount=$10",
         "[WARNING]:System\\etc\\Game.dat：読めない値があります：ScreenWidth, ConfigMovie"},
        {"System\\etc\\Message.txt", random, "[WARNING]:System\\etc\\Message.txt：設定がありません"},
        {"System\\etc\\Message.txt", "\r\n\r\n", "[WARNING]:System\\etc\\Message.txt：設定がありません"},
        {"System\\etc\\Message.txt", "// texts\r\nEXIT_Text=終わる？", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.File) + " holding " + c.Text);
        Context.Log.ClearErrorLog();
        // The text is served in the readers' encoding, and only this one file exists each time.
        ServeFiles({{c.File, Encoding::Utf8ToSjis(c.Text)}});
        // The loader whose file is served returns true, and || stops there, so only that file is
        // read and logged.
        ASSERT_TRUE(Settings.LoadSystemSettings(Packs) || Settings.LoadUserDefaults(Packs) ||
                    Settings.LoadPackMessageTable(Packs));
        EXPECT_EQ(Context.ErrorLines(), c.Warning.empty() ? std::vector<std::string>{} : std::vector{c.Warning});
    }
    // What a value outside its range makes of the setting stays as read; one that does not read
    // takes the default.
    EXPECT_EQ(Settings.Config.ScreenWidth, -640);
    EXPECT_TRUE(Settings.Config.ConfigMovie);
}

TEST_F(ConfigTest, SettingsLostToAFullDiskAreToldInTheLogOrElseOnTheErrorOutput) {
    const TFileRoot files(TestData::ScratchDir());
    TSystemConfig& config = Context.Context.Config;  // linked to the context's log
    config.Config.FPSLimit = 80;
    ASSERT_TRUE(config.SaveUserSettings(files));
    std::string before;
    ASSERT_TRUE(files.ReadFile(kUserConfigFile, before));

    // Makes each sync fail with ENOSPC for as long as the object lives, and its destructor puts
    // back the previous call so later saves sync normally.
    struct TFullDisk {
        FileSystem::TSyncCall Previous = FileSystem::SetSyncCall([](int) {
            errno = ENOSPC;
            return -1;
        });
        ~TFullDisk() { FileSystem::SetSyncCall(Previous); }
    };
    const std::string line = "[WARNING]:GameData\\System\\config.txt：設定を保存できません：ディスクがいっぱいです";
    config.Config.FPSLimit = 20;
    {
        const TFullDisk full;
        EXPECT_FALSE(config.SaveUserSettings(files));
    }
    EXPECT_EQ(Context.ErrorLines(), std::vector{line});
    std::string after;
    ASSERT_TRUE(files.ReadFile(kUserConfigFile, after));
    // A failed sync leaves the old file exactly as it was.
    EXPECT_EQ(after, before);

    // The log cannot take the line either (a folder in its place fails it even for root).
    Context.Log.ClearErrorLog();
    std::filesystem::remove(Context.Log.LogFolder() + "/ERRORLOG.txt");
    // A directory where the log file should be makes the log write fail, so the warning must go to
    // standard error, followed by a newline.
    std::filesystem::create_directory(Context.Log.LogFolder() + "/ERRORLOG.txt");
    testing::internal::CaptureStderr();
    {
        const TFullDisk full;
        EXPECT_FALSE(config.SaveUserSettings(files));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + "\n");
}

// ---- the demo game's files ----

std::string DemoFile(const std::string& name) {
    // Reads a demo file stored as UTF-8 in the source tree and converts it to the encoding the
    // packs hold; a file that cannot be opened gives an empty string.
    std::ifstream in(std::string(KEL_SOURCE_DIR) + "/demo/" + name, std::ios::binary);
    std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Encoding::Utf8ToSjis(utf8);
}

TEST_F(ConfigTest, DemoGameFiles) {
    ServeFiles({{"System\\etc\\Game.dat", DemoFile("System/etc/Game.dat.utf8")},
                {"System\\etc\\Config.txt", DemoFile("System/etc/Config.txt.utf8")},
                {"System\\etc\\Message.txt", DemoFile("System/etc/Message.txt.utf8")}});
    Settings.Log = &Context.Log;  // the demo's files hold nothing to warn of
    ASSERT_TRUE(Settings.LoadSystemSettings(Packs));
    EXPECT_EQ(Settings.Config.ScreenWidth, 800);
    EXPECT_EQ(Settings.Config.ScreenHeight, 600);
    EXPECT_EQ(Settings.Config.GameTitle, "Kel デモ"_sj);
    EXPECT_EQ(Settings.Config.FormCloseEventLabel, "");
    EXPECT_TRUE(Settings.Config.ConfigStartupSkip);

    // Every setting in the defaults file is written as the writer would write it.
    ASSERT_TRUE(Settings.LoadUserDefaults(Packs));
    EXPECT_EQ(Settings.DefaultConfig.FPSLimit, 60);
    EXPECT_EQ(Settings.DefaultConfig.Font[0].Name, "KelDemo");  // the bitmap font the demo carries
    TStringList defaults;
    defaults.SetText(DemoFile("System/etc/Config.txt.utf8"));
    TStringList rewritten;
    rewritten.SetText(Write(Settings.DefaultConfig, defaults.Text()));
    // 4 × 6 counts the four keys (Name, Style, AA, StyleColor) of each of six fonts; any other
    // missing key would add a line, and any dropped line would lower the count.
    EXPECT_EQ(rewritten.Count(), defaults.Count() + 4 * 6) << "only the keys of fonts 2 to 7 are added";

    // Every key the engine asks the message table for has a text.
    ASSERT_TRUE(Settings.LoadPackMessageTable(Packs));
    // Keys are looked up without regard to case, so spellings such as EXIT_no need not match the
    // file's.
    const char* keys[] = {
        "OK",
        "FullScreenError",
        "ReadSaveFileError",
        "SaveDirectoryERROR",
        "CONFIGRESET_Text",
        "CONFIGRESET_Yes",
        "CONFIGRESET_No",
        "APPCLOSE_Text",
        "APPCLOSE_Exit",
        "APPCLOSE_Reset",
        "APPCLOSE_Cancel",
        "EXIT_Text",
        "EXIT_Yes",
        "EXIT_no",
        "RESET_Text",
        "RESET_Yes",
        "RESET_no",
        "SelectLoad_Text",
        "SelectLoad_Yes",
        "SelectLoad_no",
        "OVERSAVE_Text",
        "OVERSAVE_Yes",
        "OVERSAVE_No",
        "DELETE_Text",
        "DELETE_Yes",
        "DELETE_No",
        "NOSELECT_Text",
        "NOFILEOPEN_Text",
        "NOFILEDELETE_Text",
        "DeleteSaveFileError",
        "SwapSaveFileError",
        "WriteSaveFileError",
        "BackBufferResetERROR",
        "CRCCHECKERROR",
        "SystemInfoDLLERROR",
        "OggVorbisDLLERROR",
        "BREGEXPDLLERROR",
        "DirectDrawERROR",
        "DirectSoundERROR",
        "EngineSetupERROR",
    };
    for (const char* k : keys)
        EXPECT_NE(Settings.MessageTable.Values(k), "") << k;
    // Texts convert without loss: no replacement character crept in.
    EXPECT_EQ(Settings.MessageTable.Text().find('?'), std::string::npos);
}

}  // namespace
