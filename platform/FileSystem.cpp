#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/ClassLib.h"
#include "platform/Encoding.h"

namespace FileSystem {
namespace {

// ReplaceFile writes a file's new contents under the file's name with this and the number of the
// writing process appended. The middle dot (U+00B7) has no code in Shift-JIS, so no engine path
// converts to a host name holding it: a file a script wrote can never take a temporary's name,
// and removing leftovers never removes one.
constexpr const char* kTemporaryMark = ".tmp\xC2\xB7";
constexpr size_t kTemporaryMarkSize = std::char_traits<char>::length(kTemporaryMark);

bool IsDir(const std::string& host) {
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& host) {
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Exists(const std::string& host) {
    struct stat st;
    return stat(host.c_str(), &st) == 0;
}

bool IsLink(const std::string& host) {
    struct stat st;
    return lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string RealPath(const std::string& host) {
    char* real = realpath(host.c_str(), nullptr);
    if (!real) return {};
    std::string out = real;
    free(real);
    return out;
}

// Whether a symbolic link found below a folder leads outside it (a link that leads nowhere does
// not: it names nothing to read, and a write replaces it).
bool LeadsOutside(const std::string& link, const std::string& folder) {
    const std::string target = RealPath(link);
    if (target.empty()) return false;
    const std::string root = RealPath(folder);
    if (root.empty()) return true;
    return !(target == root || (target.size() > root.size() && target.compare(0, root.size(), root) == 0 &&
                                (root == "/" || target[root.size()] == '/')));
}

// Splits an engine path into its segments (Shift-JIS), dropping empty ones and ".".
std::vector<std::string> Segments(std::string_view path, bool& absolute) {
    std::vector<std::string> segs;
    absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
    std::string cur;
    auto flush = [&] {
        if (!cur.empty() && cur != ".") segs.push_back(cur);
        cur.clear();
    };
    for (size_t i = 0; i < path.size(); ++i) {
        auto b = static_cast<uint8_t>(path[i]);
        if (((b >= 0x81 && b <= 0x9F) || b >= 0xE0) && i + 1 < path.size()) {
            cur += path[i];
            cur += path[++i];  // a trail byte of 0x5C is part of the character, not a separator
        } else if (b == '\\' || b == '/') {
            flush();
        } else {
            cur += path[i];
        }
    }
    flush();
    return segs;
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Finds one segment in a host folder: the exact name first, then any name equal without regard
// to ASCII case (UTF-8 letters outside ASCII compare exactly). "" when there is none.
std::string FindEntry(const std::string& folder, const std::string& name) {
    std::string exact = folder + "/" + name;
    if (Exists(exact)) return exact;
    DIR* d = opendir(folder.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = readdir(d)) {
        if (SameName(e->d_name, name)) {
            found = folder + "/" + e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

// Why the last operation of this thread on a path failed, and the path (LastError).
thread_local std::string lastErrorPath, lastErrorWhy;
thread_local int lastErrorNumber = 0;

void Failed(std::string_view path, std::string_view why, int number = 0) {
    lastErrorPath = path;
    lastErrorWhy = why;
    lastErrorNumber = number;
}

// Below the base folder nothing is read or written through a symbolic link that leads outside it:
// such a link in the middle of a path makes the path name nothing. As the last segment it names
// nothing to read either; to a writer it names the link itself, which the writers replace and
// never open (ReplaceFile renames over it, the write modes of TFileStream refuse it).
//
// The host path is checked as the host will read it, after conversion: each engine segment must
// stay one host segment (a Shift-JIS name that does not convert can come out holding a "/"), and
// ".." removes the segment before it as text, the way the engine's own path checks count it, never
// by climbing out of wherever a link on the way led.
std::string Resolve(const std::string& base, std::string_view enginePath, bool forWrite) {
    auto refuse = [&](std::string_view why) {
        Failed(enginePath, why);
        return std::string();
    };
    // The host reads a path up to its first zero byte: one inside would name another file than
    // the one the rest of the path names.
    if (enginePath.find('\0') != std::string_view::npos) return refuse("a zero byte in the name");
    bool absolute = false;
    std::vector<std::string> segs = Segments(enginePath, absolute);
    std::string cur = absolute ? std::string() : base;
    if (segs.empty()) return absolute ? std::string("/") : cur;
    // Where cur ended before each segment that is still part of it, so that ".." can drop it.
    std::vector<size_t> ends;
    bool missing = false;
    for (size_t i = 0; i < segs.size(); ++i) {
        std::string name = Encoding::SjisToUtf8(segs[i]);
        if (name == "..") {
            if (!ends.empty()) {
                cur.resize(ends.back());
                ends.pop_back();
                missing = missing && !Exists(cur.empty() ? std::string("/") : cur);
            } else if (!absolute) {
                cur += "/..";  // above the base folder, as far as the host goes
            }
            continue;
        }
        if (name.find('/') != std::string::npos) return refuse("a name that the host cannot hold as one");
        ends.push_back(cur.size());
        if (!missing) {
            std::string hit = FindEntry(cur.empty() ? std::string("/") : cur, name);
            if (!hit.empty() && !absolute && IsLink(hit) && LeadsOutside(hit, base)) {
                if (!forWrite || i + 1 < segs.size())
                    return refuse(Encoding::Utf8ToSjis(hit.substr(base.size() + 1)) +
                                  " is a symbolic link that leads outside " + Encoding::Utf8ToSjis(base));
                cur = hit;
                continue;
            }
            if (!hit.empty()) {
                cur = absolute && cur.empty() ? hit.substr(1) : hit;
                if (absolute && cur.rfind("//", 0) == 0) cur = cur.substr(1);
                continue;
            }
            if (!forWrite) return refuse("not found");
            missing = true;
        }
        cur += "/" + name;
    }
    return absolute && cur.empty() ? std::string("/") : cur;
}

bool MatchMask(const std::string& name, std::string_view mask) {
    // Iterative "*" and "?" matching, ASCII case folded.
    size_t n = 0, m = 0, star = std::string::npos, back = 0;
    auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || low(mask[m]) == low(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            star = m++;
            back = n;
        } else if (star != std::string::npos) {
            m = star + 1;
            n = ++back;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

std::vector<std::string> List(const std::string& base, std::string_view folder, std::string_view mask, bool dirs) {
    std::vector<std::string> out;
    std::string host = HostPathIn(base, folder);
    if (host.empty()) return out;
    DIR* d = opendir(host.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string full = host + "/" + name;
        if ((dirs ? IsDir(full) : IsFile(full)) && MatchMask(Encoding::Utf8ToSjis(name), mask))
            out.push_back(Encoding::Utf8ToSjis(name));
    }
    closedir(d);
    return out;
}

// Removes the temporary files that ReplaceFile left in a folder for the file of that name (every
// file when the name is empty) whose writing process has ended.
void RemoveStale(const std::string& folder, const std::string& file) {
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        const size_t mark = file.empty() ? name.rfind(kTemporaryMark) : file.size();
        if (mark == std::string::npos || mark == 0 || name.size() <= mark + kTemporaryMarkSize ||
            name.compare(0, file.size(), file) != 0 || name.compare(mark, kTemporaryMarkSize, kTemporaryMark) != 0)
            continue;
        const std::string digits = name.substr(mark + kTemporaryMarkSize);
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        // A process that is still there may be writing the file right now.
        if (pid == getpid() || (pid > 0 && (kill(pid, 0) == 0 || errno == EPERM))) continue;
        // Only what ReplaceFile makes: a plain file, never a folder or what a link leads to.
        struct stat st;
        const std::string path = folder + "/" + name;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) stale.push_back(path);
    }
    closedir(d);
    for (const std::string& path : stale)
        unlink(path.c_str());
}

}  // namespace

std::string TemporaryName(const std::string& hostName, int pid) {
    return hostName + kTemporaryMark + std::to_string(pid);
}

std::string LastError() {
    return lastErrorPath + ": " + lastErrorWhy;
}

std::string LastErrorPath() {
    return lastErrorPath;
}

int LastErrorNumber() {
    return lastErrorNumber;
}

std::string CurrentFolder() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

std::string ProgramFile() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n <= 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

std::string ProgramFolder() {
    std::string exe = ProgramFile();
    if (exe.empty()) return CurrentFolder();
    size_t slash = exe.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::string HostPathIn(const std::string& hostBase, std::string_view enginePath) {
    return Resolve(hostBase, enginePath, false);
}
std::string HostPathForWriteIn(const std::string& hostBase, std::string_view enginePath) {
    return Resolve(hostBase, enginePath, true);
}

bool FileExistsIn(const std::string& base, std::string_view p) {
    std::string h = HostPathIn(base, p);
    return !h.empty() && IsFile(h);
}

bool DirectoryExistsIn(const std::string& base, std::string_view p) {
    std::string h = HostPathIn(base, p);
    return !h.empty() && IsDir(h);
}

bool CreateDirIn(const std::string& base, std::string_view p) {
    if (DirectoryExistsIn(base, p)) return true;
    std::string h = HostPathForWriteIn(base, p);
    return mkdir(h.c_str(), 0777) == 0 || IsDir(h);
}

bool ForceDirectoriesIn(const std::string& base, std::string_view p) {
    bool absolute = false;
    std::vector<std::string> segs = Segments(p, absolute);
    std::string prefix = absolute ? "\\" : "";
    for (const auto& s : segs) {
        prefix += s;
        if (!CreateDirIn(base, prefix)) return false;
        prefix += "\\";
    }
    return true;
}

bool DeleteFileIn(const std::string& base, std::string_view p) {
    std::string h = HostPathIn(base, p);
    if (h.empty()) return false;
    if (!IsFile(h)) {
        Failed(p, "not a file");
        return false;
    }
    if (unlink(h.c_str()) == 0) return true;
    Failed(p, std::strerror(errno), errno);
    return false;
}

bool RenameFileIn(const std::string& base, std::string_view from, std::string_view to) {
    std::string a = HostPathIn(base, from);
    std::string b = HostPathForWriteIn(base, to);
    return !a.empty() && std::rename(a.c_str(), b.c_str()) == 0;
}

int64_t FileSizeIn(const std::string& base, std::string_view p) {
    std::string h = HostPathIn(base, p);
    struct stat st;
    if (h.empty() || stat(h.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool ReadFileIn(const std::string& base, std::string_view p, std::string& bytes) {
    std::string h = HostPathIn(base, p);
    if (h.empty() || !IsFile(h)) return false;
    std::ifstream in(h, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool ReadFileIn(const std::string& base, std::string_view p, std::string& bytes, int64_t limit) {
    bytes.clear();
    const std::string h = HostPathIn(base, p);
    struct stat st;
    if (h.empty() || stat(h.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    auto tooLarge = [&] {
        bytes.clear();
        Failed(p, "larger than " + std::to_string(limit) + " bytes");
        return false;
    };
    if (st.st_size > limit) return tooLarge();
    std::ifstream in(h, std::ios::binary);
    if (!in) return false;
    // The size told before is not trusted: the file may grow, or tell none (a system file).
    const auto ceiling = static_cast<size_t>(std::max<int64_t>(limit, 0));
    std::string chunk(size_t(1) << 16, '\0');
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<size_t>(in.gcount());
        if (bytes.size() + got > ceiling) return tooLarge();
        bytes.append(chunk.data(), got);
    }
    if (in.bad()) {
        bytes.clear();
        return false;
    }
    return true;
}

TSyncCall& SyncCallRef() {
    static TSyncCall call = &::fsync;
    return call;
}

TSyncCall SetSyncCall(TSyncCall call) {
    TSyncCall old = SyncCallRef();
    SyncCallRef() = call ? call : &::fsync;
    return old;
}

int Sync(int fd) {
    return SyncCallRef()(fd);
}

bool ReplaceFileIn(const std::string& base, std::string_view enginePath, const std::function<bool(TStream&)>& writer) {
    std::string target = HostPathForWriteIn(base, enginePath);
    if (target.empty()) return false;
    auto fail = [&](std::string_view step, int error) {
        Failed(enginePath, std::string(step) + ": " + std::strerror(error), error);
        return false;
    };
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? "/"
                                                          : target.substr(0, slash);
    const std::string temp = TemporaryName(target, getpid());
    // A leftover of a run that died, or anything else in the temporary name's place, goes first;
    // the file is then made anew, so that nothing already there is ever written into.
    unlink(temp.c_str());
    bool ok = false;
    std::string why = "the contents could not be written";
    // The system's error number of the step that failed (a full disk, say), when it gave one.
    int error = 0;
    try {
        TFileStream s(temp, TFileMode::CreateNew);
        errno = 0;
        ok = writer(s);
        if (ok && !s.Sync()) ok = false;
        if (!ok) error = errno;
        const bool closed = s.Close();
        if (ok && !closed) error = errno;
        ok = closed && ok;
    } catch (const std::exception& e) {
        why = e.what();
        error = errno;
        ok = false;
    } catch (...) {
        ok = false;
    }
    if (!ok) Failed(enginePath, error != 0 ? std::strerror(error) : why, error);
    // rename replaces whatever has the target's name, a symbolic link included, and never
    // follows it.
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) ok = fail("rename", errno);
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return fail("open the folder", errno);
    ok = Sync(dir) == 0 || fail("sync the folder", errno);
    close(dir);
    return ok;
}

bool WriteFileReplaceIn(const std::string& base, std::string_view enginePath, std::string_view bytes) {
    return ReplaceFileIn(base, enginePath, [&](TStream& s) {
        return s.Write(bytes.data(), static_cast<int64_t>(bytes.size())) == static_cast<int64_t>(bytes.size());
    });
}

void RemoveStaleTemporariesIn(const std::string& base, std::string_view enginePath) {
    const std::string found = HostPathIn(base, enginePath);
    const std::string target = found.empty() ? HostPathForWriteIn(base, enginePath) : found;
    const size_t slash = target.rfind('/');
    if (target.empty() || slash == std::string::npos) return;
    RemoveStale(slash == 0 ? "/" : target.substr(0, slash), target.substr(slash + 1));
}

void RemoveStaleTemporariesOfFolderIn(const std::string& base, std::string_view enginePathFolder) {
    const std::string folder = HostPathIn(base, enginePathFolder);
    if (!folder.empty() && IsDir(folder)) RemoveStale(folder, {});
}

bool AppendToFile(const std::string& hostPath, std::string_view bytes, TAppend how) {
    // A name the file shares with another (a hard link) would let the bytes land in that other
    // file: such a name is replaced by a file of its own when the file is started, and refused
    // otherwise; so is anything but a plain file. The check is on the file opened, so a swap of
    // the name after it changes nothing. Opening never waits: a named pipe without a reader (or a
    // device) would hold the open, and with it the game, until someone read it.
    enum class TKind { Own, Linked, Other };
    auto kind = [](int fd) {
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return TKind::Other;
        return st.st_nlink > 1 ? TKind::Linked : TKind::Own;
    };
    auto refuse = [](int& fd) {
        ::close(fd);
        fd = -1;
    };
    constexpr int kOpen = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd;
    if (how == TAppend::Restart) {
        fd = ::open(hostPath.c_str(), kOpen | O_CREAT, 0644);
        // A link of either kind, a pipe, a socket or a device is replaced by a new file; a folder
        // (which no write opens) and a plain file that may not be written are left as they are.
        bool replace;
        if (fd >= 0) {
            replace = kind(fd) != TKind::Own;
            if (replace) refuse(fd);
        } else {
            struct stat st;
            replace =
                errno == ELOOP || (lstat(hostPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode));
        }
        if (replace && ::unlink(hostPath.c_str()) == 0) fd = ::open(hostPath.c_str(), kOpen | O_CREAT | O_EXCL, 0644);
        if (fd >= 0 && ::ftruncate(fd, 0) != 0) refuse(fd);
    } else {
        fd = ::open(hostPath.c_str(), kOpen | O_APPEND | (how == TAppend::CreateMissing ? O_CREAT : 0), 0644);
        if (fd >= 0 && kind(fd) != TKind::Own) refuse(fd);
    }
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return done == bytes.size();
}

std::vector<std::string> ListFilesIn(const std::string& base, std::string_view folder, std::string_view mask) {
    return List(base, folder, mask, false);
}
std::vector<std::string> ListDirectoriesIn(const std::string& base, std::string_view folder, std::string_view mask) {
    return List(base, folder, mask, true);
}

}  // namespace FileSystem
