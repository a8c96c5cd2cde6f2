// The quick-load window as an FLTK window under the X server: it lists the quick saves newest
// first, xdotool double-clicks the first line and the window closes with that file chosen. The
// window as it opened is kept as screenshots/quick-load.png beside the test program. Answered with
// the keyboard, with and without a window manager, Return loads the newest quick save it opens with.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/GameContext.h"
#include "foundation/SystemConfigLib.h"
#include "platform/Dialogs.h"
#include "platform/Encoding.h"
#include "platform/FileRoot.h"
#include "platform/fltk/FltkConfigForms.h"
#include "platform/fltk/FltkDialogs.h"
#include "script/KelSaveData.h"
#include "shell/KelQuickLoad.h"
#include "tests/real/Processes.h"
#include "tests/real/XServer.h"
#include "tests/support/AnimationFixtures.h"
#include "tests/support/GameFixture.h"

// The X headers last: their macros (None, Bool, Status) would clash with names above.
// clang-format off
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xutil.h>
// clang-format on

namespace fs = std::filesystem;

namespace {

void WriteQuickSave(const TFileRoot& files, uint32_t key, int32_t slot, double date, const std::string& excerpt) {
    TKelSaveData save(key);
    save.SetHeader({"", "", "", ""}, excerpt);
    save.Header.Date = date;
    save.SetBody(TMemoryStream("x"));
    ASSERT_TRUE(save.SaveToFile(files, KelSaveData::SaveFilePath(KelQuickLoad::QuickSaveName(slot)), true, false));
}

// The window's pixels as the X server holds them.
std::string Shot(Fl_Window* w) {
    Fl::flush();
    XSync(fl_display, False);
    XImage* image = XGetImage(fl_display, fl_xid(w), 0, 0, w->w(), w->h(), AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<uint32_t> pixels(static_cast<size_t>(w->w()) * w->h());
    for (int y = 0; y < w->h(); ++y)
        for (int x = 0; x < w->w(); ++x)
            pixels[static_cast<size_t>(y) * w->w() + x] = 0xFF000000u | (XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return AnimationFixtures::Png(w->w(), w->h(), pixels);
}

// A game with two quick saves, slot 2 the newer one, and a damaged one in slot 3.
struct TQuickSaveGame {
    TQuickSaveGame()
        : Game(Context.Config,
               {{"System\\etc\\Game.dat", "CodeKey=$123456\r\nQuickSaveCount=4\r\n"},
                {"System\\QuickSaveLoad\\Layout.dat",
                 "FormCaption=クイックロード\r\nOkButton=ロードする\r\nCancelButton=キャンセル\r\n"
                 "FileExistsText=%%%no:  %%%4y/%%%mm/%%%dd %%%hh:%%%nn  %%%text\r\nFileEmptyText=%%%no:  ―\r\n"}}) {
        Game.Files.CreateDir("SaveData");
        const uint32_t key = Context.Config.Config.CodeKey;
        WriteQuickSave(Game.Files, key, 0, KelSaveData::EncodeDate(2026, 12, 10, 8, 0, 0), "昨日のセーブ"_sj);
        WriteQuickSave(Game.Files, key, 2, KelSaveData::EncodeDate(2026, 12, 11, 9, 30, 0), "今日のセーブ"_sj);
        Game.Files.WriteFileReplace(KelSaveData::SaveFilePath(KelQuickLoad::QuickSaveName(3)), "damaged");
    }
    TGameContext Context;
    TOpenGame Game;
};

TEST(QuickLoadRealTest, ADoubleClickOnTheNewestLineChoosesIt) {
    if (!TFltkDialogs::DisplayAvailable()) GTEST_SKIP() << "no X display could be opened; run under xvfb-run";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    TQuickSaveGame saves;
    TGameContext& context = saves.Context;
    TOpenGame& game = saves.Game;

    TModalLoop modal;
    TFltkConfigForms forms(&modal);
    TQuickLoadForm form(game.Files, context.Config.Config, game.Packs, &forms, nullptr);
    std::string shot;
    int turns = 0;
    const auto start = std::chrono::steady_clock::now();
    modal.SetWhileModalHook([&] {
        Fl_Window* w = Fl::modal();
        if (!w) return;
        if (++turns == 10) {
            shot = Shot(w);
            // The list's first line, a few pixels into it.
            std::system(("timeout 10 xdotool mousemove --window " + std::to_string(fl_xid(w)) +
                         " 100 8 click --repeat 2 --delay 80 1 >/dev/null 2>&1 &")
                            .c_str());
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(15)) {
            ADD_FAILURE() << "the window was not closed by the double click";
            w->do_callback();
        }
    });
    form.ShowModal();
    EXPECT_EQ(form.Form[form.FileListBox].Items.size(), 4u);
    EXPECT_EQ(form.ChosenFile, "QuickSaveData2.svd");
    ASSERT_FALSE(shot.empty());
    fs::create_directories("screenshots");
    std::ofstream("screenshots/quick-load.png", std::ios::binary) << shot;
}

class QuickLoadKeysRealTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        const std::string why = XServer::SetWindowManager(GetParam(), Manager);
        if (!why.empty()) GTEST_SKIP() << why;
        if (!TFltkDialogs::DisplayAvailable()) GTEST_SKIP() << "no X display could be opened; run under xvfb-run";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    }
    void TearDown() override { XServer::EndWindowManager(Manager); }
    pid_t Manager = 0;
};

// The list has the keyboard as the window opens: Return loads the line chosen, as it does on the
// load button Tab moves to; on the cancel button it cancels.
TEST_P(QuickLoadKeysRealTest, ReturnLoadsTheNewestQuickSave) {
    struct TCase {
        const char* Keys;
        const char* Chosen;
    };
    const TCase cases[] = {{"Return", "QuickSaveData2.svd"},
                           {"Tab Return", "QuickSaveData2.svd"},
                           {"Down Return", "QuickSaveData0.svd"},
                           {"Tab Tab Return", ""}};
    TQuickSaveGame saves;
    TModalLoop modal;
    TFltkConfigForms forms(&modal);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Keys);
        TQuickLoadForm form(saves.Game.Files, saves.Context.Config.Config, saves.Game.Packs, &forms, nullptr);
        bool typed = false;
        const auto start = std::chrono::steady_clock::now();
        modal.SetWhileModalHook([&] {
            Fl_Window* w = Fl::modal();
            if (!w) return;
            if (!typed && XServer::HasKeyboard(fl_xid(w))) typed = Processes::Xdo(std::string("key ") + c.Keys);
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(15)) {
                ADD_FAILURE() << "the keys did not close the window";
                w->do_callback();
            }
        });
        form.ShowModal();
        EXPECT_TRUE(typed);
        EXPECT_EQ(form.ChosenFile, c.Chosen);
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManager, QuickLoadKeysRealTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithWindowManager" : "WithoutWindowManager";
                         });

}  // namespace
