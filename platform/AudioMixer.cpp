/*
 * Mixes voices kept in slots of Voices, each named by an id whose low 16 bits are the slot index
 * plus one and whose high bits are the slot's generation. Calls from the device change a voice's
 * state and set its Moved flag. Mix cuts the output into pieces of up to kPieceFrames frames,
 * clears Sums, and lets each playing voice add its scaled samples through Accumulate. MixVoice
 * also advances the voice, wraps or stops it at its end, and sets Pending bits for positions
 * passed. Saturate then turns the sums into 16-bit output, and TakeSignalled and TakeMoved read
 * and clear the flags.
 */
#include "platform/AudioMixer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

// Sample memory is read and written as the little-endian bytes of the PCM format.
static_assert(std::endian::native == std::endian::little);

namespace AudioMixer {

namespace {
// The most frames summed at once; Mix cuts longer requests into pieces of this size.
constexpr uint32_t kPieceFrames = 1024;
}  // namespace

int32_t GainOf(int32_t hundredthsDb) {
    if (hundredthsDb <= kVolumeMin) return 0;
    if (hundredthsDb >= 0) return kUnityGain;
    // The exponent is hundredths of a decibel over 2000. For -2000 that gives 32768 x 10^-1, so
    // 3276.8 rounds to 3277.
    return static_cast<int32_t>(std::lround(kUnityGain * std::pow(10.0, hundredthsDb / 2000.0)));
}

TGains GainsOf(int32_t volume, int32_t pan) {
    volume = std::clamp(volume, kVolumeMin, kVolumeMax);
    pan = std::clamp(pan, kPanLeft, kPanRight);
    // A positive pan lowers only the left side and a negative one only the right. With volume 0
    // and pan 2000 the left gain is GainOf(-2000) = 3277 and the right gain is GainOf(0) = 32768.
    return {GainOf(volume - std::max(pan, 0)), GainOf(volume + std::min(pan, 0))};
}

void Accumulate(int32_t* sums, const int16_t* samples, uint32_t frames, TGains gains) {
    // Eight samples (four frames) at a time against a row of alternating gains, a shape the
    // compiler turns into vector instructions; the rest one frame at a time.
    const int32_t row[8] = {gains.Left, gains.Right, gains.Left, gains.Right,
                            gains.Left, gains.Right, gains.Left, gains.Right};
    const uint32_t count = 2 * frames;
    uint32_t k = 0;
    for (; k + 8 <= count; k += 8)
        for (uint32_t j = 0; j < 8; ++j)
            sums[k + j] += (int32_t{samples[k + j]} * row[j]) >> 15;
    for (; k < count; ++k)
        sums[k] += (int32_t{samples[k]} * row[k & 1]) >> 15;
}

void Saturate(int16_t* out, const int32_t* sums, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        out[i] = static_cast<int16_t>(std::clamp(sums[i], int32_t{-32768}, int32_t{32767}));
}

}  // namespace AudioMixer

using namespace AudioMixer;

TAudioMixer::TAudioMixer() : Sums(2 * kPieceFrames) {}

TAudioMixer::TVoice* TAudioMixer::Find(TVoiceId id) {
    // For id 0x00030002 the index is 1 and the generation is 3. Low bits of 0 make index wrap to
    // 0xFFFFFFFF, which fails the size check.
    const uint32_t index = (id & 0xFFFF) - 1;
    if (id == 0 || index >= Voices.size()) return nullptr;
    TVoice& v = Voices[index];
    return v.Used && v.Generation == (id >> 16) ? &v : nullptr;
}

const TAudioMixer::TVoice* TAudioMixer::Find(TVoiceId id) const {
    return const_cast<TAudioMixer*>(this)->Find(id);
}

TVoiceId TAudioMixer::Insert(TVoice voice) {
    size_t index = 0;
    while (index < Voices.size() && Voices[index].Used)
        ++index;
    // Capping the index below 0xFFFF keeps index + 1 within the id's low 16 bits.
    if (index >= 0xFFFF) return 0;
    if (index == Voices.size()) Voices.emplace_back();
    // The new generation is one past the slot's last, and Remove keeps that generation in the
    // slot. A released voice's id therefore no longer matches its slot.
    voice.Generation = (Voices[index].Generation + 1) & 0xFFFF;
    voice.Used = true;
    Voices[index] = std::move(voice);
    ++Live;
    return (Voices[index].Generation << 16) | static_cast<uint32_t>(index + 1);
}

