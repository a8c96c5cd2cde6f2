// The names a save brings back and the game uses after the load, each imported by the game's own
// script from a folder outside the game: the search folders, the voices of the back-log and the
// layout files of the system screens. After the load they read nothing outside the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "objects/KelGraphicLib.h"
#include "shell/HeadlessRunner.h"
#include "shell/KelLogLib.h"
#include "tests/support/AnimationFixtures.h"
#include "tests/support/GameFixture.h"
#include "tests/support/KelSystemAccess.h"
#include "tests/support/TestData.h"

namespace {

constexpr uint32_t kBack = 0xFF000040, kRed = 0xFFFF0000, kGreen = 0xFF00FF00;

// A game whose own script imports from a scratch folder outside it.
class KelSaveNamesTest : public ::testing::Test {
protected:
    // Starts the game whose "@@top" runs the lines (back-log layout in the packs, with the pictures
    // given) and runs its first frames, which must log nothing.
    void Start(const std::string& lines, const std::map<std::string, std::string>& pictures = {}) {
        GameFixture::Write(
            Dir,
            {{"System\\etc\\Game.dat", "ScreenWidth=640\r\nScreenHeight=480\r\n"},
             {"System\\Log\\Layout.dat", "Font.Size=16,16\r\n"},
             {"startup.s", "@@reset\r\n@@top\r\n" + lines + "@@idle\r\n\\wait,1000\r\n\\jmp,@@idle\r\n"}},
            "", pictures);
        std::string error;
        ASSERT_TRUE(Game.Open(Dir, error)) << error;
        Game.Run(2);
        ASSERT_EQ(Log().ErrorList.Count(), 0) << Game.Report();
    }
    void TearDown() override { Game.Close(); }

    TKelSystem& Engine() { return *Game.Engine; }
    TKelScript& Script() { return *Game.Engine->GameScript(); }
    const TErrorLog& Log() { return Game.Form->Context.Log; }
    void SaveAndLoad() {
        ASSERT_TRUE(Engine().GameState()->SaveGame(Script(), "a.svd", true));
        ASSERT_TRUE(Engine().GameState()->LoadGame(Script(), "a.svd"));
    }
    void Execute(const std::vector<std::string>& lines) {
        for (const std::string& line : lines)
            Script().ExecuteLine(line);
    }

