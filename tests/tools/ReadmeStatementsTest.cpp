// Statements of the README and of the reference that the code can check: the options of
// kel-headless in the README's synopsis against those its help lists, the report line the README
// shows against the runner's names for the modes, the demo's full-screen key, the two values of
// every player's setting (a new player's, and a key's missing from a file) against the
// configuration's own, the tools' paths, and the traps the reference warns of, each played in a
// small game: a missing picture against a missing sound, files written outside the game, the
// lit button's example, a layout button's hit area with the layouts' warnings, the fonts of a new
// player and the number of sound channels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/SystemConfigLib.h"
#include "media/ARGB8888Font.h"
#include "platform/ClassLib.h"
#include "platform/Encoding.h"
#include "shell/HeadlessRunner.h"
#include "shell/KelSystemLib.h"
#include "shell/MainWindow.h"
#include "tests/support/AnimationFixtures.h"
#include "tests/support/FontFixtures.h"
#include "tests/support/GameFixture.h"
#include "tests/support/TestData.h"
#include "tests/support/ToolRun.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> Options(const std::string& text) {
    static const std::regex option("--[a-z][a-z-]*");
    std::set<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
        found.insert(it->str());
    return found;
}

TEST(ReadmeStatementsTest, TheSynopsisOfKelHeadlessNamesEveryOptionOfItsHelp) {
    const std::string readme = ReadFile(fs::path(KEL_SOURCE_DIR) / "README.md");
    const size_t from = readme.find("build/tools/kel-headless [");
    ASSERT_NE(from, std::string::npos) << "the README has no synopsis of kel-headless";
    const size_t to = readme.find("GAME_FOLDER", from);
    ASSERT_NE(to, std::string::npos);
    const std::set<std::string> synopsis = Options(readme.substr(from, to - from));

    const ToolRun::TRun help = ToolRun::Run("kel-headless", "--help");
    ASSERT_EQ(help.Code, 0) << help.Output;
    // The options are listed between the usage line and the line of --help itself.
    const size_t listFrom = help.Output.find("[options]");
    const size_t listTo = help.Output.find("kel-headless --help");
    ASSERT_NE(listFrom, std::string::npos);
    ASSERT_NE(listTo, std::string::npos);
    const std::set<std::string> listed = Options(help.Output.substr(listFrom, listTo - listFrom));
    EXPECT_GE(listed.size(), 6u) << help.Output;
    EXPECT_EQ(synopsis, listed);
}

TEST(ReadmeStatementsTest, TheReportLineAndTheFullScreenKeyAreTheProgramsOwn) {
    const std::string readme = ReadFile(fs::path(KEL_SOURCE_DIR) / "README.md");
    const std::string line = std::string("mode: 5 (") + HeadlessRunner::ModeName(KelSystemLib::kmGameScript) + ")";
    EXPECT_NE(readme.find(line), std::string::npos) << "the README should show the report's " << line;
    // Every mode has a name of its own; numbers that are no mode say so.
    std::set<std::string> names;
    for (uint8_t m : {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11})
        EXPECT_TRUE(names.insert(HeadlessRunner::ModeName(m)).second) << int(m);
    EXPECT_EQ(std::string(HeadlessRunner::ModeName(3)), "no such mode");
    EXPECT_EQ(std::string(HeadlessRunner::ModeName(12)), "no such mode");

    // The binding the README gives for full screen is the demo's, and the text it names for a
    // desktop that grants no full screen is one of the demo's messages.
    const std::string demo = ReadFile(fs::path(KEL_SOURCE_DIR) / "demo" / "startup.s.utf8");
    const std::string binding = "\\a,122,\"screen\"";
    EXPECT_NE(readme.find(binding), std::string::npos);
    EXPECT_NE(demo.find(binding + "\n"), std::string::npos);
    const size_t key = readme.find(binding);
    EXPECT_NE(readme.find("`FullScreenError`", key), std::string::npos) << "beside the full-screen key";
    const std::string messages = ReadFile(fs::path(KEL_SOURCE_DIR) / "demo" / "System" / "etc" / "Message.txt.utf8");
    EXPECT_NE(messages.find("FullScreenError="), std::string::npos);
}

