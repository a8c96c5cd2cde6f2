// Saving and loading the demo's game halfway through Hana's voiced line (the state the round-trip
// test saves), against plain file calls on the same bytes. A save writes "SystemData.dat", its
// ".bak" and the save file, each a new file flushed to the disk, renamed over the old one and its
// folder flushed; the baseline makes the same calls on the same three files' bytes. A load
// writes "SystemData.dat" that way, reads the save file and restores the game; the baseline
// writes the same system data and reads the same file with the same calls. Ours is measured with
// a new player's start settings and with the game's default image cache. Printed: the size of the
// save file and the ratios (ours / plain, goal at most 3).
//
//   bench_shell_SaveGame [GAME_FOLDER] [benchmark options]
//
// GAME_FOLDER defaults to the demo the build makes in the build folder; it is copied to a scratch
// folder first, so that the game's own folder keeps no saves.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "foundation/SystemConfigLib.h"
#include "platform/FileRoot.h"
#include "platform/HostFiles.h"
#include "script/KelSaveData.h"
#include "script/KelScriptSeams.h"
#include "shell/HeadlessRunner.h"
#include "tests/support/KelSystemAccess.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kSaveFrame = 340;  // Hana's line half typed
const char* const kSaveName = "bench.svd";

THeadlessGame* game = nullptr;
std::string saveFolder;  // host path of the game's SaveData

std::string Read(const std::string& path) {
    std::string bytes;
    HostFiles::Read(path, bytes);
    return bytes;
}

// A whole file replaced with plain calls, the calls a save makes for each of its files: a new
// temporary file written, flushed to the disk and closed, renamed over the old one, and the
// folder flushed so that the rename lasts.
void PlainReplace(const std::string& folder, const std::string& name, const std::string& bytes) {
    const std::string path = folder + "/" + name, temp = path + ".plain";
    unlink(temp.c_str());
    const int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return;
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    fsync(fd);
    close(fd);
    if (rename(temp.c_str(), path.c_str()) != 0) return;
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    fsync(dir);
    close(dir);
}

std::string PlainRead(const std::string& path) {
    std::string bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<size_t>(n));
    close(fd);
    return bytes;
}

TKelScript& Script() {
    return *game->Engine->GameScript();
}

// The image cache sizes of the two settings a save and a load are measured with: the player's
// start settings (no settings file yet: the cache keeps nothing unused) and the game's defaults,
// whose cache keeps the pictures of the objects a load frees and makes again.
int32_t startCacheSize = 0;
int32_t defaultCacheSize = 0;

void UseCacheSize(int32_t size) {
    game->Form->Context.Config.Config.CacheSize = size;
    if (IKelConfigDialog* config = TKelSystemTestAccess::ConfigForm(*game->Engine)) config->ApplyCacheSizes();
}

void Save(benchmark::State& state, const int32_t* cacheSize) {
    UseCacheSize(*cacheSize);
    for (auto _ : state)
        if (!game->Engine->GameState()->SaveGame(Script(), kSaveName, true)) state.SkipWithError("the save failed");
}

void PlainSave(benchmark::State& state) {
    const std::string system = Read(saveFolder + "/SystemData.dat"), save = Read(saveFolder + "/" + kSaveName);
    const std::string folder = saveFolder + "/plain";
    fs::create_directories(folder);
    for (auto _ : state) {
        PlainReplace(folder, "SystemData.dat", system);
        PlainReplace(folder, "SystemData.dat.bak", system);
        PlainReplace(folder, kSaveName, save);
    }
}

void Load(benchmark::State& state, const int32_t* cacheSize) {
    UseCacheSize(*cacheSize);
    for (auto _ : state)
        if (!game->Engine->GameState()->LoadGame(Script(), kSaveName)) state.SkipWithError("the load failed");
}

