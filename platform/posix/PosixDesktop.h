#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/Desktop.h"

// The desktop of this system: programs start for real. Children that ended are collected at the
// next start and when the desktop goes; those still running are left to run.
class TPosixDesktop final : public IDesktop {
public:
    // Names are engine paths below the root.
    explicit TPosixDesktop(const TFileRoot& root) : Root(root) {}
    ~TPosixDesktop() override;
    TPosixDesktop(const TPosixDesktop&) = delete;
    TPosixDesktop& operator=(const TPosixDesktop&) = delete;

    bool Open(const std::string& name, const std::string& parameters) override;
    // Starts the program; false, with the reason in Error, when it cannot.
    bool Start(const TProgramStart& start);
    // The reason the last start failed.
    const std::string& Error() const { return LastError; }

private:
    void CollectEnded();
    const TFileRoot& Root;
    std::vector<pid_t> Children;
    std::string LastError;
};
