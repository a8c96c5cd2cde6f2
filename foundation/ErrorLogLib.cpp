/*
 * Keeps the error list and "ERRORLOG.txt" in step. Each line goes into the list; the line that
 * makes the list one line long rewrites the file from FileLines, and later lines are appended only
 * while FileStarted holds. KeepStartUpLines and ClearErrorLog empty the list, so the next line
 * starts the file again. The ErrorLogLib functions build the Shift-JIS warning texts.
 */
#include "foundation/ErrorLogLib.h"

#include <cerrno>
#include <string>

#include "platform/Encoding.h"
#include "platform/FileSystem.h"

namespace {

constexpr const char* kLogName = "ERRORLOG.txt";

}  // namespace

void TErrorLog::ErrorLog(std::string_view message) {
    // The flag is raised before the write, so it stays raised even when the file cannot be
    // written.
    ErrorFlag = true;
    WriteErrorLog("[ERROR]:" + std::string(message));
}

bool TErrorLog::WriteErrorLog(std::string_view line) {
    ErrorList.Add(std::string(line));
    // The path is formed on every call, so a folder set through SetLogFolder is used from the next
    // line on.
    const std::string path = (Folder.empty() ? FileSystem::ProgramFolder() : Folder) + "/" + kLogName;
    if (ErrorList.Count() == 1) {
        std::string bytes;
        for (const std::string& kept : FileLines())
            bytes += kept + "\r\n";
        // The result is kept so that a failed start also stops every later append.
        FileStarted = FileSystem::AppendToFile(path, bytes, FileSystem::TAppend::Restart);
        return FileStarted;
    }
    // A file that went missing later is not made again: its lines are lost.
    return FileStarted && FileSystem::AppendToFile(path, std::string(line) + "\r\n", FileSystem::TAppend::Existing);
}

void TErrorLog::ClearErrorLog() {
    ErrorList.Clear();
    FileStarted = false;
}

void TErrorLog::KeepStartUpLines() {
    for (const std::string& line : ErrorList.Items)
        StartUpLines.Add(line);
    // The file holds them already when it could be written; appends go on after them.
    ErrorList.Clear();
}

std::vector<std::string> TErrorLog::FileLines() const {
    std::vector<std::string> lines = StartUpLines.Items;
    lines.insert(lines.end(), ErrorList.Items.begin(), ErrorList.Items.end());
    return lines;
}

std::string ErrorLogLib::NoSettingsText() {
    return "設定がありません"_sj;
}

std::string ErrorLogLib::UnusableValuesText() {
    return "読めない値があります"_sj;
}

std::string ErrorLogLib::FileWarning(std::string_view file, std::string_view what,
                                     const std::vector<std::string>& keys) {
    static const std::string colon = "："_sj;
    std::string line = "[WARNING]:" + std::string(file) + colon + std::string(what);
    // For example, the keys {"A", "B"} end the line with "：A, B".
    for (size_t i = 0; i < keys.size(); ++i)
        line += (i == 0 ? colon : std::string(", ")) + keys[i];
    return line;
}

std::string ErrorLogLib::WriteFailureText(TFileNamed file) {
    // Any error number other than ENOSPC keeps the system's own text.
    if (FileSystem::LastErrorNumber() != ENOSPC) return FileSystem::LastError();
    const std::string full = "ディスクがいっぱいです"_sj;
    return file == TFileNamed::ByWarning ? full : FileSystem::LastErrorPath() + ": " + full;
}
