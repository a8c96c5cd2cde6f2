#include "platform/InstanceLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace InstanceLock {
namespace {

int heldFd = -1;

TTake Unavailable(std::string* reason, const std::string& why) {
    if (reason) *reason = why;
    return TTake::Unavailable;
}

}  // namespace

std::string PathFor(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return (std::filesystem::path(runtime) / (name + ".lock")).string();
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    return (temp / (name + "-" + std::to_string(getuid()) + ".lock")).string();
}

TTake Take(const std::string& name, std::string* reason) {
    Release();
    const std::string path = PathFor(name);
    // No symbolic link is followed: in a shared temporary folder someone else could have placed
    // one where the file is expected.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return Unavailable(reason, path + ": " + std::strerror(errno));
    // A file that someone else made there (in a shared folder, before this user's first run) is
    // not this user's lock: whoever holds it would keep the user's program from starting.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return Unavailable(reason, path + ": not a file of this user's own");
    }
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) return TTake::HeldElsewhere;
        return Unavailable(reason, path + ": " + std::strerror(error));
    }
    heldFd = fd;
    return TTake::Taken;
}

void Release() {
    if (heldFd < 0) return;
    flock(heldFd, LOCK_UN);
    close(heldFd);
    heldFd = -1;
}

}  // namespace InstanceLock
