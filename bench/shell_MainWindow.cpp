// The program's main window on the demo game: the start-up of the program kel itself as a whole
// process, from its start to the first game frame it shows, against a process that only opens an
// SDL window of the same size with a renderer and presents once, both started from here in turn
// and both made to draw with the same renderer: SDL's software renderer into the window's own
// surface (what kel takes where there is no graphics device), then SDL's GL renderer.
//
// And the processor time that the program kel costs a second while it runs, on a still game of
// the demo's size (a picture on which nothing changes, so that no frame shows anything new) and on
// the demo's title (a twinkling star, a button, music decoded and mixed), against a process that
// shows an SDL window of the same size and then only polls its events and sleeps from one frame to
// the next at the game's own frame rate, presenting nothing. Both are started from here in turn
// with the software renderer, left a second to settle, and measured over the next seconds with the
// processor-time clock of the whole process, which counts every thread: kel's sound device and its
// notification thread as much as the message loop. Beside it, the work of one frame on the main
// thread alone, from the program's window and form made in this process as kel makes them.
//
//   bench_shell_MainWindow [GAME_FOLDER] [benchmark options]
//
// GAME_FOLDER defaults to the demo that `make run` (or tools/build-demo.sh) builds in the build
// folder. Needs a desktop (xvfb-run does).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "foundation/PackLib.h"
#include "foundation/SystemConfigLib.h"
#include "platform/Clock.h"
#include "platform/Encoding.h"
#include "platform/FileRoot.h"
#include "platform/Movie.h"
#include "platform/SystemFonts.h"
#include "platform/ffmpeg/FfmpegMovies.h"
#include "platform/freetype/FreeTypeFonts.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlMainWindow.h"
#include "shell/KelSystemLib.h"
#include "shell/MainWindow.h"
#include "writers/PackWriter.h"

extern char** environ;

