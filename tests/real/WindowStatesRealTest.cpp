// The program's window minimised and put in full screen on a real X server. Minimised (unmapped,
// as a window manager iconifies a window), the game runs its frames or stops them and its sound as
// "MinimizeSystemStop" says, and the tray's poll sees it. Full screen that nobody grants (no window
// manager, or one that says it offers full screen and never answers) falls back to a window of the
// game's size with the message, at the start and at run time; one that a window manager grants
// fills the screen, with the picture and the pointer on the size the window really has.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "foundation/DisplayStarter.h"
#include "platform/Encoding.h"
#include "platform/sdl/SdlMainWindow.h"
#include "platform/sdl/SdlTaskbar.h"
#include "script/KelScriptLib.h"
#include "shell/HeadlessRunner.h"
#include "shell/uTaskBarIcon.h"
#include "tests/real/Processes.h"
#include "tests/real/RealWindow.h"
#include "tests/real/XServer.h"
#include "tests/support/GameFixture.h"
#include "tests/support/TestData.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kW = 320, kH = 240;

const char* kMessages = "OK=ＯＫ\r\nFullScreenError=全画面にできません\r\n";
// Counts the frames the game script runs.
const char* kStartup =
    "@@reset\r\n@@top\r\n\\gvar,int,frames\r\n@@loop\r\n\\cal,frames=frames+1\r\n\\wait,10\r\n"
    "\\jmp,@@loop\r\n";

class WindowStatesRealTest : public ::testing::Test {
protected:
    void TearDown() override {
        Closing.reset();
        Game.reset();
        Window.reset();
        if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        const bool started = Manager > 0;
        XServer::EndWindowManager(Manager);
        // A killed manager leaves its claims on the root window behind.
        if (Faked || started) XServer::FakeFullScreenManager(false);
    }

    // Whether a window can be opened here; the window manager the case wants, if any, is started
    // before SDL's video, which looks for one as it starts.
    bool Usable(bool withManager) {
        if (!std::getenv("DISPLAY")) {
            Why = "no X display (DISPLAY unset); run under xvfb-run";
            return false;
        }
        Why = XServer::SetWindowManager(withManager, Manager);
        if (!Why.empty()) return false;
        if (RealWindow::NoDisplay(Why)) return false;
        return true;
    }

    // Starts the game of the folder in a real window with its own input, with the user's settings
    // given.
    void Open(const std::string& gameDat, const std::string& userSettings) {
        Dir = TestData::ScratchDir();
        GameFixture::Write(
            Dir,
            {{"System\\etc\\Game.dat", "ScreenWidth=320\r\nScreenHeight=240\r\nConfigStartupSkip=TRUE\r\n" + gameDat},
             {"System\\etc\\Message.txt", kMessages},
             {"startup.s", kStartup}},
            KEL_SYSTEMINFO_LIBRARY);
        fs::create_directories(Dir + "/GameData/System");
        std::ofstream(Dir + "/GameData/System/config.txt") << userSettings;
        Game = std::make_unique<THeadlessGame>();
        Window = std::make_unique<TSdlMainWindow>("MainWindow", kW, kH);
        ASSERT_FALSE(Window->Failed()) << Window->Error();
        Game->UseWindow(*Window, Window->Display());
        Closing = std::make_unique<THeadlessGame::TClosing>(THeadlessGame::TClosing{*Game});
        std::string error;
        ASSERT_TRUE(Game->Open(Dir, error)) << error;
    }

    TForm1& Form() { return *Game->Form; }

    // Idle calls as the program's loop makes them, over ms milliseconds of the game's clock.
    void Idle(int32_t ms) {
        for (int32_t t = 0; t < ms && !Form().Ended(); t += 5) {
            Window->PumpEvents();
            Form().AppIdle();
            Game->FakeClock.Now += 5;
        }
    }

    int64_t GameInt(const char* name) {
        IScriptVariables& vars = *Form().Engine->GameScript()->Variables;
        TCalcValue v;
        TVariableIndexes idx;
        vars.SetErrorReport(false);
        const bool found = vars.ReadElement(TVariableScope::Game, name, idx, 0, v, true);
        vars.SetErrorReport(true);
        return found ? v.Value : -1;
    }

    // The window's size as the X server holds it, once the window's events have settled on the
    // size; SDL's own size must agree, and the picture must fill what the server holds.
    Viewport::TSize RealSize(Viewport::TSize expected) {
        Viewport::TSize real;
        Processes::Until(
            [&] {
                std::vector<uint32_t> pixels;
                XServer::Read(Window->Handle(), pixels, real.W, real.H);
                return real == expected && Window->ClientSize() == expected;
            },
            [&] { Idle(5); }, 3000);
        EXPECT_EQ(Window->ClientSize(), real) << "SDL's size is not the window's";
        EXPECT_EQ(Window->Display().FrameRect(), Viewport::Fit(real, {kW, kH}));
        return real;
    }

    // The game pixel under a window pixel, through the window's own pointer.
    Viewport::TPoint PointerAt(Viewport::TPoint at) {
        SDL_WarpMouseInWindow(Window->Handle(), at.X, at.Y);
        Processes::Until(
            [&] {
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                return x == at.X && y == at.Y;
            },
            [&] { Window->PumpEvents(); }, 3000);
        return Window->Input().Pointer();
    }

    std::vector<std::string> Messages() {
        std::vector<std::string> out;
        for (const auto& d : Game->Answers.Shown)
            out.push_back(Encoding::SjisToUtf8(d.Text));
        return out;
    }