TVoiceId TAudioMixer::Add(std::shared_ptr<TSamples> data, uint32_t bytes, bool notify, bool followsFocus) {
    // Each sample is 2 bytes, so bytes = 10 needs at least 5 samples.
    if (!data || bytes < kMinBytes || bytes > kMaxBytes || data->size() * 2 < bytes) return 0;
    TVoice v;
    v.Data = std::move(data);
    v.Size = bytes;
    // Tail bytes that do not fill a frame are dropped: 10 bytes make 2 frames.
    v.Frames = bytes / kFrameBytes;
    v.Notify = notify;
    v.FollowsFocus = followsFocus;
    return Insert(std::move(v));
}

TVoiceId TAudioMixer::Duplicate(TVoiceId source) {
    const TVoice* s = Find(source);
    if (!s) return 0;
    TVoice v;
    // The copy shares the same sample memory. It is made with Notify false, so SetNotifyPositions
    // always refuses it.
    v.Data = s->Data;
    v.Size = s->Size;
    v.Frames = s->Frames;
    v.FollowsFocus = s->FollowsFocus;
    v.Volume = s->Volume;
    v.Pan = s->Pan;
    v.Gains = s->Gains;
    return Insert(std::move(v));
}

std::shared_ptr<TSamples> TAudioMixer::Remove(TVoiceId id) {
    TVoice* v = Find(id);
    if (!v) return nullptr;
    std::shared_ptr<TSamples> data = std::move(v->Data);
    const uint32_t generation = v->Generation;
    *v = TVoice{};
    v->Generation = generation;
    --Live;
    return data;
}

uint32_t TAudioMixer::Bytes(TVoiceId id) const {
    const TVoice* v = Find(id);
    return v ? v->Size : 0;
}

bool TAudioMixer::Write(TVoiceId id, uint32_t offset, const void* data, uint32_t size) {
    TVoice* v = Find(id);
    // The data wraps at most once. With Size 100, offset 90 and size 20, 10 bytes go to 90 and 10
    // go to 0.
    if (!v || offset >= v->Size || size > v->Size) return false;
    auto* bytes = reinterpret_cast<uint8_t*>(v->Data->data());
    const auto* from = static_cast<const uint8_t*>(data);
    const uint32_t first = std::min(size, v->Size - offset);
    std::memcpy(bytes + offset, from, first);
    if (size > first) std::memcpy(bytes, from + first, size - first);
    return true;
}

bool TAudioMixer::SetNotifyPositions(TVoiceId id, const uint32_t* positions, uint32_t count) {
    TVoice* v = Find(id);
    // Positions are refused while the voice plays. Setting them clears any bits still pending.
    if (!v || !v->Notify || v->Playing || count > kMaxNotifyPositions) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (positions[i] != kNotifyOnStop && positions[i] >= v->Size) return false;
    v->Positions.assign(positions, positions + count);
    v->Pending = 0;
    return true;
}

bool TAudioMixer::Play(TVoiceId id, bool looping) {
    TVoice* v = Find(id);
    if (!v) return false;
    v->Playing = true;
    v->Looping = looping;
    v->Moved = true;
    return true;
}

bool TAudioMixer::Stop(TVoiceId id) {
    TVoice* v = Find(id);
    if (!v) return false;
    if (v->Playing) {
        v->Playing = false;
        MarkStop(*v);
    }
    v->Moved = true;
    return true;
}

bool TAudioMixer::SetPosition(TVoiceId id, uint32_t bytes) {
    TVoice* v = Find(id);
    // Bytes round down to a frame and must name a whole frame. With 10 frames, 36..39 go to frame
    // 9 and 40 is refused.
    if (!v || bytes / kFrameBytes >= v->Frames) return false;
    v->Position = bytes / kFrameBytes;
    v->Moved = true;
    return true;
}

bool TAudioMixer::SetVolume(TVoiceId id, int32_t volume) {
    TVoice* v = Find(id);
    if (!v) return false;
    v->Volume = volume;
    v->Gains = GainsOf(v->Volume, v->Pan);
    return true;
}

bool TAudioMixer::SetPan(TVoiceId id, int32_t pan) {
    TVoice* v = Find(id);
    if (!v) return false;
    v->Pan = pan;
    v->Gains = GainsOf(v->Volume, v->Pan);
    return true;
}

