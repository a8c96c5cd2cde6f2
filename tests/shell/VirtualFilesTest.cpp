// The engine's virtual files as every reader meets them, through the pack layer of a game started
// headless: snapshots of the interpreters' screens, the thumbnails of save files, and disk files
// imported by path.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "foundation/PackLib.h"
#include "objects/KelGraphicLib.h"
#include "script/KelSaveData.h"
#include "shell/HeadlessRunner.h"
#include "shell/KelLogLib.h"
#include "shell/VirtualFiles.h"
#include "tests/support/AnimationFixtures.h"
#include "tests/support/GameFixture.h"
#include "tests/support/KelSystemAccess.h"
#include "tests/support/TestData.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kBack = 0xFF000040, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// Red on layer 10 at (0, 0), green on layer 20 at (16, 12) over part of it, the wait cursor (blue)
// at (52, 38).
const char* kStartup =
    "@@reset\r\n@@top\r\n\\gvar,img,a,b\r\n\\scp,eff\r\n\\bg,$FF000040\r\n"
    "\\scp,a\r\n\\l,\"image\\red.png\"\r\n\\p,0,0,10,0\r\n\\e\r\n"
    "\\scp,b\r\n\\l,\"image\\green.png\"\r\n\\p,16,12,20,0\r\n\\e\r\n"
    "\\scp,csr\r\n\\l,\"image\\blue.png\"\r\n\\e\r\n\\p,52,38,0,0\r\n"
    "@@idle\r\n\\wait,1000\r\n\\jmp,@@idle\r\n";

class KelVirtualFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        using AnimationFixtures::SolidPng;
        GameFixture::Write(
            Dir,
            {{"System\\etc\\Game.dat", "ScreenWidth=64\r\nScreenHeight=48\r\nThumWidth=16\r\nThumHeight=12\r\n"},
             {"startup.s", kStartup}},
            "",
            {{"image\\red.png", SolidPng(32, 24, kRed)},
             {"image\\green.png", SolidPng(32, 24, kGreen)},
             {"image\\blue.png", SolidPng(8, 8, kBlue)}});
        std::string error;
        ASSERT_TRUE(Game.Open(Dir, error)) << error;
        Game.Run(3);
        ASSERT_EQ(Game.Form->Context.Log.ErrorList.Count(), 0) << Game.Report();
    }
    void TearDown() override { Game.Close(); }

    TKelScript& GameScript() { return *Game.Engine->GameScript(); }
    TARGB8888& Frame() { return *KelGraphicLib::GraphicOf(GameScript())->GetScreenSurface(); }
    static uint32_t At(const TARGB8888& p, int32_t x, int32_t y) { return p.ScanLine(y)[x]; }

    TPackSet& Packs() { return Game.Form->Context.Packs; }
    // The picture a name opens to through the pack layer; empty when it opens to nothing.
    std::unique_ptr<TARGB8888> Picture(const std::string& name) {
        auto stream = Packs().LoadFile(name);
        if (!stream) return nullptr;
        auto picture = std::make_unique<TARGB8888>();
        picture->LoadFromBmpStream(stream.get());
        return picture;
    }
    std::string Bytes(const std::string& name) {
        auto stream = Packs().LoadFile(name);
        return stream ? stream->AsString() : "(none)";
    }

    std::string Dir = TestData::ScratchDir();
    THeadlessGame Game;
};

