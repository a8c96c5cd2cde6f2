// Save games in the running program, through the headless runner that kel-headless is: the system
// data kept from one run to the next; saves refused with "ReadSaveFileError" and the game left
// alone, or ended as a reset when the body lies; names and folders that lead out of "SaveData",
// and what killed saves left there; the demo saved halfway through a voiced line and loaded in a
// fresh run, which then shows the frames of the first run; and every kind of text a save keeps
// refused where it would pass 65535 bytes, so that what was kept comes back whole.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "foundation/SystemConfigLib.h"
#include "media/ARGB8888Lib.h"
#include "media/ImageCodecLib.h"
#include "media/uSoundLib.h"
#include "objects/KelLogdataLib.h"
#include "objects/KelScreenObjects.h"
#include "objects/MessageLib.h"
#include "platform/Encoding.h"
#include "platform/FileSystem.h"
#include "platform/LittleEndian.h"
#include "script/KelSaveData.h"
#include "script/uKelObjectKinds.h"
#include "script/uKelPath.h"
#include "shell/HeadlessRunner.h"
#include "tests/support/DemoWalk.h"
#include "tests/support/TestData.h"
#include "writers/PackWriter.h"

namespace fs = std::filesystem;

namespace {

std::string ReadHost(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SaveLinkTest : public ::testing::Test {
protected:
    SaveLinkTest() {
        fs::create_directories(Dir + "/GameData");
        const std::vector<PackWriter::TEntry> entries = {
            {"System\\etc\\Game.dat",
             "GameTitle=s\r\nScreenWidth=64\r\nScreenHeight=48\r\nCodeKey=$123456\r\nThumWidth=16\r\nThumHeight="
             "12\r\n"},
            {"System\\etc\\Message.txt",
             "OK=OK\r\nReadSaveFileError=cannot read\r\nWriteSaveFileError=cannot write\r\n"},
            {"startup.s",
             "@@reset\r\n@@top\r\n\\svar,int,visits\r\n\\gvar,int,n\r\n\\cal,visits=visits+1\r\n\\cal,n=n+1\r\n"
             "\\wait,100000000\r\n"},
        };
        std::ofstream(Dir + "/GameData/data0.pack", std::ios::binary)
            << PackWriter::Pack(entries, PackWriter::TVersion::V20);
    }

    int32_t Var(THeadlessGame& game, const std::string& name) {
        TVariableIndexes idx;
        TCalcValue v;
        IScriptVariables& vars = *game.Engine->GameScript()->Variables;
        return vars.ReadElement(vars.FindVariable(name, 0), name, idx, 0, v, true) ? v.Value : -1;
    }

    std::string Dir = TestData::ScratchDir();
};

TEST_F(SaveLinkTest, SystemDataOutlivesTheRun) {
    for (int32_t run = 1; run <= 2; ++run) {
        THeadlessGame game;
        std::string error;
        ASSERT_TRUE(game.Open(Dir, error)) << error;
        game.Run(2);
        EXPECT_EQ(Var(game, "visits"), run);
    }
    EXPECT_TRUE(fs::exists(Dir + "/SaveData/SystemData.dat"));
}

TEST_F(SaveLinkTest, RefusedLoadsLeaveTheGameAndALyingBodyEndsIt) {
    THeadlessGame game;
    std::string error;
    ASSERT_TRUE(game.Open(Dir, error)) << error;
    game.Run(2);
    TKelSystem& engine = *game.Engine;
    TKelScript& script = *engine.GameScript();
    script.ExecuteLine("\\cal,n=41");
    ASSERT_TRUE(engine.GameState()->SaveGame(script, "a.svd", true));
    const std::string good = ReadHost(Dir + "/SaveData/a.svd");

    // The thumbnail: the 64 x 48 screen shrunk to 16 x 12, with 15-bit pixels.
    TKelSaveData save(game.Form->Context.Config.Config.CodeKey);
    ASSERT_TRUE(save.LoadFromFile(game.Files, "SaveData\\a.svd", true, true));
    ASSERT_FALSE(save.Thumbnail.empty());
    EXPECT_EQ(LittleEndian::Get16(reinterpret_cast<const uint8_t*>(save.Thumbnail.data()) + 28), 16);
    auto thumbnail =
        ImageCodecLib::DecodeBmp(reinterpret_cast<const uint8_t*>(save.Thumbnail.data()), save.Thumbnail.size());
    EXPECT_EQ(thumbnail->Width, 16);
    EXPECT_EQ(thumbnail->Height, 12);

    script.ExecuteLine("\\cal,n=42");
    std::string damaged = good;
    damaged[damaged.size() / 2] ^= 0x20;
    struct Case {
        const char* What;
        std::string File;
        uint32_t Key;
    };
    const uint32_t key = game.Form->Context.Config.Config.CodeKey;
    const Case cases[] = {
        {"another key", good, key ^ 1},
        {"damaged", damaged, key},
        {"cut short", good.substr(0, good.size() / 3), key},
    };
    for (const Case& c : cases) {
        std::ofstream(Dir + "/SaveData/b.svd", std::ios::binary) << c.File;
        game.Form->Context.Config.Config.CodeKey = c.Key;
        game.Answers.Shown.clear();
        EXPECT_FALSE(engine.GameState()->LoadGame(script, "b.svd")) << c.What;
        game.Form->Context.Config.Config.CodeKey = key;
        ASSERT_EQ(game.Answers.Shown.size(), 1u) << c.What;
        EXPECT_EQ(game.Answers.Shown[0].Text, "cannot read") << c.What;
        EXPECT_EQ(Var(game, "n"), 42) << c.What;
    }

    // A body whose routine count runs past its bytes, in a file that passes every check: the game
    // is reset as a reset request resets it and starts again at "@@reset".
    save.Body->SetPosition(0);
    save.Body->Write("\xFF\xFF\xFF\x7F", 4);
    ASSERT_TRUE(save.SaveToFile(game.Files, "SaveData\\b.svd", true, true));
    game.Answers.Shown.clear();
    EXPECT_FALSE(engine.GameState()->LoadGame(script, "b.svd"));
    ASSERT_EQ(game.Answers.Shown.size(), 1u);
    EXPECT_EQ(game.Answers.Shown[0].Text, "cannot read");
    EXPECT_EQ(engine.Mode(), KelSystemLib::kmGameScript);
    game.Run(1);
    EXPECT_EQ(Var(game, "n"), 1);
    EXPECT_EQ(game.Form->Context.Log.ErrorList.Count(), 0);

    ASSERT_TRUE(engine.GameState()->LoadGame(script, "a.svd"));
    EXPECT_EQ(Var(game, "n"), 41);
}

// A text of 78,000 bytes, tried on every kind of text a save keeps: each is refused where it would
// be made, with one error line naming the word, and what was there comes back whole from a save.
// Saves once cut such a message text to 65535 bytes and a back-log entry to its length modulo 65536.
TEST_F(SaveLinkTest, EveryKindOfTextPastWhatASaveKeepsIsRefusedWhereItIsMade) {
    THeadlessGame game;
    std::string error;
    ASSERT_TRUE(game.Open(Dir, error)) << error;
    game.Run(2);
    TKelSystem& engine = *game.Engine;
    TKelScript& script = *engine.GameScript();
    TErrorLog& log = game.Form->Context.Log;
    const std::string half(39000, 'h'), over(78000, 'x'), quoted = "\"" + over + "\"";
    for (const std::string& line :
         std::vector<std::string>{"\\gvar,str,h", "\\gvar,str,s", "\\gvar,list,L", "\\gvar,msg,M", "\\gvar,log,G",
                                  "\\gvar,path,P", "\\gvar,rep,R", "\\gvar,dlg,D", "\\cal,h=\"" + half + "\""})
        script.ExecuteLine(line);
    ASSERT_EQ(log.ErrorList.Count(), 0) << log.ErrorList[0];

    auto window = [&]() -> TMessageLib& {
        TKelObjectDataCustom* object = script.Objects->Find(script.Evaluate("M").Text);
        return dynamic_cast<TMessageLink&>(*object->ScreenObject()).Object();
    };
    auto joined = [](const std::vector<std::string>& items) {
        std::string out;
        for (const std::string& item : items)
            out += item + "|";
        return out;
    };
    TKelLogData& backLog = *script.Links.BackLog;
    struct Case {
        const char* Kind;
        std::vector<std::string> Make;  // fits: no error
        std::string Over;               // would make a 78,000-byte text
        const char* Word;
        std::function<std::string()> Kept;  // what Over would have changed
        size_t AtLeast;                     // the size of what Make made
    };
    const Case cases[] = {
        {"message text",
         {"\\scp,M", "\\o,h"},
         "\\o,h",
         "o",
         [&] { return window().MainText + "|" + window().LogCopy; },
         2 * 39000},
        {"message text, as written",
         {"\\scp,M"},
         "\\t," + over,
         "t",
         [&] { return window().MainText + "|" + window().LogCopy; },
         2 * 39000},
        {"back-log entry by \\lg",
         {"\\scp,M", "\\lg"},
         "\\o,h",
         "o",
         [&] { return backLog.GetText(0) + "|" + window().LogCopy; },
         39000},
        {"back-log entry", {"\\scp,G"}, "\\t,\"name\"," + over, "t", [&] { return backLog.GetText(0); }, 39000},
        {"speaker name", {"\\scp,G"}, "\\o," + quoted + ",\"text\"", "o", [&] { return backLog.GetName(0); }, 0},
        {"variable name",
         {},
         "\\gvar,str," + over,
         "gvar",
         [&] { return std::to_string(static_cast<int>(script.Variables->FindVariable(over, 0))); },
         1},
        {"list line",
         {"\\scp,L", "\\a,h"},
         "\\a," + quoted,
         "a",
         [&] {
             auto* list = dynamic_cast<TKelObjectDataStringList*>(script.Objects->Find(script.Evaluate("L").Text));
             return joined(list->Lines().Items);
         },
         39000},
        {"search folder",
         {"\\scp,P", "\\a,h"},
         "\\a," + quoted,
         "a",
         [&] {
             std::vector<std::string> folders;
             for (int32_t i = 0; i < script.Path->Count(); ++i)
                 folders.push_back((*script.Path)[i]);
             return joined(folders);
         },
         39000},
        {"variable", {"\\cal,s=h"}, "\\cal,s=h+h", "cal", [&] { return script.Evaluate("s").Text; }, 39000},
        {"replace rule",
         {"\\scp,R", "\\a,{zz},{" + half + "}"},
         "\\a,{zy},{" + over + "}",
         "a",
         [&] {
             std::string rules;
             for (const TReplaceRule& r : script.Reader->Rules())
                 rules += r.From + "=" + r.To + "|";
             return rules;
         },
         39000},
        {"text dialog", {"\\scp,D", "\\t,h"}, "\\t," + quoted, "t", [&] { return script.TextDialog->Title; }, 39000},
    };
    // Texts this long are compared by size in the messages.
    auto same = [](const std::string& a, const std::string& b) {
        if (a == b) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << a.size() << " bytes, not the " << b.size() << " bytes kept";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind);
        for (const std::string& line : c.Make)
            script.ExecuteLine(line);
        ASSERT_EQ(log.ErrorList.Count(), 0) << log.ErrorList[0].substr(0, 80);
        const std::string before = c.Kept();
        EXPECT_GE(before.size(), c.AtLeast);
        script.ExecuteLine(c.Over);
        std::vector<std::string> errors;
        for (const std::string& line : log.ErrorList.Items)
            if (line.starts_with("[ERROR]")) errors.push_back(Encoding::SjisToUtf8(line.substr(0, 200)));
        EXPECT_EQ(errors,
                  std::vector<std::string>{"[ERROR]:\\" + std::string(c.Word) + ":文字列が65535バイトを超えます"});
        EXPECT_TRUE(same(c.Kept(), before));
        log.ClearErrorLog();
        log.ErrorFlag = false;
    }

    std::vector<std::string> kept;
    for (const Case& c : cases)
        kept.push_back(c.Kept());
    ASSERT_TRUE(engine.GameState()->SaveGame(script, "long.svd", true));
    script.ExecuteLine("\\cal,s=\"\"");
    ASSERT_TRUE(engine.GameState()->LoadGame(script, "long.svd"));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_TRUE(same(cases[i].Kept(), kept[i])) << cases[i].Kind;
    EXPECT_EQ(log.ErrorList.Count(), 0);
}

// A name that passes the save folder's name check as Shift-JIS: each lone lead byte takes the "/"
// after it as its second byte, so the text climbs out of its two folders and back. On the host the
// lead byte turns into U+FFFD and the "/" stays, and with a folder of that name in "SaveData" the
// path would lead out of the game's folder. The words neither write nor delete anything there.
TEST_F(SaveLinkTest, ANameThatConvertsIntoAnotherPathReachesNothing) {
    const std::string game = Dir + "/game", beside = Dir + "/x";
    fs::create_directories(game + "/SaveData/\uFFFD");
    fs::rename(Dir + "/GameData", game + "/GameData");
    std::ofstream(beside, std::ios::binary) << "keep";
    THeadlessGame g;
    std::string error;
    ASSERT_TRUE(g.Open(game, error)) << error;
    g.Run(2);
    TKelScript& script = *g.Engine->GameScript();
    const std::string name = "\x81/..\\\x81/..\\..\\..\\x";
    ASSERT_FALSE(KelSaveData::SaveFilePath(name).empty());  // the text alone looks harmless
    script.ExecuteLine("\\scp,dat");
    for (const char* word : {"\\s", "\\d"}) {
        script.ExecuteLine(std::string(word) + ",\"" + name + "\"");
        EXPECT_EQ(Var(g, "ResultInt"), 0) << word;
    }
    EXPECT_EQ(ReadHost(beside), "keep");
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(game + "/SaveData/\uFFFD"), fs::directory_iterator()), 0);
}

