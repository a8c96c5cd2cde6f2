// The program kel with a form open over its window: an end signal ends it within a second, with
// the settings and the system data written, whichever form a frame has open; and a form answered
// with the keyboard hands the keyboard back to the game window, with or without a window manager.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/real/Processes.h"
#include "tests/real/RealWindow.h"
#include "tests/support/GameFixture.h"
#include "tests/support/TestData.h"
#include "tests/support/ToolRun.h"

namespace fs = std::filesystem;

namespace {

using SteadyClock = std::chrono::steady_clock;

// The window that has the keyboard, 0 when none can be told.
unsigned long FocusedWindow(const std::string& scratch) {
    const std::string out = scratch + "/focus.txt";
    const pid_t pid = Processes::Start({"timeout", "10", "xdotool", "getwindowfocus"}, out);
    if (pid <= 0) return 0;
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(out);
    unsigned long id = 0;
    in >> id;
    return id;
}

// kel playing a game, started and ended by the test; the program is killed if the test leaves it.
struct TKel {
    explicit TKel(const std::string& folder) {
        Pid = fork();
        if (Pid == 0) {
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            const std::string kel = ToolRun::ToolPath("../kel");
            execl(kel.c_str(), "kel", folder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~TKel() {
        if (Pid > 0 && !Ended()) {
            kill(Pid, SIGKILL);
            waitpid(Pid, &Status, 0);
        }
    }
    bool Ended() {
        if (!Exited && Pid > 0) Exited = waitpid(Pid, &Status, WNOHANG) == Pid;
        return Exited;
    }
    // Waits until count windows more than before show, up to 10 s; the windows that came, in the
    // order the display lists them, or none when they did not come or kel ended.
    std::vector<unsigned long> WaitForWindows(const std::vector<unsigned long>& before, size_t count,
                                              const std::string& scratch) {
        std::vector<unsigned long> added;
        Processes::Until(
            [&] {
                if (Ended()) return true;
                added.clear();
                for (unsigned long id : Processes::ShownWindows(scratch))
                    if (std::find(before.begin(), before.end(), id) == before.end()) added.push_back(id);
                return added.size() >= count;
            },
            [] { usleep(50000); }, 10000);
        if (Ended() || added.size() < count) added.clear();
        return added;
    }
    pid_t Pid = -1;
    int Status = 0;
    bool Exited = false;
};

std::string WriteGame(const std::string& lines) {
    const std::string dir = TestData::ScratchDir();
    GameFixture::Write(
        dir,
        {{"System\\etc\\Game.dat",
          "GameTitle=窓\r\nFormCaption=窓\r\nScreenWidth=320\r\nScreenHeight=240\r\nConfigStartupSkip=TRUE\r\n"},
         {"System\\etc\\Message.txt", "OK=ＯＫ\r\n"},
         {"startup.s", "@@reset\r\n@@top\r\n" + lines + "@@loop\r\n\\wait,10\r\n\\jmp,@@loop\r\n"}},
        KEL_SYSTEMINFO_LIBRARY);
    return dir;
}

// The files named name anywhere below the folder.
std::vector<fs::path> FilesNamed(const std::string& folder, const std::string& name) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().filename() == name) found.push_back(entry.path());
    return found;
}

class ModalFormsRealTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (RealWindow::NoDisplay(why))
            GTEST_SKIP() << "no X display could be opened (" << why << "); run under xvfb-run";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool is not installed (tools/setup.sh installs it)";
    }
};