TEST_F(KelVirtualFilesTest, SnapshotsShowTheInterpretersScreens) {
    // With cursors: the compositor's frame itself, made opaque.
    auto shot = Picture("$$$GameThreadImage,0.BMP");
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->Width(), 64);
    ASSERT_EQ(shot->Height(), 48);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(At(*shot, x, y), At(Frame(), x, y) | 0xFF000000u) << x << "," << y;
    EXPECT_EQ(At(*shot, 54, 40), kBlue);

    // Without cursors; the compositor then holds the usual frame again, cursor and all.
    shot = Picture("$$$gamethreadimage,1.bmp");
    ASSERT_TRUE(shot);
    EXPECT_EQ(At(*shot, 54, 40), kBack);
    EXPECT_EQ(At(*shot, 4, 4), kRed);
    EXPECT_EQ(At(Frame(), 54, 40) | 0xFF000000u, kBlue);

    // Up to a layer: (20, 14) lies under both pictures.
    const struct {
        const char* Name;
        uint32_t Colour;
    } layers[] = {
        {"$$$gamethreadimagez,15.bmp", kRed},    {"$$$GameThreadImageZ,5.bmp", kBack},
        {"$$$gamethreadimagez,21.bmp", kGreen},  {"$$$gamethreadimagez.bmp", kGreen},
        {"$$$gamethreadimagez,abc.bmp", kGreen}, {"$$$gamethreadimagez,$10.bmp", kGreen},
    };
    for (const auto& c : layers) {
        shot = Picture(c.Name);
        ASSERT_TRUE(shot) << c.Name;
        EXPECT_EQ(At(*shot, 20, 14), c.Colour) << c.Name;
        EXPECT_EQ(At(Frame(), 20, 14) | 0xFF000000u, kGreen) << c.Name;
    }

    // The system interpreter's screen: its own, empty compositor.
    shot = Picture("$$$systemthreadimage,1.bmp");
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->Width(), 64);
    EXPECT_NE(At(*shot, 4, 4), kRed);
}

TEST_F(KelVirtualFilesTest, SaveThumbnailsComeBackAsPictures) {
    ASSERT_TRUE(Game.Engine->GameState()->SaveGame(GameScript(), "SaveData003.svd", true));
    TKelSaveData save(Game.Form->Context.Config.Config.CodeKey);
    ASSERT_TRUE(save.LoadFromFile(Game.Files, "SaveData\\SaveData003.svd", true, false));
    ASSERT_FALSE(save.Thumbnail.empty());

    // The save file's own name stays in the middle; the marker may stand anywhere.
    EXPECT_EQ(Bytes("$$$saveimage,SaveData003.svd.bmp"), save.Thumbnail);
    EXPECT_EQ(Bytes("thumb$$$SaveImage,SaveData003.svd,x.BMP"), save.Thumbnail);
    auto thumbnail = Picture("$$$saveimage,SaveData003.svd.bmp");
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->Width(), 16);
    EXPECT_EQ(thumbnail->Height(), 12);

    // A file that is damaged or was written under another key gives no picture; without ".bmp",
    // for a missing file and for a name that leaves the save folder there is no such file.
    std::ofstream(Dir + "/SaveData/Broken.svd", std::ios::binary) << std::string(3000, 'x');
    fs::copy_file(Dir + "/SaveData/SaveData003.svd", Dir + "/Outside.svd");
    EXPECT_FALSE(Packs().ResolveFileName("$$$saveimage,Broken.svd.bmp").empty());
    EXPECT_EQ(Bytes("$$$saveimage,Broken.svd.bmp"), "(none)");
    for (const char* name : {"$$$saveimage,SaveData003.svd", "$$$saveimage,Missing.svd.bmp",
                             "$$$saveimage,..\\Outside.svd.bmp", "$$$saveimage.bmp"})
        EXPECT_TRUE(Packs().ResolveFileName(name).empty()) << name;
    const uint32_t key = Game.Form->Context.Config.Config.CodeKey;
    Game.Form->Context.Config.Config.CodeKey = key ^ 0x5A5A5A;
    EXPECT_EQ(Bytes("$$$saveimage,SaveData003.svd.bmp"), "(none)");
    Game.Form->Context.Config.Config.CodeKey = key;
}

