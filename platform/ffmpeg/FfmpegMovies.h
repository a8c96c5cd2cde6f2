#pragma once

#include <memory>
#include <string>

#include "platform/Movie.h"

class TVideoLibraries;  // platform/ffmpeg/VideoLibraries.h

// Movies through libavformat, libavcodec, libswscale and libswresample. Only plain local files
// are read: the file is opened by the file protocol alone, and only the demuxers of ordinary
// movie containers are allowed, so a file that is really a playlist or a list of other files is
// refused rather than followed to other files or the network.
//
// The libraries are loaded by the first Open (platform/ffmpeg/VideoLibraries.h), not at the
// program's start; when they cannot be, every Open fails with the reason.
class TFfmpegMovies final : public IMovieBackend {
public:
    // Through the process's own table of the libraries, or the one given (which must outlive the
    // backend).
    explicit TFfmpegMovies(const TVideoLibraries* libraries = nullptr) : Libraries(libraries) {}
    std::unique_ptr<IMovieSource> Open(const std::string& hostPath, std::string& error) override;

private:
    const TVideoLibraries* Libraries;
};

namespace FfmpegMovies {

// The demuxers TFfmpegMovies accepts, as the library's comma-separated list of names.
extern const char* const kAllowedContainers;

}  // namespace FfmpegMovies
