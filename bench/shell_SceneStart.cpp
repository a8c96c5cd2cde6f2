// Scene starts of the demo in the headless runner, as a new player meets them (the picture cache
// keeps nothing unused), against decoding the same files with the libraries alone in the same run:
//   start_to_park  the frame after START: the chime, the park, the two characters and the rule
//                  picture of the wipe
//   first_line     the frame of the first message line: the message window's frame (two pictures)
//                  and the voice
// Ours is the whole frame (the script's step, every load, the draw and the present); the baseline
// decodes the same pictures with libpng straight into new 32-bit pixel buffers, the pictures
// embedded in the animations included, decodes the chime with vorbisfile (the engine decodes an
// effect whole) and opens the voice with it (the engine streams a voice while it plays). Each
// iteration of ours plays the demo anew from its start and times only the frame. Printed: the
// median wall-clock time of each and the ratio (goal at most 1.3), with the processor time of the
// frame's thread beside it.
//
// After the table: a walk through the demo (START, the lines, THE SKY, the ending and back to the
// title) with the time of every frame, the frames where a scene changes and the longest frame
// outside start-up (goal: none over 33 ms).
//
//   bench_shell_SceneStart [GAME_FOLDER] [benchmark options]
//
// GAME_FOLDER defaults to the demo the build makes in the build folder.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <time.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "foundation/PackLib.h"
#include "platform/ClassLib.h"
#include "platform/FileRoot.h"
#include "script/KelObjectSeams.h"
#include "script/KelScriptLib.h"
#include "script/uKelObjectManager.h"
#include "shell/HeadlessRunner.h"

