#include "platform/posix/PosixDesktop.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

#include "platform/Encoding.h"

extern char** environ;

TPosixDesktop::~TPosixDesktop() {
    CollectEnded();
}

void TPosixDesktop::CollectEnded() {
    std::erase_if(Children, [](pid_t pid) {
        int status = 0;
        return waitpid(pid, &status, WNOHANG) != 0;  // ended (collected now), or not ours any more
    });
}

bool TPosixDesktop::Open(const std::string& name, const std::string& parameters) {
    TProgramStart start;
    if (!Desktop::PlanOpen(Root, name, parameters, start)) {
        LastError = "nothing to start for " + Encoding::SjisToUtf8(name);
        return false;
    }
    return Start(start);
}

bool TPosixDesktop::Start(const TProgramStart& start) {
    CollectEnded();
    if (start.Program.empty() || start.Arguments.empty()) {
        LastError = "no program";
        return false;
    }
    std::vector<char*> argv;
    for (const std::string& a : start.Arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The child starts with no signal blocked and default handlers, in a session of its own, so
    // that what the engine set up for itself does not reach the program.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int rc = start.SearchPath ? posix_spawnp(&pid, start.Program.c_str(), nullptr, &attr, argv.data(), environ)
                                    : posix_spawn(&pid, start.Program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        LastError = start.Program + ": " + std::strerror(rc);
        return false;
    }
    Children.push_back(pid);
    LastError.clear();
    return true;
}
