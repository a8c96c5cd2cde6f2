// The times of a run's frames, for the benchmarks that measure the program from outside: with the
// environment variable KEL_FRAME_TIMES naming a file, every present appends a line "FRAME MS", the
// number of the frame and the milliseconds from the event poll before the present to the present.
// Without the variable nothing is measured or written.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

class TFrameTimeLog {
public:
    TFrameTimeLog();
    ~TFrameTimeLog();
    TFrameTimeLog(const TFrameTimeLog&) = delete;
    TFrameTimeLog& operator=(const TFrameTimeLog&) = delete;

    bool Active() const { return File != nullptr; }
    void Polled();
    void Presented(int64_t frame);

private:
    std::FILE* File = nullptr;
    std::chrono::steady_clock::time_point PollTime;
};