void PlainLoad(benchmark::State& state) {
    const std::string system = Read(saveFolder + "/SystemData.dat");
    const std::string folder = saveFolder + "/plain";
    fs::create_directories(folder);
    PlainReplace(folder, kSaveName, Read(saveFolder + "/" + kSaveName));
    for (auto _ : state) {
        PlainReplace(folder, "SystemData.dat", system);
        benchmark::DoNotOptimize(PlainRead(folder + "/" + kSaveName));
    }
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// The processor time of one run of the part, the median of several.
double PartMs(const std::function<void()>& part) {
    std::vector<double> times;
    for (int i = 0; i < 15; ++i) {
        const double start = ThreadCpuMs();
        part();
        times.push_back(ThreadCpuMs() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct TPart {
    const char* Name;
    double Ms;
};

void PrintParts(const char* what, std::vector<TPart> parts) {
    double whole = 0;
    for (const TPart& p : parts)
        whole += p.Ms;
    std::sort(parts.begin(), parts.end(), [](const TPart& a, const TPart& b) { return a.Ms > b.Ms; });
    std::printf("%s: %.2f ms of processor time in its parts; the three largest:\n", what, whole);
    for (size_t i = 0; i < parts.size() && i < 3; ++i)
        std::printf("  %5.1f%%  %7.2f ms  %s\n", whole > 0 ? 100 * parts[i].Ms / whole : 0.0, parts[i].Ms,
                    parts[i].Name);
}

// The parts of a save and of a load with the game's default cache, each run as SaveGame and
// LoadGame run it.
void Breakdown() {
    UseCacheSize(defaultCacheSize);
    TKelScript& script = Script();
    const TFileRoot& files = *script.Links.Files;
    const std::string path = KelSaveData::SaveFilePath(kSaveName);
    IScriptSaveRecords* records = script.Kinds ? script.Kinds->SaveRecords() : nullptr;
    const TSystemData& c = script.Config().Config;
    TMemoryStream file;
    script.SaveGameToStream(file, true);
    const std::string bytes = file.AsString();

    const double thumbnail =
        records ? PartMs([&] { benchmark::DoNotOptimize(records->Thumbnail(script, c.ThumWidth, c.ThumHeight)); }) : 0;
    const double state = PartMs([&] {
        TMemoryStream out;
        script.SaveGameToStream(out, true);
    });
    // The container alone: the body and thumbnail of this save packed, checked and scrambled again.
    TKelSaveData saved(c.CodeKey);
    TMemoryStream source(bytes);
    saved.LoadFromStream(source, true, true);
    const double container = PartMs([&] {
        TMemoryStream out;
        saved.SaveToStream(out, true, true);
    });
    PrintParts("save", {
                           {"the system data, made and written twice", PartMs([&] {
                                script.SaveSystemData(KelSaveData::kSystemDataFile);
                                script.SaveSystemData(KelSaveData::kSystemDataBackup);
                            })},
                           {"the screen's thumbnail", thumbnail},
                           {"the game's records written (every object, variable and the back-log)",
                            std::max(state - thumbnail - container, 0.0)},
                           {"the save's container: body compressed, checked and scrambled", container},
                           {"the save file written", PartMs([&] { files.WriteFileReplace(path, bytes); })},
                       });

    const double restore = PartMs([&] {
        TMemoryStream in(bytes);
        script.LoadGameFromStream(in);
    });
    const double unpacked = PartMs([&] {
        TKelSaveData save(c.CodeKey);
        TMemoryStream in(bytes);
        save.LoadFromStream(in, true, false);
    });
    PrintParts("load", {
                           {"the system data, made and written",
                            PartMs([&] { script.SaveSystemData(KelSaveData::kSystemDataFile); })},
                           {"the save file read", PartMs([&] {
                                std::string read;
                                files.ReadFile(path, read);
                            })},
                           {"the save checked and unpacked", unpacked},
                           {"the game restored from its records (objects remade, their pictures and sounds "
                            "loaded, the screen drawn)",
                            std::max(restore - unpacked, 0.0)},
                       });
}

}  // namespace

int main(int argc, char** argv) {
    std::string source = std::string(KEL_BUILD_DIR) + "/demo";
    if (argc > 1 && argv[1][0] != '-') {
        source = argv[1];
        for (int i = 1; i + 1 < argc; ++i)
            argv[i] = argv[i + 1];
        --argc;
    }
    std::error_code ec;
    const fs::path scratch = fs::temp_directory_path() / ("kel-bench-save-" + std::to_string(getpid()));
    fs::create_directories(scratch, ec);
    for (const char* part : {"GameData", "DLL"})
        if (!ec) fs::copy(fs::path(source) / part, scratch / part, fs::copy_options::recursive, ec);
    if (ec) {
        std::fprintf(stderr, "bench_shell_SaveGame: no game in %s (build the demo first)\n", source.c_str());
        return 1;
    }
    saveFolder = (scratch / "SaveData").string();

    auto running = std::make_unique<THeadlessGame>();
    std::string error;
    // The demo's title waits for START: pressed in frame 280 (as the tests' walks do), Hana's line
    // comes at the frame counted on below.
    HeadlessRunner::ParseInputScript("280 click 400 408\n282 move 0 0\n", running->Events, error);
    if (!running->Open(scratch.string(), error)) {
        std::fprintf(stderr, "bench_shell_SaveGame: %s\n", error.c_str());
        return 1;
    }
    // The game runs to the save with a new player's settings.
    const TSystemConfig& config = running->Form->Context.Config;
    startCacheSize = config.Config.CacheSize;
    defaultCacheSize = config.DefaultConfig.CacheSize;
    running->Run(kSaveFrame);
    game = running.get();
    if (!game->Engine->GameState()->SaveGame(Script(), kSaveName, true)) {
        std::fprintf(stderr, "bench_shell_SaveGame: the first save failed\n");
        return 1;
    }

    for (const auto& [name, size] :
         {std::pair{"start settings", &startCacheSize}, {"default cache", &defaultCacheSize}})
        benchmark::RegisterBenchmark((std::string("save/ours/") + name).c_str(), Save, size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::RegisterBenchmark("save/plain", PlainSave)->Unit(benchmark::kMillisecond)->UseRealTime();
    for (const auto& [name, size] :
         {std::pair{"start settings", &startCacheSize}, {"default cache", &defaultCacheSize}})
        benchmark::RegisterBenchmark((std::string("load/ours/") + name).c_str(), Load, size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::RegisterBenchmark("load/plain", PlainLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    TTimeCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::printf("\nsave file: %lld bytes (system data %lld bytes, twice)\n",
                static_cast<long long>(fs::file_size(saveFolder + "/" + kSaveName, ec)),
                static_cast<long long>(fs::file_size(saveFolder + "/SystemData.dat", ec)));
    std::printf("ratio = our time / plain file calls on the same bytes, fsync on both sides\n");
    std::printf("image cache: %d bytes with a new player's start settings, %d with the game's defaults\n",
                startCacheSize, defaultCacheSize);
    for (const char* name : {"save", "load"})
        for (const char* settings : {"start settings", "default cache"}) {
            // Times in milliseconds, as the runs are registered.
            const double ours = collector.Time(std::string(name) + "/ours/" + settings + "/real_time");
            const double plain = collector.Time(std::string(name) + "/plain/real_time");
            if (ours <= 0 || plain <= 0) continue;
            const double ratio = ours / plain;
            std::printf("%-4s (%-14s) %8.2f ms against %8.2f ms: ratio %.2f  (goal at most 3: %s)\n", name, settings,
                        ours, plain, ratio, ratio <= 3 ? "met" : "missed");
        }
    std::printf("\n");
    Breakdown();
    benchmark::Shutdown();
    game = nullptr;
    running.reset();
    fs::remove_all(scratch, ec);
    return 0;
}
