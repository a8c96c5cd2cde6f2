// The single-instance guard: one copy of the program runs a game at a time for a user. Two program
// files of the same name exclude each other wherever they lie, and names that differ only in the
// case of their letters do too, as long as they play the same game's folder; the one program plays
// another game's folder beside it. The lock is the platform's (InstanceLock), held from before the window
// opens to after it is gone, and dropped by the kernel however the process ends.
#pragma once

#include <string>

namespace SingleInstanceGuard {

// The guard's name for a program file and a game's folder: "application_" and the file's name
// without its folder, lower-cased, then "_" and 16 hexadecimal digits of a hash of the folder's real
// path (the same for every way of naming the folder).
std::string GuardName(const std::string& programFile, const std::string& gameFolder);

// Takes the guard for the running program on the game's folder. False when another copy holds it:
// the program then ends at once, silently, before it opens a window. When no lock of the user's
// own can be made the program runs unguarded rather than not at all, and says so on stderr.
bool MutexApplicationInit(const std::string& gameFolder);
// Gives the guard back, when it is held.
void MutexApplicationDone();

}  // namespace SingleInstanceGuard
