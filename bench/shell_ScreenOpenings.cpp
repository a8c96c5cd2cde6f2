// The first openings of the system menu, the back-log (256 long entries, once on the title before
// any text was drawn and once later) and the load screen (with a full page of saves with
// thumbnails, at its first and at a later opening) in the program itself: build/kel runs a counted
// run of a game made from the demo's packs, in a window, with an input script that opens each
// screen once by a key and closes it again, and writes the time of every frame (from the event
// poll before its present to the present) to the file that KEL_FRAME_TIMES names. The game: the
// demo's park with its two characters and the message window, a short wait on that title, then 256
// lines of about 120 characters sent to the back-log, a further wait on the title, and a line left
// on the window. Its save folder holds, at each run's start, the first page of the load screen full
// of saves written under the demo's key, each with a thumbnail of the demo's size and a body of a
// real save's size.
//
// A counted run is the same in the window as headless, frame for frame, so the frame of the
// back-log's key on the title is found by running the game headless here first: the first frame
// after which the back-log store holds all its entries while no font has drawn a glyph. The input
// script is then replayed headless, and the benchmark stops when the back-log it opens there is
// empty or text was drawn before it opened.
//
// An opening's time is the longest frame among the first few after its key; the named baseline is
// an ordinary frame of the same run (the median of the frames between the filling and the first
// key after it). Each is the median of five runs, printed in milliseconds and as the ratio to the
// ordinary frame, with the goal of a frame at 60 frames a second.
//
//   bench_shell_ScreenOpenings [GAME_FOLDER] [--runs N]
//
// GAME_FOLDER defaults to the demo that `make run` (or tools/build-demo.sh) builds in the build
// folder. Needs a desktop (xvfb-run does).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/PackLib.h"
#include "foundation/SystemConfigLib.h"
#include "media/ARGB8888Lib.h"
#include "objects/KelLogdataLib.h"
#include "platform/Encoding.h"
#include "platform/FileRoot.h"
#include "script/KelSaveData.h"
#include "shell/HeadlessRunner.h"
#include "shell/KelSystemLib.h"
#include "writers/PackWriter.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr double kFrameMs = 1000.0 / 60;
constexpr int kEntries = 256;

// Keys bound by the game's script, and the frames of the input script: each key opens its screen,
// an Escape closes it again.
constexpr int kKeyMenu = 77, kKeyLog = 71, kKeyLoad = 76, kKeyEscape = 27;
struct TOpening {
    const char* Name;
    int Key;
    int64_t Frame;
    int64_t Close;
};
constexpr int64_t kTitleLogOpenFor = 30;  // frames from the back-log's key on the title to its Escape
// The back-log on the title comes first, at the frame found for it; the others are fixed.
std::vector<TOpening> Openings(int64_t titleLogFrame) {
    return {
        {"backlog_on_title", kKeyLog, titleLogFrame, titleLogFrame + kTitleLogOpenFor},
        {"menu", kKeyMenu, 300, 360},
        {"backlog", kKeyLog, 420, 480},
        {"load_screen", kKeyLoad, 540, 600},
        {"load_screen_again", kKeyLoad, 640, 700},
    };
}
constexpr int64_t kOpeningSpan = 5;  // frames after a key among which its opening is
constexpr int64_t kQuietFrom = 200;  // the ordinary frames: from here to the menu's key
constexpr int64_t kQuietTo = 300;
constexpr int64_t kFrames = 760;
constexpr int64_t kTitleMs = 1500;  // the title shows this long before the back-log is filled
constexpr int64_t kFilledMs = 500;  // and this long after, before the line is typed
constexpr int kBodyBytes = 192 * 1024;