// The keys the README and the demo's README give for auto and skip mode are the demo's own
// bindings, and both say what the menu's MARK switch does (the demo's tests play them).
TEST(ReadmeStatementsTest, TheDemosRunModeKeysAndMarkSwitchAreTheOnesTheReadmesGive) {
    const std::string script = ReadFile(fs::path(KEL_SOURCE_DIR) / "demo" / "startup.s.utf8");
    EXPECT_NE(script.find("\\a,65,\"auto\"\n"), std::string::npos);
    EXPECT_NE(script.find("\\a,83,\"skip\"\n"), std::string::npos);
    const std::string readme = ReadFile(fs::path(KEL_SOURCE_DIR) / "README.md");
    for (const char* said : {"A starts auto mode", "S skip mode", "MARK switch has the lines read before typed"})
        EXPECT_NE(readme.find(said), std::string::npos) << said;
    const std::string demo = ReadFile(fs::path(KEL_SOURCE_DIR) / "demo" / "README.md");
    for (const char* row : {"| auto mode | A: ", "| skip mode | S: ", "| lines read before marked | the menu's MARK"})
        EXPECT_NE(demo.find(row), std::string::npos) << row;
}

// Every tool of the README's list is a program of the build's tools folder, named by its path
// there, and every tool the build makes for game makers is in the list.
TEST(ReadmeStatementsTest, TheToolsAreNamedByTheirPathsInTheBuild) {
    const std::string readme = ReadFile(fs::path(KEL_SOURCE_DIR) / "README.md");
    static const std::regex listed(R"(\n    build/tools/(kel[a-z]+) )");
    std::set<std::string> names;
    for (std::sregex_iterator it(readme.begin(), readme.end(), listed), end; it != end; ++it)
        names.insert((*it)[1].str());
    EXPECT_EQ(names, (std::set<std::string>{"kelanim", "kelfont", "kelmovie", "kelpack", "kelpaint", "kelsound"}));
    for (const std::string& name : names)
        EXPECT_TRUE(fs::is_regular_file(ToolRun::ToolPath(name))) << name;
    EXPECT_EQ(readme.find("\n    tools/kel"), std::string::npos) << "a tool named by its source folder";
}

