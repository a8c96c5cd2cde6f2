/*
 * Streams Ogg Vorbis through a loaded libvorbisfile decoder as 16-bit stereo PCM at 44100 Hz,
 * converting mono and 22050 Hz input, and applies loop tags, a 256-band equaliser, automatic gain
 * control and a volume that can fade. Read decodes a block, with FillNextHalf feeding it each half
 * of a double buffer in turn, under a semaphore that also guards the decoder calls of the control
 * methods. ControlLock guards volume, gains, bands and the pending error; MeterLock guards the
 * copy of each half kept for the level meter. Errors met while decoding are only stored, and the
 * next control call writes them to the log through LogDecodeError. OggDataLib adds the loop tag
 * parser and a decoder of whole files into memory.
 */
#include "media/OggDataLib.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/ErrorLogLib.h"
#include "foundation/SplitString.h"
#include "foundation/uMisc_Math.h"
#include "platform/AudioMixer.h"
#include "platform/Clock.h"
#include "platform/Encoding.h"

// Blocks until Count is positive, then takes one; with the count of one given in the constructor,
// this acts as a lock.
void TSemaphore::Wait() {
    std::unique_lock<std::mutex> lock(Mutex);
    Changed.wait(lock, [this] { return Count > 0; });
    --Count;
}

void TSemaphore::Release() {
    {
        std::lock_guard<std::mutex> lock(Mutex);
        ++Count;
    }
    // Notified after the mutex is let go, so the woken thread does not wait on it again at once.
    Changed.notify_one();
}

// Holds the semaphore for one scope. It is not re-entrant: with a count of one, a method holding
// it that calls another method taking it would wait for ever. That is why the *Locked methods and
// ReadBlock expect the caller to hold it already.
struct TOggData::TLock {
    explicit TLock(TSemaphore& s) : S(s) { S.Wait(); }
    ~TLock() { S.Release(); }
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;
    TSemaphore& S;
};