// The game's script: the demo's keys for the three screens, its park, characters and message
// window, a wait on that title with no text drawn yet, then the back-log filled through a second
// message window that has no text area and so never types its lines, another wait on the title,
// and a line left on the demo's window.
std::string Script() {
    std::string s =
        "@@reset\r\n@@top\r\n\\scp,skey\r\n\\i\r\n\\a,65537,\"click\"\r\n\\a,65538,\"menu\"\r\n"
        "\\a,77,\"menu\"\r\n\\a,71,\"log\"\r\n\\a,76,\"load\"\r\n"
        "\\gvar,img,bg,hana,sora\r\n\\gvar,msg,mw,filler\r\n\\gvar,int,marked\r\n"
        "\\scp,sys\r\n\\lk,0\r\n"
        "\\scp,bg\r\n\\l,\"image\\park.png\"\r\n\\p,0,0,0,0\r\n\\e\r\n"
        "\\scp,hana\r\n\\l,\"image\\hana.b\"\r\n\\alg,1,2\r\n\\mm,3\r\n\\p,260,590,30,0\r\n\\e\r\n"
        "\\scp,sora\r\n\\l,\"image\\sora.b\"\r\n\\alg,1,2\r\n\\mm,3\r\n\\p,560,590,30,0\r\n\\e\r\n"
        "\\scp,mw\r\n\\l,\"image\\msg_frame.b\"\r\n\\alg,1,2\r\n\\p,400,590,100,0\r\n\\ts,0,0,680,138\r\n\\e\r\n"
        "\\wait," +
        std::to_string(kTitleMs) + "\r\n\\scp,filler\r\n\\ts,0,0,0,0\r\n";
    const std::string line = Encoding::Utf8ToSjis(
        "[rb,今日,きょう]はよく晴れて[c,$FFFFD080]いる[c,$FFFFFFFF]。空が高くて、風も気持ちいい。"
        "公園の木々が揺れて、遠くで鳥が鳴いている。こんな日はどこまでも歩いていけそうな気がする。"
        "ねえ、あの丘の上まで行ってみない？きっと町じゅうが見渡せるよ。");
    for (int i = 0; i < kEntries; ++i) {
        const std::string speaker = Encoding::Utf8ToSjis(i % 2 ? "花" : "空");
        s += "\\cc\r\n\\ac,\"" + speaker + "\"\r\n\\t,{" + line + "}\r\n\\lg\r\n";
    }
    s += "\\cc\r\n\\scp,mw\r\n\\wait," + std::to_string(kFilledMs) + "\r\n";
    s += "\\cc\r\n\\t,{" + line + "}\r\n\\msg\r\n@@idle\r\n\\wait,1000\r\n\\jmp,@@idle\r\n";
    return s;
}

std::string InputScript(const std::vector<TOpening>& openings) {
    std::ostringstream s;
    for (const TOpening& o : openings)
        s << o.Frame << " tap " << o.Key << "\n" << o.Close << " tap " << kKeyEscape << "\n";
    return s.str();
}

// The game: the demo's folder copied, with a pack of a higher number holding the script, which the
// engine reads before the demo's own.
bool WriteGame(const std::string& demo, const fs::path& dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    for (const char* folder : {"GameData", "DLL"})
        fs::copy(fs::path(demo) / folder, dir / folder, fs::copy_options::recursive, ec);
    if (ec) return false;
    const std::vector<PackWriter::TEntry> entries = {{"startup.s", Script()}};
    std::ofstream(dir / "GameData" / "data1.pack", std::ios::binary)
        << PackWriter::Pack(entries, PackWriter::TVersion::V20);
    return fs::exists(dir / "GameData" / "data0.pack");
}

// The first page of the load screen full of saves, as the demo's settings and layout have them:
// its key, its thumbnail size and its slots a page. False when the game cannot be read.
bool WriteSaves(const fs::path& dir) {
    TFileRoot files(dir.string());
    TPackSet packs;
    packs.UseFiles(&files);
    TSystemConfig config;
    const bool opened = packs.OpenPacks("GameData\\") && KelSystemLib::LoadGameData(config, packs);
    std::unique_ptr<TMemoryStream> layout = packs.LoadFile("System\\FileSelect\\LoadLayout.dat");
    packs.ClosePacks();
    packs.UseFiles(nullptr);
    if (!opened || !layout) return false;
    TStringList lines;
    lines.LoadFromStream(*layout);
    const int slots = std::max(1, std::atoi(lines.Values("PageDataCount").c_str()));
    const TSystemData& c = config.Config;
    if (!files.ForceDirectories("SaveData")) return false;
    for (int n = 0; n < slots; ++n) {
        TARGB8888 thumbnail;
        thumbnail.SetSize(c.ThumWidth, c.ThumHeight);
        for (int32_t y = 0; y < c.ThumHeight; ++y)
            for (int32_t x = 0; x < c.ThumWidth; ++x)
                thumbnail.ScanLine(y)[x] = 0xFF000000u | static_cast<uint32_t>((x * 255 / c.ThumWidth) << 16) |
                                           static_cast<uint32_t>((y * 255 / c.ThumHeight) << 8) |
                                           static_cast<uint32_t>(n * 40);
        TMemoryStream bmp;
        if (!thumbnail.SaveToStream(&bmp)) return false;
        // A body of a real save's size that packs about as well as one.
        std::string body;
        while (body.size() < kBodyBytes)
            body += "scene" + std::to_string(body.size() * 2654435761u % 1000003) + ",";
        TKelSaveData save(c.CodeKey);
        save.SetHeader({"bench", "", "", ""}, Encoding::Utf8ToSjis("今日はよく晴れている。"));
        save.SetThumbnail(bmp.AsString());
        save.SetBody(TMemoryStream(body));
        if (!save.SaveToFile(files, KelSaveData::SaveFilePath("SaveData" + std::to_string(n) + ".svd"), true, true))
            return false;
    }
    return true;
}