namespace {

std::string gameFolder;

// ---------------------------------------------------------------- the frames of the demo

constexpr int64_t kStartFrame = 280;  // START is pressed here, as the tests' walks do

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The first file of a game-scope object's screen object; empty when the object or its file is none.
std::string FileOf(THeadlessGame& game, const char* object) {
    if (!game.Engine || !game.Engine->GameScript()) return {};
    // The manager keeps an object under its scope and element: "0_bg,0" for the game's "bg".
    const TKelObjectDataCustom* o = game.Engine->GameScript()->Objects->Find(std::string("0_") + object + ",0");
    IKelScreenObject* screen = o ? o->ScreenObject() : nullptr;
    return screen ? screen->Info().File1 : std::string();
}

struct TFrame {
    int64_t Number = 0;
    double Cpu = 0, Wall = 0;  // seconds: of this thread, and on the clock
    std::string Background;    // the background's file after the frame
    std::string Window;        // the message window's file after the frame
};

// Plays the demo from its start with the input script, frame by frame, until done says so or
// the frames run out; every frame is timed.
template <typename TDone>
bool Play(const std::string& input, int64_t frames, std::vector<TFrame>& out, TDone done, std::string& error) {
    auto game = std::make_unique<THeadlessGame>();
    if (!HeadlessRunner::ParseInputScript(input, game->Events, error)) return false;
    if (!game->Open(gameFolder, error)) return false;
    out.clear();
    for (int64_t n = 0; n < frames && !game->Exited; ++n) {
        TFrame f;
        f.Number = game->FramesRun + 1;
        const double cpu = ThreadCpuSeconds(), wall = WallSeconds();
        game->Run(1);
        f.Cpu = ThreadCpuSeconds() - cpu;
        f.Wall = WallSeconds() - wall;
        f.Background = FileOf(*game, "bg");
        f.Window = FileOf(*game, "mw");
        out.push_back(std::move(f));
        if (done(out)) return true;
    }
    error = "the demo did not reach the scene";
    return false;
}

bool Is(const std::string& file, const char* name) {
    return ClassLib::LowerAscii(file) == name;
}

// The frame after which the background first shows the park, and the one after which the message
// window first has its frame.
const TFrame* ParkFrame(const std::vector<TFrame>& frames) {
    for (const TFrame& f : frames)
        if (Is(f.Background, "image\\park.png")) return &f;
    return nullptr;
}
const TFrame* LineFrame(const std::vector<TFrame>& frames) {
    for (const TFrame& f : frames)
        if (Is(f.Window, "image\\msg_frame.b")) return &f;
    return nullptr;
}

std::string PressStart() {
    return std::to_string(kStartFrame) + " click 400 408\n" + std::to_string(kStartFrame + 2) + " move 0 0\n";
}

// The wall-clock times of every iteration by benchmark, in seconds, for the medians printed at the end.
std::map<std::string, std::vector<double>> times;
// The processor times of the measuring thread, likewise.
std::map<std::string, std::vector<double>> cpuTimes;

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void SceneFrame(benchmark::State& state, const TFrame* (*which)(const std::vector<TFrame>&), std::string key) {
    std::vector<TFrame> frames;
    std::vector<double> cpu;
    for (auto _ : state) {
        std::string error;
        if (!Play(
                PressStart(), 2000, frames, [&](const auto& f) { return which(f) != nullptr; }, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const TFrame& f = *which(frames);
        state.SetIterationTime(f.Wall);
        times[key].push_back(f.Wall);
        cpu.push_back(f.Cpu);
        cpuTimes[key].push_back(f.Cpu);
        state.counters["frame"] = static_cast<double>(f.Number);
    }
    state.counters["thread_cpu_ms"] = Median(cpu) * 1e3;
}

// ---------------------------------------------------------------- the baseline

std::string LoadFile(const std::string& name) {
    TFileRoot files(gameFolder);
    TPackSet packs;
    packs.UseFiles(&files);
    std::string bytes;
    if (packs.OpenPacks("GameData\\"))
        if (const std::unique_ptr<TMemoryStream> s = packs.LoadFile(name)) bytes = s->AsString();
    packs.ClosePacks();
    packs.UseFiles(nullptr);
    return bytes;
}

// The pictures and sounds an animation file carries, as they stand in it, with their type bytes.
struct TItem {
    uint8_t Type = 0;
    bool Sound = false;
    std::string Bytes;
};

uint32_t Le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
    return v;
}

// The embedded items of an "abmp10"/"abmp11" file; empty for anything else.
std::vector<TItem> EmbeddedItems(const std::string& b) {
    std::vector<TItem> items;
    size_t at = 16 + 16;  // the file's tag, the data block's tag
    if (b.size() < at + 4) return items;
    at += 4 + Le32(b, at);  // the packed data block
    for (bool sound : {false, true}) {
        if (b.size() < at + 17) return items;
        const uint8_t count = static_cast<uint8_t>(b[at + 16]);
        at += 17;
        for (int i = 0; i < count; ++i) {
            at += 16;  // the record's tag
            if (b.size() < at + 2) return items;
            at += 2 + (static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);  // the name
            if (b.size() < at + 5) return items;
            TItem item{static_cast<uint8_t>(b[at]), sound, {}};
            const uint32_t size = Le32(b, at + 1);
            at += 5;
            if (b.size() - at < size) return items;
            item.Bytes = b.substr(at, size);
            at += size;
            items.push_back(std::move(item));
        }
    }
    return items;
}

// A PNG decoded by libpng into 32-bit rows of blue, green, red, alpha.
bool DecodePng(const std::string& bytes, std::vector<uint32_t>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    image.format = PNG_FORMAT_BGRA;
    pixels.resize(size_t{image.width} * image.height);
    const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

struct TJpegQuiet {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
};

// A JPEG decoded by libjpeg-turbo into 32-bit rows of blue, green, red and a filler byte.
bool DecodeJpeg(const std::string& bytes, std::vector<uint32_t>& pixels) {
    jpeg_decompress_struct info{};
    TJpegQuiet error;
    info.err = jpeg_std_error(&error.Manager);
    error.Manager.error_exit = [](j_common_ptr i) { std::longjmp(reinterpret_cast<TJpegQuiet*>(i->err)->Jump, 1); };
    if (setjmp(error.Jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    pixels.resize(size_t{info.output_width} * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels.data() + size_t{info.output_scanline} * info.output_width);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

struct TOggMemory {
    const std::string* Bytes = nullptr;
    size_t Pos = 0;
};

// An Ogg Vorbis file opened with vorbisfile from memory and the first pcmBytes of it decoded to
// 16-bit samples (everything when pcmBytes is negative).
bool DecodeOgg(const std::string& bytes, int64_t pcmBytes) {
    TOggMemory m{&bytes, 0};
    ov_callbacks callbacks{};
    callbacks.read_func = [](void* out, size_t size, size_t count, void* source) -> size_t {
        auto& s = *static_cast<TOggMemory*>(source);
        const size_t n = std::min(size * count, s.Bytes->size() - s.Pos);
        std::memcpy(out, s.Bytes->data() + s.Pos, n);
        s.Pos += n;
        return size ? n / size : 0;
    };
    callbacks.seek_func = [](void* source, ogg_int64_t offset, int whence) -> int {
        auto& s = *static_cast<TOggMemory*>(source);
        const int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? static_cast<int64_t>(s.Pos)
                                                  : static_cast<int64_t>(s.Bytes->size());
        const int64_t to = base + offset;
        if (to < 0 || to > static_cast<int64_t>(s.Bytes->size())) return -1;
        s.Pos = static_cast<size_t>(to);
        return 0;
    };
    callbacks.tell_func = [](void* source) -> long { return static_cast<long>(static_cast<TOggMemory*>(source)->Pos); };
    OggVorbis_File file;
    if (ov_open_callbacks(&m, &file, nullptr, 0, callbacks) < 0) return false;
    char buffer[4096];
    int section = 0;
    for (int64_t done = 0; pcmBytes < 0 || done < pcmBytes;) {
        const long n = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section);
        if (n <= 0) break;
        done += n;
    }
    ov_clear(&file);
    return true;
}

// What one scene's frame loads: pictures (".png", ".jpg", ".b" with its embedded pictures),
// effect sounds decoded whole and a voice that is only opened.
struct TSceneFiles {
    std::vector<std::string> Pictures;  // PNG or JPEG files, whole
    std::vector<TItem> Embedded;        // the items of the animations
    std::vector<std::string> Sounds;
    std::string Voice;
};

TSceneFiles Files(std::initializer_list<const char*> names, const char* voice) {
    TSceneFiles s;
    for (const char* name : names) {
        const std::string bytes = LoadFile(name);
        if (ClassLib::LowerAscii(name).ends_with(".ogg")) {
            s.Sounds.push_back(bytes);
        } else if (ClassLib::LowerAscii(name).ends_with(".b")) {
            for (TItem& item : EmbeddedItems(bytes))
                s.Embedded.push_back(std::move(item));
        } else {
            s.Pictures.push_back(bytes);
        }
    }
    if (voice) s.Voice = LoadFile(voice);
    return s;
}

bool DecodePicture(uint8_t type, const std::string& bytes, std::vector<uint32_t>& pixels) {
    return type == 1 ? DecodeJpeg(bytes, pixels) : DecodePng(bytes, pixels);
}

// Every picture into a buffer of its own, kept until the iteration ends, as a scene keeps them.
void Libraries(benchmark::State& state, const TSceneFiles* files, std::string key) {
    std::vector<double> cpu;
    for (auto _ : state) {
        const double thread = ThreadCpuSeconds(), wall = WallSeconds();
        std::vector<std::vector<uint32_t>> pictures;
        bool ok = true;
        for (const std::string& p : files->Pictures)
            ok &= DecodePicture(p.size() > 1 && static_cast<uint8_t>(p[0]) == 0xFF ? 1 : 2, p, pictures.emplace_back());
        for (const TItem& item : files->Embedded)
            ok &=
                item.Sound ? DecodeOgg(item.Bytes, -1) : DecodePicture(item.Type, item.Bytes, pictures.emplace_back());
        for (const std::string& sound : files->Sounds)
            ok &= DecodeOgg(sound, -1);
        if (!files->Voice.empty()) ok &= DecodeOgg(files->Voice, 0);
        pictures.clear();
        const double w = WallSeconds() - wall;
        state.SetIterationTime(w);
        times[key].push_back(w);
        cpu.push_back(ThreadCpuSeconds() - thread);
        cpuTimes[key].push_back(cpu.back());
        if (!ok) state.SkipWithError("a file did not decode");
    }
    state.counters["thread_cpu_ms"] = Median(cpu) * 1e3;
}

// ---------------------------------------------------------------- the walk

// START, then a click on THE SKY's place every second and a half: it moves the lines on, picks
// the sky, moves its lines and the ending on, and meets nothing on the title.
std::string WalkInput() {
    std::string s = PressStart();
    for (int64_t f = 900; f <= 1800; f += 90)
        s += std::to_string(f) + " click 400 150\n" + std::to_string(f + 2) + " move 0 0\n";
    return s;
}

void Walk() {
    std::vector<TFrame> frames;
    std::string error;
    int titles = 0;
    const bool back = Play(
        WalkInput(), 2600, frames,
        [&](const std::vector<TFrame>& f) {
            const bool before = f.size() >= 2 && Is(f[f.size() - 2].Background, "image\\title.png");
            if (Is(f.back().Background, "image\\title.png") && !before) ++titles;
            return titles == 2;  // the first title, and the one after the ending
        },
        error);
    std::printf("\nwalk: START, the lines, THE SKY, the ending, back to the title%s; scene changes:\n",
                back ? "" : " (the title did not come back)");
    // The start-up ends with the frame that first shows the title. Wall-clock time also holds the
    // time the machine gave to other programs, so the longest frame is named by both measures.
    const TFrame *longest = nullptr, *busiest = nullptr;
    bool started = false;
    for (const TFrame& f : frames) {
        if (started && (!longest || f.Wall > longest->Wall)) longest = &f;
        if (started && (!busiest || f.Cpu > busiest->Cpu)) busiest = &f;
        started = started || Is(f.Background, "image\\title.png");
    }
    for (size_t i = 1; i < frames.size(); ++i) {
        const TFrame& f = frames[i];
        const bool scene = f.Background != frames[i - 1].Background || f.Window != frames[i - 1].Window;
        if (scene)
            std::printf("  frame %5lld %-22s %7.2f ms (processor %7.2f ms)\n", static_cast<long long>(f.Number),
                        f.Background != frames[i - 1].Background ? f.Background.c_str() : f.Window.c_str(),
                        f.Wall * 1e3, f.Cpu * 1e3);
    }
    if (!longest || !busiest) return;
    std::printf("longest frame outside start-up (of %zu frames), goal at most 33 ms:\n", frames.size());
    std::printf("  on the clock:     frame %5lld %7.2f ms (processor %7.2f ms)\n",
                static_cast<long long>(longest->Number), longest->Wall * 1e3, longest->Cpu * 1e3);
    std::printf("  in processor time: frame %5lld %7.2f ms (clock %7.2f ms): %s\n",
                static_cast<long long>(busiest->Number), busiest->Cpu * 1e3, busiest->Wall * 1e3,
                busiest->Cpu * 1e3 <= 33 ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv) {
    gameFolder = std::string(KEL_BUILD_DIR) + "/demo";
    if (argc > 1 && argv[1][0] != '-') {
        gameFolder = argv[1];
        for (int i = 1; i + 1 < argc; ++i)
            argv[i] = argv[i + 1];
        --argc;
    }
    const TSceneFiles park = Files(
        {"se\\demo_chime.ogg", "image\\park.png", "image\\hana.b", "image\\sora.b", "image\\rule_wipe.png"}, nullptr);
    const TSceneFiles line = Files({"image\\msg_frame.b"}, "voice\\demo_voice.ogg");
    if (park.Pictures.empty() || park.Pictures[0].empty() || line.Voice.empty()) {
        std::fprintf(stderr, "bench_shell_SceneStart: no demo in %s (build it first)\n", gameFolder.c_str());
        return 1;
    }

    for (const auto& [name, which] : {std::pair{"start_to_park", &ParkFrame}, {"first_line", &LineFrame}})
        benchmark::RegisterBenchmark((std::string(name) + "/ours").c_str(), SceneFrame, which,
                                     std::string(name) + "/ours")
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(7);
    for (const auto& [name, files] : {std::pair{"start_to_park", &park}, {"first_line", &line}})
        benchmark::RegisterBenchmark((std::string(name) + "/libraries").c_str(), Libraries, files,
                                     std::string(name) + "/libraries")
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
    TRatioReporter reporter;
    if (!reporter.RunBenchmarks(argc, argv)) return 1;
    // On a busy machine the clock also counts the time other programs took; the processor time of
    // the frame's thread leaves that out, and leaves out pictures decoded on other cores too.
    std::printf("\nthe frame / the same files decoded by the libraries alone (medians)\n");
    for (const char* name : {"start_to_park", "first_line"}) {
        const std::string ours = std::string(name) + "/ours", base = std::string(name) + "/libraries";
        for (const auto& [kind, table] : {std::pair{"clock", &times}, {"thread", &cpuTimes}}) {
            const double a = Median((*table)[ours]) * 1e3, b = Median((*table)[base]) * 1e3;
            if (a <= 0 || b <= 0) {
                std::printf("%-14s not measured\n", name);
                continue;
            }
            std::printf("%-14s %-6s %8.2f ms against %8.2f ms: ratio %.2f  (goal at most 1.3: %s)\n", name, kind, a, b,
                        a / b, a / b <= 1.3 ? "met" : "missed");
        }
    }
    Walk();
    benchmark::Shutdown();
    return 0;
}