    std::string Dir = TestData::ScratchDir(), Outside = TestData::ScratchDir();
    THeadlessGame Game;
};

// A folder of the save that imports from outside is dropped with a warning that names the save and
// the folder, so a later load of a name the packs lack does not read the outside file. The game's
// other folder still finds its picture, and its own script may add the outside folder again.
TEST_F(KelSaveNamesTest, SearchFolders) {
    using AnimationFixtures::SolidPng;
    std::ofstream(Outside + "/pic.png", std::ios::binary) << SolidPng(8, 8, kRed);
    const std::string importFolder = "$$$fileimport," + Outside + "/";
    const std::string addFolder = "\\a,\"" + importFolder + "\"";
    Start("\\gvar,img,a,c,d\r\n\\scp,eff\r\n\\bg,$FF000040\r\n\\scp,path\r\n" + addFolder +
              "\r\n\\a,\"good\"\r\n\\scp,a\r\n\\l,\"pic.png\"\r\n\\p,0,0,10,0\r\n\\e\r\n",
          {{"good\\green.png", SolidPng(8, 8, kGreen)}});
    auto at = [&](int32_t x) {
        return KelGraphicLib::GraphicOf(Script())->GetScreenSurface()->ScanLine(4)[x] | 0xFF000000u;
    };
    auto show = [&](const char* object, const char* file, int32_t x) {
        Execute({std::string("\\scp,") + object, "\\l,\"" + std::string(file) + "\"",
                 "\\p," + std::to_string(x) + ",0,10,0", "\\e"});
    };
    EXPECT_EQ(at(4), kRed);  // the game's own import folder finds the outside picture

    SaveAndLoad();
    show("c", "pic.png", 32);
    show("d", "green.png", 48);
    Game.Run(1);
    EXPECT_EQ(at(36), kBack);
    EXPECT_EQ(at(52), kGreen);
    ASSERT_EQ(Log().ErrorList.Count(), 1) << Game.Report();
    const std::string warning = Log().ErrorList[0];
    EXPECT_EQ(warning.rfind("[WARNING]:", 0), 0u) << warning;
    EXPECT_NE(warning.find("a.svd"), std::string::npos) << warning;
    EXPECT_NE(warning.find(importFolder), std::string::npos) << warning;
    EXPECT_FALSE(Log().ErrorFlag);

    Execute({"\\scp,path", addFolder});
    show("c", "pic.png", 32);
    Game.Run(1);
    EXPECT_EQ(at(36), kRed);
}

// The voices of the save's back-log, and of a message window's line that reaches the back-log
// after the load, are missing on the back-log screen, which shows and replays no voice for them.
// The game's own entry with the same voice keeps it.
TEST_F(KelSaveNamesTest, BackLogVoices) {
    std::ofstream(Outside + "/v.ogg", std::ios::binary) << "stands for a voice";
    const std::string voice = "\"$$$fileimport," + Outside + "/v.ogg\"";
    Start("\\gvar,msg,w\r\n\\scp,log\r\n\\o,\"a\",\"kept\"," + voice + "\r\n\\scp,w\r\n\\wf," + voice +
          ",0\r\n\\t,{said}\r\n\\e\r\n");
    SaveAndLoad();
    Execute({"\\scp,w", "\\lg", "\\scp,log", "\\o,\"a\",\"own\"," + voice});
    Engine().DoRequest(srLog, "");
    Game.Run(2);
    auto* screen = dynamic_cast<TKelLog*>(TKelSystemTestAccess::Log(Engine()).get());
    ASSERT_TRUE(screen && screen->Entries) << Game.Report();
    // Entry 0 is the game's own, 1 the window's line, 2 the one the save's back-log held.
    std::map<int32_t, bool> voiced;
    for (const TMessageSelect::TRow& row :
         std::span(screen->Entries->Rows.data(), static_cast<size_t>(screen->Entries->RowCount())))
        voiced[row.Index] = !row.Voice.empty();
    EXPECT_EQ(voiced, (std::map<int32_t, bool>{{0, true}, {1, false}, {2, false}})) << Game.Report();
}

// A back-log layout the save names gives way to the default after the load, until the game's own
// script names it again: one imported from outside the game, and one imported from inside it (a
// file handed over with the save could hold a menu's script lines).
TEST_F(KelSaveNamesTest, ScreenLayouts) {
    std::ofstream(Outside + "/log.txt", std::ios::binary) << "Font.Size=16,16\r\n";
    std::filesystem::create_directories(Dir + "/SaveData");
    std::ofstream(Dir + "/SaveData/log.txt", std::ios::binary) << "Font.Size=16,16\r\n";
    Start("");
    auto layoutShown = [&] {
        Engine().DoRequest(srLog, "");
        Game.Run(2);
        auto* screen = dynamic_cast<TKelLog*>(TKelSystemTestAccess::Log(Engine()).get());
        const std::string name = screen && screen->Opened ? screen->LayoutName : "(not open)";
        Engine().SetMode(KelSystemLib::kmGameScript);
        if (screen) screen->Close();
        return name;
    };
    for (const std::string& file :
         {"$$$fileimport," + Outside + "/log.txt", std::string("$$$fileimport,SaveData\\log.txt")}) {
        SCOPED_TRACE(file);
        const std::string setLayout = "\\hf,\"" + file + "\"";
        Execute({"\\scp,sys", setLayout});
        EXPECT_EQ(layoutShown(), "System\\Log\\" + file);

        SaveAndLoad();
        EXPECT_EQ(layoutShown(), "System\\Log\\Layout.dat");
        Execute({"\\scp,sys", setLayout});
        EXPECT_EQ(layoutShown(), "System\\Log\\" + file);
    }
    EXPECT_EQ(Log().ErrorList.Count(), 0) << Game.Report();
}

}  // namespace