// A fresh save folder before each run of the game: the settings and saves a run writes do not
// carry over, and the load screen's first page is full. False (and said) when it cannot be written.
bool FreshSaves(const fs::path& dir) {
    std::error_code ec;
    fs::remove_all(dir / "SaveData", ec);
    if (WriteSaves(dir)) return true;
    std::fprintf(stderr, "bench_shell_ScreenOpenings: the saves cannot be written in %s\n", dir.c_str());
    return false;
}

// Whether the game has drawn any text: a bitmap font has taken the glyph files it leaves for its
// first draw, or a system font has looked up a glyph. A bitmap font read at once counts as drawn,
// so that a game whose fonts cannot tell is never taken for one that drew nothing.
bool TextDrawn(const TFontTable& fonts) {
    const TSystemFontCache::TCounts& c = fonts.Cache.Counts;
    if (c.RingHits + c.ScanHits + c.Misses > 0) return true;
    for (const TARGB8888Font& font : fonts.Slots)
        if (font.BitmapFont && !font.Waiting()) return true;
    return false;
}

// The game started headless on a fresh save folder, with the input events given; false (the
// reason in why) when it cannot start.
bool OpenHeadless(THeadlessGame& game, const fs::path& dir, const std::string& input, std::string& why) {
    if (!FreshSaves(dir)) {
        why = "no saves";
        return false;
    }
    return HeadlessRunner::ParseInputScript(input, game.Events, why) && game.Open(dir.string(), why);
}

// Runs one more frame; false when the game has stopped running frames.
bool NextFrame(THeadlessGame& game) {
    const int64_t before = game.FramesRun;
    game.Run(1);
    return game.FramesRun > before;
}

// The number of frames after which the back-log's key on the title is pressed: the first at whose
// end the back-log store holds all its entries and no text has been drawn; -1 (the reason in why)
// when there is none early enough for the screen to be closed again before the ordinary frames.
int64_t FindTitleLogFrame(const fs::path& dir, std::string& why) {
    THeadlessGame game;
    if (!OpenHeadless(game, dir, "", why)) return -1;
    while (game.FramesRun + kTitleLogOpenFor < kQuietFrom && NextFrame(game)) {
        if (TextDrawn(game.Form->Media.Fonts)) {
            why = "text was drawn in frame " + std::to_string(game.FramesRun) + ", before the back-log held its " +
                  std::to_string(kEntries) + " entries";
            return -1;
        }
        if (game.Engine->LogData()->Count == kEntries) return game.FramesRun;
    }
    why = "the back-log did not hold its " + std::to_string(kEntries) + " entries early enough";
    return -1;
}

// Replays the input script headless up to the back-log's opening on the title: false (the reason
// in why) when it did not open within its frames, opened empty or short of entries, or text had
// been drawn before it opened.
bool CheckTitleLog(const fs::path& dir, const std::string& input, const TOpening& o, std::string& why) {
    THeadlessGame game;
    if (!OpenHeadless(game, dir, input, why)) return false;
    game.Run(o.Frame);
    while (game.FramesRun >= o.Frame && game.FramesRun < o.Frame + kOpeningSpan) {
        const bool drawn = TextDrawn(game.Form->Media.Fonts);
        if (!NextFrame(game)) break;
        if (game.Engine->Mode() != KelSystemLib::kmLogScreen) continue;
        const int32_t entries = game.Engine->LogData()->Count;
        if (entries != kEntries)
            why = "the back-log opened with " + std::to_string(entries) + " of its " + std::to_string(kEntries) +
                  " entries";
        else if (drawn)
            why = "text had been drawn before the back-log opened";
        return why.empty();
    }
    why = "the back-log did not open within " + std::to_string(kOpeningSpan) + " frames of its key";
    return false;
}