namespace {

std::string SemaphoreName(IClock& clock) {
    char name[40];
    // The clock's milliseconds as eight hex digits: 305419896 gives "KelOggData12345678".
    std::snprintf(name, sizeof name, "KelOggData%08X", static_cast<unsigned>(clock.NowMs()));
    return name;
}

bool Finite(float v) {
    return std::isfinite(v);
}

// A double into int32, saturating; NaN becomes 0.
int32_t SaturateInt(double v) {
    // Only NaN is unequal to itself.
    if (!(v == v)) return 0;
    // The range is checked in double before the cast, since casting an out-of-range double to
    // int32 is undefined.
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Texts for libvorbisfile's negative codes, used in the log message; any other code gives "error".
std::string DecoderErrorText(int32_t code) {
    switch (code) {
        case OV_HOLE:
            return "data missing or damaged";
        case OV_EREAD:
            return "read error";
        case OV_EFAULT:
            return "decoder state corrupt";
        case OV_EINVAL:
            return "invalid request";
        case OV_EBADLINK:
            return "invalid stream section";
        case OV_ENOTVORBIS:
            return "not Vorbis data";
        case OV_EBADHEADER:
            return "invalid header";
        default:
            return "error";
    }
}

}  // namespace

// Buffer and MeterBuffer get the same size, with a negative bufferSize giving none; Close then
// sets the empty state and the AGC defaults.
TOggData::TOggData(int32_t bufferSize, IClock& clock, std::shared_ptr<TVorbisFileDLL> decoder)
    : AGC(bufferSize),
      Semaphore(SemaphoreName(clock), 1),
      Buffer(static_cast<size_t>(std::max(bufferSize, 0))),
      Clock(clock),
      MeterBuffer(static_cast<size_t>(std::max(bufferSize, 0))) {
    Decoder = std::move(decoder);
    Close();
}

TOggData::~TOggData() {
    Close();
}

TPLAYSTATE TOggData::StateNow() const {
    if (!Loaded) return psNONE;
    if (!Playing) return psSTOP;
    return Looping ? psLOOP : psPLAY;
}

TPLAYSTATE TOggData::GetState() const {
    return StateNow();
}

TPLAYSTATE TOggData::GetPlayState() {
    LogDecodeError();
    // While stopped, this gives LastState, which Read sets at the start of each call. A stream
    // that ends inside a read therefore still reports psPLAY until the next Read records psSTOP.
    return Playing ? StateNow() : static_cast<TPLAYSTATE>(LastState.load());
}

bool TOggData::Open(std::unique_ptr<TStream> stream, std::string name) {
    LogDecodeError();
    // A null stream returns false and leaves the open file as it is. Otherwise the current file is
    // closed first, and a decoder that is not loaded or refuses the stream throws EOggError.
    if (!stream) return false;
    Close();
    std::shared_ptr<TVorbisFileDLL> dll = Decoder;
    TLock lock(Semaphore);
    // A refused stream goes with the unique_ptr when the exception leaves.
    if (!dll || !dll->Loaded()) throw EOggError("ファイルの読み込みに失敗"_sj);
    TStream* raw = stream.get();
    VorbisFile = {};
    if (dll->ov_open_callbacks(raw, &VorbisFile, nullptr, 0, dll->Callbacks) < 0) {
        VorbisFile = {};
        throw EOggError("ファイルの読み込みに失敗"_sj);
    }
    // Only after a successful open does ownership pass to the decoder; before that, the unique_ptr
    // frees a refused stream.
    stream.release();  // the decoder frees it through the close callback
    Source = raw;
    Dll = std::move(dll);

    // The -1 asks libvorbisfile for the current logical stream's comments and info.
    if (const vorbis_comment* vc = Dll->ov_comment(&VorbisFile, -1)) {
        for (int i = 0; i < vc->comments; ++i) {
            const char* c = vc->user_comments ? vc->user_comments[i] : nullptr;
            if (!c) break;
            // The comment's own length is used when given, so the text needs no terminating zero;
            // strlen is the fallback.
            const size_t len = vc->comment_lengths && vc->comment_lengths[i] >= 0
                                   ? static_cast<size_t>(vc->comment_lengths[i])
                                   : std::strlen(c);
            Comments.Add(Encoding::Utf8ToSjis(std::string_view(c, len)));
        }
        if (vc->vendor) Vendor = Encoding::Utf8ToSjis(vc->vendor);
    }
    if (const vorbis_info* vi = Dll->ov_info(&VorbisFile, -1)) {
        Channels = vi->channels;
        // A rate beyond int32 range is clamped into 0..2147483647.
        Rate = static_cast<int32_t>(std::clamp<long>(vi->rate, 0, INT32_MAX));
    }
    // A negative total, which the library gives on error, becomes 0.
    PcmTotal = std::max<int64_t>(Dll->ov_pcm_total(&VorbisFile, -1), 0);
    const double seconds = Dll->ov_time_total(&VorbisFile, -1);
    TimeTotal = seconds > 0 && std::isfinite(seconds) ? static_cast<float>(seconds) : 0.0f;
    // Output bytes at the file's own rate: every sample frame, mono included, becomes four bytes
    // of 16-bit stereo, so 441000 frames give 1764000 bytes.
    TotalBytes = PcmTotal * 4;
    const bool plays = (Rate == 44100 || Rate == 22050) && (Channels == 1 || Channels == 2);
    // Rate times ten plus channels: 44100 Hz stereo gives 441002 and 22050 Hz mono 220501. Any
    // other rate or channel count gives 0, which DecodeChunk answers with an error.
    FormatCode = plays ? Rate * 10 + Channels : 0;

    Loops = {};
    // Rate is needed to turn sample-counted loop tags into seconds.
    OggDataLib::ParseLoopTags(Comments.Values("COMMENT"), Rate, Loops);
    LoopCounter = {};
    CarryBytes = 0;
    SourceName = std::move(name);
    {
        std::lock_guard<std::mutex> c(ControlLock);
        PendingError.clear();
        HasPendingError.store(false, std::memory_order_relaxed);
        ErrorLogged = false;
    }
    // Set last, after every field the reading path uses is ready.
    Loaded = true;
    return true;
}

void TOggData::Close() {
    LogDecodeError();
    // Called before taking the semaphore, since StopAndRewind takes it itself.
    StopAndRewind();
    Comments.Clear();
    Vendor.clear();
    {
        TLock lock(Semaphore);
        Loaded = false;
        Channels = Rate = 0;
        PcmTotal = TotalBytes = 0;
        TimeTotal = 0;
        FormatCode = 0;
        // ov_clear runs only for a file that was opened, and frees the stream through the close
        // callback.
        if (Source && Dll) Dll->ov_clear(&VorbisFile);
        Source = nullptr;
        VorbisFile = {};
        Dll.reset();
        CarryBytes = 0;
        Loops = {};
        AGC.Reset();
        AGC.Limit = 0;  // off until a script sets it
        AGC.NoiseFloor = 800;
        AGC.InitialGain = 1.0f;
        AGC.Rate = 0.05f;
        AGC.ResetGain();
    }
    ZeroMeter();
}

void TOggData::Play(bool loop) {
    LogDecodeError();
    // Only flags change; decoding happens in Read. A volume and target both below 0.01 stop the
    // stream again at the next Read.
    Playing = true;
    Looping = loop;
}

void TOggData::Stop() {
    // Runs without the semaphore; ReadLocked reads the flags again under it.
    Playing = false;
    Looping = false;
}

void TOggData::StopAndRewind() {
    Stop();
    Seek(0);
    {
        TLock lock(Semaphore);
        LoopCounter = {};
    }
    ZeroMeter();
}

void TOggData::Seek(float seconds) {
    LogDecodeError();
    if (!Loaded) return;
    // A non-finite time goes to 0, and the value is then kept within 0..TimeTotal, so Seek(1e9) on
    // a 30-second file seeks to 30. An unseekable stream is not moved.
    double s = Finite(seconds) ? seconds : 0.0;
    TLock lock(Semaphore);
    if (s > TimeTotal) s = TimeTotal;
    if (s < 0) s = 0;
    if (Source && Dll->ov_seekable(&VorbisFile) != 0) SeekLocked(s);
}

void TOggData::SeekLocked(double seconds) {
    // Converted bytes waiting from the old position do not belong to the new one.
    CarryBytes = 0;
    if (!Source) return;
    // The library refuses a time at the very end; the last sample's position stands for it.
    if (Dll->ov_time_seek(&VorbisFile, seconds) != 0 && seconds >= TimeTotal) Dll->ov_pcm_seek(&VorbisFile, PcmTotal);
}

float TOggData::PositionLocked() {
    if (!Source) return 0.0f;
    const double t = Dll->ov_time_tell(&VorbisFile);
    return std::isfinite(t) ? static_cast<float>(t) : 0.0f;
}

float TOggData::GetPosition() {
    TLock lock(Semaphore);
    return PositionLocked();
}

bool TOggData::IsSeekable() {
    TLock lock(Semaphore);
    return Loaded && Source && Dll->ov_seekable(&VorbisFile) != 0;
}

void TOggData::SetVolume(float volume, float fade) {
    // Volume is clamped to 0..2 and scaled by kVolumeOne. A fade shorter than 0.01 s, or not
    // finite, sets the volume at once. Otherwise the step is per output frame at 44100 Hz: a 2 s
    // fade from 1 to 0 moves by -kVolumeOne/88200 each frame and lands after 88200 frames.
    if (!Finite(volume)) volume = 1.0f;
    const double v = std::clamp(static_cast<double>(volume), 0.0, 2.0);
    const int32_t f = static_cast<int32_t>(v * kVolumeOne);
    std::lock_guard<std::mutex> lock(ControlLock);
    if (!(Finite(fade) && fade >= 0.01f)) {
        VolumeNow = VolumeTarget = f;
        VolumeStep = 0;
    } else {
        VolumeTarget = f;
        VolumeStep = SaturateInt((static_cast<double>(f) - VolumeNow) / (static_cast<double>(fade) * 44100.0));
    }
}

float TOggData::GetVolumeNow() {
    std::lock_guard<std::mutex> lock(ControlLock);
    return static_cast<float>(static_cast<double>(VolumeNow) / kVolumeOne);
}

float TOggData::GetVolumeTarget() {
    std::lock_guard<std::mutex> lock(ControlLock);
    return static_cast<float>(static_cast<double>(VolumeTarget) / kVolumeOne);
}

namespace {
int32_t GainByte(float factor) {
    // The factor becomes a byte: 0.5 gives 127.5, rounded to 128; 2.0 is clamped to 255, and NaN
    // counts as 1, giving 255.
    if (!std::isfinite(factor)) factor = 1.0f;
    return static_cast<int32_t>(std::clamp(std::nearbyint(static_cast<double>(factor) * 255.0), 0.0, 255.0));
}
}  // namespace

void TOggData::SetGainA(float factor) {
    // GainA and GainB are independent factors that ApplyVolume multiplies together.
    const int32_t g = GainByte(factor);
    std::lock_guard<std::mutex> lock(ControlLock);
    GainA = g;
}

void TOggData::SetGainB(float factor) {
    const int32_t g = GainByte(factor);
    std::lock_guard<std::mutex> lock(ControlLock);
    GainB = g;
}

// ---- reading

int32_t TOggData::Read(void* dest, int32_t size, int32_t delay) {
    // Returns the bytes decoded or a negative decoder error; a stopped or unloaded stream writes
    // silence and returns 0.
    if (!dest || size <= 0) return 0;
    LastState = StateNow();
    {
        std::lock_guard<std::mutex> lock(ControlLock);
        // A finished fade-out (or volume 0) ends the stream.
        if (static_cast<double>(VolumeNow) / kVolumeOne < 0.01 && static_cast<double>(VolumeTarget) / kVolumeOne < 0.01)
            Stop();
    }
    if (!Loaded || !Playing) {
        std::memset(dest, 0, static_cast<size_t>(size));
        return 0;
    }
    // The clock minus delay, unsigned so wrap-around cancels; GetPlayingTime and PublishMeter
    // measure elapsed time from it.
    Stamp = Clock.NowMs() - static_cast<uint32_t>(delay);
    TLock lock(Semaphore);
    // An aligned destination is decoded in place; otherwise the block goes through an aligned
    // temporary and is copied out.
    if (reinterpret_cast<uintptr_t>(dest) % alignof(int16_t) == 0) return ReadLocked(static_cast<uint8_t*>(dest), size);
    // The block is worked on as 16-bit samples, which need their alignment.
    std::vector<int16_t> aligned((static_cast<size_t>(size) + 1) / 2);
    const int32_t r = ReadLocked(reinterpret_cast<uint8_t*>(aligned.data()), size);
    std::memcpy(dest, aligned.data(), static_cast<size_t>(size));
    return r;
}

int32_t TOggData::ReadLocked(uint8_t* dest, int32_t size) {
    // Read again under the lock: a close or stop may have come in between.
    if (!Loaded || !Playing || !Source) {
        std::memset(dest, 0, static_cast<size_t>(size));
        return 0;
    }
    // Only whole frames are decoded; a block of another size gets silence in its last bytes.
    const int32_t whole = size & ~3;
    std::memset(dest + whole, 0, static_cast<size_t>(size - whole));

    // t0 is the decoder position at the start of the block, and blockSeconds is the block's length
    // at kBytesPerSecond.
    const float t0 = PositionLocked();
    const double blockSeconds = static_cast<double>(whole) / kBytesPerSecond;
    int32_t result = 0;
    bool fired = false;
    for (int32_t j = 0; j < kLoopSlots; ++j) {
        const TOggLoopSlot& slot = Loops[static_cast<size_t>(j)];
        int32_t& counter = LoopCounter[static_cast<size_t>(j)];
        // Only the first slot that ends inside the block jumps: a second jump would land beyond it.
        if (!fired && t0 <= slot.Stop && static_cast<double>(slot.Stop) <= t0 + blockSeconds &&
            (counter < slot.Count || slot.Count == -1)) {
            if (slot.Count != -1) ++counter;
            // The time up to Stop is rounded to whole frames and kept within the block, so k is a
            // multiple of four between 0 and whole.
            const double frames = std::nearbyint((static_cast<double>(slot.Stop) - t0) * kBytesPerSecond / 4);
            const int32_t k = static_cast<int32_t>(std::clamp(frames * 4, 0.0, static_cast<double>(whole)));
            const int32_t first = ReadBlock(dest, k);
            if (first < 0) {
                std::memset(dest + k, 0, static_cast<size_t>(whole - k));
                return first;
            }
            SeekLocked(slot.Start);
            const int32_t second = ReadBlock(dest + k, whole - k);
            if (second < 0) return second;
            result = first + second;
            fired = true;
        }
        // Once playback is past a slot's Stop, its counter resets, so the loop runs Count times
        // again when that point is reached later, for instance after a rewind.
        if (slot.Stop < t0) counter = 0;
    }
    if (!fired) {
        result = ReadBlock(dest, whole);
        if (result < 0) return result;
    }
    int16_t* samples = reinterpret_cast<int16_t*>(dest);
    // Equaliser, gain control and volume run in that order, on the whole frames only.
    EqualizeIfActive(samples, whole);
    AGC.Process(samples, whole);
    ApplyVolume(samples, whole / 4);
    return result;
}

// Fills n bytes from DecodeChunk. At the end of the data it rewinds to the start; a looping stream
// reads on from there, and any other stops, leaves the rest silent and returns what it got. A
// decode error silences the rest, records the error and returns its negative code.
int32_t TOggData::ReadBlock(uint8_t* dest, int32_t n) {
    if (n < 1) return 0;
    int32_t remaining = n;
    bool restarted = false;
    while (true) {
        const int32_t r = DecodeChunk(dest, remaining);
        if (r < 0) {
            std::memset(dest, 0, static_cast<size_t>(remaining));
            FailLocked(r);
            return r;
        }
        if (r == 0) {
            // Rewinding even when not looping lets a later Play start from the beginning.
            SeekLocked(0.0);
            // A file that gives nothing even from its start would restart for ever: that is its end.
            if (!Looping || restarted) {
                Playing = false;
                Looping = false;
                std::memset(dest, 0, static_cast<size_t>(remaining));
                return n - remaining;
            }
            restarted = true;
            continue;
        }
        restarted = false;
        dest += r;
        remaining -= r;
        if (remaining < 1) return n - remaining;
    }
}

int32_t TOggData::DecodeChunk(uint8_t* dest, int32_t n) {
    // Bytes converted earlier and not yet taken go out first.
    if (CarryBytes > 0) {
        const int32_t c = std::min(CarryBytes, n);
        std::memcpy(dest, Carry.data(), static_cast<size_t>(c));
        std::memmove(Carry.data(), Carry.data() + c, static_cast<size_t>(CarryBytes - c));
        CarryBytes -= c;
        return c;
    }
    int section = 0;
    // 44100 Hz stereo is decoded straight into dest as little-endian signed 16-bit words, per the
    // ov_read arguments 0, 2 and 1.
    if (FormatCode == kStereo44100)
        return static_cast<int32_t>(Dll->ov_read(&VorbisFile, reinterpret_cast<char*>(dest), n, 0, 2, 1, &section));
    if (FormatCode == 0) return -1;

    // The converting formats: mono repeats each sample into both channels, 22050 Hz repeats
    // each frame. The request is cut to whole input frames and to the scratch buffer.
    const int32_t inFrame = Channels * 2;
    const int32_t repeat = Rate == 22050 ? 2 : 1;
    const int32_t outFrame = 4 * repeat;
    // Asks for the whole output frames that fit in n, at least one and no more than Scratch holds.
    // For 22050 Hz mono, inFrame is 2 and outFrame 8, so n = 4096 asks for 512 frames, 1024 bytes.
    int32_t want = std::max(n / outFrame, 1);
    want = std::min(want, static_cast<int32_t>(Scratch.size()) / inFrame);
    const long got =
        Dll->ov_read(&VorbisFile, reinterpret_cast<char*>(Scratch.data()), want * inFrame, 0, 2, 1, &section);
    if (got <= 0) return static_cast<int32_t>(got);
    const int32_t frames = static_cast<int32_t>(got) / inFrame;
    const int32_t outBytes = frames * outFrame;
    // Only a request smaller than one converted frame overflows the destination: its rest waits.
    uint8_t* out = outBytes <= n ? dest : Carry.data();
    for (int32_t f = 0; f < frames; ++f) {
        const uint8_t* in = Scratch.data() + f * inFrame;
        // Mono's single sample fills both the left and right places.
        uint8_t frame[4] = {in[0], in[1], in[Channels == 2 ? 2 : 0], in[Channels == 2 ? 3 : 1]};
        for (int32_t r = 0; r < repeat; ++r) {
            std::memcpy(out, frame, 4);
            out += 4;
        }
    }
    if (outBytes <= n) return outBytes;
    std::memcpy(dest, Carry.data(), static_cast<size_t>(n));
    std::memmove(Carry.data(), Carry.data() + n, static_cast<size_t>(outBytes - n));
    CarryBytes = outBytes - n;
    return n;
}

// Runs with the semaphore held. It stops the stream, rewinds a seekable one and clears the loop
// counters, then writes a reason. An unplayable format names its rate and channels, such as 48000
// Hz with 2 channels; any other failure gives the decoder's code. Only the first error after an
// Open is kept, and ErrorSignal, when set, is raised as well.
void TOggData::FailLocked(int32_t error) {
    Playing = false;
    Looping = false;
    if (Source && Dll->ov_seekable(&VorbisFile) != 0) SeekLocked(0.0);
    LoopCounter = {};
    ZeroMeter();
    std::string reason;
    if (FormatCode == 0)
        reason = "unsupported format (" + std::to_string(Rate) + " Hz, " + std::to_string(Channels) +
                 " channels; 44100 or 22050 Hz with 1 or 2 channels play)";
    else
        reason = "decoder " + DecoderErrorText(error) + " (" + std::to_string(error) + ")";
    std::lock_guard<std::mutex> lock(ControlLock);
    if (ErrorLogged || !PendingError.empty()) return;
    PendingError = "[SOUND]:" + (SourceName.empty() ? std::string("Ogg stream") : SourceName) + ": " + reason +
                   "; the stream was stopped";
    HasPendingError.store(true, std::memory_order_release);
    if (ErrorSignal) ErrorSignal->store(true, std::memory_order_release);
}

// Called from the control methods; the message is taken out under ControlLock and written after
// the lock is let go.
void TOggData::LogDecodeError() {
    // Once a frame for every stream: without an error waiting, the lock is not taken.
    if (!HasPendingError.load(std::memory_order_acquire)) return;
    std::string message;
    {
        std::lock_guard<std::mutex> lock(ControlLock);
        HasPendingError.store(false, std::memory_order_relaxed);
        if (PendingError.empty()) return;
        message.swap(PendingError);
        ErrorLogged = true;
    }
    if (Log) Log->WriteErrorLog(message);
}

// Scales each sample by VolumeNow and both gains. g is GainA times GainB over 256, so 255 and 255
// give 254. v is a factor in 256ths found with integer divisions, so a v of 256 leaves samples
// unchanged. Only a v above 255 can overflow, and those results are clamped to ±32766.
void TOggData::ApplyVolume(int16_t* s, int32_t frames) {
    std::lock_guard<std::mutex> lock(ControlLock);
    const int32_t g = GainA * GainB / 256;
    if (VolumeStep == 0) {
        // No fade: one factor for the whole block, in a loop the compiler vectorises.
        const int32_t v = VolumeNow / 2822400 * g / 256;
        const int32_t n = frames * 2;
        if (v > 255) {
            for (int32_t i = 0; i < n; ++i)
                s[i] = static_cast<int16_t>(std::clamp(s[i] * v / 256, -32766, 32766));
        } else {
            for (int32_t i = 0; i < n; ++i)
                s[i] = static_cast<int16_t>(s[i] * v / 256);
        }
        return;
    }
    // With a fade, the volume moves one step per frame and snaps to the target, with the step then
    // 0, once it is less than one step away.
    for (int32_t i = 0; i < frames; ++i, s += 2) {
        if (VolumeStep != 0) {
            if (std::abs(int64_t{VolumeTarget} - VolumeNow) < std::abs(int64_t{VolumeStep})) {
                VolumeNow = VolumeTarget;
                VolumeStep = 0;
            }
            VolumeNow = SaturateInt(static_cast<double>(VolumeNow) + VolumeStep);
        }
        const int32_t v = VolumeNow / 2822400 * g / 256;
        int32_t l = s[0] * v / 256;
        int32_t r = s[1] * v / 256;
        if (v > 255) {
            l = std::clamp(l, -32766, 32766);
            r = std::clamp(r, -32766, 32766);
        }
        s[0] = static_cast<int16_t>(l);
        s[1] = static_cast<int16_t>(r);
    }
}

int32_t TOggData::FillNextHalf(int32_t delay) {
    // Halves alternate, starting from the second: from HalfOffset 0, the first call fills the half
    // at HalfSize() and the next fills the one at 0. Each filled half is then copied for the
    // meter.
    PrevHalfOffset = HalfOffset;
    const uint32_t half = static_cast<uint32_t>(HalfSize());
    HalfOffset = HalfOffset == 0 ? half : 0;
    const int32_t r = Read(Buffer.data() + HalfOffset, static_cast<int32_t>(half), delay);
    PublishMeter(HalfOffset);
    return r;
}

float TOggData::GetPlayingTime() {
    // b is the time both halves hold. The played time is the decoder position less b, plus the
    // time since the last fill capped at b, all capped at TimeTotal: with b 0.5 s, 0.2 s elapsed
    // and position 10 s, it gives 9.7 s.
    const double b = 2.0 * HalfSize() / kBytesPerSecond;
    const double e = static_cast<double>(Clock.NowMs() - Stamp.load()) / 1000.0;
    const double t = GetPosition() - b + std::min(e, b);
    return static_cast<float>(std::min(t, static_cast<double>(TimeTotal)));
}

// Reads 128 frames at steps of 0.2 s from the current position until their mean absolute sample
// exceeds threshold, then steps back 0.2 s. Reaching within 0.2 s of the end goes back to the
// start instead. The samples are read raw, before equaliser and volume.
void TOggData::SkipSilence(int32_t threshold) {
    LogDecodeError();
    if (!Loaded) return;
    float p = GetPosition();
    while (p < TimeTotal) {
        int16_t block[256] = {};
        bool failed = false;
        {
            // The lock ends with this scope, before Seek, which takes it itself.
            TLock lock(Semaphore);
            int32_t got = 0;
            while (got < 512) {
                const int32_t r = ReadBlock(reinterpret_cast<uint8_t*>(block) + got, 512 - got);
                if (r <= 0) {
                    failed = r < 0;
                    break;
                }
                got += r;
            }
        }
        if (failed) break;
        int32_t sum = 0;
        for (int16_t v : block)
            sum += std::abs(static_cast<int32_t>(v));
        if (sum / 256 > threshold) break;
        p += 0.2f;
        Seek(p);
    }
    if (p > TimeTotal - 0.2f) p = 0;
    p -= 0.2f;
    if (p < 0) p = 0;
    Seek(p);
}

// ---- level meter

void TOggData::ZeroMeter() {
    std::lock_guard<std::mutex> lock(MeterLock);
    // Closing and stopping zero it again and again; a meter that was not written since is zero.
    if (MeterZero) return;
    std::fill(MeterBuffer.begin(), MeterBuffer.end(), uint8_t{0});
    MeterZero = true;
}

void TOggData::PublishMeter(uint32_t halfOffset) {
    const size_t half = static_cast<size_t>(HalfSize());
    std::lock_guard<std::mutex> lock(MeterLock);
    // Copies only the half just filled, with the stamp of its fill, so GetLevel can place the
    // playing point.
    std::memcpy(MeterBuffer.data() + halfOffset, Buffer.data() + halfOffset, half);
    MeterZero = false;
    MeterStamp = Stamp.load();
    MeterHalf = halfOffset;
}

// Averages the absolute samples over 256 frames, starting from the point that the elapsed time
// since the last fill gives. That point is counted from the start of the half other than the last
// one filled and wraps around the buffer. A which of 0 means left, 1 right and anything else both;
// values run from 0 to about 1.
float TOggData::GetLevel(int32_t which) {
    std::lock_guard<std::mutex> lock(MeterLock);
    const int64_t size = 2 * int64_t{HalfSize()};
    if (size < 4) return 0.0f;
    const uint32_t elapsed = Clock.NowMs() - MeterStamp;
    // Elapsed milliseconds become a byte offset, rounded down to a multiple of four so it starts
    // on a frame.
    int64_t p = static_cast<int64_t>(std::nearbyint(elapsed / 1000.0 * kBytesPerSecond)) & ~int64_t{3};
    if (p > size) return 0.0f;  // nothing fed for longer than the buffer lasts
    if (MeterHalf == 0) p += size / 2;
    p %= size;
    const uint8_t* b = MeterBuffer.data();
    auto sample = [&](int64_t at) {
        // Two little-endian bytes make one signed sample; each byte's index wraps on its own.
        return std::abs(static_cast<int32_t>(static_cast<int16_t>(b[at % size] | (b[(at + 1) % size] << 8))));
    };
    int64_t left = 0, right = 0;
    for (int64_t i = 0; i < 256; ++i) {
        left += sample(p + 4 * i);
        right += sample(p + 4 * i + 2);
    }
    const int64_t l = left / 256, r = right / 256;
    if (which == 0) return static_cast<float>(l) / 32768.0f;
    if (which == 1) return static_cast<float>(r) / 32768.0f;
    return static_cast<float>(l + r) / 65536.0f;
}

// ---- equaliser and gain control

void TOggData::SetBandGain(int32_t band, float fade, float gain) {
    // A band outside 0..kBands-1 is ignored.
    if (band < 0 || band >= kBands) return;
    if (!Finite(gain)) gain = 1.0f;
    gain = std::clamp(gain, -65536.0f, 65536.0f);  // beyond that every sample clips anyway
    std::lock_guard<std::mutex> lock(ControlLock);
    TOggBand& b = Bands[static_cast<size_t>(band)];
    // With a fade of at least 1 ms, the gain moves by Step per output frame at 44100 Hz; Equalize
    // applies the steps chunk by chunk.
    if (Finite(fade) && fade >= 0.001f) {
        b.Target = gain;
        b.Step = static_cast<float>((static_cast<double>(gain) - b.Gain) / (static_cast<double>(fade) * 44100.0));
    } else {
        b.Gain = b.Target = gain;
        b.Step = 0;
    }
}

float TOggData::GetBandGain(int32_t band) {
    if (band < 0 || band >= kBands) return 1.0f;
    std::lock_guard<std::mutex> lock(ControlLock);
    return Bands[static_cast<size_t>(band)].Gain;
}

float TOggData::GetBandTarget(int32_t band) {
    if (band < 0 || band >= kBands) return 1.0f;
    std::lock_guard<std::mutex> lock(ControlLock);
    return Bands[static_cast<size_t>(band)].Target;
}

namespace {
// The Hermite control curve through c gains, at x in 0..c-1.
float ControlCurve(const float* g, int32_t c, float x) {
    const int32_t j = static_cast<int32_t>(x);
    const float f = x - static_cast<float>(j);
    auto at = [&](int32_t i) { return g[std::clamp(i, 0, c - 1)]; };
    return uMisc_Math::CurveHermite(at(j - 1), at(j), at(j + 1), at(j + 2), f, 1.0f, 1.0f, 1.0f);
}
}  // namespace

void TOggData::SetEqualizer4(const float gains[4], float fade) {
    // Band i reads the curve at x = i × 3 / 255, so band 0 takes gains[0] and band 255 gains[3],
    // and the bands between follow a Hermite curve through the four gains. Negative values become
    // 0.
    for (int32_t i = 0; i < kBands; ++i)
        SetBandGain(i, fade, std::max(0.0f, ControlCurve(gains, 4, static_cast<float>(i) * 3.0f / 255.0f)));
}

void TOggData::SetEqualizer8(const float gains[8], float fade) {
    for (int32_t i = 0; i < kBands; ++i)
        SetBandGain(i, fade, std::max(0.0f, ControlCurve(gains, 8, static_cast<float>(i) * 7.0f / 255.0f)));
}

bool TOggData::IsEqualizerActive() {
    std::lock_guard<std::mutex> lock(ControlLock);
    for (const TOggBand& b : Bands)
        if (std::fabs(b.Gain - 1.0f) + std::fabs(b.Target - 1.0f) > 0.01f) return true;
    return false;
}

// Left and right go through one transform of 256 complex points as its real and imaginary parts.
// Each chunk of up to 192 new frames follows 64 frames of history and is padded with its last
// frame. A full chunk puts out 128 frames, and input frames 64 to 127 become the next history, so
// the next chunk starts right after the output. A shorter chunk, the last of the block, puts out
// all of its frames.
void TOggData::Equalize(int16_t* block, int32_t bytes) {
    constexpr int32_t H = 64, N = 256;
    int32_t left = bytes / 4;
    float G[N];
    while (left > 0) {
        const int32_t m = std::min(left, 3 * H);
        const int32_t o = m == 3 * H ? 2 * H : m;
        {
            std::lock_guard<std::mutex> lock(ControlLock);
            for (int32_t i = 0; i < N; ++i) {
                TOggBand& b = Bands[static_cast<size_t>(i)];
                // Gains move by the chunk's frame count times Step, and snap to the target when
                // that move would pass it.
                const float move = static_cast<float>(m) * b.Step;
                if (std::fabs(move) > std::fabs(b.Gain - b.Target)) {
                    b.Gain = b.Target;
                    b.Step = 0;
                } else {
                    b.Gain += move;
                }
                // Band 2k sets bin k and band 2k+1 sets bin 255-k, so bands 0, 1, 2 and 3 go to
                // bins 0, 255, 1 and 254.
                G[i % 2 == 0 ? i / 2 : 255 - (i - 1) / 2] = b.Gain;
            }
        }
        float* re = FFT.Re.data();
        float* im = FFT.Im.data();
        for (int32_t i = 0; i < H; ++i) {
            re[i] = HistoryLeft[static_cast<size_t>(i)];
            im[i] = HistoryRight[static_cast<size_t>(i)];
        }
        for (int32_t i = 0; i < m; ++i) {
            re[H + i] = block[2 * i];
            im[H + i] = block[2 * i + 1];
        }
        for (int32_t i = H + m; i < N; ++i) {
            re[i] = block[2 * (m - 1)];
            im[i] = block[2 * (m - 1) + 1];
        }
        for (int32_t i = 0; i < H; ++i) {
            HistoryLeft[static_cast<size_t>(i)] = re[o + i];
            HistoryRight[static_cast<size_t>(i)] = im[o + i];
        }
        FFT.ApplyWindow();
        FFT.Inverse();
        for (int32_t k = 0; k < N; ++k) {
            re[k] *= G[k];
            im[k] *= G[k];
        }
        FFT.Forward();
        FFT.RemoveWindow();
        FFT.Clamp16();
        const int32_t out = m < 3 * H ? m : 2 * H;
        for (int32_t i = 0; i < out; ++i) {
            block[2 * i] = static_cast<int16_t>(std::nearbyint(re[H + i]));
            block[2 * i + 1] = static_cast<int16_t>(std::nearbyint(im[H + i]));
        }
        block += 2 * out;
        left -= out;
    }
}

void TOggData::SetAGCParams(int32_t limit, int32_t noiseFloor, float initialGain, float rate) {
    // Taken under the semaphore because AGC.Process runs under it in ReadLocked.
    TLock lock(Semaphore);
    AGC.Limit = limit;
    AGC.NoiseFloor = noiseFloor;
    AGC.InitialGain = Finite(initialGain) ? std::clamp(initialGain, 0.0f, 65536.0f) : 1.0f;
    AGC.Rate = Finite(rate) ? rate : 0.05f;
    AGC.ResetGain();
}

void TOggData::SetAGCLevel(float level) {
    if (!Finite(level)) level = 1.0f;
    // Level 1 gives a limit of 30000; the other parameters return to their defaults.
    SetAGCParams(SaturateInt(std::nearbyint(30000.0 * level)), 800, 1.0f, 0.05f);
}

// ---- loop tags and whole-sound decoding

namespace OggDataLib {

namespace {

// The field must be a number from its first byte to its last.
bool WholeInt(std::string_view s, int32_t& out) {
    // from_chars takes no '+', so one is dropped first. The whole text must be used, so "12x" and
    // "" fail, as does any value outside int32.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool WholeNumber(std::string_view s, double& out) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

}  // namespace

// Reads lines of the form "*looptime,slot,start,stop,count" in seconds or "*loopsample,..." in
// samples, in any case. A bad slot becomes 0, bad times 0 and a bad count -1, meaning no limit. A
// slot outside the table skips the line, and a later line for the same slot replaces an earlier
// one. At 44100 Hz, "*loopsample,0,441000,882000,3" jumps from 20 s back to 10 s three times.
void ParseLoopTags(std::string_view comment, int32_t rate, std::array<TOggLoopSlot, TOggData::kLoopSlots>& loops) {
    size_t at = 0;
    // The <= lets a last line without a newline be read as well.
    while (at <= comment.size()) {
        size_t end = comment.find('\n', at);
        if (end == std::string_view::npos) end = comment.size();
        std::string_view line = comment.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string lower = ClassLib::LowerAscii(line);
        const auto fields = SplitString::SplitString(",", lower, true, true, 5);
        const std::string& kind = (*fields)[0];
        const bool samples = kind == "*loopsample";
        if (kind != "*looptime" && !samples) continue;
        int32_t slot = 0, count = -1;
        double start = 0, stop = 0;
        if (!WholeInt((*fields)[1], slot)) slot = 0;
        if (!WholeNumber((*fields)[2], start)) start = 0;
        if (!WholeNumber((*fields)[3], stop)) stop = 0;
        if (!WholeInt((*fields)[4], count)) count = -1;
        if (slot < 0 || slot >= TOggData::kLoopSlots) continue;
        if (samples) {
            if (rate <= 0) continue;  // no rate to turn samples into time
            start /= rate;
            stop /= rate;
        }
        // Kept within float range, so a huge value does not become infinity.
        auto toFloat = [](double v) { return static_cast<float>(std::clamp(v, -3.0e38, 3.0e38)); };
        loops[static_cast<size_t>(slot)] = {toFloat(start), toFloat(stop), count};
    }
}

// Decodes a whole file to 16-bit stereo PCM at 44100 Hz in memory. The source is copied so the
// decoder owns the copy. An EOggError from Open passes through to the caller, and an over-long
// file gives null.
std::unique_ptr<TMemoryStream> DecodeToPCMStream(std::shared_ptr<TVorbisFileDLL> decoder, TStream* stream,
                                                 const std::string& name, TErrorLog* log) {
    if (!stream) return nullptr;
    auto copy = std::make_unique<TMemoryStream>();
    copy->CopyFrom(*stream, 0);
    copy->SetPosition(0);
    TFakeClock clock;  // the whole file is read at once: no time passes for it
    TOggData ogg(44100, clock, std::move(decoder));
    ogg.Log = log;
    ogg.Open(std::move(copy), name);
    ogg.SetVolumeNow(1.0f);
    ogg.Play(false);
    // The length the file gives, at 44100 Hz. The sound is then decoded in one read of that size,
    // so a loop tag ending inside it jumps once and the read goes on from the loop's start; what
    // the file does not fill stays silent.
    int64_t size = ogg.TotalBytes * (ogg.Rate == 22050 ? 2 : 1);
    size = (std::max<int64_t>(size, 32768) + 1023) / 1024 * 1024;
    // No sound buffer holds more than this: a longer length is a damaged file, refused before
    // anything that large is allocated.
    if (size > int64_t{AudioMixer::kMaxBytes}) return nullptr;
    auto result = std::make_unique<TMemoryStream>();
    result->SetSize(size);
    ogg.Read(result->Memory(), static_cast<int32_t>(size), 0);
    result->SetPosition(0);
    return result;
}

}  // namespace OggDataLib