    std::string Why, Dir;
    pid_t Manager = 0;
    bool Faked = false;
    std::unique_ptr<THeadlessGame> Game;
    std::unique_ptr<TSdlMainWindow> Window;
    std::unique_ptr<THeadlessGame::TClosing> Closing;
};

// The window unmapped from outside, as a window manager iconifies it, then brought back by the
// tray menu's "show".
TEST_F(WindowStatesRealTest, MinimisedTheGameRunsOrStopsAsTheSettingSaysAndTheTrayPollSeesIt) {
    if (!Usable(false)) GTEST_SKIP() << Why;
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    for (const int32_t stop : {0, 1}) {
        SCOPED_TRACE(stop);
        Open("MinimizeSystemStop=" + std::to_string(stop) + "\r\n", "TaskTrayMode=3\r\n");
        TSdlTaskbarWindow taskbar(Window->Handle());
        // The tray as the start makes it, with its poll timer on the game's clock.
        auto made = std::make_unique<TTaskTray>(taskbar, nullptr, true, Game->FakeClock, Form().Title);
        TTaskTray& tray = *made;
        Form().Tray = std::move(made);
        tray.OnMinimize = [this](bool minimized) { Form().TrayMinimize(minimized); };
        Idle(1000);
        ASSERT_FALSE(tray.IconShown);
        const int64_t before = GameInt("frames");
        ASSERT_GT(before, 0);

        const unsigned long id = XServer::WindowId(Window->Handle());
        ASSERT_TRUE(Processes::Xdo("windowunmap " + std::to_string(id)));
        ASSERT_TRUE(Processes::Until([&] { return Window->Minimized(); }, [&] { Idle(5); }));
        EXPECT_TRUE(Window->Showing());
        // The poll comes within half a second.
        Idle(1000);
        EXPECT_TRUE(tray.IconShown) << "mode 3 puts the icon up while minimised";
        EXPECT_EQ(Form().Engine->Active(), stop == 0);
        const int64_t minimized = GameInt("frames");
        Idle(1000);
        if (stop == 0)
            EXPECT_GT(GameInt("frames"), minimized + 10);
        else
            EXPECT_EQ(GameInt("frames"), minimized);

        Form().PopupMenu1.Items.at(0).OnClick();
        ASSERT_TRUE(Processes::Until([&] { return !Window->Minimized(); }, [&] { Idle(5); }));
        const int64_t restored = GameInt("frames");
        Idle(1000);
        EXPECT_FALSE(tray.IconShown);
        EXPECT_TRUE(Form().Engine->Active());
        EXPECT_GT(GameInt("frames"), restored + 10);
        EXPECT_TRUE(Game->Answers.Shown.empty());
        Closing.reset();
        Game.reset();
        Window.reset();
    }
}

// Nobody grants full screen: without a window manager the display offers none, and with a manager
// that says it offers full screen but never answers the request times out. Either way the window
// keeps the game's size, the message shows, the setting goes back to 0, and the pointer lands on
// the pixel drawn under it; asking again at run time does the same.
TEST_F(WindowStatesRealTest, FullScreenThatIsNotGrantedFallsBackToAWindowWithTheMessage) {
    if (!Usable(false)) GTEST_SKIP() << Why;
    for (const bool advertised : {false, true}) {
        SCOPED_TRACE(advertised);
        if (advertised) Faked = XServer::FakeFullScreenManager(true);
        Open("", "FullScreen=1\r\n");
        const TSystemData& config = Form().Context.Config.Config;
        EXPECT_EQ(Messages(), std::vector<std::string>{"全画面にできません"});
        EXPECT_EQ(config.FullScreen, 0);
        EXPECT_EQ(RealSize({kW, kH}), (Viewport::TSize{kW, kH}));
        EXPECT_EQ(PointerAt({100, 50}), (Viewport::TPoint{100, 50}));

        // The "screen" request at run time.
        Form().DirectXPack->ToggleFullScreen();
        Idle(100);
        EXPECT_EQ(Messages().size(), 2u);
        EXPECT_EQ(config.FullScreen, 0);
        EXPECT_EQ(RealSize({kW, kH}), (Viewport::TSize{kW, kH}));
        EXPECT_EQ(PointerAt({300, 200}), (Viewport::TPoint{300, 200}));
        Closing.reset();
        Game.reset();
        Window.reset();
        if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

// A window manager grants it: the start opens in full screen, the picture is scaled into the
// screen with bars, the pointer maps back through the same rectangle, and the program switches to
// a window and back at run time.
TEST_F(WindowStatesRealTest, FullScreenThatIsGrantedFillsTheScreenAndSwitchesBothWays) {
    if (!Usable(true)) GTEST_SKIP() << Why;
    Open("", "FullScreen=1\r\n");
    const TSystemData& config = Form().Context.Config.Config;
    const Viewport::TSize desktop = Window->Display().DesktopSize();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(config.FullScreen, 1);
    EXPECT_EQ(RealSize(desktop), desktop);
    const Viewport::TPoint inside = Viewport::GameToWindow({100, 50}, desktop, {kW, kH});
    EXPECT_EQ(PointerAt(inside), (Viewport::TPoint{100, 50}));

    Form().DirectXPack->ToggleFullScreen();
    EXPECT_EQ(config.FullScreen, 0);
    EXPECT_EQ(RealSize({kW, kH}), (Viewport::TSize{kW, kH}));
    EXPECT_EQ(PointerAt({100, 50}), (Viewport::TPoint{100, 50}));

    Form().DirectXPack->ToggleFullScreen();
    EXPECT_EQ(config.FullScreen, 1);
    EXPECT_EQ(RealSize(desktop), desktop);
    EXPECT_TRUE(Messages().empty());
}

}  // namespace
