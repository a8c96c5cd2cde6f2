// The single-instance guard's name and the screenshot lock: program files of one name guard each
// other wherever they lie and whatever the case of their letters, on one game's folder however it
// is named; the lock does nothing where the
// clipboard cannot be watched, and where it can, replaces a picture with its text.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/Clipboard.h"
#include "shell/SingleInstanceGuard.h"
#include "shell/uPrintScreenLock.h"
#include "tests/support/TestData.h"

namespace {

TEST(SingleInstanceGuard, ProgramFilesOfOneNameShareTheGuardOfAGame) {
    const std::string game = TestData::ScratchDir(), other = TestData::ScratchDir();
    struct TCase {
        const char* File;
        const char* Name;
    };
    const TCase cases[] = {
        {"/usr/games/kel", "application_kel_"},     {"/home/someone/Game/KEL", "application_kel_"},
        {"Kel.Bin", "application_kel.bin_"},        {"/opt/ゲーム/Kel", "application_kel_"},
        {"/opt/x/ゲームA", "application_ゲームa_"},
    };
    const std::string folderPart =
        SingleInstanceGuard::GuardName("kel", game).substr(std::string("application_kel").size());
    ASSERT_EQ(folderPart.size(), 17u);
    for (const TCase& c : cases)
        EXPECT_EQ(SingleInstanceGuard::GuardName(c.File, game), c.Name + folderPart.substr(1)) << c.File;

    // Every way of naming the game's folder is the same game; another folder is another game.
    std::filesystem::create_directory_symlink(game, other + "/link");
    std::filesystem::create_directories(game + "/sub");
    const std::string same = SingleInstanceGuard::GuardName("kel", game);
    for (const std::string& spelling : {game + "/", game + "/.", game + "/sub/..", other + "/link"})
        EXPECT_EQ(SingleInstanceGuard::GuardName("kel", spelling), same) << spelling;
    EXPECT_NE(SingleInstanceGuard::GuardName("kel", other), same);
    EXPECT_NE(SingleInstanceGuard::GuardName("kel", game + "/sub"), same);
}

// A clipboard another thread may look at; it holds a picture until a text replaces it.
class TWatchedClipboard final : public IClipboard {
public:
    void SetText(const std::string& sjis) override {
        std::lock_guard<std::mutex> hold(Lock);
        Held = sjis;
        Picture = false;
    }
    std::string Text() override {
        std::lock_guard<std::mutex> hold(Lock);
        return Held;
    }
    bool HasText() override { return !Text().empty(); }
    bool HasPicture() override { return Picture; }
    bool SetPicture(const uint32_t*, int32_t, int32_t) override { return Picture = true; }
    std::atomic<bool> Picture{false};

private:
    std::mutex Lock;
    std::string Held;
};

TEST(ScreenshotLock, StartsNoThreadWhereItCannotWatchAndElseReplacesAPicture) {
    EXPECT_FALSE(uPrintScreenLock::ClipboardProbe());
    TWatchedClipboard clipboard;
    clipboard.Picture = true;
    {
        TPrintScreenLock lock(1, &clipboard);
        EXPECT_FALSE(lock.Running());
    }
    TPrintScreenLock lock(1, &clipboard, true);
    ASSERT_TRUE(lock.Running());
    lock.SetText("***");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (clipboard.Picture && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_EQ(clipboard.Text(), "***");
}

}  // namespace