// Runs the program once; the frame times by frame, empty when it failed.
std::map<int64_t, double> RunOnce(const std::string& kel, const fs::path& dir) {
    const fs::path times = dir / "frames.txt";
    std::error_code ec;
    fs::remove(times, ec);
    if (!FreshSaves(dir)) return {};
    const std::string variable = "KEL_FRAME_TIMES=" + times.string();
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("KEL_FRAME_TIMES=", 0) != 0) env.push_back(*e);
    env.push_back(const_cast<char*>(variable.c_str()));
    env.push_back(nullptr);
    const std::string frames = std::to_string(kFrames), input = (dir / "input.txt").string(), game = dir.string();
    std::vector<char*> argv = {const_cast<char*>(kel.c_str()),
                               const_cast<char*>("--frames"),
                               const_cast<char*>(frames.c_str()),
                               const_cast<char*>("--input"),
                               const_cast<char*>(input.c_str()),
                               const_cast<char*>(game.c_str()),
                               nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, kel.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    std::map<int64_t, double> result;
    if (spawned != 0) return result;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 2 || WEXITSTATUS(status) == 3) return result;
    std::ifstream in(times);
    int64_t frame = 0;
    double ms = 0;
    while (in >> frame >> ms)
        result[frame] = std::max(result[frame], ms);
    return result;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string demo = std::string(KEL_BUILD_DIR) + "/demo";
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            demo = a;
    }
    const std::string kel = std::string(KEL_BUILD_DIR) + "/kel";
    const fs::path dir = fs::temp_directory_path() / ("kel-bench-openings-" + std::to_string(getpid()));
    if (!WriteGame(demo, dir)) {
        std::fprintf(stderr, "bench_shell_ScreenOpenings: no game at %s (build the demo first)\n", demo.c_str());
        return 1;
    }
    std::string why;
    const int64_t titleLogFrame = FindTitleLogFrame(dir, why);
    const std::vector<TOpening> openings = Openings(titleLogFrame);
    const std::string input = InputScript(openings);
    if (titleLogFrame < 0 || !CheckTitleLog(dir, input, openings.front(), why)) {
        std::fprintf(stderr, "bench_shell_ScreenOpenings: the back-log on the title cannot be measured: %s\n",
                     why.c_str());
        std::error_code ec;
        fs::remove_all(dir, ec);
        return 1;
    }
    std::ofstream(dir / "input.txt") << input;
    std::printf("the back-log's key on the title: after frame %lld, with %d entries kept and no text drawn yet\n",
                static_cast<long long>(titleLogFrame), kEntries);
    std::map<std::string, std::vector<double>> times;
    for (int run = 0; run < runs; ++run) {
        const std::map<int64_t, double> frames = RunOnce(kel, dir);
        if (frames.empty()) {
            std::fprintf(stderr, "bench_shell_ScreenOpenings: %s wrote no frame times (is there a desktop?)\n",
                         kel.c_str());
            std::error_code ec;
            fs::remove_all(dir, ec);
            return 1;
        }
        std::vector<double> quiet;
        for (auto it = frames.lower_bound(kQuietFrom); it != frames.end() && it->first < kQuietTo; ++it)
            quiet.push_back(it->second);
        times["ordinary_frame"].push_back(Median(quiet));
        for (const TOpening& o : openings) {
            double longest = 0;
            for (auto it = frames.lower_bound(o.Frame); it != frames.end() && it->first < o.Frame + kOpeningSpan; ++it)
                longest = std::max(longest, it->second);
            times[o.Name].push_back(longest);
        }
        std::printf("run %d:", run + 1);
        for (const auto& [name, v] : times)
            std::printf("  %s %.2f ms", name.c_str(), v.back());
        std::printf("\n");
    }
    std::error_code ec;
    fs::remove_all(dir, ec);

    const double base = Median(times["ordinary_frame"]);
    std::printf(
        "\nmedian of %d runs of %s; ratio = time / ordinary_frame (%.2f ms); goal: under a frame at 60 "
        "frames a second (%.1f ms)\n",
        runs, kel.c_str(), base, kFrameMs);
    for (const TOpening& o : openings) {
        const double t = Median(times[o.Name]);
        std::printf("opening %-18s %7.2f ms   ratio %6.2f   %s\n", o.Name, t, base > 0 ? t / base : 0.0,
                    t < kFrameMs ? "within a frame" : "OVER a frame");
    }
    return 0;
}