// The game starts, writes its system data once and opens a form in a frame; SIGTERM then ends the
// program, which closes the form, writes both files again and exits with 0.
TEST_F(ModalFormsRealTest, AnEndSignalEndsKelWithinASecondWhicheverFormIsOpen) {
    struct TCase {
        const char* Name;
        const char* Lines;  // the script's lines that open the form
    };
    const TCase cases[] = {
        {"configuration dialog", "\\scp,sys\r\n\\c\r\n"},
        {"text input form", "\\scp,dlgs\r\n\\t,\"名前\",\"\",\"\",\"OK\",\"\"\r\n"},
        {"file dialog", "\\scp,dlgs\r\n\\o,\"a.txt\",\"開く\"\r\n"},
        {"message form", "\\scp,dlgs\r\n\\d1,\"本文\",\"\",\"OK\"\r\n"},
    };
    const std::string scratch = TestData::ScratchDir();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The first frame writes the system data; the second opens the form.
        const std::string dir =
            WriteGame(std::string("\\scp,sdat\r\n\\s,\"SystemData.dat\"\r\n\\wait,300\r\n") + c.Lines);
        const std::vector<unsigned long> before = Processes::ShownWindows(scratch);
        TKel kel(dir);
        ASSERT_GT(kel.Pid, 0);
        // The game's window, given the keyboard (the configuration dialog waits for it).
        const std::vector<unsigned long> game = kel.WaitForWindows(before, 1, scratch);
        ASSERT_EQ(game.size(), 1u) << "the game's window did not show";
        Processes::Xdo("windowfocus " + std::to_string(game[0]));
        if (kel.WaitForWindows(before, 2, scratch).empty()) {
            std::ifstream log(dir + "/ERRORLOG.txt");
            ADD_FAILURE() << "the form did not come to show; error log: " << log.rdbuf();
            continue;
        }
        const std::vector<fs::path> systemData = FilesNamed(dir, "SystemData.dat");
        ASSERT_FALSE(systemData.empty());
        for (const fs::path& p : systemData)
            fs::remove(p);
        const std::string settings = dir + "/GameData/System/config.txt";
        fs::remove(settings);  // written at the start; the end writes it again

        const auto sent = SteadyClock::now();
        kill(kel.Pid, SIGTERM);
        while (!kel.Ended() && SteadyClock::now() - sent < std::chrono::seconds(5))
            usleep(5000);
        ASSERT_TRUE(kel.Ended());
        EXPECT_LT(SteadyClock::now() - sent, std::chrono::seconds(1));
        ASSERT_TRUE(WIFEXITED(kel.Status));
        EXPECT_EQ(WEXITSTATUS(kel.Status), 0);
        EXPECT_TRUE(fs::exists(settings));
        EXPECT_FALSE(FilesNamed(dir, "SystemData.dat").empty());
    }
}

// Each form, answered with the keyboard alone, takes the keyboard as it opens and hands it back to
// the game window once it has gone. Without a window manager nothing else would do either.
TEST_F(ModalFormsRealTest, AFormAnsweredWithTheKeyboardGivesTheKeyboardBackToTheGame) {
    struct TCase {
        const char* Name;
        const char* Lines;
        std::vector<std::string> Keys;  // what xdotool types into the form to end it, in turn
    };
    const TCase cases[] = {
        {"message form", "\\scp,dlgs\r\n\\d1,\"本文\",\"\",\"OK\"\r\n", {"key Return"}},
        {"text input form", "\\scp,dlgs\r\n\\t,\"名前\",\"\",\"\",\"OK\",\"\"\r\n", {"type abc", "key Return"}},
        {"file dialog", "\\scp,dlgs\r\n\\o,\"a.txt\",\"開く\"\r\n", {"key Escape"}},
        {"configuration dialog", "\\scp,sys\r\n\\c\r\n", {"key Escape"}},
        {"quick-load window", "\\scp,sys\r\n\\ql\r\n", {"key Escape"}},
    };
    const std::string scratch = TestData::ScratchDir();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string dir = WriteGame(std::string("\\wait,300\r\n") + c.Lines);
        const std::vector<unsigned long> before = Processes::ShownWindows(scratch);
        TKel kel(dir);
        ASSERT_GT(kel.Pid, 0);
        const std::vector<unsigned long> game = kel.WaitForWindows(before, 1, scratch);
        ASSERT_EQ(game.size(), 1u) << "the game's window did not show";
        const std::vector<unsigned long> both = kel.WaitForWindows(before, 2, scratch);
        ASSERT_EQ(both.size(), 2u) << "the form did not show";
        const unsigned long form = both[0] == game[0] ? both[1] : both[0];
        // The form takes the keyboard as it opens.
        EXPECT_TRUE(Processes::Until([&] { return FocusedWindow(scratch) == form; }, [] { usleep(20000); }))
            << "the keyboard is with window " << FocusedWindow(scratch);
        for (const std::string& keys : c.Keys)
            Processes::Xdo(keys);
        EXPECT_TRUE(Processes::Until([&] { return Processes::ShownWindows(scratch).size() == before.size() + 1; },
                                     [] { usleep(20000); }))
            << "the keys did not end the form";
        EXPECT_TRUE(Processes::Until([&] { return FocusedWindow(scratch) == game[0]; }, [] { usleep(20000); }, 2000))
            << "the keyboard is with window " << FocusedWindow(scratch);
        kill(kel.Pid, SIGTERM);
    }
}

}  // namespace
