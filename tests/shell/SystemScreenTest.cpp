// What the system screens share: the mute time counted down against the clock, and the readying in
// idle time, which acts on nothing the player could notice and leaves every message, warning and
// failure to the opening.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <new>

#include "foundation/ErrorLogLib.h"
#include "media/MediaContext.h"
#include "platform/Encoding.h"
#include "script/KelScriptLib.h"
#include "shell/HeadlessRunner.h"
#include "shell/KelFileSelect.h"
#include "shell/KelLogLib.h"
#include "shell/KelMenuLib.h"
#include "shell/SystemScreen.h"
#include "tests/support/AnimationFixtures.h"
#include "tests/support/GameFixture.h"
#include "tests/support/KelSystemAccess.h"
#include "tests/support/TestData.h"
#include "writers/PackWriter.h"

using namespace KelSystemLib;

namespace {

TEST(SystemScreenTest, MuteTimesCountDownInRange) {
    const struct {
        int32_t Left, Elapsed, Rest;
    } cases[] = {
        {100, 30, 70},
        {30, 100, 0},
        {0, 16, 0},
        {100, -5, 100},  // a clock that went back counts no time
        {INT32_MIN, 16, 0},
        {INT32_MIN, INT32_MAX, 0},
        {-1, INT32_MAX, 0},
        {INT32_MAX, 0, INT32_MAX},
        {INT32_MAX, 1, INT32_MAX - 1},
        {INT32_MAX, INT32_MIN, INT32_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemScreen::CountDown(c.Left, c.Elapsed), c.Rest) << c.Left << " - " << c.Elapsed;
}

constexpr const char* kBadJpeg = "GIF89a, not a JPEG";

// A game with the three screens' layouts in its pack, idle after its start.
class SystemScreenGameTest : public ::testing::Test {
protected:
    struct TGame {
        const char* MenuPicture = "frame.png";
        const char* NoData = "nodata.png";
        const char* Damaged = "";  // an entry whose stored bytes change after its checksum was taken
    };

    void Start(const TGame& g) {
        namespace fs = std::filesystem;
        const std::map<std::string, std::string> texts = {
            {"System\\etc\\Game.dat", "ScreenWidth=160\r\nScreenHeight=120\r\nFPSLimit=40\r\nCodeKey=$123456\r\n"},
            {"System\\etc\\Message.txt", "CRCCHECKERROR=壊れています\r\nOK=OK\r\n"},
            {"startup.s", "@@reset\r\n@@top\r\n\\scp,sys\r\n\\lk,0\r\n@@idle\r\n\\wait,1000\r\n\\jmp,@@idle\r\n"},
            {"System\\Menu\\Layout.dat",
             std::string("ButtonCount=1\r\nbtn[0].Action=cancel\r\nbtn[0].Filename=frame.png\r\n"
                         "ImageCount=1\r\nimg[0].Filename=") +
                 g.MenuPicture + "\r\n"},
            {"System\\Menu\\Other.dat",
             "ButtonCount=2\r\nbtn[0].Filename=frame.png\r\nbtn[1].Filename=frame.png\r\nbtn[1].Position=20,0,0\r\n"},
            {"System\\FileSelect\\LoadLayout.dat", std::string("PageDataCount=6\r\nNoData=") + g.NoData + "\r\n"},
            {"System\\FileSelect\\SaveLayout.dat", "PageDataCount=6\r\nNoData=nodata.png\r\n"},
            {"System\\Log\\Layout.dat", "EmptyText=none\r\nmsg.TextSize=0,0,100,60\r\n"},
        };
        const std::map<std::string, std::string> binaries = {
            {"System\\Menu\\frame.png", AnimationFixtures::SolidPng(8, 8, 0xFFFFFFFF)},
            {"System\\Menu\\bad.jpg", kBadJpeg},
            {"System\\FileSelect\\nodata.png", AnimationFixtures::SolidPng(4, 4, 0xFF00FF00)},
            {"System\\FileSelect\\bad.jpg", kBadJpeg},
        };
        std::vector<PackWriter::TEntry> entries;
        for (const auto& [name, text] : texts)
            entries.push_back({name, Encoding::Utf8ToSjis(text)});
        for (const auto& [name, bytes] : binaries)
            entries.push_back({name, bytes});
        std::vector<PackWriter::TStored> stored = PackWriter::StoreAll(entries);
        for (auto& e : stored)
            if (ClassLib::LowerAscii(e.Name) == ClassLib::LowerAscii(g.Damaged)) e.Bytes[e.Bytes.size() / 2] ^= 0x55;
        GameFixture::Write(Dir, {}, "");
        std::ofstream(Dir + "/GameData/data0.pack", std::ios::binary)
            << PackWriter::Pack(stored, PackWriter::TVersion::V20);
        fs::create_directories(Dir + "/GameData/System");
        // Room in the picture cache for what the screens hold ready.
        std::ofstream(Dir + "/GameData/System/config.txt") << "CRCCheck=1\r\nCacheSize=4000000\r\n";
        std::string error;
        ASSERT_TRUE(Game.Open(Dir, error)) << error;
        // Well into the idle time: every screen is readied, or has stopped.
        Game.Run(60);
    }
    void TearDown() override { Game.Close(); }

    TKelSystem& Engine() { return *Game.Engine; }
    TKelMenu& Menu() { return static_cast<TKelMenu&>(*TKelSystemTestAccess::Menu(Engine())); }
    TKelFileselect& Files() { return static_cast<TKelFileselect&>(*TKelSystemTestAccess::FileSelect(Engine())); }
    TKelLog& Log() { return static_cast<TKelLog&>(*TKelSystemTestAccess::Log(Engine())); }
    TErrorLog& ErrorLog() { return Game.Form->Context.Log; }

    // A screen opened as the game's request does, in the next frame.
    void Request(uint8_t request) {
        Engine().DoRequest(request, "");
        ++TKelSystemTestAccess::FramesInMode(Engine());
        Game.Run(1);
    }
    // Back to the game's frames from any screen.
    void Leave() {
        Engine().SetMode(kmGameScript);
        Game.Run(30);
    }
    size_t Dialogs() const { return Game.Answers.Shown.size(); }

    std::string Dir = TestData::ScratchDir();
    THeadlessGame Game;
};

TEST_F(SystemScreenGameTest, ReadiedScreensFollowLayoutNamesResetsAndLoads) {
    Start({});
    EXPECT_EQ(Menu().LayoutName, KelMenuLib::kDefaultLayout);
    EXPECT_TRUE(Files().LayoutReady(0));
    EXPECT_TRUE(Files().LayoutReady(1));
    ASSERT_NE(Log().SpareTextArea(), nullptr);
    EXPECT_EQ(Dialogs(), 0u);
    EXPECT_EQ(ErrorLog().ErrorList.Count(), 0);
    // What the screens hold ready counts against the player's cache size.
    TARGB8888Manager& cache = Engine().GameScript()->Links.Media->Pictures;
    const int64_t held = Menu().HeldPictureBytes() + Files().HeldPictureBytes() + Log().HeldPictureBytes();
    EXPECT_GT(held, 0);
    EXPECT_EQ(cache.ReservedBytes(), held);
    EXPECT_LE(cache.ReservedBytes() + cache.UnusedBytes(), cache.GetCapacity());

    // The back-log's first opening takes the text area made for it.
    const TMessageSelect* spare = Log().SpareTextArea();
    Request(srLog);
    ASSERT_TRUE(Log().Opened);
    EXPECT_EQ(Log().Entries.get(), spare);
    // A reset while it is open closes it; it is readied again, and the pictures held go with the
    // reset and come back with the readying.
    Engine().Reset("", "");
    EXPECT_FALSE(Log().Opened);
    EXPECT_EQ(Log().SpareTextArea(), nullptr);
    EXPECT_EQ(cache.ReservedBytes(), 0);
    Game.Run(60);
    EXPECT_NE(Log().SpareTextArea(), nullptr);
    EXPECT_EQ(cache.ReservedBytes(), held);

    // A layout name the script changes after the readying is the one the menu opens with.
    TKelScript& game = *Engine().GameScript();
    game.State.MenuScreenFile = "Other.dat";
    ASSERT_TRUE(Engine().GameState()->SaveGame(game, "SaveData0.svd", true));
    Request(srMenu);
    EXPECT_EQ(Menu().LayoutName, "System\\Menu\\Other.dat");
    EXPECT_EQ(Menu().Buttons.size(), 2u);
    Leave();
    // After a reset the default one again, readied; a load brings the saved name back.
    Engine().Reset("", "");
    Game.Run(60);
    EXPECT_EQ(Menu().LayoutName, KelMenuLib::kDefaultLayout);
    ASSERT_TRUE(Engine().GameState()->LoadGame(game, "SaveData0.svd"));
    Game.Run(5);
    Request(srMenu);
    EXPECT_EQ(Menu().LayoutName, "System\\Menu\\Other.dat");
    EXPECT_EQ(Menu().Buttons.size(), 2u);
    EXPECT_EQ(Dialogs(), 0u);
    EXPECT_EQ(ErrorLog().ErrorList.Count(), 0) << Game.Report();
}

TEST_F(SystemScreenGameTest, WhatReadingAheadMeetsWaitsForTheOpening) {
    enum TWhich { Menu_, Files_, Log_ };
    const struct {
        const char* Name;
        TGame Game;
        TWhich Screen;
        bool Ends;  // the opening ends the game, with the damaged entry in the error log
    } cases[] = {
        {"a picture of the menu the decoder refuses", {.MenuPicture = "bad.jpg"}, Menu_, false},
        {"a no-data picture the decoder refuses", {.NoData = "bad.jpg"}, Files_, false},
        {"a damaged load layout", {.Damaged = "System\\FileSelect\\LoadLayout.dat"}, Files_, true},
        {"a damaged menu layout", {.Damaged = "System\\Menu\\Layout.dat"}, Menu_, true},
        {"a damaged back-log layout", {.Damaged = "System\\Log\\Layout.dat"}, Log_, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Game.Close();
        Game.Answers.Shown.clear();
        Dir = TestData::ScratchDir();
        Start(c.Game);
        // Well past the readying: the game plays on as if nothing had been read.
        ASSERT_FALSE(Game.Form->Ended());
        EXPECT_EQ(Dialogs(), 0u);
        EXPECT_EQ(ErrorLog().ErrorList.Count(), 0);
        EXPECT_EQ(Engine().ErrorState(), 0);
        TSystemScreen& screen = c.Screen == Menu_    ? static_cast<TSystemScreen&>(Menu())
                                : c.Screen == Files_ ? static_cast<TSystemScreen&>(Files())
                                                     : static_cast<TSystemScreen&>(Log());
        EXPECT_TRUE(screen.ReadyingStopped());
        // The other screens are readied all the same.
        EXPECT_EQ(Menu().ReadyingStopped(), c.Screen == Menu_);
        EXPECT_EQ(Files().ReadyingStopped(), c.Screen == Files_);

        // The opening meets it as it would have without readying: one message, or the end.
        Request(c.Screen == Menu_ ? srMenu : c.Screen == Files_ ? srLoad : srLog);
        ASSERT_EQ(Dialogs(), 1u);
        if (c.Ends) {
            EXPECT_TRUE(Game.Form->Ended());
            ASSERT_EQ(ErrorLog().ErrorList.Count(), 1);
            const std::string line = ClassLib::LowerAscii(ErrorLog().ErrorList[0]);
            EXPECT_NE(line.find(ClassLib::LowerAscii(c.Game.Damaged)), std::string::npos) << line;
            continue;
        }
        EXPECT_EQ(Game.Answers.Shown[0].Text, "規格外のJPEGを読み込みました。読み込みを中断します。"_sj);
        EXPECT_FALSE(Game.Form->Ended());
        EXPECT_TRUE(screen.Opened);
        // The layout stays loaded for the next opening, which tells nothing again.
        Leave();
        Request(c.Screen == Menu_ ? srMenu : srLoad);
        EXPECT_TRUE(screen.Opened);
        EXPECT_EQ(Dialogs(), 1u);
        EXPECT_EQ(Engine().ErrorState(), 0);
    }
}

// A screen whose readying runs out of memory.
class TStarvedScreen final : public TSystemScreen {
public:
    explicit TStarvedScreen(TKelScript& owner) : TSystemScreen(owner) {}
    void Reset() override { ResetReadying(); }
    void Open(int32_t) override {}
    TScreenResult Update(int32_t) override { return TScreenResult::Open; }
    void Close() override {}
    int32_t Tries = 0;

protected:
    void DrawItems(TARGB8888CellDraw&) override {}
    bool PrepareMore() override {
        ++Tries;
        throw std::bad_alloc();
    }
};

TEST_F(SystemScreenGameTest, ReadyingOutOfMemoryLeavesTheGamePlaying) {
    Start({});
    auto starved = std::make_unique<TStarvedScreen>(*Engine().GameScript());
    TStarvedScreen& screen = *starved;
    TKelSystemTestAccess::Log(Engine()) = std::move(starved);
    Game.Run(30);
    EXPECT_EQ(screen.Tries, 1);
    EXPECT_TRUE(screen.ReadyingStopped());
    EXPECT_EQ(Engine().ErrorState(), 0);
    EXPECT_FALSE(ErrorLog().ErrorFlag);
    EXPECT_EQ(ErrorLog().ErrorList.Count(), 0);
    // A reset tries again.
    Engine().Reset("", "");
    Game.Run(30);
    EXPECT_EQ(screen.Tries, 2);
}

}  // namespace