TEST_F(KelVirtualFilesTest, ImportsReadDiskFilesByPath) {
    const std::string host = TestData::ScratchDir();
    fs::create_directories(host + "/Sub");
    std::ofstream(host + "/Sub/Data.TXT", std::ios::binary) << "data";
    std::ofstream(host + "/Sub/Script.s", std::ios::binary) << "@@x";
    std::ofstream(Dir + "/notes.txt", std::ios::binary) << "notes";
    std::ofstream(Dir + "/\"q,r\".txt", std::ios::binary) << "quoted";
    std::ofstream(Dir + "/a,b.txt", std::ios::binary) << "comma";
    // A folder whose name looks like a drive: a drive letter still names nothing.
    fs::create_directories(Dir + "/C:");
    std::ofstream(Dir + "/C:/notes.txt", std::ios::binary) << "drive";
    std::string backslashed = host;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');

    const struct {
        std::string Name;
        const char* Bytes;
    } cases[] = {
        {"$$$fileimport," + host + "/sub/data.txt", "data"},  // segments found without regard to case
        {"$$$FileImport," + backslashed + "\\SUB\\DATA.txt", "data"},
        {"$$$fileimport," + host + "/Sub/Script.s", "@@x"},  // scripts too
        {"x$$$fileimport,notes.txt,more", "notes"},          // relative to the game; the second item only
        {"$$$fileimport,\"q,r\".txt", "quoted"},             // quotes group a comma
        {"$$$fileimport,a,b.txt", "(none)"},                 // a comma ends the path: "a"
        {"$$$fileimport,C:\\notes.txt", "(none)"},
        {"$$$fileimport,c:notes.txt", "(none)"},
        {"$$$fileimport", "(none)"},
        {"notes.txt", "(none)"},  // a disk file is read by its import name only
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bytes(c.Name), c.Bytes) << c.Name;

    // Gone between the existence test and the open: no stream.
    const std::string name = "$$$fileimport,notes.txt";
    EXPECT_TRUE(VirtualFiles::Exists(&Game.Files, name));
    fs::remove(Dir + "/notes.txt");
    EXPECT_EQ(VirtualFiles::Open(&Game.Files, GameScript().Config().Config.CodeKey, name, &GameScript(), nullptr),
              nullptr);
}

TEST_F(KelVirtualFilesTest, SnapshotNamesThatDoNotExist) {
    for (const char* name : {"$$$gamethreadimage,2.bmp", "$$$gamethreadimage,0.png", "x$$$gamethreadimage,0.bmp",
                             "$$$gamethreadimagez", "$$$gamethreadimage.bmp", "$$$systemthreadimage,01.bmp"}) {
        EXPECT_TRUE(Packs().ResolveFileName(name).empty()) << name;
        EXPECT_EQ(Packs().LoadFile(name), nullptr) << name;
    }
    // An interpreter that is not there shows nothing.
    EXPECT_EQ(VirtualFiles::Open(&Game.Files, GameScript().Config().Config.CodeKey, "$$$systemthreadimage,0.bmp",
                                 &GameScript(), nullptr),
              nullptr);
}

}  // namespace

// A save file may come from another player: the names it holds import only files below the game's
// folder, while the game's own scripts import from anywhere. Three pictures are imported by an
// absolute path, by a path that climbs out of the game's folder, and from inside it; after the
// save all three files change, and loading the save reads again only the one inside.
TEST(KelSaveImportTest, ASaveImportsNothingFromOutsideTheGame) {
    using AnimationFixtures::SolidPng;
    const std::string dir = TestData::ScratchDir(), outside = TestData::ScratchDir();
    const std::string climbing = fs::relative(outside, dir).string();
    ASSERT_EQ(climbing.rfind("..", 0), 0u) << climbing;
    auto put = [&](uint32_t colour) {
        std::ofstream(outside + "/pic.png", std::ios::binary) << SolidPng(8, 8, colour);
        std::ofstream(dir + "/inside.png", std::ios::binary) << SolidPng(8, 8, colour);
    };
    put(kRed);
    const std::string startup =
        "@@reset\r\n@@top\r\n\\gvar,img,a,b,c\r\n\\scp,eff\r\n\\bg,$FF000040\r\n"
        "\\scp,a\r\n\\l,\"$$$fileimport," +
        outside +
        "/pic.png\"\r\n\\p,0,0,10,0\r\n\\e\r\n"
        "\\scp,b\r\n\\l,\"$$$fileimport," +
        climbing +
        "/pic.png\"\r\n\\p,16,0,10,0\r\n\\e\r\n"
        "\\scp,c\r\n\\l,\"$$$fileimport,inside.png\"\r\n\\p,32,0,10,0\r\n\\e\r\n"
        "@@idle\r\n\\wait,1000\r\n\\jmp,@@idle\r\n";
    GameFixture::Write(
        dir, {{"System\\etc\\Game.dat", "ScreenWidth=64\r\nScreenHeight=48\r\n"}, {"startup.s", startup}}, "", {});
    THeadlessGame game;
    std::string error;
    ASSERT_TRUE(game.Open(dir, error)) << error;
    game.Run(3);
    ASSERT_EQ(game.Form->Context.Log.ErrorList.Count(), 0) << game.Report();
    TKelScript& script = *game.Engine->GameScript();
    auto at = [&](int32_t x) {
        return KelGraphicLib::GraphicOf(script)->GetScreenSurface()->ScanLine(4)[x] | 0xFF000000u;
    };
    EXPECT_EQ(at(4), kRed);
    EXPECT_EQ(at(20), kRed);
    EXPECT_EQ(at(36), kRed);

    ASSERT_TRUE(game.Engine->GameState()->SaveGame(script, "a.svd", true));
    put(kGreen);
    ASSERT_TRUE(game.Engine->GameState()->LoadGame(script, "a.svd"));
    game.Run(1);
    EXPECT_EQ(at(4), kBack);
    EXPECT_EQ(at(20), kBack);
    EXPECT_EQ(at(36), kGreen);
    game.Close();
}

