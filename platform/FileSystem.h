// Files named by engine paths: Shift-JIS, backslash-separated, any case. A relative path starts
// at a host folder (the game's folder, held by TFileRoot in platform/FileRoot.h). Each segment is
// found on the host without regard to ASCII case, and names go to the host in UTF-8. "/" is
// accepted as a separator as well.
//
// Below the base folder nothing is read or written through a symbolic link that leads outside it:
// a path through such a link (a linked folder on the way, or a linked file to read) names nothing.
// A file that is written replaces a link in its own place instead of writing through it.
//
// Every segment of an engine path is one segment of the host path: a name whose conversion would
// hold a "/" names nothing, and ".." takes away the segment before it, by name, not by following
// the host's links. So a check that counts the segments of an engine path (the save files' names
// stay inside "SaveData\") holds for the host path too.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TStream;

namespace FileSystem {

// Why the last operation of this thread on an engine path that failed did not succeed: the path
// and the reason, in Shift-JIS. Set only by a failure; read it right after one.
std::string LastError();
// The path alone, and the system's error number of that failure (ENOSPC for a full disk, say; 0
// when it gave none).
std::string LastErrorPath();
int LastErrorNumber();

// The folder of the running program (host path, no trailing separator).
std::string ProgramFolder();
// The running program's file (host path); empty when the system does not tell.
std::string ProgramFile();

// The current folder of the process (host path).
std::string CurrentFolder();

// Host path of an existing file or folder below hostBase, or "" when some segment does not exist.
// A path that holds a zero byte names nothing, for reading or writing.
std::string HostPathIn(const std::string& hostBase, std::string_view enginePath);
// Host path for creating a file: existing segments are found regardless of case; the rest are
// taken as written (in UTF-8). Missing folders are not created.
std::string HostPathForWriteIn(const std::string& hostBase, std::string_view enginePath);

bool FileExistsIn(const std::string& hostBase, std::string_view enginePath);  // false for folders
bool DirectoryExistsIn(const std::string& hostBase, std::string_view enginePath);
// One level; true when it exists afterwards.
bool CreateDirIn(const std::string& hostBase, std::string_view enginePath);
// Every missing level.
bool ForceDirectoriesIn(const std::string& hostBase, std::string_view enginePath);
bool DeleteFileIn(const std::string& hostBase, std::string_view enginePath);
bool RenameFileIn(const std::string& hostBase, std::string_view from, std::string_view to);
int64_t FileSizeIn(const std::string& hostBase, std::string_view enginePath);  // -1 when it is not a file

bool ReadFileIn(const std::string& hostBase, std::string_view enginePath, std::string& bytes);
// The same for a file of at most limit bytes: a larger one, also one that grows past the limit
// while it is read, gives false and empty bytes, and LastError says so.
bool ReadFileIn(const std::string& hostBase, std::string_view enginePath, std::string& bytes, int64_t limit);

// Replaces a file safely: the writer fills a new temporary file beside it, which is flushed to
// the disk and renamed over the old name; then the folder is flushed, so that the rename itself
// survives a crash. A symbolic link in the file's place is replaced by the file, never written
// through. When the writer returns false or throws, or any step up to the rename fails, the
// temporary file is removed, the old file stays as it was and the result is false. A failed flush
// of the folder after the rename also gives false: the new file is in place but may not last.
bool ReplaceFileIn(const std::string& hostBase, std::string_view enginePath,
                   const std::function<bool(TStream&)>& writer);
bool WriteFileReplaceIn(const std::string& hostBase, std::string_view enginePath, std::string_view bytes);

// The name ReplaceFile writes a file's new contents under before renaming it: the file's host
// name, a mark, and the number of the writing process. The mark holds a character that Shift-JIS
// cannot write, so no engine path ever names such a file.
std::string TemporaryName(const std::string& hostName, int pid);
// Removes what ReplaceFile leaves beside a file when the program is killed while it writes: its
// temporary files (TemporaryName) of a process that is gone. Nothing else, whatever its name.
void RemoveStaleTemporariesIn(const std::string& hostBase, std::string_view enginePath);
// The same for every file of a folder.
void RemoveStaleTemporariesOfFolderIn(const std::string& hostBase, std::string_view enginePathFolder);

// Adds bytes to the end of a file by host path (a log beside the program), never through a symbolic
// link nor into a file that has other names too (a hard link), nor into anything but a plain file:
// Restart creates or empties the file first (such a link, a named pipe, a socket or a device in its
// place is replaced by a new file; a folder stays), Existing adds only to a file that is there,
// CreateMissing creates a missing one; both refuse all of these. No open waits on a pipe or device.
// False when the file cannot be opened or not every byte reached it.
enum class TAppend { Restart, Existing, CreateMissing };
bool AppendToFile(const std::string& hostPath, std::string_view bytes, TAppend how);

// Waits until the bytes of an open file or folder are on the disk (fsync): what ReplaceFile and
// TFileStream::Sync call. Tests put a failing call in its place; the result is the previous one.
using TSyncCall = int (*)(int fd);
TSyncCall SetSyncCall(TSyncCall call);
int Sync(int fd);

// Names (Shift-JIS) of the entries of a folder whose names match a mask with "*" and "?"
// (without regard to case); files only, or folders only.
std::vector<std::string> ListFilesIn(const std::string& hostBase, std::string_view enginePathFolder,
                                     std::string_view mask = "*");
std::vector<std::string> ListDirectoriesIn(const std::string& hostBase, std::string_view enginePathFolder,
                                           std::string_view mask = "*");

}  // namespace FileSystem
