/*
 * Plays game sound through two parts that share one device and a table of group volumes. TSSound
 * mixes its kCount streamed Ogg files into a single looping ring buffer bound to the device's last
 * channel: every fill that the wave reports asks the mixer for its next half and writes it into
 * the ring. TDSound keeps one decoded wave per effect channel on the channels below that one.
 * TSound owns both, plus an adapter that lets animations reach them. Each part saves fixed-size
 * records, and TSound writes and reads the effect records first and the stream records after them.
 */
#include "media/uSoundLib.h"

#include <algorithm>
#include <cmath>

#include "foundation/PackLib.h"
#include "foundation/SystemConfigLib.h"
#include "media/AnimationBmpLib.h"
#include "media/OggDataLib.h"
#include "media/StaticWaves.h"
#include "platform/AudioMixer.h"
#include "platform/Clock.h"
#include "platform/LittleEndian.h"

using namespace uSoundLib;

namespace {

// Round to the nearest integer, halves to even, saturating; anything not finite gives 0.
int32_t RoundInt(double v) {
    // Non-finite input gives 0. nearbyint rounds in the current rounding mode, which by default is
    // to nearest with halves to even, so 2.5 gives 2 and 3.5 gives 4. A value such as 3e9
    // saturates to INT32_MAX instead of overflowing the cast.
    if (!std::isfinite(v)) return 0;
    v = std::nearbyint(v);
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Only a name that starts with "$$$" matches; a shorter name such as "$$" is compared whole and
// does not. LoadSound never takes a virtual name as already loaded, so such a sound is reloaded
// every time.
bool IsVirtualName(const std::string& name) {
    return name.compare(0, 3, "$$$") == 0;
}

// Offsets of the stream record's fields, for the check that the fields fill it exactly.
constexpr int32_t kStreamFieldBytes = 128 + 4 + 4 + 4 + 4 + 1 + 256 * 4 + 4 + 4 + 4 + 4 + 4 + 4 + 4;
// The static_assert ties the fields and the spare to the record size: 1197 field bytes plus 116
// spare make the 1313 of kSize. A field added without shrinking the spare stops the build.
constexpr int32_t kStreamSpare = 116;
static_assert(kStreamFieldBytes + kStreamSpare == TSSoundStreamRecord::kSize);
// The same check for the channel record: 146 field bytes plus 128 spare make 274.
constexpr int32_t kChannelFieldBytes = 128 + 4 + 1 + 4 + 4 + 1 + 4;
constexpr int32_t kChannelSpare = 128;
static_assert(kChannelFieldBytes + kChannelSpare == TDSoundChannelRecord::kSize);

}  // namespace

namespace uSoundLib {

// A group past the table counts as full volume, so an unknown group leaves a sound's volume
// unchanged.
uint32_t GroupVolumeOf(const std::array<uint32_t, kGroupCount>& table, uint32_t group) {
    return group < static_cast<uint32_t>(kGroupCount) ? table[group] : 255;
}

// The volume is clamped to 0..255. A group past the table is ignored rather than written out of
// bounds.
void SetGroupVolumeOf(std::array<uint32_t, kGroupCount>& table, uint32_t group, int32_t volume) {
    if (group < static_cast<uint32_t>(kGroupCount)) table[group] = static_cast<uint32_t>(std::clamp(volume, 0, 255));
}

// The volume is scaled by the group factor, taken as a fraction of 255 and converted to
// 1000·log10. For example, volume 128 in group 255 gives scaled 128, f ≈ 0.502 and about -299.
// Volume 255 in group 255 gives 0. A zero or negative product lands below 0.0001 and gives
// kVolumeMin.
int32_t EffectVolume(int32_t volume, uint32_t groupVolume) {
    const int64_t scaled = int64_t{volume} * int64_t{groupVolume} / 255;
    const double f = static_cast<double>(scaled) / 255.0;
    if (!(f >= 0.0001)) return AudioMixer::kVolumeMin;
    return std::clamp(RoundInt(1000.0 * std::log10(f)), AudioMixer::kVolumeMin, AudioMixer::kVolumeMax);
}

}  // namespace uSoundLib

// ---- records

void TSSoundStreamRecord::Write(TStream& s) const {
    // Write and Read must list the fields in the same order and widths, since the record is read
    // back by position alone.
    TRecordWriter w(kSize);
    w.Short(Name, kNameBytes);
    w.I32(Volume);
    w.I32(FadeTime);
    w.I32(SilenceThreshold);
    w.I32(SeekPosition);
    w.U8(State);
    for (float g : BandGains)
        w.F32(g);
    w.U32(Group);
    w.U32(Actor);
    w.I32(AGCLimit);
    w.F32(Position);
    w.I32(AGCRate);
    w.I32(AGCInitialGain);
    w.I32(AGCNoiseFloor);
    // The spare is zero-filled so that every record is exactly kSize bytes.
    w.Zero(kStreamSpare);
    w.WriteTo(s);
}

void TSSoundStreamRecord::Read(const std::vector<uint8_t>& bytes) {
    TRecordReader r(bytes);
    Name = r.Short(kNameBytes);  // a length byte past the field is cut to it
    Volume = r.I32();
    FadeTime = r.I32();
    SilenceThreshold = r.I32();
    SeekPosition = r.I32();
    State = r.U8();
    for (float& g : BandGains)
        g = r.F32();
    Group = r.U32();
    Actor = r.U32();
    AGCLimit = r.I32();
    Position = r.F32();
    AGCRate = r.I32();
    AGCInitialGain = r.I32();
    AGCNoiseFloor = r.I32();
}

void TDSoundChannelRecord::Write(TStream& s) const {
    TRecordWriter w(kSize);
    w.Short(Name, kNameBytes);
    w.I32(Volume);
    w.U8(State);
    w.U32(Group);
    w.U32(Tag);
    w.U8(FromMemory);
    // Four bytes are written as zero here, and Read does not read them back; they are counted in
    // kChannelFieldBytes.
    w.U32(0);
    w.Zero(kChannelSpare);
    w.WriteTo(s);
}

void TDSoundChannelRecord::Read(const std::vector<uint8_t>& bytes) {
    TRecordReader r(bytes);
    Name = r.Short(kNameBytes);
    Volume = r.I32();
    State = r.U8();
    Group = r.U32();
    Tag = r.U32();
    FromMemory = r.U8();
}

// ---- streams

TSSound::TSSound(TDDSD7& component, const TPackSet& packs, int32_t streamLength, IClock& clock,
                 std::shared_ptr<TVorbisFileDLL> decoder)
    : StreamChannel(static_cast<int32_t>(component.ChannelCount()) - 1),
      DDSD(&component),
      Packs(&packs),
      Length(static_cast<int32_t>(SoundComponent::StreamBytes(streamLength))) {
    // The mixer gets the ring length and one slot per stream. GetPlayCursor reports the wave's
    // play position and size, or zeros while there is no wave.
    Mixer = std::make_unique<TOggPlayer>(Length, kCount);
    Mixer->GetPlayCursor = [this](uint32_t& play, uint32_t& size) {
        uint32_t write = 0;
        play = size = 0;
        if (!Wave) return;
        Wave->GetCurrentPosition(play, write);
        size = Wave->Size();
    };
    DDSD->SetPrimaryFormat(AudioMixer::kRate, AudioMixer::kBits, true);
    // The silence buffer is as long as the ring. It clears the ring and pads any fill that the
    // mixer does not cover.
    Silence.assign(static_cast<size_t>(Length), 0);
    Wave = TDDSDWaveData::CreateStream(*DDSD, static_cast<uint32_t>(Length), true, 16, 44100);
    Wave->Write(0, Silence.data(), Wave->Size());
    // NotifyFill runs from the wave whenever a part of the ring needs new data; the destructor
    // comment places that on the wave's own thread.
    Wave->SetOnFill([this](TDDSDGenWave& wave, TDDSDChannel* context, uint32_t offset, uint32_t size) {
        NotifyFill(wave, context, offset, size);
    });
    for (int32_t i = 0; i < kCount; ++i) {
        // All streams share the clock and the decoder. Each raises DecodeErrorWaiting on a decode
        // error, and each starts with gain B and volume at 1, so no group factor applies until
        // ApplyGroup runs.
        Streams[static_cast<size_t>(i)] = std::make_unique<TOggData>(Length, clock, decoder);
        Streams[static_cast<size_t>(i)]->Log = DDSD->Log;
        Mixer->SetStream(i, Streams[static_cast<size_t>(i)].get());
        Stream(i).SignalErrorsTo(&DecodeErrorWaiting);
        Stream(i).SetGainB(1.0f);
        Stream(i).SetVolumeNow(1.0f);
    }
    // The group table must be full before SetActive starts the ring and FreeStream resets each
    // stream.
    GroupVolume.fill(255);
    SetActive(true);
    for (int32_t i = 0; i < kCount; ++i)
        FreeStream(i);
}

TSSound::~TSSound() {
    // The wave's thread must be gone before the mixer it calls, and the mixer before the streams
    // it reads.
    SetActive(false);
    Wave.reset();
    Mixer.reset();
    for (auto& s : Streams)
        s.reset();
}

// This is null before the device is initialized, or when the device has no channels and
// StreamChannel is -1. Callers then skip the hardware and only keep their own state.
TDDSDChannel* TSSound::Channel() {
    if (!DDSD->Initialized() || StreamChannel < 0) return nullptr;
    return DDSD->GetChannel(static_cast<uint32_t>(StreamChannel));
}

// Active is stored even without a channel, so NotifyFill writes silence while inactive. The
// channel is stopped and unbound in both cases; only when on is true is it bound again and
// started.
void TSSound::SetActive(bool on) {
    Active = on;
    TDDSDChannel* channel = Channel();
    if (!channel) return;
    if (channel->GetStatus() & AudioMixer::kStatusPlaying) channel->Stop();
    channel->SetWaveData(nullptr);  // waits for a fill in progress
    if (!on) return;
    // While unbound no fill runs, so the ring can be cleared: a restart does not replay the last
    // mix.
    Wave->Write(0, Silence.data(), Wave->Size());
    channel->SetWaveData(Wave.get());
    // PlayPrimary runs after binding, so the primary buffer plays whenever the ring does.
    if (!(channel->GetStatus() & AudioMixer::kStatusPlaying)) channel->PlayLoopFrom(0);
    DDSD->PlayPrimary();
}

// A fill with no channel context writes nothing. Otherwise up to one half of mixed audio goes at
// the offset, and the rest is padded with silence. For example, a request of half+100 bytes gets
// half mixed and 100 silent, and while inactive the whole request is silent.
void TSSound::NotifyFill(TDDSDGenWave& wave, TDDSDChannel* context, uint32_t offset, uint32_t size) {
    if (!context) return;
    const uint32_t half = static_cast<uint32_t>(Mixer->HalfSize());
    const uint32_t mixed = Active ? std::min(size, half) : 0;
    if (mixed > 0) {
        Mixer->FillNextHalf();
        wave.Write(offset, Mixer->CurrentHalf(), mixed);
    }
    if (size > mixed)
        wave.Write(offset + mixed, Silence.data(), std::min(size - mixed, static_cast<uint32_t>(Silence.size())));
    if (DDSD->PrimaryStatus() != 0) DDSD->PlayPrimary();
}

// Gain B is the group's volume over 255, so group volume 128 gives about 0.502. It is set only
// here, through Play, SetVolume and UpdateGroupVolumes, so a changed group volume reaches a stream
// only at one of those calls.
void TSSound::ApplyGroup(int32_t n) {
    Stream(n).SetGainB(static_cast<float>(GetGroupVolume(Records[static_cast<size_t>(n)].Group)) / 255.0f);
}

// Only EOggError is caught and frees the stream; any other exception from loading the file reaches
// the caller.
bool TSSound::Open(int32_t n, const std::string& resolved) {
    try {
        return Stream(n).Open(Packs->LoadFile(resolved), resolved);
    } catch (const EOggError&) {
        FreeStream(n);  // the decoder refused the file: the stream is left empty
        return false;
    }
}

void TSSound::LogDecodeErrors() {
    // Once a frame: the sixteen streams are only visited when one of them left a message.
    if (!DecodeErrorWaiting.load(std::memory_order_relaxed) ||
        !DecodeErrorWaiting.exchange(false, std::memory_order_acq_rel))
        return;
    for (const auto& stream : Streams)
        stream->LogDecodeError();
}

// An unresolvable name frees the stream but keeps the name in the record, where SaveToStream
// writes it. An unchanged name without force returns true and keeps the old group and actor. A
// failed Open returns false and leaves the record's name and group alone.
bool TSSound::LoadStream(int32_t n, const std::string& name, uint32_t group, bool force, uint32_t actor) {
    if (!Valid(n)) return false;
    TSSoundStreamRecord& r = Records[static_cast<size_t>(n)];
    const std::string resolved = Packs->ResolveFileName(name);
    if (resolved.empty()) {
        FreeStream(n);
        r.Name = name;
        return false;
    }
    if (!force && r.Name == resolved) return true;
    if (!Open(n, resolved)) return false;
    r.Name = resolved;
    r.Group = group;
    r.Actor = actor;
    Voice[static_cast<size_t>(n)] = false;
    return true;
}

// Forced, so even the same file reopens under the voice group. The voice flag is set only after a
// successful load, because LoadStream clears it.
bool TSSound::LoadVoice(int32_t n, const std::string& name, uint32_t actor) {
    if (!LoadStream(n, name, sgVoice, true, actor)) return false;
    Voice[static_cast<size_t>(n)] = true;
    return true;
}

// The stream goes back to volume 1, every band at 1 and AGC off. The record keeps Volume,
// FadeTime, SilenceThreshold, SeekPosition, Group, Actor and Position.
void TSSound::FreeStream(int32_t n) {
    if (!Valid(n)) return;
    Pause(n);
    TOggData& s = Stream(n);
    s.Close();
    s.SetVolumeNow(1.0f);
    for (int32_t b = 0; b < TOggData::kBands; ++b)
        s.SetBandGainNow(b, 1.0f);
    s.SetAGCLevel(0);
    TSSoundStreamRecord& r = Records[static_cast<size_t>(n)];
    r.AGCLimit = r.AGCInitialGain = r.AGCNoiseFloor = r.AGCRate = 0;
    r.Name.clear();
    r.State = 0;
    r.BandGains.fill(1.0f);
    Voice[static_cast<size_t>(n)] = false;
}

void TSSound::Play(int32_t n, bool loop) {
    if (!Valid(n)) return;
    ApplyGroup(n);
    Stream(n).Play(loop);
}

// Stop rewinds the stream, while Pause keeps its position.
void TSSound::Stop(int32_t n) {
    if (Valid(n)) Stream(n).StopAndRewind();
}

void TSSound::Pause(int32_t n) {
    if (Valid(n)) Stream(n).Stop();
}

// The 0..255 volume becomes 0..1 and the fade becomes seconds: 128 over 500 ms gives 0.502 over
// 0.5 s. The record keeps the raw values for saving.
void TSSound::SetVolume(int32_t n, int32_t volume, int32_t fadeMs) {
    if (!Valid(n)) return;
    ApplyGroup(n);
    TSSoundStreamRecord& r = Records[static_cast<size_t>(n)];
    r.Volume = volume;
    r.FadeTime = fadeMs;
    Stream(n).SetVolume(static_cast<float>(volume) / 255.0f, static_cast<float>(fadeMs) / 1000.0f);
}

int32_t TSSound::GetVolume(int32_t n) {
    if (!Valid(n)) return 255;
    // The volume is read back from the target, so a fade in progress already reports its end. A
    // target of 0.5 gives 127.5, which rounds to even as 128.
    return RoundInt(static_cast<double>(Stream(n).GetVolumeTarget()) * 255.0);
}

std::string TSSound::GetName(int32_t n) const {
    return Valid(n) ? Records[static_cast<size_t>(n)].Name : std::string();
}

int32_t TSSound::GetState(int32_t n) const {
    return Valid(n) ? Stream(n).GetState() : psNONE;
}

int32_t TSSound::GetPlayState(int32_t n) {
    return Valid(n) ? Stream(n).GetPlayState() : psNONE;
}

float TSSound::GetLevel(int32_t n, int32_t which) {
    return Valid(n) ? Stream(n).GetLevel(which) : 0.0f;
}

// Each 0..255 band gain becomes 0..1, and the fade becomes seconds.
void TSSound::SetEqualizer4(int32_t n, const int32_t gains[4], int32_t fadeMs) {
    if (!Valid(n)) return;
    float g[4];
    for (int i = 0; i < 4; ++i)
        g[i] = static_cast<float>(gains[i]) / 255.0f;
    Stream(n).SetEqualizer4(g, static_cast<float>(fadeMs) / 1000.0f);
}

void TSSound::SetEqualizer8(int32_t n, const int32_t gains[8], int32_t fadeMs) {
    if (!Valid(n)) return;
    float g[8];
    for (int i = 0; i < 8; ++i)
        g[i] = static_cast<float>(gains[i]) / 255.0f;
    Stream(n).SetEqualizer8(g, static_cast<float>(fadeMs) / 1000.0f);
}

void TSSound::SeekMs(int32_t n, int32_t ms) {
    if (!Valid(n)) return;
    Records[static_cast<size_t>(n)].SeekPosition = ms;
    Stream(n).Seek(static_cast<float>(ms) / 1000.0f);
}

// The threshold is recorded for every value, but only a value of 1 or more is passed to the
// stream.
void TSSound::SkipSilence(int32_t n, int32_t threshold) {
    if (!Valid(n)) return;
    Records[static_cast<size_t>(n)].SilenceThreshold = threshold;
    if (threshold >= 1) Stream(n).SkipSilence(threshold);
}

int32_t TSSound::GetPositionMs(int32_t n) {
    return Valid(n) ? RoundInt(static_cast<double>(Stream(n).GetPosition()) * 1000.0) : 0;
}

int32_t TSSound::GetPlayingTimeMs(int32_t n) {
    return Valid(n) ? RoundInt(static_cast<double>(Stream(n).GetPlayingTime()) * 1000.0) : 0;
}

int32_t TSSound::GetLengthMs(int32_t n) {
    return Valid(n) ? RoundInt(static_cast<double>(Stream(n).TimeTotal) * 1000.0) : 0;
}

// Only the record changes; the stream's gain follows at the next ApplyGroup.
void TSSound::SetGroup(int32_t n, uint32_t group) {
    if (Valid(n)) Records[static_cast<size_t>(n)].Group = group;
}

// AGC is turned on only when all four values are nonzero; any zero turns it off and zeroes all
// four in the record. Limit and noise floor map 0..255 onto 0..30000, so 128 gives 15059. The
// initial gain is divided by 255 and the rate by 1000.
void TSSound::SetAGC(int32_t n, int32_t initialGain, int32_t noiseFloor, int32_t limit, int32_t rate) {
    if (!Valid(n)) return;
    TSSoundStreamRecord& r = Records[static_cast<size_t>(n)];
    if (initialGain != 0 && noiseFloor != 0 && limit != 0 && rate != 0) {
        Stream(n).SetAGCParams(RoundInt(limit / 255.0 * 30000.0), RoundInt(noiseFloor / 255.0 * 30000.0),
                               static_cast<float>(initialGain / 255.0), static_cast<float>(rate / 1000.0));
        r.AGCInitialGain = initialGain;
        r.AGCNoiseFloor = noiseFloor;
        r.AGCLimit = limit;
        r.AGCRate = rate;
    } else {
        Stream(n).SetAGCLevel(0);
        r.AGCInitialGain = r.AGCNoiseFloor = r.AGCLimit = r.AGCRate = 0;
    }
}

// The record, voice flag and stream object move together with the mixer's slots, so an index keeps
// all of its state.
void TSSound::SwapStreams(int32_t a, int32_t b) {
    if (!Valid(a) || !Valid(b) || a == b) return;
    std::swap(Records[static_cast<size_t>(a)], Records[static_cast<size_t>(b)]);
    std::swap(Voice[static_cast<size_t>(a)], Voice[static_cast<size_t>(b)]);
    std::swap(Streams[static_cast<size_t>(a)], Streams[static_cast<size_t>(b)]);
    Mixer->SwapSlots(a, b);
}

bool TSSound::IsVoice(int32_t n) const {
    return Valid(n) && Voice[static_cast<size_t>(n)];
}

// Only voice streams of that actor whose state is psPLAY or higher fade to 0; the streams stay
// loaded.
void TSSound::FadeOutVoices(uint32_t actor, int32_t fadeMs) {
    for (int32_t n = 0; n < kCount; ++n)
        if (Voice[static_cast<size_t>(n)] && Records[static_cast<size_t>(n)].Actor == actor && GetState(n) >= psPLAY)
            SetVolume(n, 0, fadeMs);
}

void TSSound::SetGroupVolume(uint32_t group, int32_t volume) {
    SetGroupVolumeOf(GroupVolume, group, volume);
}

void TSSound::UpdateGroupVolumes() {
    for (int32_t n = 0; n < kCount; ++n)
        ApplyGroup(n);
}

const TSSoundStreamRecord& TSSound::Record(int32_t n) const {
    // An invalid index gets one shared, default-built record instead of failing.
    static const TSSoundStreamRecord empty;
    return Valid(n) ? Records[static_cast<size_t>(n)] : empty;
}

// Volume, state, position and band gains are refreshed from the live stream before each record is
// written. The kCount records go out back to back.
void TSSound::SaveToStream(TStream& s) {
    for (int32_t n = 0; n < kCount; ++n) {
        TSSoundStreamRecord& r = Records[static_cast<size_t>(n)];
        r.Volume = GetVolume(n);
        r.State = static_cast<uint8_t>(GetState(n));
        r.Position = Stream(n).GetPosition();
        for (int32_t b = 0; b < TOggData::kBands; ++b)
            r.BandGains[static_cast<size_t>(b)] = Stream(n).GetBandGain(b);
        r.Write(s);
    }
}

// A null stream restores nothing and counts as success. A stream that is too short fails before
// anything is freed, but a read that fails midway leaves the later streams freed.
bool TSSound::LoadFromStream(TStream* s) {
    if (!s) return true;
    if (s->Remaining() < SavedBytes()) return false;
    for (int32_t n = 0; n < kCount; ++n)
        FreeStream(n);
    std::vector<uint8_t> bytes;
    for (int32_t n = 0; n < kCount; ++n) {
        if (!ReadRecordBytes(*s, TSSoundStreamRecord::kSize, bytes)) return false;
        TSSoundStreamRecord& r = Records[static_cast<size_t>(n)];
        r.Read(bytes);
        // The record is copied because SetVolume, SetAGC, LoadStream and FreeStream below
        // overwrite its fields.
        const TSSoundStreamRecord saved = r;
        // Volume and AGC are applied even to empty slots, so their saved values survive the next
        // save.
        SetVolume(n, saved.Volume, 0);
        SetAGC(n, saved.AGCInitialGain, saved.AGCNoiseFloor, saved.AGCLimit, saved.AGCRate);
        if (saved.State == psNONE) continue;
        // The reload is forced with actor 0, so the voice flag and the actor are not restored.
        if (!LoadStream(n, saved.Name, saved.Group, true, 0)) {
            FreeStream(n);  // the file is gone or broken: the stream stays empty
            continue;
        }
        SeekMs(n, RoundInt(static_cast<double>(saved.Position) * 1000.0));
        // The stream starts silent and fades up to the saved volume over kRestoreFadeMs, so a
        // restored stream does not start at full level.
        Stream(n).SetVolumeNow(0);
        SetVolume(n, saved.Volume, kRestoreFadeMs);
        SetAGC(n, saved.AGCInitialGain, saved.AGCNoiseFloor, saved.AGCLimit, saved.AGCRate);
        for (int32_t b = 0; b < TOggData::kBands; ++b)
            Stream(n).SetBandGainNow(b, saved.BandGains[static_cast<size_t>(b)]);
        r.BandGains = saved.BandGains;
        // A stopped stream stays loaded at its saved position without playing.
        if (saved.State == psPLAY) Play(n, false);
        if (saved.State == psLOOP) Play(n, true);
    }
    return true;
}

// ---- effect channels

TDSound::TDSound(TDDSD7& component, const TPackSet& packs, IClock& clock, std::shared_ptr<TVorbisFileDLL> decoder)
    : DDSD(&component),
      Packs(&packs),
      Clock(clock),
      Decoder(std::move(decoder)),
      ChannelCount(static_cast<int32_t>(component.ChannelCount()) - 1) {
    // Every per-channel vector gets one slot for each effect channel before FreeChannel resets
    // them.
    const auto count = static_cast<size_t>(ChannelCount);
    GroupFactor.assign(count, 255);
    LastPlay.assign(count, 0);
    Played.assign(count, false);
    Records.resize(count);
    Waves.resize(count);
    GroupVolume.fill(255);
    for (int32_t n = 0; n < ChannelCount; ++n)
        FreeChannel(n);
}

TDSound::~TDSound() {
    for (int32_t n = 0; n < ChannelCount; ++n)
        FreeChannel(n);
}

// This is null for a bad index or before the device is initialized.
TDDSDChannel* TDSound::Channel(int32_t n) {
    if (!Valid(n) || !DDSD->Initialized()) return nullptr;
    return DDSD->GetChannel(static_cast<uint32_t>(n));
}

// Waves owns the wave and the channel only refers to it. A null wave returns false and leaves the
// previous one in place.
bool TDSound::Bind(int32_t n, std::unique_ptr<TDDSDWaveData> wave) {
    if (!wave) return false;
    Waves[static_cast<size_t>(n)] = std::move(wave);
    if (TDDSDChannel* c = Channel(n)) c->SetWaveData(Waves[static_cast<size_t>(n)].get());
    return true;
}

// Group and tag are written before the early return, so a repeated load can still move a sound to
// another group. FreeChannel resets the record, so they are written again. When
// ForceDirectSoundMode is set no wave is made and no name is kept, yet the call returns true.
bool TDSound::LoadSound(int32_t n, const std::string& name, uint32_t group, bool force, uint32_t tag) {
    if (!Valid(n)) return false;
    const std::string resolved = Packs->ResolveFileName(name);
    if (resolved.empty()) return false;
    TDSoundChannelRecord& r = Records[static_cast<size_t>(n)];
    r.Group = group;
    r.Tag = tag;
    if (!force && r.Name == resolved && !IsVirtualName(resolved)) return true;
    FreeChannel(n);
    r.Group = group;
    r.Tag = tag;
    if (!Config || Config->ForceDirectSoundMode == 0) {
        std::unique_ptr<TMemoryStream> file = Packs->LoadFile(resolved);
        // On a failed decode the channel has already been freed.
        if (!Bind(n, StaticWaves::CreateWaveDataFromOgg(*DDSD, Decoder, file.get(), resolved))) return false;
        r.Name = resolved;
    }
    Played[static_cast<size_t>(n)] = false;
    LastPlay[static_cast<size_t>(n)] = 0;
    return true;
}

bool TDSound::LoadFromMemory(int32_t n, const TMemoryStream* pcm, uint32_t group, bool force, const std::string& name) {
    // Data shorter than one frame is refused.
    if (!Valid(n) || !pcm || pcm->Data.size() < AudioMixer::kFrameBytes) return false;
    TDSoundChannelRecord& r = Records[static_cast<size_t>(n)];
    // An empty name names nothing, so it never stands for a sound already there.
    if (!force && !name.empty() && r.Name == name) {
        r.Group = group;
        return true;
    }
    std::unique_ptr<TDDSDWaveData> wave;
    if (!Config || Config->ForceDirectSoundMode == 0) {
        wave = StaticWaves::CreateWaveDataFromPCM(*DDSD, pcm->Memory(), static_cast<int64_t>(pcm->Data.size()));
        if (!wave) return false;  // refused before the channel is touched
    }
    // The old sound is freed only once the new wave exists.
    FreeChannel(n);
    r.Group = group;
    if (wave) {
        Bind(n, std::move(wave));
        r.Name = name;
        r.FromMemory = 1;
    }
    Played[static_cast<size_t>(n)] = false;
    LastPlay[static_cast<size_t>(n)] = 0;
    return true;
}

// The channel is stopped and unbound before its wave is dropped, so the channel never refers to a
// freed wave. The volume returns to 255.
void TDSound::FreeChannel(int32_t n) {
    if (!Valid(n)) return;
    Stop(n);
    if (TDDSDChannel* c = Channel(n)) c->SetWaveData(nullptr);
    Waves[static_cast<size_t>(n)].reset();
    Played[static_cast<size_t>(n)] = false;
    LastPlay[static_cast<size_t>(n)] = 0;
    Records[static_cast<size_t>(n)] = TDSoundChannelRecord{};
    SetVolume(n, 255);
}

void TDSound::Play(int32_t n, bool loop, int32_t startMs) {
    if (!Valid(n) || !Waves[static_cast<size_t>(n)]) return;
    const uint32_t now = Clock.NowMs();
    // A replay within kReplayGuardMs of the last one is ignored. The unsigned subtraction still
    // gives the right gap when the millisecond clock wraps.
    if (Played[static_cast<size_t>(n)] && now - LastPlay[static_cast<size_t>(n)] < kReplayGuardMs) return;
    const TDSoundChannelRecord& r = Records[static_cast<size_t>(n)];
    GroupFactor[static_cast<size_t>(n)] = GetGroupVolume(r.Group);
    TDDSDChannel* c = Channel(n);
    if (c) {
        c->Stop();
        c->SetVolume(EffectVolume(r.Volume, GroupFactor[static_cast<size_t>(n)]));
        c->SetPan(0);
        const uint32_t size = Waves[static_cast<size_t>(n)]->Size();
        // The start time becomes a byte offset, clamped at 0 for a negative start and rounded down
        // to whole frames, so playback begins on a frame boundary.
        const double at = std::max(0.0, std::nearbyint(startMs / 1000.0 * AudioMixer::kBytesPerSecond));
        uint64_t offset = static_cast<uint64_t>(at) / AudioMixer::kFrameBytes * AudioMixer::kFrameBytes;
        // A start past the end of the sound: a loop comes round to it, a single play has nothing left.
        if (offset >= size) {
            if (!loop) return;
            // For example, an offset of 10000 in a 4000-byte loop starts at 2000.
            offset %= size;
        }
        if (loop)
            c->PlayLoopFrom(static_cast<uint32_t>(offset));
        else
            c->PlayFrom(static_cast<uint32_t>(offset));
    }
    // The play is recorded even without a hardware channel, so the replay guard applies either
    // way.
    Played[static_cast<size_t>(n)] = true;
    LastPlay[static_cast<size_t>(n)] = now;
}

void TDSound::Stop(int32_t n) {
    if (!Valid(n) || !Waves[static_cast<size_t>(n)]) return;
    if (TDDSDChannel* c = Channel(n)) c->Stop();
}

// Only the record changes; the hardware volume is set at the next Play through EffectVolume.
void TDSound::SetVolume(int32_t n, int32_t volume) {
    if (!Valid(n)) return;
    TDSoundChannelRecord& r = Records[static_cast<size_t>(n)];
    GroupFactor[static_cast<size_t>(n)] = GetGroupVolume(r.Group);
    r.Volume = volume;
}

int32_t TDSound::GetVolume(int32_t n) const {
    return Valid(n) ? Records[static_cast<size_t>(n)].Volume : 255;
}

int32_t TDSound::GetState(int32_t n) {
    if (!Valid(n) || !Waves[static_cast<size_t>(n)]) return psNONE;
    TDDSDChannel* c = Channel(n);
    const uint32_t status = c ? c->GetStatus() : 0;
    // Looping is tested first, so a looping channel reports psLOOP even when its playing bit is
    // set too.
    if (status & AudioMixer::kStatusLooping) return psLOOP;
    if (status & AudioMixer::kStatusPlaying) return psPLAY;
    return psSTOP;
}

std::string TDSound::GetName(int32_t n) const {
    return Valid(n) ? Records[static_cast<size_t>(n)].Name : std::string();
}

void TDSound::SwapChannels(int32_t a, int32_t b) {
    if (!Valid(a) || !Valid(b) || a == b) return;
    std::swap(Waves[static_cast<size_t>(a)], Waves[static_cast<size_t>(b)]);
    std::swap(Records[static_cast<size_t>(a)], Records[static_cast<size_t>(b)]);
    std::swap(GroupFactor[static_cast<size_t>(a)], GroupFactor[static_cast<size_t>(b)]);
    // Both are unbound first: with shared buffers one wave must never be bound to two channels
    // whose later unbinding would stop the other.
    TDDSDChannel* ca = Channel(a);
    TDDSDChannel* cb = Channel(b);
    // Without both hardware channels only the bookkeeping is swapped.
    if (!ca || !cb) return;
    ca->SetWaveData(nullptr);
    cb->SetWaveData(nullptr);
    ca->SetWaveData(Waves[static_cast<size_t>(a)].get());
    cb->SetWaveData(Waves[static_cast<size_t>(b)].get());
}

// Turning on restarts nothing; turning off stops every channel but keeps its wave.
void TDSound::SetActive(bool on) {
    if (on) return;
    for (int32_t n = 0; n < ChannelCount; ++n)
        Stop(n);
}

void TDSound::SetGroupVolume(uint32_t group, int32_t volume) {
    SetGroupVolumeOf(GroupVolume, group, volume);
}

// Only the factors are refreshed; a playing effect's hardware volume changes at its next Play.
void TDSound::UpdateGroupVolumes() {
    for (int32_t n = 0; n < ChannelCount; ++n)
        GroupFactor[static_cast<size_t>(n)] = GetGroupVolume(Records[static_cast<size_t>(n)].Group);
}

const TDSoundChannelRecord& TDSound::Record(int32_t n) const {
    static const TDSoundChannelRecord empty;
    return Valid(n) ? Records[static_cast<size_t>(n)] : empty;
}

uint32_t TDSound::WaveBytes(int32_t n) const {
    return Valid(n) && Waves[static_cast<size_t>(n)] ? Waves[static_cast<size_t>(n)]->Size() : 0;
}

void TDSound::SaveToStream(TStream& s) {
    for (int32_t n = 0; n < ChannelCount; ++n) {
        TDSoundChannelRecord& r = Records[static_cast<size_t>(n)];
        r.Volume = GetVolume(n);
        r.State = static_cast<uint8_t>(GetState(n));
        r.Write(s);
    }
}

// Sounds from memory are not reloaded, and named ones are reloaded forced with tag 0. FreeChannel
// has cleared Played, so the replay guard does not block the restarts. A loop restarts from 0, and
// a single play is repeated only for a wave longer than kReplayBytes.
bool TDSound::LoadFromStream(TStream* s) {
    if (!s) return true;
    if (s->Remaining() < SavedBytes()) return false;
    for (int32_t n = 0; n < ChannelCount; ++n)
        FreeChannel(n);
    std::vector<uint8_t> bytes;
    for (int32_t n = 0; n < ChannelCount; ++n) {
        if (!ReadRecordBytes(*s, TDSoundChannelRecord::kSize, bytes)) return false;
        TDSoundChannelRecord& r = Records[static_cast<size_t>(n)];
        r.Read(bytes);
        const TDSoundChannelRecord saved = r;
        if (saved.FromMemory) {
            FreeChannel(n);  // sounds handed over from memory are their owner's to bring back
            continue;
        }
        if (!saved.Name.empty() && !LoadSound(n, saved.Name, saved.Group, true, 0)) FreeChannel(n);
        SetVolume(n, saved.Volume);
        if (saved.State == psLOOP) Play(n, true, 0);
        if (saved.State == psPLAY && WaveBytes(n) > kReplayBytes) Play(n, false, 0);
    }
    return true;
}

// ---- the facade

namespace {

// Gives animations the effect channels and the stream levels through TSound's members. It holds a
// reference to the TSound, which is why the TSound destroys it first.
class TAnimationSoundLink final : public IAnimationSound {
public:
    explicit TAnimationSoundLink(TSound& sound) : Sound(sound) {}
    bool LoadFromMemory(int32_t channel, const TMemoryStream& pcm, int32_t group, bool force,
                        const std::string& name) override {
        return Sound.DSound->LoadFromMemory(channel, &pcm, static_cast<uint32_t>(group), force, name);
    }
    void SetVolume(int32_t channel, int32_t volume) override { Sound.DSound->SetVolume(channel, volume); }
    void Play(int32_t channel, bool loop, int32_t startMs) override { Sound.DSound->Play(channel, loop, startMs); }
    void Stop(int32_t channel) override { Sound.DSound->Stop(channel); }
    float GetLevel(int32_t stream, int32_t which) override { return Sound.SSound->GetLevel(stream, which); }
    int32_t StreamChannelCount() override { return Sound.SSound->Count(); }
    int32_t EffectChannelCount() override { return Sound.DSound->Count(); }

private:
    TSound& Sound;
};

}  // namespace

// Both parts share the device, the packs, the clock and the decoder.
TSound::TSound(TDDSD7& component, const TPackSet& packs, int32_t streamLength, IClock& clock,
               std::shared_ptr<TVorbisFileDLL> decoder)
    : DSound(std::make_unique<TDSound>(component, packs, clock, decoder)),
      SSound(std::make_unique<TSSound>(component, packs, streamLength, clock, decoder)),
      AnimationLink(std::make_unique<TAnimationSoundLink>(*this)) {}

// The link goes first because it refers to both parts. The stream part's destructor then stops the
// ring before the effect channels are freed.
TSound::~TSound() {
    AnimationLink.reset();
    SSound.reset();
    DSound.reset();
}

void TSound::SetActive(bool on) {
    SSound->SetActive(on);
    DSound->SetActive(on);
}

// Every stream and channel is freed rather than paused, so nothing stays loaded.
void TSound::StopAll() {
    for (int32_t n = 0; n < SSound->Count(); ++n)
        SSound->FreeStream(n);
    for (int32_t n = 0; n < DSound->Count(); ++n)
        DSound->FreeChannel(n);
}

void TSound::SetGroupVolume(uint32_t group, int32_t volume) {
    SSound->SetGroupVolume(group, volume);
    DSound->SetGroupVolume(group, volume);
}

void TSound::UpdateGroupVolumes() {
    SSound->UpdateGroupVolumes();
    DSound->UpdateGroupVolumes();
}

// Effects are written before streams; LoadFromStream reads them in the same order.
void TSound::SaveToStream(TStream& s) {
    DSound->SaveToStream(s);
    SSound->SaveToStream(s);
}

// The size of both parts is checked before either is touched. The streams are loaded even when the
// effects fail, and the result is false if either part fails.
bool TSound::LoadFromStream(TStream* s) {
    if (!s) return true;
    if (s->Remaining() < SavedBytes()) return false;
    const bool effects = DSound->LoadFromStream(s);
    return SSound->LoadFromStream(s) && effects;
}