// A "SaveData" that is a link out of the game's folder takes no save: the player is told as for
// any save that fails, and the error log says why.
TEST_F(SaveLinkTest, ASaveFolderLinkedOutsideTakesNoSaveAndSaysSo) {
    const std::string outside = TestData::ScratchDir();
    fs::create_directory_symlink(outside, Dir + "/SaveData");
    THeadlessGame game;
    std::string error;
    ASSERT_TRUE(HeadlessRunner::ParseInputScript("2 save a.svd\n", game.Events, error)) << error;
    ASSERT_TRUE(game.Open(Dir, error)) << error;
    game.Run(4);
    ASSERT_EQ(game.Answers.Shown.size(), 1u);
    EXPECT_EQ(game.Answers.Shown[0].Text, "cannot write");
    const TStringList& log = game.Form->Context.Log.ErrorList;
    ASSERT_EQ(log.Count(), 1);
    EXPECT_NE(log[0].find("SaveData\\a.svd"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("symbolic link"), std::string::npos) << log[0];
    EXPECT_TRUE(fs::is_empty(outside));
}

// Saves killed halfway leave their temporary files, named after the save and the writing process;
// the next start removes those whose process has ended, and keeps those of a running one. Files
// the game saved under names that look alike are its own and stay.
TEST_F(SaveLinkTest, TemporariesOfKilledSavesGoAtStart) {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child);
    fs::create_directories(Dir + "/SaveData/sub");
    const std::vector<std::string> gone = {FileSystem::TemporaryName("a.svd", child),
                                           FileSystem::TemporaryName("SystemData.dat", child)};
    const std::vector<std::string> kept = {FileSystem::TemporaryName("b.svd", getpid()),
                                           "backup.tmp20240101",
                                           "a.svd.tmp" + dead,
                                           "notes.tmp",
                                           "c.svd.tmpx",
                                           "c.svd",
                                           "sub"};
    for (const std::vector<std::string>* names : {&gone, &kept})
        for (const std::string& name : *names)
            if (name != "sub") std::ofstream(Dir + "/SaveData/" + name) << "x";
    THeadlessGame game;
    std::string error;
    ASSERT_TRUE(game.Open(Dir, error)) << error;
    for (const std::string& name : gone)
        EXPECT_FALSE(fs::exists(Dir + "/SaveData/" + name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(Dir + "/SaveData/" + name)) << name;
}

// A game folder beside the others, with the settings of SaveLinkTest's game (the same key) and
// the given "startup.s".
void WriteGame(const std::string& dir, const std::string& startup) {
    fs::create_directories(dir + "/GameData");
    const std::vector<PackWriter::TEntry> entries = {
        {"System\\etc\\Game.dat",
         "GameTitle=s\r\nScreenWidth=64\r\nScreenHeight=48\r\nCodeKey=$123456\r\nThumWidth=16\r\nThumHeight=12\r\n"},
        {"System\\etc\\Message.txt", "OK=OK\r\nReadSaveFileError=cannot read\r\n"},
        {"startup.s", startup},
        {"SysStartUp.s", "@@x\r\n\\wait,100000000\r\n"},
    };
    std::ofstream(dir + "/GameData/data0.pack", std::ios::binary)
        << PackWriter::Pack(entries, PackWriter::TVersion::V20);
}

// Anyone can write a save: the key that scrambles it is in the game's own settings. Here one game
// saves with replace rules, a line prefix, a key binding and a scene-return label that would each
// run statements of its choosing in whatever game loads the save; the game that loads it set none of
// them. They are left out, with one warning that names the save; the game goes on with its own
// lines, and nothing is started, copied or written.
TEST_F(SaveLinkTest, ASaveBringsNoStatementsIntoTheGameThatLoadsIt) {
    const std::string game = Dir + "/game", other = Dir + "/other";
    WriteGame(other, "@@reset\r\n@@top\r\n\\gvar,int,n\r\n\\wait,100\r\n\\wait,100000000\r\n");
    WriteGame(game,
              "@@reset\r\n@@top\r\n\\gvar,int,n\r\n\\wait,100\r\n\\cal,n=n+1\r\n\\wait,100\r\n\\cal,n=n+1\r\n"
              "\\wait,100000000\r\n");
    const std::string run = "\\scp,misc\\exct,\"xyzzy\",\"\"\\ptof,\"startup.s\",\"..\\copied.s\"";
    const std::string write = "\\gvar,list,L\\scp,L\\a,\"owned\"\\stf,\"..\\written.txt\"";
    {
        THeadlessGame forger;
        std::string error;
        ASSERT_TRUE(forger.Open(other, error)) << error;
        forger.Run(2);
        TKelScript& script = *forger.Engine->GameScript();
        script.Reader->AddReplace("\\cal", run + write + "\\cal", 0);
        script.Reader->SetTextLinePrefix(run);
        script.SystemKeys->Add(65, "menu", "", "0", "@@x\",\"SysStartUp.s\"" + run);
        script.State.SceneReturnLabel = "@@top" + run;
        ASSERT_TRUE(forger.Engine->GameState()->SaveGame(script, "a.svd", true));
    }
    fs::create_directories(game + "/SaveData");
    fs::copy_file(other + "/SaveData/a.svd", game + "/SaveData/a.svd");

    THeadlessGame g;
    std::string error;
    ASSERT_TRUE(g.Open(game, error)) << error;
    g.Run(2);
    TKelScript& script = *g.Engine->GameScript();
    ASSERT_TRUE(g.Engine->GameState()->LoadGame(script, "a.svd"));
    EXPECT_TRUE(script.Reader->Rules().empty());
    EXPECT_EQ(script.Reader->PositionRecord().TextLinePrefix, "");
    EXPECT_EQ(script.SystemKeys->Count(), 0);
    EXPECT_EQ(script.State.SceneReturnLabel, "");
    g.Run(20);
    EXPECT_EQ(Var(g, "n"), 2);
    EXPECT_TRUE(g.Desktop.Started.empty());
    for (const char* name : {"copied.s", "written.txt", "game/copied.s", "game/written.txt"})
        EXPECT_FALSE(fs::exists(Dir + "/" + name)) << name;
    const TStringList& log = g.Form->Context.Log.ErrorList;
    ASSERT_EQ(log.Count(), 1);
    EXPECT_TRUE(log[0].starts_with("[WARNING]:SaveData\\a.svd")) << Encoding::SjisToUtf8(log[0]);
}

// A save the game made itself brings its rules and line prefix back as they were, in the same run
// and in a fresh one, where the packs' scripts show them to be the game's own. A rule made of
// texts the scripts compute comes back only in the run that set it: the scripts do not spell it
// out, and a warning names the save that held it.
TEST_F(SaveLinkTest, ASaveOfTheGameKeepsTheRulesItsScriptsSet) {
    WriteGame(Dir, Encoding::Utf8ToSjis("@@reset\r\n@@top\r\n\\gvar,int,n\r\n\\gvar,str,f\r\n\\scp,rep\r\n"
                                        "\\a,\"【\",\"\\cal,n=n+\",0\r\n\\a,{をを},{を},0\r\n\\et,\"\\cal,n=n+\"\r\n"
                                        "\\cal,f=\"◆\"\r\n\\a,f,\"\\cal,n=n+\",0\r\n\\wait,100\r\n【1\r\n5\r\n"
                                        "\\wait,100000000\r\n"));
    std::vector<TReplaceRule> saved;
    auto same = [](const std::vector<TReplaceRule>& a, const std::vector<TReplaceRule>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TReplaceRule& x, const TReplaceRule& y) {
            return x.From == y.From && x.To == y.To && x.Kind == y.Kind;
        });
    };
    {
        THeadlessGame game;
        std::string error;
        ASSERT_TRUE(game.Open(Dir, error)) << error;
        game.Run(2);
        TKelScript& script = *game.Engine->GameScript();
        saved = script.Reader->Rules();
        ASSERT_EQ(saved.size(), 3u);
        ASSERT_TRUE(game.Engine->GameState()->SaveGame(script, "own.svd", true));
        script.Reader->ClearReplace();
        ASSERT_TRUE(game.Engine->GameState()->LoadGame(script, "own.svd"));
        EXPECT_TRUE(same(script.Reader->Rules(), saved));
        game.Run(30);
        EXPECT_EQ(Var(game, "n"), 6);
        EXPECT_EQ(game.Form->Context.Log.ErrorList.Count(), 0);
    }
    THeadlessGame game;
    std::string error;
    ASSERT_TRUE(game.Open(Dir, error)) << error;
    TKelScript& script = *game.Engine->GameScript();
    ASSERT_TRUE(game.Engine->GameState()->LoadGame(script, "own.svd"));
    std::erase_if(saved, [](const TReplaceRule& r) { return r.From == Encoding::Utf8ToSjis("◆"); });
    EXPECT_TRUE(same(script.Reader->Rules(), saved));
    EXPECT_EQ(script.Reader->PositionRecord().TextLinePrefix, "\\cal,n=n+");
    game.Run(30);
    EXPECT_EQ(Var(game, "n"), 6);
    const TStringList& log = game.Form->Context.Log.ErrorList;
    ASSERT_EQ(log.Count(), 1);
    EXPECT_TRUE(log[0].starts_with("[WARNING]:SaveData\\own.svd")) << Encoding::SjisToUtf8(log[0]);
}

