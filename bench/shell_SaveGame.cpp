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
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchReport.h"
#include "foundation/SystemConfigLib.h"
#include "platform/HostFiles.h"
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
    benchmark::Shutdown();
    game = nullptr;
    running.reset();
    fs::remove_all(scratch, ec);
    return 0;
}