// The settings as the configuration writes them, "Key" -> "value". The file leaves out voice
// channels at full volume and not muted; their values are taken from the record.
std::map<std::string, std::string> Written(const TSystemData& data) {
    TMemoryStream stream;
    SystemConfigLib::SaveUserConfig(data, &stream);
    std::map<std::string, std::string> values;
    std::istringstream lines(std::string(stream.Data.begin(), stream.Data.end()));
    for (std::string l; std::getline(lines, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        const size_t eq = l.find('=');
        if (eq != std::string::npos) values[l.substr(0, eq)] = l.substr(eq + 1);
    }
    values["ActorVolume[0]"] = std::to_string(data.ActorVolume[0]);
    values["ActorMute[0]"] = std::to_string(data.ActorMute[0]);
    return values;
}

// A documented or written value as a number: decimal or "$" hexadecimal, a unit after a blank
// dropped; "empty", the file's "none" and an empty text are "".
std::string Normal(std::string v) {
    if (const size_t blank = v.find(' '); blank != std::string::npos) v.resize(blank);
    if (v == "empty" || v == "none" || v.empty()) return "";
    return std::to_string(std::strtoll(v[0] == '$' ? v.c_str() + 1 : v.c_str(), nullptr, v[0] == '$' ? 16 : 10));
}

std::vector<std::string> Split(const std::string& cell, const std::string& by) {
    std::vector<std::string> parts;
    for (size_t at = 0;;) {
        const size_t next = cell.find(by, at);
        parts.push_back(cell.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) return parts;
        at = next + by.size();
    }
}

TEST(ReadmeStatementsTest, ThePlayersSettingsStartAndDefaultAsTheReferenceSays) {
    const std::map<std::string, std::string> fresh = Written(TSystemConfig().Config);
    TSystemData missing;
    TMemoryStream file(std::string_view("SomethingElse=1\r\n"));
    SystemConfigLib::LoadUserConfig(missing, &file);
    const std::map<std::string, std::string> lacking = Written(missing);

    // The rows of the table of Config.txt: key cell, new player, key missing, meaning.
    const std::string doc = ReadFile(fs::path(KEL_SOURCE_DIR) / "docs" / "settings.md");
    const size_t from = doc.find("| Key | New player | Key missing | Meaning |");
    ASSERT_NE(from, std::string::npos) << "the table of the player's settings has moved";
    std::istringstream rows(doc.substr(from));
    std::string row;
    std::getline(rows, row);
    std::getline(rows, row);
    int32_t checked = 0;
    while (std::getline(rows, row) && row.rfind("| `", 0) == 0) {
        const std::vector<std::string> cells = Split(row.substr(2), " | ");
        ASSERT_GE(cells.size(), 4u) << row;
        std::vector<std::string> keys;
        for (const std::string& k : Split(cells[0], ", "))
            keys.push_back(std::regex_replace(k.substr(1, k.size() - 2), std::regex("\\[n\\]"), "[0]"));
        const std::vector<std::string> start = Split(cells[1], ", "), absent = Split(cells[2], ", ");
        for (size_t i = 0; i < keys.size(); ++i) {
            // One value for several keys counts for each; several values go one to a key.
            const std::string& s = start.size() == keys.size() ? start[i] : start[0];
            const std::string& a = absent.size() == keys.size() ? absent[i] : absent[0];
            ASSERT_TRUE(fresh.count(keys[i])) << keys[i] << " is no setting the configuration writes";
            EXPECT_EQ(Normal(s), Normal(fresh.at(keys[i]))) << keys[i] << ": a new player's value";
            EXPECT_EQ(Normal(a), Normal(lacking.at(keys[i]))) << keys[i] << ": the value of a missing key";
            ++checked;
        }
    }
    EXPECT_GE(checked, 28);  // every key of the table
}

// ---- the traps the reference warns of, in small games ----

std::string Doc(const std::string& name) {
    return ReadFile(fs::path(KEL_SOURCE_DIR) / "docs" / name);
}

// The table row of a word in a reference file: the line that begins "| `\word` |".
std::string Row(const std::string& doc, const std::string& word) {
    const size_t at = doc.find("| `\\" + word + "` |");
    return at == std::string::npos ? std::string() : doc.substr(at, doc.find('\n', at) - at);
}

const char* const kGameDat = "GameTitle=T\r\nScreenWidth=640\r\nScreenHeight=480\r\nConfigStartupSkip=TRUE\r\n";

// A game of the files whose script is "@@reset", "@@top" and the lines, then a wait; runs the
// frames with the input and gives the report.
struct TSmallGame {
    std::string Dir = TestData::ScratchDir();
    std::set<int64_t> Keep;                          // the frames to keep, counted from 1
    std::map<int64_t, std::vector<uint32_t>> Shown;  // those frames, 640 x 480
    std::string Slot0Face;                           // the face of font slot 0 at the end
    std::vector<std::string> Vars{"loaded"};         // the variables the report adds, as --var does

    std::string Play(const std::string& lines, std::map<std::string, std::string> files, int64_t frames,
                     const std::string& input = {}, const std::map<std::string, std::string>& binaries = {}) {
        files["System\\etc\\Game.dat"] = kGameDat;
        // The settings and messages the README's small game ships, so that the start warns of nothing.
        for (const char* name : {"Config.txt", "Message.txt"}) {
            const std::string key = std::string("System\\etc\\") + name;
            if (!files.count(key))
                files[key] = Encoding::Utf8ToSjis(
                    ReadFile(fs::path(KEL_SOURCE_DIR) / "demo" / "System" / "etc" / (std::string(name) + ".utf8")));
        }
        files["startup.s"] = "@@reset\r\n@@top\r\n" + lines + "@@loop\r\n\\wait,1000\r\n\\jmp,@@loop\r\n";
        GameFixture::Write(Dir + "/game", files, KEL_SYSTEMINFO_LIBRARY, binaries);
        THeadlessGame game;
        std::string error;
        if (!HeadlessRunner::ParseInputScript(input, game.Events, error)) return error;
        game.Screen.Device.OnFrame = [&](const THeadlessFrame& f) {
            if (Keep.count(f.Index)) Shown[f.Index] = f.Pixels;
        };
        if (!game.Open(Dir + "/game", error)) return error;
        game.Run(frames);
        Slot0Face = game.Form->Media.Fonts.Slots[0].FaceName();
        return game.Report(Vars);
    }
};

// A picture the packs do not hold empties the image without a message; one they hold that is no
// picture, and a sound the packs do not hold, are script errors. The reference says so beside
// each, and the error lines are those it lists.
TEST(ReadmeStatementsTest, AMissingPictureEmptiesTheImageSilentlyAndAMissingSoundIsAnError) {
    const struct {
        const char* Lines;
        const char* Error;  // the error line's start; empty for none
    } cases[] = {
        {"\\svar,int,loaded\r\n\\gvar,img,a\r\n\\scp,a\r\n\\l,\"image\\missing.png\"\r\n\\gf\r\n"
         "\\cal,loaded=ResultInt[0]+10\r\n",
         ""},
        {"\\gvar,img,a\r\n\\scp,a\r\n\\l,\"image\\broken.png\"\r\n", "[ERROR]:\\l：画像にロードに失敗："},
        {"\\scp,snd[0]\r\n\\l,\"bgm\\missing.ogg\"\r\n", "[ERROR]:\\l：サウンドデータのロードに失敗："},
        {"\\scp,dsnd[0]\r\n\\l,\"se\\missing.ogg\"\r\n", "[ERROR]:\\l:サウンドデータのロードに失敗："},
    };
    const std::string messages = Doc("messages.md");
    for (const auto& c : cases) {
        TSmallGame game;
        const std::string report = game.Play(c.Lines, {{"image\\broken.png", "not a picture"}}, 5);
        if (*c.Error == 0) {
            EXPECT_NE(report.find("error log: empty"), std::string::npos) << c.Lines << report;
            EXPECT_NE(report.find("loaded = 10\n"), std::string::npos) << "no file loaded\n" << report;
        } else {
            EXPECT_NE(report.find(std::string("error log: 2 lines\n  ") + c.Error), std::string::npos) << report;
            EXPECT_NE(messages.find(c.Error + 8), std::string::npos) << c.Error;
        }
    }
    const std::string image = Row(Doc("words-screen.md"), "l");
    EXPECT_NE(image.find("the packs do not hold is no error"), std::string::npos) << image;
    EXPECT_NE(image.find("`\\l` of `snd` or `dsnd` cannot find is an error"), std::string::npos) << image;
    const std::string sound = Row(Doc("words-sound.md"), "l");
    EXPECT_NE(sound.find("that the packs do not hold, is an error"), std::string::npos) << sound;
    EXPECT_NE(messages.find("A picture the packs do not hold writes nothing"), std::string::npos);
}

// A shown picture given other files with \l is hidden until \e shows it again, and the same
// files loaded again change nothing, as the rows of \l and \e say.
TEST(ReadmeStatementsTest, LoadingOtherFilesHidesAShownPictureUntilItIsShown) {
    TSmallGame game;
    game.Keep = {8, 18, 28, 38};
    const std::string report = game.Play(
        "\\scp,skey\r\n\\a,65537,\"click\"\r\n\\gvar,img,a\r\n\\scp,a\r\n\\l,\"image\\red.png\"\r\n"
        "\\p,100,100,10,0\r\n\\e\r\n\\clk\r\n\\l,\"image\\blue.png\"\r\n\\clk\r\n"
        "\\l,\"image\\blue.png\"\r\n\\clk\r\n\\e\r\n",
        {}, 40, "10 click 0 0\n20 click 0 0\n30 click 0 0\n",
        {{"image\\red.png", AnimationFixtures::SolidPng(20, 20, 0xFFFF0000)},
         {"image\\blue.png", AnimationFixtures::SolidPng(20, 20, 0xFF0000FF)}});
    EXPECT_NE(report.find("error log: empty"), std::string::npos) << report;
    const std::vector<std::pair<int64_t, uint32_t>> expected{{8, 0xFF0000}, {18, 0}, {28, 0}, {38, 0x0000FF}};
    for (const auto& [frame, colour] : expected) {
        ASSERT_TRUE(game.Shown.count(frame)) << frame;
        EXPECT_EQ(game.Shown[frame][110 * 640 + 110] & 0xFFFFFF, colour) << "frame " << frame;
    }
    const std::string doc = Doc("words-screen.md");
    EXPECT_NE(Row(doc, "l").find("hides it, also when it was shown, until the next `\\e`"), std::string::npos);
    EXPECT_NE(Row(doc, "e").find("Needed again after each `\\l` of other files"), std::string::npos);
}

// The report adds each variable asked for once: not again when the tables list it, nor when it is
// asked for twice in other cases.
TEST(ReadmeStatementsTest, AVariableAskedForIsReportedOnce) {
    TSmallGame game;
    game.Vars = {"listed", "LISTED", "loaded", "Loaded"};
    const std::string report = ClassLib::LowerAscii(
        game.Play("\\gvar,int,listed\r\n\\svar,int,loaded\r\n\\cal,listed=3\r\n\\cal,loaded=4\r\n", {}, 2));
    for (const std::string line : {"  listed = 3\n", "  loaded = 4\n"}) {
        const size_t first = report.find(line);
        ASSERT_NE(first, std::string::npos) << report;
        EXPECT_EQ(report.find(line, first + 1), std::string::npos) << report;
    }
}

// "stf" of a list and "ptof" of "misc" write where the script says: a path up out of the game's
// folder and an absolute path are written as well, as their rows say.
TEST(ReadmeStatementsTest, ListAndCopyWordsWriteOutsideTheGameFolderToo) {
    TSmallGame game;
    const std::string outside = game.Dir + "/absolute.txt";
    const std::string report = game.Play(
        "\\gvar,list,l\r\n\\scp,l\r\n\\a,\"line\"\r\n\\stf,\"..\\up.txt\"\r\n"
        "\\stf,\"" +
            outside +
            "\"\r\n\\scp,misc\r\n"
            "\\ptof,\"System\\etc\\Game.dat\",\"..\\copy.txt\"\r\n",
        {}, 5);
    EXPECT_NE(report.find("error log: empty"), std::string::npos) << report;
    EXPECT_EQ(ReadFile(game.Dir + "/up.txt").substr(0, 4), "line");
    EXPECT_EQ(ReadFile(outside).substr(0, 4), "line");
    EXPECT_EQ(ReadFile(game.Dir + "/copy.txt"), kGameDat);
    for (const char* word : {"stf", "ptof"}) {
        const std::string row = Row(Doc("words-services.md"), word);
        EXPECT_NE(row.find("`..\\` and an absolute path"), std::string::npos) << row;
    }
}

// The lit button of the formats reference, made by kelanim from the description as it stands: lit
// while the pointer is over it, plain again once the pointer has left.
TEST(ReadmeStatementsTest, TheLitButtonOfTheFormatsReferenceGoesOutWhenThePointerLeaves) {
    const std::string doc = Doc("formats.md");
    const size_t from = doc.find("    # A button that lights under the pointer.");
    ASSERT_NE(from, std::string::npos);
    const size_t to = doc.find("\n\n", from);
    std::string description;
    std::istringstream lines(doc.substr(from, to - from));
    for (std::string line; std::getline(lines, line);)
        description += line.substr(4) + "\n";

    // The face: plain above, lit below.
    constexpr uint32_t kPlain = 0xFF204080, kLit = 0xFFE0A020;
    std::vector<uint32_t> face(240 * 112, kPlain);
    std::fill(face.begin() + 240 * 56, face.end(), kLit);
    TSmallGame game;
    const std::string art = game.Dir + "/art";
    fs::create_directories(art);
    std::ofstream(art + "/btn_start.png", std::ios::binary) << AnimationFixtures::Png(240, 112, face);
    std::ofstream(art + "/btn_start.anim", std::ios::binary) << description;
    const ToolRun::TRun made = ToolRun::Run("kelanim", "'" + art + "/btn_start.anim' '" + art + "/btn_start.b'");
    ASSERT_EQ(made.Code, 0) << made.Output << description;

    // Over the button from frame 10, away from it from frame 20.
    game.Keep = {8, 18, 28};
    const std::string report =
        game.Play("\\gvar,btn,b\r\n\\scp,b\r\n\\l,\"image\\btn_start.b\"\r\n\\p,100,100,10,0\r\n\\e\r\n\\btn\r\n", {},
                  30, "10 move 150 120\n20 move 500 400\n", {{"image\\btn_start.b", ReadFile(art + "/btn_start.b")}});
    EXPECT_NE(report.find("error log: empty"), std::string::npos) << report;
    const std::vector<std::pair<int64_t, uint32_t>> expected{{8, kPlain}, {18, kLit}, {28, kPlain}};
    for (const auto& [frame, colour] : expected) {
        ASSERT_TRUE(game.Shown.count(frame)) << frame;
        EXPECT_EQ(game.Shown[frame][120 * 640 + 150] & 0xFFFFFF, colour & 0xFFFFFF) << "frame " << frame;
    }
}

// A menu button whose picture is a plain picture takes a click only inside its HitSize; a layout
// that is missing or holds a value that cannot be read writes the warning that the reference
// lists, and the game goes on.
TEST(ReadmeStatementsTest, APlainLayoutButtonTakesClicksOnlyInsideItsHitSize) {
    const std::string button =
        "ButtonCount=1\r\nImageCount=0\r\nbtn[0].Action=cancel\r\nbtn[0].Filename=plain.png\r\n"
        "btn[0].Position=100,100,10\r\n";
    const struct {
        std::string Layout;  // empty: none
        bool Closes;         // the click on the button leaves the menu
        const char* Warning;
    } cases[] = {
        {button, false, ""},
        {button + "btn[0].HitSize=0,0,100,60\r\n", true, ""},
        {button + "btn[0].HitSize=0,0,100,60\r\nBlendColor=zz\r\n", true,
         "[WARNING]:System\\Menu\\Layout.dat：読めない値があります：BlendColor"},
        {"", false, "[WARNING]:画面の配置ファイルを読めません：System\\Menu\\Layout.dat"},
    };
    const std::string messages = Doc("messages.md");
    for (const auto& c : cases) {
        std::map<std::string, std::string> files;
        if (!c.Layout.empty()) files["System\\Menu\\Layout.dat"] = c.Layout;
        TSmallGame game;
        const std::string report =
            game.Play("\\scp,sys\r\n\\lk,0\r\n\\m\r\n", files, 60, "20 move 150 130\n30 click 150 130\n",
                      {{"System\\Menu\\plain.png", AnimationFixtures::SolidPng(100, 60, 0xFFFF0000)}});
        EXPECT_NE(report.find(c.Closes ? "mode: 5 (" : "mode: 7 ("), std::string::npos) << c.Layout << report;
        EXPECT_NE(report.find(*c.Warning ? std::string("error log: 1 lines\n  ") + c.Warning : "error log: empty"),
                  std::string::npos)
            << report;
    }
    EXPECT_NE(messages.find("| `[WARNING]:file：読めない値があります：key, key` |"), std::string::npos);
    EXPECT_NE(messages.find("| `[WARNING]:画面の配置ファイルを読めません：file` |"), std::string::npos);
    const std::string settings = Doc("settings.md");
    const size_t hit = settings.find("| `btn[i].HitSize` |");
    ASSERT_NE(hit, std::string::npos);
    EXPECT_NE(settings.find("without `HitSize` it can never be clicked", hit), std::string::npos);
}

// A slot of the save screen shows its whole text where its animation draws the picture named
// "*messurface"; a layer so named over a small picture of another name shows that picture's few
// pixels of it, and a plain picture none. The layout reading warns of the two that fall short, and
// of a thumbnail image without a picture, in the lines the messages reference lists; the settings
// reference says what each name does.
TEST(ReadmeStatementsTest, ASlotShowsItsWholeTextOnlyThroughThePictureNamedForIt) {
    TSmallGame made;
    const std::string art = made.Dir + "/art";
    fs::create_directories(art);
    std::ofstream(art + "/face.png", std::ios::binary) << AnimationFixtures::SolidPng(200, 60, 0xFF000000);
    std::ofstream(art + "/blank.png", std::ios::binary) << AnimationFixtures::SolidPng(4, 4, 0);
    // The text's layer draws picture 1, named as given.
    auto describe = [&](const std::string& picture, const std::string& file) {
        std::ofstream(art + "/" + file + ".anim", std::ios::binary)
            << "size 200 60\nimage face face.png\nimage \"" << picture
            << "\" blank.png\nmotion Idle\nlayer face\n"
               "key 0 time=0 kind=draw image=0 src=0,0,200,60 dst=0,0,200,60 cmd=jump args=0,0,0,0\n"
               "layer \"*messurface\"\nkey 0 time=0 kind=draw image=1 dst=0,0,200,60 cmd=jump args=0,0,0,0\n";
        const ToolRun::TRun run =
            ToolRun::Run("kelanim", "'" + art + "/" + file + ".anim' '" + art + "/" + file + ".b'");
        EXPECT_EQ(run.Code, 0) << run.Output;
    };
    describe("*messurface", "slot");
    describe("blank", "layer");

    FontFixtures::TTestFont font;
    font.CellWidth = font.CellHeight = 16;
    const std::string messages = Doc("messages.md");
    const struct {
        const char* Picture;
        bool Typed;
    } cases[] = {{"slot.png", false}, {"layer.b", false}, {"slot.b", true}};
    for (const auto& c : cases) {
        TSmallGame game;
        game.Keep = {40};
        const std::string report = game.Play(
            "\\scp,sys\r\n\\lk,0\r\n\\s\r\n",
            {{"System\\FileSelect\\SaveLayout.dat",
              std::string("ButtonCount=1\r\nImageCount=1\r\nPageDataCount=1\r\nFileEmptyExistsText=No.%%%no\r\n"
                          "img[0].Action=data0\r\n"
                          "btn[0].Action=data0\r\nbtn[0].Position=100,100,10\r\nbtn[0].TextSize=0,0,200,60\r\n"
                          "btn[0].Filename=") +
                  c.Picture + "\r\n"},
             {"System\\font\\fontdata.dat", "font[0].list[0]=Test\r\n"}},
            41, "",
            {{"System\\FileSelect\\slot.png", ReadFile(art + "/face.png")},
             {"System\\FileSelect\\slot.b", ReadFile(art + "/slot.b")},
             {"System\\FileSelect\\layer.b", ReadFile(art + "/layer.b")},
             {"System\\font\\Test.of", FontFixtures::OfFile(font)},
             {"System\\font\\@Test.of", FontFixtures::OfFile(font, true)}});
        ASSERT_TRUE(game.Shown.count(40));
        int64_t lit = 0;
        for (int32_t y = 100; y < 160; ++y)
            for (int32_t x = 100; x < 300; ++x)
                lit += (game.Shown[40][static_cast<size_t>(y * 640 + x)] & 0xFFFFFF) != 0;
        EXPECT_EQ(lit > 20, c.Typed) << c.Picture << ": " << lit << " pixels of text";
        // One line for the text unless the slot shows it whole, one for the thumbnail image; each
        // as the reference lists it, with the file and the keys in their places.
        std::vector<std::string> warnings;
        for (size_t at = report.find("  [WARNING]:"); at != std::string::npos; at = report.find("  [WARNING]:", at + 1))
            warnings.push_back(report.substr(at + 2, report.find('\n', at) - at - 2));
        ASSERT_EQ(warnings.size(), c.Typed ? 1u : 2u) << report;
        const std::vector<std::string> keys{"btn[0].Filename", "img[0].Filename"};
        for (size_t k = 0; k < warnings.size(); ++k) {
            const std::string& line = warnings[k];
            const std::string key = keys[c.Typed ? 1 : k];
            const std::string file = "System\\FileSelect\\SaveLayout.dat";
            ASSERT_EQ(line.rfind("[WARNING]:" + file + "：", 0), 0u) << line;
            ASSERT_GT(line.size(), key.size());
            ASSERT_EQ(line.substr(line.size() - key.size() - 3), "：" + key) << line;
            const std::string what = line.substr(10 + file.size(), line.size() - key.size() - 10 - file.size());
            EXPECT_NE(messages.find("| `[WARNING]:file" + what + "key, key` |"), std::string::npos) << what;
        }
    }
    const std::string settings = Doc("settings.md");
    const size_t text = settings.find("| `btn[i].TextSize` |");
    ASSERT_NE(text, std::string::npos);
    const std::string row = settings.substr(text, settings.find('\n', text) - text);
    for (const char* said : {"where a layer draws a picture named `*messurface`, the whole text area shows",
                             "a layer named `*messurface` shows the text instead of the picture it draws, but only as "
                             "much of it as that picture's size",
                             "a slot whose picture is a plain picture"})
        EXPECT_NE(ClassLib::LowerAscii(row).find(ClassLib::LowerAscii(said)), std::string::npos) << said;
    const size_t thumbnail = settings.find("| `img[i].Action` |");
    ASSERT_NE(thumbnail, std::string::npos);
    EXPECT_NE(
        settings.find("without it the slot shows no thumbnail, and the layout reading writes a warning", thumbnail),
        std::string::npos);
}

// A ruby over the text area's top line is cut off, and the room the message text reference tells
// to leave above that line shows it whole.
TEST(ReadmeStatementsTest, ARubyOverTheFirstLineShowsOnlyWithRoomLeftAboveIt) {
    FontFixtures::TTestFont font;
    font.CellWidth = font.CellHeight = 12;
    // Lit pixels of the window's text area, 200 x 100 at (100, 100).
    auto lit = [&](const std::string& room) {
        TSmallGame game;
        game.Keep = {30};
        const std::string report =
            game.Play("\\gvar,msg,mw\r\n\\scp,mw\r\n\\p,100,100,10,0\r\n\\ts,0,0,200,100\r\n\\e\r\n\\t,{" + room +
                          "[s,12,12][rf,0][rs,12,12][rp,0,-13][rb,あ,い]}\r\n",
                      {{"System\\font\\fontdata.dat", "font[0].list[0]=Test\r\n"}}, 31, "",
                      {{"System\\font\\Test.of", FontFixtures::OfFile(font)},
                       {"System\\font\\@Test.of", FontFixtures::OfFile(font, true)}});
        EXPECT_NE(report.find("error log: empty"), std::string::npos) << report;
        std::pair<int64_t, int64_t> above{0, 0};  // above the text's top, and all
        for (int32_t y = 100; y < 200; ++y)
            for (int32_t x = 100; x < 300; ++x) {
                const bool on =
                    game.Shown.count(30) && (game.Shown[30][static_cast<size_t>(y * 640 + x)] & 0xFFFFFF) != 0;
                above.first += on && y < 113;
                above.second += on;
            }
        return above;
    };
    const auto cut = lit(""), whole = lit("[p,0,13]");
    EXPECT_EQ(cut.first, cut.second);  // the text itself, at the top: the ruby is gone
    EXPECT_GT(whole.first, 0);         // the ruby, above the text
    EXPECT_EQ(whole.second - whole.first, cut.second);
    EXPECT_NE(Doc("message-text.md").find("`[p,0,13]` after `[rp,0,-13]`"), std::string::npos);
}

// The one-line input of "dlgs" gives back the field's text, which starts as A1, also when it is
// cancelled (as kel-headless answers it), as its row says; and the messages reference lists the
// line of a save that cannot be written once, with both its causes.
TEST(ReadmeStatementsTest, TheLineInputStartsWithA1AndASaveThatFailsHasOneLine) {
    TSmallGame game;
    const std::string report =
        game.Play("\\scp,dlgs\r\n\\t,\"start\",\"caption\",\"question\",\"OK\",\"Cancel\"\r\n", {}, 3);
    EXPECT_NE(report.find("form: line caption -> "), std::string::npos) << report;
    EXPECT_NE(report.find("ResultInt = 0, "), std::string::npos) << report;
    EXPECT_NE(report.find("ResultStr = \"start\", "), std::string::npos) << report;
    const std::string services = Doc("words-services.md");
    const std::string row = Row(services.substr(services.find("## `dlgs`")), "t");
    EXPECT_NE(row.find("A1 the field's starting text"), std::string::npos) << row;
    EXPECT_NE(row.find("a cancel gives back A1"), std::string::npos) << row;

    const std::string messages = Doc("messages.md");
    const std::string line = "| `[WARNING]:セーブデータを書き込めません：reason` |";
    const size_t at = messages.find(line);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(messages.find(line, at + 1), std::string::npos) << "listed twice";
    const std::string causes = messages.substr(at, messages.find('\n', at) - at);
    EXPECT_NE(causes.find("ディスクがいっぱいです"), std::string::npos) << causes;
    EXPECT_NE(causes.find("longer than a save keeps"), std::string::npos) << causes;
}

// A new player's font slot takes the first face of its list in fontdata.dat, not the face that the
// game's Config.txt names; the README and the formats reference say so, as the settings do.
TEST(ReadmeStatementsTest, ANewPlayersFontIsTheFirstOfFontdataNotConfigTxts) {
    FontFixtures::TTestFont font;
    const std::string of = FontFixtures::OfFile(font), vertical = FontFixtures::OfFile(font, true);
    TSmallGame game;
    game.Play("",
              {{"System\\etc\\Config.txt", "Font[0].Name=Theirs\r\n"},
               {"System\\font\\fontdata.dat", "font[0].list[0]=Ours\r\nfont[0].list[1]=Theirs\r\n"}},
              2, "",
              {{"System\\font\\Ours.of", of},
               {"System\\font\\@Ours.of", vertical},
               {"System\\font\\Theirs.of", of},
               {"System\\font\\@Theirs.of", vertical}});
    EXPECT_EQ(game.Slot0Face, "Ours");

    const std::string readme = ReadFile(fs::path(KEL_SOURCE_DIR) / "README.md");
    EXPECT_EQ(readme.find("that Config.txt names"), std::string::npos);
    EXPECT_NE(readme.find("System/font/fontdata.dat"), std::string::npos);
    const std::string formats = Doc("formats.md");
    const size_t fonts = formats.find("## Fonts");
    ASSERT_NE(fonts, std::string::npos);
    EXPECT_NE(formats.find("which is what a new player gets", fonts), std::string::npos);
}

// The number of streamed and effect channels the sound reference gives is the game's.
TEST(ReadmeStatementsTest, TheSoundChannelsAreAsManyAsTheReferenceSays) {
    TSmallGame game;
    const std::string report = game.Play("", {}, 2);
    auto elements = [&](const std::string& name) {
        const size_t at = report.find("  " + name + " = ");
        if (at == std::string::npos) return -1;
        const std::string line = report.substr(at, report.find('\n', at) - at);
        int32_t n = 0;
        for (size_t p = line.find("_" + name + ","); p != std::string::npos; p = line.find("_" + name + ",", p + 1))
            ++n;
        return n;
    };
    const std::string sound = Doc("words-sound.md");
    EXPECT_NE(sound.find("A game has " + std::to_string(elements("snd")) + " streamed channels"), std::string::npos);
    EXPECT_NE(sound.find(std::to_string(elements("dsnd")) + " effect channels"), std::string::npos);
    EXPECT_EQ(elements("snd"), 16);
}

}  // namespace