std::string BuildFolder() {
    // build/tests/kel_tests_shell -> build
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path().string();
}

// The samples of a RIFF wave file the runner wrote (16-bit, interleaved).
std::vector<int16_t> WaveSamples(const std::string& path) {
    const std::string bytes = ReadHost(path);
    std::vector<int16_t> samples;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = LittleEndian::Get32(reinterpret_cast<const uint8_t*>(bytes.data()) + at + 4);
        if (bytes.compare(at, 4, "data") == 0) {
            for (size_t i = at + 8; i + 1 < bytes.size() && i < at + 8 + size; i += 2)
                samples.push_back(
                    static_cast<int16_t>(LittleEndian::Get16(reinterpret_cast<const uint8_t*>(bytes.data()) + i)));
            break;
        }
        at += 8 + size;
    }
    return samples;
}

double Rms(const std::vector<int16_t>& samples, size_t from, size_t count) {
    double sum = 0;
    for (size_t i = from; i < from + count && i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(count));
}

// What a stream or effect channel of the sound library holds, as far as a restore brings it back.
struct TChannel {
    std::string Name;
    int32_t State = 0;
    int32_t Volume = 0;
    uint32_t Group = 0;
    bool operator==(const TChannel&) const = default;
};
std::vector<TChannel> Channels(THeadlessGame& game) {
    TSound& sound = *game.Engine->Sound()->Library();
    std::vector<TChannel> out;
    for (int32_t n = 0; n < sound.SSound->Count(); ++n)
        out.push_back({sound.SSound->GetName(n), sound.SSound->GetState(n), sound.SSound->GetVolume(n),
                       sound.SSound->Record(n).Group});
    // Effects that loop come back; one-shot ones of 5 s or less do not.
    for (int32_t n = 0; n < sound.DSound->Count(); ++n)
        if (sound.DSound->GetState(n) == psLOOP || sound.DSound->WaveBytes(n) > uSoundLib::kReplayBytes)
            out.push_back({sound.DSound->GetName(n), sound.DSound->GetState(n), sound.DSound->GetVolume(n),
                           sound.DSound->Record(n).Group});
    return out;
}

