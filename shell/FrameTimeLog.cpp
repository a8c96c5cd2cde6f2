/*
 * Opens the file named by KEL_FRAME_TIMES for appending on construction and closes it on
 * destruction. Polled stamps the start time, and Presented appends the frame number and the
 * milliseconds elapsed since that stamp.
 */
#include "shell/FrameTimeLog.h"

#include <cstdlib>

TFrameTimeLog::TFrameTimeLog() {
    const char* name = std::getenv("KEL_FRAME_TIMES");
    // An empty variable counts as unset, so no file is opened.
    if (name && *name) File = std::fopen(name, "a");
    PollTime = std::chrono::steady_clock::now();
}

TFrameTimeLog::~TFrameTimeLog() {
    if (File) std::fclose(File);
}

void TFrameTimeLog::Polled() {
    if (File) PollTime = std::chrono::steady_clock::now();
}

void TFrameTimeLog::Presented(int64_t frame) {
    if (!File) return;
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - PollTime;
    std::fprintf(File, "%lld %.3f\n", static_cast<long long>(frame), took.count());
}
