// The program's main window on the demo game: the start-up of the program kel itself as a whole
// process, from its start to the first game frame it shows, against a process that only opens an
// SDL window of the same size with a renderer and presents once, both started from here in turn
// and both made to draw with the same renderer: SDL's software renderer into the window's own
// surface (what kel takes where there is no graphics device), then SDL's GL renderer; and the
// processor time a frame costs in the program's own message loop at 60 frames a second,
// against an empty SDL window loop that clears and presents at the same rate: on a still game of
// the demo's size (a picture on which nothing changes), and on the demo's title (a twinkling star,
// a button, music decoded and mixed).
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
#include "platform/Clock.h"
#include "platform/Encoding.h"
#include "platform/FileRoot.h"
#include "platform/Movie.h"
#include "platform/SystemFonts.h"
#include "platform/ffmpeg/FfmpegMovies.h"
#include "platform/freetype/FreeTypeFonts.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlMainWindow.h"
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

double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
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

// An empty window of the demo's size with a renderer, shown; null (the reason given to the state)
// when it cannot be made.
SDL_Renderer* EmptyWindow(benchmark::State& state, TSdlWindowPtr& window) {
    std::string error;
    window = SdlDisplay::CreateMainWindow("empty", kWidth, kHeight, error);
    SDL_Renderer* r = window ? SDL_CreateRenderer(window.get(), -1, 0) : nullptr;
    if (!r) {
        state.SkipWithError(window ? SDL_GetError() : error.c_str());
        return nullptr;
    }
    SDL_ShowWindow(window.get());
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    return r;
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

// ---- start-up as whole processes ----

// How a process tells the parent that its picture is shown: the empty window's process takes the
// descriptor as its last argument, the program finds it in its environment.
enum class TReportFd { Argument, Environment };

// Starts the program given with its arguments and waits for its report on a pipe: the wall-clock
// time from the start to the report in ms, or nothing when the process ended or fell silent
// within 30 s. The process is ended once it has reported. Its lock of single copies lies in a
// folder of the bench's, so that a game someone plays meanwhile does not stop it.
std::optional<double> TimeProcess(std::vector<std::string> args, TReportFd how,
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
    std::optional<double> ms;
    if (spawned == 0) {
        pollfd p{.fd = ends[0], .events = POLLIN, .revents = 0};
        char done = 0;
        if (poll(&p, 1, 30000) == 1 && read(ends[0], &done, 1) == 1) ms = WallMs() - t0;
        // SDL turns SIGTERM into a close request that the processes would answer in their own time.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(ends[0]);
    return ms;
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

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One iteration is one frame at 60 a second; its time is the processor time it took.
void LoopEmptyWindow(benchmark::State& state) {
    TSdlWindowPtr window;
    SDL_Renderer* r = EmptyWindow(state, window);
    if (!r) return;
    double due = WallMs();
    for (auto _ : state) {
        const double c0 = ProcessCpuMs();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        SDL_RenderClear(r);
        SDL_RenderPresent(r);
        due += 1000.0 / 60;
        const double wait = due - WallMs();
        if (wait > 0) SDL_Delay(static_cast<uint32_t>(wait));
        state.SetIterationTime((ProcessCpuMs() - c0) / 1e3);
    }
    SDL_DestroyRenderer(r);
}

void LoopGame(benchmark::State& state, const std::string& folder) {
    TFileRoot files(folder);
    TProgram program(files);
    if (!program.Start(state)) return;
    // A second of frames first, so that nothing is still settling.
    double work = 0;
    for (int k = 0; k < 60; ++k)
        program.OneFrame(work);
    work = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const double c0 = ProcessCpuMs();
        program.OneFrame(work);
        ++frames;
        state.SetIterationTime((ProcessCpuMs() - c0) / 1e3);
    }
    state.counters["frame_work_ms"] = frames ? work / static_cast<double>(frames) : 0;
    program.Form.reset();
}

class TCollector final : public TTimeCollector {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto it = run.counters.find("frame_work_ms");
            if (it != run.counters.end()) FrameWorkMs[run.benchmark_name()] = it->second.value;
        }
        TTimeCollector::ReportRuns(runs);
    }
    std::map<std::string, double> FrameWorkMs;
};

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
    TFileRoot files(game);

    for (const TRenderer& r : kRenderers)
        benchmark::RegisterBenchmark(
            (std::string("start/ours vs baseline/kel on the demo to its first frame, ") + r.Name + " renderer").c_str(),
            StartProcesses, &r)
            ->UseManualTime()
            ->Iterations(15)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("idle frame cpu/baseline/empty window loop", LoopEmptyWindow)
        ->UseManualTime()
        ->Iterations(180)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("idle frame cpu/ours/still game loop", LoopGame, stillGame)
        ->UseManualTime()
        ->Iterations(180)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("frame cpu/ours/demo title loop", LoopGame, game)
        ->UseManualTime()
        ->Iterations(180)
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    TCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    const std::string base = "idle frame cpu/baseline/empty window loop/iterations:180/manual_time";
    const std::string still = "idle frame cpu/ours/still game loop/iterations:180/manual_time";
    const std::string title = "frame cpu/ours/demo title loop/iterations:180/manual_time";
    const double loopBase = collector.Time(base);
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
    for (const auto& [name, what] :
         {std::pair{still, "an idle frame (nothing changes)"}, std::pair{title, "a frame of the demo's title"}}) {
        const double loopOurs = collector.Time(name);
        if (loopBase > 0 && loopOurs > 0)
            std::printf(
                "processor time of %s: the frame's own work %.4f ms (its thread), the whole loop %.4f ms, an empty "
                "window loop %.4f ms; ratio of the loops %.2f\n",
                what, collector.FrameWorkMs[name], loopOurs / 1e3, loopBase / 1e3, loopOurs / loopBase);
    }
    std::filesystem::remove_all(stillGame, ec);
    std::filesystem::remove_all(processGame, ec);
    std::filesystem::remove_all(lockFolder, ec);
    benchmark::Shutdown();
    SDL_Quit();
    return 0;
}
