// Sound files the engine plays: Ogg Vorbis with loop tags in its "COMMENT" field, and RIFF waves.
// Tones are synthesised at any rate and channel count. Used by the kelsound tool and by tests and
// benchmarks that make their fixtures in code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace SoundWriter {

// Interleaved signed 16-bit samples.
using TSamples = std::vector<int16_t>;

int16_t ToSample(double v);

// A sine of the given frequency (Hz) and amplitude (0..1) in every channel; channel c is shifted by
// a quarter turn per channel so that the channels can be told apart.
TSamples Sine(int32_t rate, int32_t channels, int64_t frames, double frequency, double amplitude);

// "name=value" comment text of the loop tags: lines joined with CR LF, as the engine reads them.
std::string LoopComment(const std::vector<std::string>& lines);

// An Ogg Vorbis file of the samples; comments are "name=value" texts in UTF-8. quality is the
// encoder's -0.1 .. 1. The serial number is fixed, so the same input gives the same bytes. Empty
// with a reason in error when the encoder refuses the format.
std::string EncodeOgg(const TSamples& samples, int32_t rate, int32_t channels, const std::vector<std::string>& comments,
                      float quality = 0.0f, std::string* error = nullptr);

void Put16(std::string& s, uint16_t v);
void Put32(std::string& s, uint32_t v);

// One chunk: the four-byte identifier, the payload's size, the payload (no pad byte).
std::string RiffChunk(std::string_view id, std::string_view payload);

// The payload of a "fmt " chunk.
std::string FmtPayload(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits);

std::string SampleBytes(const TSamples& samples);

// A plain 16-bit PCM wave: "RIFF" + "WAVE", "fmt ", "data".
std::string EncodeRiff(const TSamples& samples, int32_t rate, int32_t channels);

}  // namespace SoundWriter
