/*
 * Keeps one host folder and passes it as the base to the matching FileSystem function for each
 * engine-path operation. Path lookup, refusal of links that lead outside the folder, and safe
 * replacement all happen in FileSystem. The folder is the only state here, and a call sees
 * whatever SetFolder last set.
 */
#include "platform/FileRoot.h"

#include <utility>

#include "platform/FileSystem.h"

// getcwd is read once, here; FileSystem::CurrentFolder gives "." when it fails.
TFileRoot::TFileRoot() : HostFolder(FileSystem::CurrentFolder()) {}

TFileRoot::TFileRoot(std::string hostFolder) : HostFolder(std::move(hostFolder)) {}

// Gives "" for a zero byte, a missing segment or a link that leads outside HostFolder, with the
// reason in FileSystem::LastError.
std::string TFileRoot::HostPath(std::string_view enginePath) const {
    return FileSystem::HostPathIn(HostFolder, enginePath);
}

// Missing last segments are added as converted names; a final link that leads outside comes back
// as itself, for the writer to replace.
std::string TFileRoot::HostPathForWrite(std::string_view enginePath) const {
    return FileSystem::HostPathForWriteIn(HostFolder, enginePath);
}

bool TFileRoot::FileExists(std::string_view enginePath) const {
    return FileSystem::FileExistsIn(HostFolder, enginePath);
}

bool TFileRoot::DirectoryExists(std::string_view enginePath) const {
    return FileSystem::DirectoryExistsIn(HostFolder, enginePath);
}

bool TFileRoot::CreateDir(std::string_view enginePath) const {
    return FileSystem::CreateDirIn(HostFolder, enginePath);
}

// Creates each level in turn through CreateDir, so "a/b" makes "a" and then "a\b", and stops at
// the first level that fails.
bool TFileRoot::ForceDirectories(std::string_view enginePath) const {
    return FileSystem::ForceDirectoriesIn(HostFolder, enginePath);
}

bool TFileRoot::DeleteFile(std::string_view enginePath) const {
    return FileSystem::DeleteFileIn(HostFolder, enginePath);
}

bool TFileRoot::RenameFile(std::string_view from, std::string_view to) const {
    return FileSystem::RenameFileIn(HostFolder, from, to);
}

int64_t TFileRoot::FileSize(std::string_view enginePath) const {
    return FileSystem::FileSizeIn(HostFolder, enginePath);
}

bool TFileRoot::ReadFile(std::string_view enginePath, std::string& bytes) const {
    return FileSystem::ReadFileIn(HostFolder, enginePath, bytes);
}

// A file over limit, or one that grows past it while being read, gives false with bytes cleared.
bool TFileRoot::ReadFile(std::string_view enginePath, std::string& bytes, int64_t limit) const {
    return FileSystem::ReadFileIn(HostFolder, enginePath, bytes, limit);
}

// The writer fills a temporary file that is synced and then renamed over the target, and the
// folder is synced after that.
bool TFileRoot::ReplaceFile(std::string_view enginePath, const std::function<bool(TStream&)>& writer) const {
    return FileSystem::ReplaceFileIn(HostFolder, enginePath, writer);
}

bool TFileRoot::WriteFileReplace(std::string_view enginePath, std::string_view bytes) const {
    return FileSystem::WriteFileReplaceIn(HostFolder, enginePath, bytes);
}

void TFileRoot::RemoveStaleTemporaries(std::string_view enginePath) const {
    FileSystem::RemoveStaleTemporariesIn(HostFolder, enginePath);
}

void TFileRoot::RemoveStaleTemporariesOfFolder(std::string_view enginePathFolder) const {
    FileSystem::RemoveStaleTemporariesOfFolderIn(HostFolder, enginePathFolder);
}

std::vector<std::string> TFileRoot::ListFiles(std::string_view enginePathFolder, std::string_view mask) const {
    return FileSystem::ListFilesIn(HostFolder, enginePathFolder, mask);
}

std::vector<std::string> TFileRoot::ListDirectories(std::string_view enginePathFolder, std::string_view mask) const {
    return FileSystem::ListDirectoriesIn(HostFolder, enginePathFolder, mask);
}
