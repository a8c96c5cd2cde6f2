/*
 * Decides what opening a Shift-JIS name would start, without starting it, and maps special-folder
 * numbers to the user's XDG folders. PlanOpen converts the name to UTF-8 and sends addresses to
 * xdg-open. It refuses the other system's program extensions, then looks the name up through the
 * file root: an executable file runs with its parameters split by SplitArguments, any other
 * existing path goes to xdg-open, and a bare name is searched on the PATH. SpecialFolder reads
 * user-dirs.dirs below the config base folder and finds the home from HOME or the password
 * database. Nothing is kept between calls; the environment and files are read afresh each time.
 */
#include "platform/Desktop.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "platform/ClassLib.h"
#include "platform/Encoding.h"
#include "platform/FileRoot.h"

namespace Desktop {
namespace {

constexpr const char* kOpener = "xdg-open";

bool IsAddress(std::string_view name) {
    const size_t scheme = name.find("://");
    if (scheme != std::string_view::npos && scheme > 0) {
        for (size_t i = 0; i < scheme; ++i) {
            const char c = name[i];
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
            if (!ok) return false;
        }
        return true;
    }
    // A name shorter than seven characters yields the whole name from substr, which simply
    // compares unequal.
    return ClassLib::LowerAscii(name.substr(0, 7)) == "mailto:";
}

// The extension of the last segment, lower-cased, with its dot; empty when there is none.
std::string Extension(const std::string& utf8) {
    const size_t slash = utf8.find_last_of("/\\");
    const size_t dot = utf8.rfind('.');
    // A dot before the last separator belongs to a folder: "a.d/file" gives empty, "dir/App.EXE"
    // gives ".exe".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return ClassLib::LowerAscii(std::string_view(utf8).substr(dot));
}

bool IsWindowsProgram(const std::string& utf8) {
    const std::string ext = Extension(utf8);
    for (const char* e : {".exe", ".com", ".bat", ".cmd", ".pif", ".scr", ".lnk", ".msi"})
        if (ext == e) return true;
    return false;
}

std::string Home() {
    // HOME counts only when absolute. Otherwise the password entry's folder is used; an empty
    // result means no home, and callers then return empty.
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
    return {};
}

// An XDG base folder from its variable when that holds an absolute path, else below the home.
std::string BaseFolder(const char* variable, const char* fallback) {
    if (const char* v = std::getenv(variable); v && v[0] == '/') return v;
    const std::string home = Home();
    return home.empty() ? std::string() : home + "/" + fallback;
}

// A user folder from "user-dirs.dirs": lines XDG_<KEY>_DIR="$HOME/..." or "/...". Without one the
// desktop is "Desktop" below the home and every other folder the home itself.
std::string UserFolder(const char* key) {
    const std::string home = Home();
    if (home.empty()) return {};
    const std::string config = BaseFolder("XDG_CONFIG_HOME", ".config");
    // For key "MUSIC" the prefix is XDG_MUSIC_DIR=" and the value runs up to the next quote.
    const std::string prefix = std::string("XDG_") + key + "_DIR=\"";
    // A missing file leaves the stream failed, so the loop reads nothing and the fallback below
    // applies.
    std::ifstream in(config + "/user-dirs.dirs");
    for (std::string line; std::getline(in, line);) {
        // The first usable matching line wins; later duplicates are never read.
        if (line.rfind(prefix, 0) != 0) continue;
        const size_t end = line.find('"', prefix.size());
        if (end == std::string::npos) continue;
        std::string value = line.substr(prefix.size(), end - prefix.size());
        // "$HOME/Music" becomes the home followed by "/Music"; an empty or relative value is
        // skipped.
        if (value.rfind("$HOME", 0) == 0)
            value = home + value.substr(5);
        else if (value.empty() || value[0] != '/')
            continue;
        // Trailing slashes are dropped, but a lone "/" is kept.
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        return value;
    }
    return std::string(key) == "DESKTOP" ? home + "/Desktop" : home;
}

}  // namespace

// Example: "a b" c\"d splits into [a b] and [c"d]. The quotes around a b toggle grouping, and the
// single backslash makes the next quote literal.
std::vector<std::string> SplitArguments(std::string_view p) {
    std::vector<std::string> out;
    size_t i = 0;
    while (true) {
        while (i < p.size() && (p[i] == ' ' || p[i] == '\t'))
            ++i;
        if (i >= p.size()) break;
        std::string arg;
        bool quoted = false;
        while (i < p.size()) {
            const char c = p[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            if (c == '\\') {
                size_t n = 0;
                // Counts the whole run of backslashes first, since only what follows the run
                // decides how many survive.
                for (; i < p.size() && p[i] == '\\'; ++i)
                    ++n;
                if (i < p.size() && p[i] == '"') {
                    // Half the backslashes stay; an odd one makes the quote plain, else the quote
                    // groups and is read next.
                    arg.append(n / 2, '\\');
                    if (n % 2 == 1) {
                        arg.push_back('"');
                        ++i;
                    }
                } else {
                    // Backslashes not followed by a quote are kept exactly as typed.
                    arg.append(n, '\\');
                }
                continue;
            }
            if (c == '"') {
                // Inside quotes, a doubled quote gives one literal quote and grouping continues:
                // "a""b" gives a"b.
                if (quoted && i + 1 < p.size() && p[i + 1] == '"') {
                    arg.push_back('"');
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
                continue;
            }
            arg.push_back(c);
            ++i;
        }
        // An argument made only of quotes, such as "", is still pushed as an empty string.
        out.push_back(std::move(arg));
    }
    return out;
}

bool PlanOpen(const TFileRoot& root, const std::string& name, const std::string& parameters, TProgramStart& start) {
    start = TProgramStart();
    // An embedded NUL could not pass through c_str() to stat, so such names start nothing.
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    const std::string utf8 = Encoding::SjisToUtf8(name);
    // Only the target is passed to xdg-open; the parameters are dropped, and xdg-open itself is
    // found on the PATH.
    auto opener = [&](const std::string& target) {
        start.Program = kOpener;
        start.Arguments = {kOpener, target};
        start.SearchPath = true;
        return true;
    };
    if (IsAddress(utf8)) return opener(utf8);
    // This runs before any file lookup, so an existing "setup.exe" still starts nothing.
    if (IsWindowsProgram(utf8)) return false;
    auto program = [&](const std::string& file, bool search) {
        start.Program = file;
        start.Arguments = {file};
        for (std::string& a : SplitArguments(Encoding::SjisToUtf8(parameters)))
            start.Arguments.push_back(std::move(a));
        start.SearchPath = search;
        return true;
    };
    // The root maps the original Shift-JIS name, not the converted text; an empty result means no
    // host path.
    const std::string host = root.HostPath(name);
    struct stat st;
    if (!host.empty() && stat(host.c_str(), &st) == 0) {
        // Only a regular file executable by this process runs directly, with no PATH search.
        // Folders and other files go to xdg-open.
        if (S_ISREG(st.st_mode) && access(host.c_str(), X_OK) == 0) return program(host, false);
        return opener(host);
    }
    // Only a name with no '/', '\\' or ':' is searched on the PATH, so a missing "bin/tool" starts
    // nothing.
    if (utf8.find_first_of("/\\:") == std::string::npos) return program(utf8, true);
    return false;
}

std::string SpecialFolder(int32_t folder) {
    switch (folder) {
        // Both desktop numbers read the same XDG key.
        case 0x00:  // the desktop
        case 0x10:  // the desktop's folder
            return UserFolder("DESKTOP");
        case 0x05:
            return UserFolder("DOCUMENTS");
        case 0x27:
            return UserFolder("PICTURES");
        case 0x0D:
            return UserFolder("MUSIC");
        case 0x0E:
            return UserFolder("VIDEOS");
        case 0x1A:  // the roaming and the local application data
        case 0x1C:
            // Both data numbers give the same folder: XDG_DATA_HOME, or .local/share below the
            // home.
            return BaseFolder("XDG_DATA_HOME", ".local/share");
        default:
            return {};
    }
}

}  // namespace Desktop