uint32_t TAudioMixer::Status(TVoiceId id) const {
    const TVoice* v = Find(id);
    if (!v || !v->Playing) return 0;
    return kStatusPlaying | (v->Looping ? kStatusLooping : 0);
}

void TAudioMixer::GetPosition(TVoiceId id, uint32_t& play, uint32_t& write) const {
    play = write = 0;
    const TVoice* v = Find(id);
    if (!v) return;
    play = v->Position * kFrameBytes;
    const uint32_t lap = v->Frames * kFrameBytes;
    // The sum is taken in 64 bits so it cannot overflow before the modulo. With a lap of 4000 and
    // play at 3000, write is 5048 % 4000 = 1048.
    write = v->Playing ? static_cast<uint32_t>((uint64_t{play} + kWriteAheadBytes) % lap) : play;
}

uint32_t TAudioMixer::TakeSignalled(TVoiceId id) {
    TVoice* v = Find(id);
    if (!v) return 0;
    return std::exchange(v->Pending, 0);
}

uint32_t TAudioMixer::Signalled(TVoiceId id) const {
    const TVoice* v = Find(id);
    return v ? v->Pending : 0;
}

bool TAudioMixer::TakeMoved(TVoiceId id) {
    TVoice* v = Find(id);
    return v && std::exchange(v->Moved, false);
}

bool TAudioMixer::Moved(TVoiceId id) const {
    const TVoice* v = Find(id);
    return v && v->Moved;
}

void TAudioMixer::MarkPassed(TVoice& v, uint32_t from, uint32_t to) {
    const uint32_t lap = v.Frames * kFrameBytes;
    for (size_t i = 0; i < v.Positions.size(); ++i) {
        const uint32_t p = v.Positions[i];
        if (p == kNotifyOnStop) continue;
        // The play position is never below 0, so position 0 is checked as the lap's end instead.
        // MixVoice reaches that end just before it wraps to 0.
        const uint32_t at = p == 0 ? lap : p;
        if (from < at && at <= to) v.Pending |= 1u << i;
    }
}

void TAudioMixer::MarkStop(TVoice& v) {
    for (size_t i = 0; i < v.Positions.size(); ++i)
        if (v.Positions[i] == kNotifyOnStop) v.Pending |= 1u << i;
}

void TAudioMixer::MixVoice(TVoice& v, uint32_t frames, bool& signalled) {
    // A silent voice, muted by gain or by lost focus, skips the summing but still advances and
    // passes its positions.
    const bool audible = (v.Gains.Left != 0 || v.Gains.Right != 0) && (Focused || !v.FollowsFocus);
    const uint32_t before = v.Pending;
    uint32_t done = 0;
    while (done < frames) {
        // Each step stops at the voice's end so that the position can wrap. A looping voice
        // shorter than the piece is summed several times.
        const uint32_t take = std::min(frames - done, v.Frames - v.Position);
        if (audible) Accumulate(Sums.data() + 2 * done, v.Data->data() + 2 * v.Position, take, v.Gains);
        const uint32_t from = v.Position * kFrameBytes;
        v.Position += take;
        done += take;
        if (!v.Positions.empty()) MarkPassed(v, from, v.Position * kFrameBytes);
        if (v.Position == v.Frames) {
            v.Position = 0;
            // A voice played once stops at its end with position 0. Its kNotifyOnStop bits are
            // set, and the rest of the piece stays without it.
            if (!v.Looping) {
                v.Playing = false;
                MarkStop(v);
                break;
            }
        }
    }
    // Only bits newly set in this call count, so positions already pending and not yet taken do
    // not report again.
    if (v.Pending != before) signalled = true;
}

bool TAudioMixer::Mix(int16_t* out, uint32_t frames) {
    bool signalled = false;
    while (frames > 0) {
        const uint32_t n = std::min(frames, kPieceFrames);
        // The sums are cleared for each piece, so the one-piece buffer allocated in the
        // constructor is enough for any request.
        std::fill_n(Sums.begin(), 2 * n, 0);
        for (TVoice& v : Voices)
            if (v.Used && v.Playing) MixVoice(v, n, signalled);
        Saturate(out, Sums.data(), 2 * n);
        out += 2 * n;
        frames -= n;
    }
    return signalled;
}
