// The error log: script errors become lines of an in-memory list and of "ERRORLOG.txt" in the
// log's folder, and raise the flag that stops the interpreter's line loop.
//
// The file holds the run's start-up lines (see KeepStartUpLines), then the list's lines since the
// list was last emptied, each ended by CR LF, in Shift-JIS: the line that makes the list one line
// long creates or empties the file and writes them all, every later line is appended. The file is
// never written through a link: a symbolic link or a name shared with another file (a hard link)
// in its place is replaced by a file of its own when the file is started, and a later line is not
// appended to such a file. A named pipe, a socket or a device there is replaced the same way, and
// never waited on. A file that cannot be written loses its line (WriteErrorLog says so);
// the list keeps it. When starting the file fails, the lines after it are not appended either, so
// an older run's file never gets this run's lines mixed into it.
//
// The game context holds the one log of a game (TGameContext::Log); the units that write to it
// reach it through their owner.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ClassLib.h"

class TErrorLog {
public:
    // Raises the flag and writes "[ERROR]:" followed by the message.
    void ErrorLog(std::string_view message);
    // Appends a line to the list and the file; the first line after a clear starts the file.
    // False when the line did not reach the file.
    bool WriteErrorLog(std::string_view line);
    // Empties the list, so that the next line starts a new file (which begins with the start-up
    // lines).
    void ClearErrorLog();
    // Takes the lines logged so far out of the list as the run's start-up lines (warnings about
    // the game's files, found before the first script line runs): every file the run writes
    // begins with them, however often the list is emptied later.
    void KeepStartUpLines();
    // The lines the file is meant to hold: the start-up lines, then the list's.
    std::vector<std::string> FileLines() const;

    // The host folder "ERRORLOG.txt" is written to; empty (the default) means the program's folder.
    // Tests point it at a scratch folder.
    void SetLogFolder(std::string_view hostFolder) { Folder = std::string(hostFolder); }
    const std::string& LogFolder() const { return Folder; }

    TStringList ErrorList;
    TStringList StartUpLines;
    bool ErrorFlag = false;

private:
    std::string Folder;
    // Whether the file was last written anew successfully; appends go only to a file started so.
    bool FileStarted = false;
};

namespace ErrorLogLib {

// The warnings about a game's settings and layout files share their wording: a file that is empty
// or holds no key this system reads "holds no settings", one with values that cannot be used
// names those keys.
std::string NoSettingsText();
std::string UnusableValuesText();
// "[WARNING]:", the file, "：" and what is wrong; with keys, "：" and the keys joined by ", ".
std::string FileWarning(std::string_view file, std::string_view what, const std::vector<std::string>& keys = {});
// Why the last failed write of a file failed, for a warning: the file and the reason, a full disk
// in plain words, since the player can mend it, anything else as FileSystem::LastError tells it.
// A warning that names the file itself leaves the file out of the full-disk text.
enum class TFileNamed { Here, ByWarning };
std::string WriteFailureText(TFileNamed file = TFileNamed::Here);

}  // namespace ErrorLogLib