namespace {

// The demo's screen size, which the empty window takes too.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

std::string game;
std::string stillGame;
// A copy of the game for kel's processes, which write their settings into it, and the folder of
// their single-copy lock.
std::string processGame;
std::string lockFolder;

// Writes the still game beside the bench's other scratch files, with the demo's system-information
// library; false when it cannot be written.
bool WriteStillGame(const std::string& dir) {
    namespace fs = std::filesystem;
    const std::vector<PackWriter::TEntry> entries = {
        {"System\\etc\\Game.dat",
         Encoding::Utf8ToSjis("GameTitle=静止\r\nScreenWidth=800\r\nScreenHeight=600\r\nConfigStartupSkip=TRUE\r\n")},
        {"System\\etc\\Message.txt", Encoding::Utf8ToSjis("OK=ＯＫ\r\n")},
        {"startup.s",
         "@@reset\r\n@@top\r\n\\gvar,img,pic\r\n\\scp,pic\r\n\\fr,100,100,600,400,0xFF406080\r\n\\e\r\n"
         "@@loop\r\n\\wait,1000\r\n\\jmp,@@loop\r\n"}};
    std::error_code ec;
    fs::create_directories(dir + "/GameData", ec);
    fs::create_directories(dir + "/DLL", ec);
    std::ofstream(dir + "/GameData/data0.pack", std::ios::binary)
        << PackWriter::Pack(entries, PackWriter::TVersion::V20);
    fs::copy_file(game + "/DLL/SystemInfo.so", dir + "/DLL/SystemInfo.so", fs::copy_options::overwrite_existing, ec);
    return !ec;
}

// The processor time of the calling thread alone: a frame's own work, without the sound device's
// mixing thread and the display system's threads that run meanwhile.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
double WallMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
void SleepMs(double ms) {
    const auto ns = static_cast<long long>(ms * 1e6);
    timespec t{.tv_sec = static_cast<time_t>(ns / 1000000000), .tv_nsec = static_cast<long>(ns % 1000000000)};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// The frame period the program runs the game in a folder at, from the game's settings and the
// user's as the program reads them; -1 when they cannot be read.
int32_t FramePeriodOf(const std::string& folder) {
    TFileRoot files(folder);
    TPackSet packs;
    packs.UseFiles(&files);
    TSystemConfig config;
    const bool read = packs.OpenPacks("GameData\\") && KelSystemLib::LoadGameData(config, packs);
    packs.ClosePacks();
    packs.UseFiles(nullptr);
    if (!read) return -1;
    config.LoadUserSettings(files);
    return KelSystemLib::FramePeriod(config.Config.FPSLimit, false);
}

// The program's devices and window on the game's folder, as main makes them, and its form.
struct TProgram {
    explicit TProgram(TFileRoot& files) : Files(files) {}

    TFileRoot& Files;
    TSdlMainWindow Window{"MainWindow", 320, 240};
    TFreeTypeFonts Fonts;
    TSdlAudioDevice Audio;
    TFfmpegMovies Movies;
    TSystemClock Clock;
    TPlatformHost Devices{.Display = &Window.Display(),
                          .Audio = &Audio,
                          .Fonts = &Fonts,
                          .Movies = &Movies,
                          .Files = &Files,
                          .Clock = &Clock};
    std::unique_ptr<TForm1> Form;

    // Shows the window and makes idle calls until the start has run; false (the reason given to
    // the state) when the game did not start.
    bool Start(benchmark::State& state) {
        if (Window.Failed()) {
            state.SkipWithError(Window.Error().c_str());
            return false;
        }
        Form = std::make_unique<TForm1>(Window, Devices);
        Window.Show();
        while (Form->State == 0 && !Form->Ended()) {
            Window.PumpEvents();
            Form->AppIdle();
        }
        if (Form->State == 1) return true;
        state.SkipWithError("the demo did not start");
        return false;
    }

    // The message loop until one frame has run; the processor time the idle call that ran it took
    // on this thread is added to work.
    void OneFrame(double& work) {
        const int64_t last = Form->Engine->LastFrameTime();
        while (Form->Engine->LastFrameTime() == last) {
            Window.PumpEvents();
            const double w0 = ThreadCpuMs();
            Form->AppIdle();
            if (Form->Engine->LastFrameTime() != last)
                work += ThreadCpuMs() - w0;
            else
                Window.WaitForEvents(Form->IdleWaitMs());
        }
    }
};

// ---- whole processes ----

// How a process tells the parent that its picture is shown: the empty window's process takes the
// descriptor as its last argument, the program finds it in its environment.
enum class TReportFd { Argument, Environment };

// A process started from here that has shown its picture, and the wall-clock time from its start
// to its report in ms.
struct TStarted {
    pid_t Pid = 0;
    double ReportMs = 0;
};

// SDL turns SIGTERM into a close request that the processes would answer in their own time.
void EndProcess(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Starts the program given with its arguments and waits for its report on a pipe; nothing when
// the process ended or fell silent within 30 s (it is then ended). Its lock of single copies lies
// in a folder of the bench's, so that a game someone plays meanwhile does not stop it.
std::optional<TStarted> StartProcess(std::vector<std::string> args, TReportFd how,
                                     const std::vector<std::string>& settings) {
    int ends[2];
    if (pipe(ends) != 0) return {};
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    if (how == TReportFd::Argument) args.push_back(std::to_string(ends[1]));
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0 && std::strncmp(*e, "KEL_FIRST_FRAME_FD=", 19) != 0 &&
            std::strncmp(*e, "SDL_", 4) != 0)
            env.emplace_back(*e);
    env.push_back("XDG_RUNTIME_DIR=" + lockFolder);
    env.insert(env.end(), settings.begin(), settings.end());
    if (how == TReportFd::Environment) env.push_back("KEL_FIRST_FRAME_FD=" + std::to_string(ends[1]));
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // What the processes print (the sound library's complaints about a missing card) is not ours.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const double t0 = WallMs();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    std::optional<TStarted> started;
    if (spawned == 0) {
        pollfd p{.fd = ends[0], .events = POLLIN, .revents = 0};
        char done = 0;
        if (poll(&p, 1, 30000) == 1 && read(ends[0], &done, 1) == 1)
            started = TStarted{pid, WallMs() - t0};
        else
            EndProcess(pid);
    }
    close(ends[0]);
    return started;
}

// The wall-clock time from the start of the process to its first picture in ms, or nothing when
// it did not show one. The process is ended once it has reported.
std::optional<double> TimeProcess(std::vector<std::string> args, TReportFd how,
                                  const std::vector<std::string>& settings) {
    const std::optional<TStarted> started = StartProcess(std::move(args), how, settings);
    if (!started) return {};
    EndProcess(started->Pid);
    return started->ReportMs;
}

// A running process is left this long after its first picture, then measured this long.
constexpr double kSettleMs = 1000;
constexpr double kIdleMeasureMs = 2000;

// The processor time of every thread of the process, in ms a second of wall-clock time, measured
// once it has run a while after its first picture; nothing when it did not show one, ended
// meanwhile, or its clock cannot be read. The process is ended afterwards.
std::optional<double> IdleProcessCpu(std::vector<std::string> args, TReportFd how,
                                     const std::vector<std::string>& settings) {
    const std::optional<TStarted> started = StartProcess(std::move(args), how, settings);
    if (!started) return {};
    std::optional<double> perSecond;
    clockid_t clock{};
    if (clock_getcpuclockid(started->Pid, &clock) == 0) {
        SleepMs(kSettleMs);
        timespec c0{}, c1{};
        const double t0 = WallMs();
        const bool first = clock_gettime(clock, &c0) == 0;
        SleepMs(kIdleMeasureMs);
        const bool second = clock_gettime(clock, &c1) == 0;
        const double t1 = WallMs();
        const bool running = waitpid(started->Pid, nullptr, WNOHANG) == 0;
        if (first && second && running)
            perSecond = ((c1.tv_sec - c0.tv_sec) * 1e3 + (c1.tv_nsec - c0.tv_nsec) / 1e6) / (t1 - t0) * 1e3;
    }
    EndProcess(started->Pid);
    return perSecond;
}

// A renderer both processes are made to draw with, through SDL's settings in their environment.
struct TRenderer {
    const char* Name;
    std::vector<std::string> Settings;
};
const TRenderer kRenderers[] = {
    // The window's surface is then the X server's own image, not a texture of a GL context.
    {"software", {"SDL_RENDER_DRIVER=software", "SDL_FRAMEBUFFER_ACCELERATION=0"}},
    {"GL", {"SDL_RENDER_DRIVER=opengl"}},
};
// The idle processes draw with the first: nothing is presented while they are measured.
const TRenderer& kIdleRenderer = kRenderers[0];

// The start-up times by renderer.
std::map<std::string, std::vector<double>> baselineStarts, programStarts;

// One iteration starts the empty window's process and kel's, in turn, so that a load on the
// machine that comes and goes falls on both; its time is kel's.
void StartProcesses(benchmark::State& state, const TRenderer* renderer) {
    for (auto _ : state) {
        const std::optional<double> base =
            TimeProcess({KEL_EMPTY_WINDOW_PROCESS, std::to_string(kWidth), std::to_string(kHeight)},
                        TReportFd::Argument, renderer->Settings);
        const std::optional<double> ours =
            TimeProcess({KEL_PROGRAM, processGame}, TReportFd::Environment, renderer->Settings);
        if (!base || !ours) {
            state.SkipWithError(!base ? "the empty window's process did not show its window"
                                      : "kel did not show its first game frame");
            return;
        }
        baselineStarts[renderer->Name].push_back(*base);
        programStarts[renderer->Name].push_back(*ours);
        state.SetIterationTime(*ours / 1e3);
    }
}

// A game kel idles on, and the frame period it runs at, which its baseline polls at.
struct TIdleGame {
    const char* What;
    const std::string* Folder;
    int32_t Period = -1;
};

// The idle processor time a second by game.
std::map<std::string, std::vector<double>> baselineIdle, programIdle;

// One iteration runs the polling window's process and kel's on the game, in turn; its time is the
// processor time kel takes a second.
void IdleProcesses(benchmark::State& state, TIdleGame* game) {
    game->Period = FramePeriodOf(*game->Folder);
    if (game->Period < 0) {
        state.SkipWithError("the game's settings cannot be read");
        return;
    }
    for (auto _ : state) {
        const std::optional<double> base = IdleProcessCpu(
            {KEL_EMPTY_WINDOW_PROCESS, std::to_string(kWidth), std::to_string(kHeight), std::to_string(game->Period)},
            TReportFd::Argument, kIdleRenderer.Settings);
        const std::optional<double> ours =
            IdleProcessCpu({KEL_PROGRAM, *game->Folder}, TReportFd::Environment, kIdleRenderer.Settings);
        if (!base || !ours) {
            state.SkipWithError(!base ? "the polling window's process was not measured" : "kel was not measured");
            return;
        }
        baselineIdle[game->What].push_back(*base);
        programIdle[game->What].push_back(*ours);
        state.SetIterationTime(*ours / 1e3);
    }
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// ---- one frame's work in this process ----

// One iteration is one frame; its time is the processor time the idle call that ran it took on
// the main thread.
void FrameWork(benchmark::State& state, const std::string& folder) {
    TFileRoot files(folder);
    TProgram program(files);
    if (!program.Start(state)) return;
    // A second of frames first, so that nothing is still settling.
    double work = 0;
    for (int k = 0; k < 60; ++k)
        program.OneFrame(work);
    for (auto _ : state) {
        work = 0;
        program.OneFrame(work);
        state.SetIterationTime(work / 1e3);
    }
    program.Form.reset();
}

}  // namespace

int main(int argc, char** argv) {
    std::error_code ec;
    game = KEL_BUILD_DIR "/demo";
    if (argc > 1 && argv[1][0] != '-') {
        game = argv[1];
        for (int i = 1; i + 1 < argc; ++i)
            argv[i] = argv[i + 1];
        --argc;
    }
    game = std::filesystem::absolute(game, ec).string();
    if (!std::filesystem::exists(game + "/GameData/data0.pack")) {
        std::fprintf(stderr, "no game at %s: build the demo first (make run, or tools/build-demo.sh)\n", game.c_str());
        return 1;
    }
    std::string error;
    if (!SdlDisplay::InitVideo(error)) {
        std::fprintf(stderr, "no display: %s (run under xvfb-run)\n", error.c_str());
        return 1;
    }
    stillGame = (std::filesystem::temp_directory_path() / ("kel-bench-still-" + std::to_string(getpid()))).string();
    if (!WriteStillGame(stillGame)) {
        std::fprintf(stderr, "cannot write a game at %s\n", stillGame.c_str());
        return 1;
    }
    processGame = (std::filesystem::temp_directory_path() / ("kel-bench-game-" + std::to_string(getpid()))).string();
    lockFolder = processGame + "-run";
    std::filesystem::create_directories(lockFolder, ec);
    std::filesystem::copy(game, processGame, std::filesystem::copy_options::recursive, ec);
    if (ec) {
        std::fprintf(stderr, "cannot copy the game to %s\n", processGame.c_str());
        return 1;
    }

    for (const TRenderer& r : kRenderers)
        benchmark::RegisterBenchmark(
            (std::string("start/ours vs baseline/kel on the demo to its first frame, ") + r.Name + " renderer").c_str(),
            StartProcesses, &r)
            ->UseManualTime()
            ->Iterations(15)
            ->Unit(benchmark::kMillisecond);
    TIdleGame still{"a still game (nothing changes)", &stillGame}, title{"the demo's title", &processGame};
    for (TIdleGame* g : {&still, &title})
        benchmark::RegisterBenchmark((std::string("idle cpu a second/ours vs baseline/kel on ") + g->What).c_str(),
                                     IdleProcesses, g)
            ->UseManualTime()
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("frame work/ours/still game, main thread", FrameWork, stillGame)
        ->UseManualTime()
        ->Iterations(180)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("frame work/ours/demo title, main thread", FrameWork, processGame)
        ->UseManualTime()
        ->Iterations(180)
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    TTimeCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::printf("\nvideo driver: %s\n", SDL_GetCurrentVideoDriver());
    for (const TRenderer& r : kRenderers) {
        const double startBase = Median(baselineStarts[r.Name]);
        const double startOurs = Median(programStarts[r.Name]);
        if (startBase > 0 && startOurs > 0)
            std::printf(
                "start-up with the %s renderer, to the first frame shown: kel's process on the demo %.1f ms (the "
                "start's own pause of 100 ms included), a process that shows an empty window %.1f ms (medians of %zu); "
                "ratio "
                "%.2f\n",
                r.Name, startOurs, startBase, programStarts[r.Name].size(), startOurs / startBase);
    }
    for (const auto& [g, frameWork] :
         {std::pair{&still, "frame work/ours/still game, main thread/iterations:180/manual_time"},
          std::pair{&title, "frame work/ours/demo title, main thread/iterations:180/manual_time"}}) {
        const double ours = Median(programIdle[g->What]), base = Median(baselineIdle[g->What]);
        if (ours > 0 && base > 0)
            std::printf(
                "processor time a second of every thread, %s renderer: kel on %s %.2f ms, a process that polls its "
                "window and sleeps at the same frame rate (a frame once more than %d ms have passed) %.2f ms "
                "(medians of %zu); ratio %.2f\n",
                kIdleRenderer.Name, g->What, ours, g->Period, base, programIdle[g->What].size(), ours / base);
        const double work = collector.Time(frameWork);
        if (work > 0) std::printf("  the work of one frame of it on the main thread: %.4f ms\n", work / 1e3);
    }
    std::filesystem::remove_all(stillGame, ec);
    std::filesystem::remove_all(processGame, ec);
    std::filesystem::remove_all(lockFolder, ec);
    benchmark::Shutdown();
    SDL_Quit();
    return 0;
}