// The search folders a save brings back are names from the save too. One that imports from an
// outside folder is dropped with a warning that names the save and the folder, so a later load of
// a name the packs lack does not read the outside file; the game's other folder still finds its
// picture, and the game's own script may add the outside folder again.
TEST(KelSaveImportTest, ASavesSearchFoldersStayInsideTheGame) {
    using AnimationFixtures::SolidPng;
    const std::string dir = TestData::ScratchDir(), outside = TestData::ScratchDir();
    std::ofstream(outside + "/pic.png", std::ios::binary) << SolidPng(8, 8, kRed);
    const std::string importFolder = "$$$fileimport," + outside + "/";
    const std::string startup =
        "@@reset\r\n@@top\r\n\\gvar,img,a,b,c,d\r\n\\scp,eff\r\n\\bg,$FF000040\r\n"
        "\\scp,path\r\n\\a,\"" +
        importFolder +
        "\"\r\n\\a,\"good\"\r\n"
        "\\scp,a\r\n\\l,\"pic.png\"\r\n\\p,0,0,10,0\r\n\\e\r\n"
        "@@idle\r\n\\wait,1000\r\n\\jmp,@@idle\r\n";
    GameFixture::Write(dir,
                       {{"System\\etc\\Game.dat", "ScreenWidth=64\r\nScreenHeight=48\r\n"}, {"startup.s", startup}}, "",
                       {{"good\\green.png", SolidPng(8, 8, kGreen)}});
    THeadlessGame game;
    std::string error;
    ASSERT_TRUE(game.Open(dir, error)) << error;
    game.Run(3);
    TKelScript& script = *game.Engine->GameScript();
    const TErrorLog& log = game.Form->Context.Log;
    ASSERT_EQ(log.ErrorList.Count(), 0) << game.Report();
    auto at = [&](int32_t x) {
        return KelGraphicLib::GraphicOf(script)->GetScreenSurface()->ScanLine(4)[x] | 0xFF000000u;
    };
    // The game's own import folder finds the outside picture.
    EXPECT_EQ(at(4), kRed);

    ASSERT_TRUE(game.Engine->GameState()->SaveGame(script, "a.svd", true));
    ASSERT_TRUE(game.Engine->GameState()->LoadGame(script, "a.svd"));
    auto show = [&](const char* object, const char* file, int32_t x) {
        for (const std::string& line : {std::string("\\scp,") + object, "\\l,\"" + std::string(file) + "\"",
                                        "\\p," + std::to_string(x) + ",0,10,0", std::string("\\e")})
            script.ExecuteLine(line);
    };
    show("c", "pic.png", 32);
    show("d", "green.png", 48);
    game.Run(1);
    EXPECT_EQ(at(36), kBack);
    EXPECT_EQ(at(52), kGreen);
    ASSERT_EQ(log.ErrorList.Count(), 1) << game.Report();
    const std::string warning = log.ErrorList[0];
    EXPECT_EQ(warning.rfind("[WARNING]:", 0), 0u) << warning;
    EXPECT_NE(warning.find("a.svd"), std::string::npos) << warning;
    EXPECT_NE(warning.find(importFolder), std::string::npos) << warning;
    EXPECT_FALSE(log.ErrorFlag);

    script.ExecuteLine("\\scp,path");
    script.ExecuteLine("\\a,\"" + importFolder + "\"");
    show("c", "pic.png", 32);
    game.Run(1);
    EXPECT_EQ(at(36), kRed);
    game.Close();
}

