#include "shell/SingleInstanceGuard.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/FileSystem.h"
#include "platform/InstanceLock.h"

namespace SingleInstanceGuard {

std::string GuardName(const std::string& programFile, const std::string& gameFolder) {
    std::string name = "Application_" + std::filesystem::path(programFile).filename().string();
    // Only ASCII letters change: the name is UTF-8, whose multi-byte sequences have no byte below
    // 0x80.
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // One program plays every game: the game's folder, as the system finds it past every link and
    // "..", tells the games apart. 64-bit FNV-1a of its bytes keeps the file name short.
    std::string folder = gameFolder;
    if (char* real = realpath(gameFolder.c_str(), nullptr)) {
        folder = real;
        free(real);
    }
    uint64_t hash = 0xCBF29CE484222325ull;
    for (char c : folder)
        hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001B3ull;
    char hex[20];
    std::snprintf(hex, sizeof hex, "_%016" PRIx64, hash);
    return name + hex;
}

bool MutexApplicationInit(const std::string& gameFolder) {
    std::string reason;
    const InstanceLock::TTake take = InstanceLock::Take(GuardName(FileSystem::ProgramFile(), gameFolder), &reason);
    if (take == InstanceLock::TTake::Unavailable)
        std::fprintf(stderr, "kel: playing without the single-instance guard: %s\n", reason.c_str());
    return take != InstanceLock::TTake::HeldElsewhere;
}

void MutexApplicationDone() {
    InstanceLock::Release();
}

}  // namespace SingleInstanceGuard
