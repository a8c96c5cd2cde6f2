/*
 * Mixes the bound streams into one double buffer, one half per refill. FillNextHalf flips
 * HalfOffset to the other half, and Mix asks every bound stream whose half matches in size to
 * decode its own half. Each stream is told how many ms of the current half have already played,
 * and the decoded halves are summed sample by sample. MixLock keeps binding changes out of the
 * whole refill, and the Sources list is rebuilt on every mix.
 */
#include "media/OggPlayerLib.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/OggDataLib.h"

namespace OggPlayerLib {

void MixSources(int16_t* dest, const int16_t* const* sources, int32_t sourceCount, int32_t samples) {
    if (samples <= 0) return;
    // With a positive count, sources[0] must be valid: each run starts from the first source
    // instead of from zero, and the other sources are added to it.
    if (sourceCount <= 0) {
        std::memset(dest, 0, static_cast<size_t>(samples) * sizeof(int16_t));
        return;
    }
    // Sums are kept in 32 bits over a short run, so that 16 full-scale streams never wrap; each
    // loop is a plain pass that the compiler vectorises.
    constexpr int32_t kRun = 512;
    int32_t sum[kRun];
    for (int32_t at = 0; at < samples; at += kRun) {
        const int32_t n = std::min(kRun, samples - at);
        const int16_t* first = sources[0] + at;
        for (int32_t i = 0; i < n; ++i)
            sum[i] = first[i];
        for (int32_t k = 1; k < sourceCount; ++k) {
            const int16_t* s = sources[k] + at;
            for (int32_t i = 0; i < n; ++i)
                sum[i] += s[i];
        }
        int16_t* d = dest + at;
        // The clamp is symmetric, so -32768 never comes out. For example, 30000 + 10000 = 40000
        // writes 32767, and -20000 + -20000 writes -32767.
        for (int32_t i = 0; i < n; ++i)
            d[i] = static_cast<int16_t>(std::clamp(sum[i], -32767, 32767));
    }
}

int32_t HeardDelay(uint32_t playCursor, uint32_t bufferSize) {
    const uint32_t half = bufferSize / 2;
    // This check keeps the modulo below from dividing by zero. Example: cursor 50000 in a
    // 70560-byte buffer gives half 35280, offset 14720, and 14720 / 176.4 = 83.4, so the result is
    // 83.
    if (half == 0) return 0;
    return static_cast<int32_t>(std::lround(static_cast<double>(playCursor % half) / 176.4));
}

}  // namespace OggPlayerLib

TOggPlayer::TOggPlayer(int32_t bufferSize, int32_t count)
    : Streams(static_cast<size_t>(std::max(count, 0)), nullptr), Buffer(static_cast<size_t>(std::max(bufferSize, 0))) {
    // Mix pushes at most one pointer per slot, so after this reserve Sources never reallocates
    // while mixing.
    Sources.reserve(Streams.size());
}

void TOggPlayer::SetStream(int32_t slot, TOggData* stream) {
    if (slot < 0 || slot >= Count()) return;
    std::lock_guard lock(MixLock);
    // Clearing every slot that already holds this stream keeps each stream in one slot at most. A
    // null stream just empties the target slot.
    if (stream)
        for (TOggData*& s : Streams)
            if (s == stream) s = nullptr;
    Streams[static_cast<size_t>(slot)] = stream;
}

void TOggPlayer::SwapSlots(int32_t a, int32_t b) {
    if (a < 0 || a >= Count() || b < 0 || b >= Count()) return;
    std::lock_guard lock(MixLock);
    std::swap(Streams[static_cast<size_t>(a)], Streams[static_cast<size_t>(b)]);
}

TOggData* TOggPlayer::Stream(int32_t slot) {
    if (slot < 0 || slot >= Count()) return nullptr;
    std::lock_guard lock(MixLock);
    return Streams[static_cast<size_t>(slot)];
}

void TOggPlayer::FillNextHalf() {
    std::lock_guard lock(MixLock);
    const uint32_t half = static_cast<uint32_t>(HalfSize());
    PrevHalfOffset = HalfOffset;
    // HalfOffset starts at 0, so the first call fills the upper half.
    HalfOffset = HalfOffset == 0 ? half : 0;
    Mix(Buffer.data() + HalfOffset, static_cast<int32_t>(half));
}

void TOggPlayer::Mix(uint8_t* dest, int32_t size) {
    uint32_t play = 0, bytes = 0;
    if (GetPlayCursor) GetPlayCursor(play, bytes);
    // Each stream dates what it decodes from the part of the current half already heard.
    const int32_t delay = OggPlayerLib::HeardDelay(play, bytes);
    Sources.clear();
    for (TOggData* s : Streams) {
        if (!s || s->HalfSize() != size) continue;  // made for another buffer size: not mixable
        // A stream joins only when it reports a positive amount decoded. Its half is then read by
        // MixSources while MixLock is still held.
        if (s->FillNextHalf(delay) > 0) Sources.push_back(reinterpret_cast<const int16_t*>(s->CurrentHalf()));
    }
    // size is in bytes, so size / 2 counts the 16-bit samples of both channels.
    OggPlayerLib::MixSources(reinterpret_cast<int16_t*>(dest), Sources.data(), static_cast<int32_t>(Sources.size()),
                             size / 2);
}