// A routine a save brings back returns into the script its caller ran, a name from the save: a
// caller's script imported from outside the game is not read again on the return, which fails
// as one into a missing script does. The game's own return reads it.
TEST(KelSaveImportTest, AReturnFromASavedRoutineStaysInsideTheGame) {
    const std::string dir = TestData::ScratchDir(), outside = TestData::ScratchDir();
    std::ofstream(outside + "/main.s", std::ios::binary)
        << "@@main\r\n\\gvar,int,n\r\n\\sub,@@called,\"startup.s\"\r\n\\cal,n=1\r\n"
           "@@idle\r\n\\wait,1000\r\n\\jmp,@@idle\r\n";
    const std::string main = "$$$fileimport," + outside + "/main.s";
    GameFixture::Write(
        dir,
        {{"System\\etc\\Game.dat", "ScreenWidth=64\r\nScreenHeight=48\r\n"},
         {"startup.s", "@@reset\r\n@@top\r\n\\jmp,@@main,\"" + main + "\"\r\n@@called\r\n\\wait,100000000\r\n"}},
        "", {});
    THeadlessGame game;
    std::string error;
    ASSERT_TRUE(game.Open(dir, error)) << error;
    game.Run(2);
    TKelScript& script = *game.Engine->GameScript();
    const TErrorLog& log = game.Form->Context.Log;
    ASSERT_EQ(log.ErrorList.Count(), 0) << game.Report();
    auto n = [&] { return script.Evaluate("n").Value; };
    ASSERT_EQ(n(), 0);
    ASSERT_EQ(script.Reader->GetFileName(), "startup.s");

    ASSERT_TRUE(game.Engine->GameState()->SaveGame(script, "a.svd", true));
    script.ExecuteLine("\\ret");
    game.Run(1);
    EXPECT_EQ(n(), 1);
    EXPECT_EQ(script.Reader->GetFileName(), main);

    ASSERT_TRUE(game.Engine->GameState()->LoadGame(script, "a.svd"));
    ASSERT_EQ(n(), 0);
    script.ExecuteLine("\\ret");
    game.Run(1);
    EXPECT_EQ(n(), 0);
    EXPECT_NE(script.Reader->GetFileName(), main);
    // The error of a missing script, which names it.
    const auto& lines = log.ErrorList.Items;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find("[ERROR]") == 0 && line.find(main) != std::string::npos;
    })) << game.Report();
    game.Close();
}

// The voices a save brings back, in its back-log and in a message window's line that reaches the
// back-log after the load, are names from the save: one imported from outside the game is missing
// on the back-log screen, which shows and replays no voice for it. The game's own entry with the
// same voice keeps it.
TEST(KelSaveImportTest, BackLogVoicesFromASaveStayInsideTheGame) {
    const std::string dir = TestData::ScratchDir(), outside = TestData::ScratchDir();
    std::ofstream(outside + "/v.ogg", std::ios::binary) << "stands for a voice";
    const std::string voice = "\"$$$fileimport," + outside + "/v.ogg\"";
    GameFixture::Write(dir,
                       {{"System\\etc\\Game.dat", "ScreenWidth=640\r\nScreenHeight=480\r\n"},
                        {"System\\Log\\Layout.dat", "Font.Size=16,16\r\n"},
                        {"startup.s", "@@reset\r\n@@top\r\n\\gvar,msg,w\r\n\\scp,log\r\n\\o,\"a\",\"kept\"," + voice +
                                          "\r\n\\scp,w\r\n\\wf," + voice +
                                          ",0\r\n\\t,{said}\r\n\\e\r\n@@idle\r\n\\wait,1000\r\n\\jmp,@@idle\r\n"}},
                       "", {});
    THeadlessGame game;
    std::string error;
    ASSERT_TRUE(game.Open(dir, error)) << error;
    game.Run(2);
    TKelScript& script = *game.Engine->GameScript();
    ASSERT_EQ(game.Form->Context.Log.ErrorList.Count(), 0) << game.Report();
    ASSERT_TRUE(game.Engine->GameState()->SaveGame(script, "a.svd", true));
    ASSERT_TRUE(game.Engine->GameState()->LoadGame(script, "a.svd"));
    for (const std::string& line :
         {std::string("\\scp,w"), std::string("\\lg"), std::string("\\scp,log"), "\\o,\"a\",\"own\"," + voice})
        script.ExecuteLine(line);
    game.Engine->DoRequest(srLog, "");
    game.Run(2);
    auto* screen = dynamic_cast<TKelLog*>(TKelSystemTestAccess::Log(*game.Engine).get());
    ASSERT_TRUE(screen && screen->Entries) << game.Report();
    // Entry 0 is the game's own, 1 the window's line, 2 the one the save's back-log held.
    std::map<int32_t, bool> voiced;
    for (int32_t r = 0; r < screen->Entries->RowCount(); ++r)
        voiced[screen->Entries->Rows[static_cast<size_t>(r)].Index] =
            !screen->Entries->Rows[static_cast<size_t>(r)].Voice.empty();
    EXPECT_EQ(voiced, (std::map<int32_t, bool>{{0, true}, {1, false}, {2, false}})) << game.Report();
    game.Close();
}