// The demo is saved while Hana's voiced line is typing (START pressed on the title as the walks
// press it), her animation breathes and the music loops; a fresh run loads the save before its
// first frame. Every tenth frame of both runs is
// written. The message window's record keeps no clock of the typing, so after the load its next
// characters come up to a frame later, inside the window; from then on every frame is the first
// run's. The sound library restores each stream at its decoder's position with a fade-in of two
// seconds: the same sounds play on the same channels, but not sample for sample.
TEST(KelSaveRoundTripTest, TheDemoGoesOnFromASave) {
    const fs::path demo = fs::path(BuildFolder()) / "demo";
    if (!fs::exists(demo / "GameData" / "data0.pack")) GTEST_SKIP() << "this build made no demo";
    const std::string dir = TestData::ScratchDir();
    for (const char* part : {"GameData", "DLL"})
        fs::copy(demo / part, fs::path(dir) / part, fs::copy_options::recursive);
    constexpr int64_t kSaveFrame = 340, kFrames = 120, kEvery = 10;

    auto play = [&](const std::string& input, const std::string& name, int64_t before, std::vector<TChannel>& sound) {
        THeadlessGame game;
        std::string error;
        ASSERT_TRUE(HeadlessRunner::ParseInputScript(input, game.Events, error)) << error;
        game.Screen.CaptureTo(dir + "/" + name, kEvery);
        ASSERT_TRUE(game.Open(dir, error)) << error;
        ASSERT_TRUE(game.CaptureSound(dir + "/" + name + ".wav", error)) << error;
        game.Run(before + 1);
        sound = Channels(game);
        game.Run(kFrames - 1);
        ASSERT_TRUE(game.FinishSound(error)) << error;
        EXPECT_EQ(game.Form->Context.Log.ErrorList.Count(), 0) << game.Report();
        EXPECT_TRUE(game.Answers.Shown.empty()) << game.Report();
    };
    std::vector<TChannel> first, second;
    play(DemoWalk::PressStart() + std::to_string(kSaveFrame) + " save rt.svd\n", "first", kSaveFrame, first);
    play("0 load rt.svd\n", "second", 0, second);

    EXPECT_EQ(second, first);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(Encoding::SjisToUtf8(first[0].Name), "bgm\\demo_theme.ogg");

    auto frame = [&](const std::string& run, int64_t n) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame%06lld.png", static_cast<long long>(n));
        return ReadHost(dir + "/" + run + name);
    };
    for (int64_t k = 1; k < kFrames; k += kEvery) {
        const std::string a = frame("first", kSaveFrame + k), b = frame("second", k);
        ASSERT_FALSE(a.empty() || b.empty()) << k;
        if (k > 1) {
            EXPECT_TRUE(a == b) << "frame " << k << " after the load";
            continue;
        }
        auto pa = ImageCodecLib::DecodePng(reinterpret_cast<const uint8_t*>(a.data()), a.size());
        auto pb = ImageCodecLib::DecodePng(reinterpret_cast<const uint8_t*>(b.data()), b.size());
        int32_t top = pa->Height;
        for (size_t i = 0; i < pa->Pixels.size(); ++i)
            if (pa->Pixels[i] != pb->Pixels[i]) top = std::min(top, static_cast<int32_t>(i) / pa->Width);
        EXPECT_GE(top, 420) << "the first frame differs only in the message window";
    }

    // The music is heard again once the streams come through: the last second of the second run
    // is about as loud as the same second of the first.
    const std::vector<int16_t> a = WaveSamples(dir + "/first.wav"), b = WaveSamples(dir + "/second.wav");
    const size_t oneSecond = 2 * 44100;
    ASSERT_GT(b.size(), 2 * oneSecond);
    const double loud = Rms(a, a.size() - oneSecond, oneSecond), heard = Rms(b, b.size() - oneSecond, oneSecond);
    EXPECT_GT(heard, 0.5 * loud);
    EXPECT_LT(heard, 2.0 * loud);
}

}  // namespace