// The layout files a save names for the system screens are names from the save: a back-log layout
// imported from outside the game gives way to the default after the load, until the game's own
// script names it again.
TEST(KelSaveImportTest, ScreenLayoutsFromASaveStayInsideTheGame) {
    const std::string dir = TestData::ScratchDir(), outside = TestData::ScratchDir();
    std::ofstream(outside + "/log.txt", std::ios::binary) << "Font.Size=16,16\r\n";
    const std::string setLayout = "\\hf,\"$$$fileimport," + outside + "/log.txt\"";
    GameFixture::Write(dir,
                       {{"System\\etc\\Game.dat", "ScreenWidth=640\r\nScreenHeight=480\r\n"},
                        {"System\\Log\\Layout.dat", "Font.Size=16,16\r\n"},
                        {"startup.s", "@@reset\r\n@@top\r\n\\scp,sys\r\n" + setLayout +
                                          "\r\n@@idle\r\n\\wait,1000\r\n\\jmp,@@idle\r\n"}},
                       "", {});
    THeadlessGame game;
    std::string error;
    ASSERT_TRUE(game.Open(dir, error)) << error;
    game.Run(2);
    TKelSystem& engine = *game.Engine;
    TKelScript& script = *engine.GameScript();
    auto layoutShown = [&] {
        engine.DoRequest(srLog, "");
        game.Run(2);
        auto* screen = dynamic_cast<TKelLog*>(TKelSystemTestAccess::Log(engine).get());
        const std::string name = screen && screen->Opened ? screen->LayoutName : "(not open)";
        engine.SetMode(KelSystemLib::kmGameScript);
        if (screen) screen->Close();
        return name;
    };
    const std::string imported = "System\\Log\\$$$fileimport," + outside + "/log.txt";
    EXPECT_EQ(layoutShown(), imported);

    ASSERT_TRUE(engine.GameState()->SaveGame(script, "a.svd", true));
    ASSERT_TRUE(engine.GameState()->LoadGame(script, "a.svd"));
    EXPECT_EQ(layoutShown(), "System\\Log\\Layout.dat");
    script.ExecuteLine("\\scp,sys");
    script.ExecuteLine(setLayout);
    EXPECT_EQ(layoutShown(), imported);
    EXPECT_EQ(game.Form->Context.Log.ErrorList.Count(), 0) << game.Report();
    game.Close();
}

TEST_F(KelVirtualFilesTest, ImportsOfFilesOverTheLimitNameNothing) {
    // Sparse files: their size is all that is read.
    std::ofstream(Dir + "/at.bin").close();
    std::ofstream(Dir + "/over.bin").close();
    fs::resize_file(Dir + "/at.bin", VirtualFiles::kImportLimit);
    fs::resize_file(Dir + "/over.bin", VirtualFiles::kImportLimit + 1);
    EXPECT_TRUE(VirtualFiles::Exists(&Game.Files, "$$$fileimport,at.bin"));
    EXPECT_FALSE(VirtualFiles::Exists(&Game.Files, "$$$fileimport,over.bin"));
    EXPECT_EQ(VirtualFiles::Open(&Game.Files, 0, "$$$fileimport,over.bin", nullptr, nullptr), nullptr);
}
