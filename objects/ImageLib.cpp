/*
 * Runs one scripted picture object on top of an animation. A fixed-size record keeps what a save
 * game holds: visibility, position and fade tweens, hit and show rectangles, file names, script
 * data, channels and memory-slot flags. The animation does the drawing, motions and sounds. Each
 * frame Update advances the tweens and the animation, and Draw places the result by its anchor.
 * LoadImages loads a main animation file plus up to four pictures replacing its images, or a
 * "rect,..." fill, and keeps copies of "$$$" memory pictures in slots. SaveToStream first pulls
 * live animation values into the record, and LoadFromStream reads the same layout back and
 * rebuilds the animation from it.
 */
#include "objects/ImageLib.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "foundation/FileNames.h"
#include "foundation/PackLib.h"
#include "foundation/SplitString.h"
#include "foundation/StreamStrings.h"
#include "foundation/TextValues.h"
#include "foundation/uMisc_Math.h"
#include "media/ARGB8888CellDrawLib.h"
#include "media/ARGB8888Lib.h"
#include "media/MediaContext.h"
#include "platform/LittleEndian.h"

namespace {

using AnimationBmpLib::kMaxLayers;

// Saturates rather than wraps: 3000000000 becomes 2147483647.
int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Counts bytes, not characters.
std::string Cut(const std::string& text, int32_t capacity) {
    return text.size() > static_cast<size_t>(capacity) ? text.substr(0, static_cast<size_t>(capacity)) : text;
}

std::string WithExtension(const std::string& name, const char* extension) {
    return FileNames::WithoutExtension(name) + extension;
}

// A number of the colour-rectangle text; an empty or unreadable item takes the default.
int64_t RectNumber(const TStringList& items, int32_t i, int64_t def) {
    int64_t v = 0;
    // The item is read as a 64-bit value, in decimal or in hex after a "$"; the caller narrows it.
    return TextValues::TryStrToInt(items[i], 64, TextValues::THexPrefix::Dollar, v) ? v : def;
}

// Time left of a tween after elapsed ms, and its progress in 1024ths of the duration. Products
// are taken in 64 bits: a duration of minutes times 1024 does not fit 32.
int32_t Progress(int32_t& left, int32_t duration, int32_t elapsed) {
    // Example: with duration 500, left 500 and elapsed 250, left becomes 250 and progress is 1024
    // - 250 x 1024 / 500 = 512. Once left reaches 0 the result stays 1024, and a duration below 1
    // finishes at once. A left above the duration would go negative; the clamp holds it at -1,
    // which Ease reads as not started.
    left = Clamp32(std::max<int64_t>(int64_t{left} - elapsed, 0));
    if (duration < 1) return 1024;
    const int64_t p = 1024 - int64_t{left} * 1024 / duration;
    return static_cast<int32_t>(std::clamp<int64_t>(p, -1, 1024));
}

}  // namespace

// ---- record ----

void TImageRecord::Write(TRecordWriter& w) const {
    w.U8(Visible);
    w.U8(Enabled);
    w.I32(SoundVolume);
    w.I32(MotionIndex);
    for (int32_t t : LayerTimes)
        w.I32(t);
    for (uint32_t t : LayerWaits)
        w.U32(t);
    w.I32(X);
    w.I32(Y);
    w.I32(Z);
    w.I32(Alpha);
    w.I32(SoundChannel);
    w.I32(EffectChannel);
    w.Short(Files[0], kFileCapacity);
    w.Short(Files[1], kFileCapacity);
    for (int32_t v : {HitX1,     HitY1,        HitX2,      HitY2,       PointerX,  PointerY,     ShowLeft, ShowTop,
                      ShowRight, ShowBottom,   StartX,     StartY,      StartZ,    TargetX,      TargetY,  TargetZ,
                      MoveLeft,  MoveDuration, AlphaStart, AlphaTarget, AlphaLeft, AlphaDuration})
        w.I32(v);
    w.U8(Easing);
    for (int32_t v : UserInts)
        w.I32(v);
    for (const std::string& s : UserStrings)
        w.Short(s, kUserStringCapacity);
    w.I32(AnchorX);
    w.I32(AnchorY);
    w.U32(InputMask);
    w.U32(DrawMask);
    w.I32(ClickX);
    w.I32(ClickY);
    w.I32(SeenMotion);
    w.U8(Paused);
    for (int i = 2; i < 5; ++i)
        w.Short(Files[static_cast<size_t>(i)], kFileCapacity);
    for (uint8_t f : SlotSaved)
        w.U8(f);
    w.I32(SpeedPercent);
    w.Zero(kReservedSize);
}

// Mirrors Write field for field; a change to either needs the same change in the other.
void TImageRecord::Read(TRecordReader& r) {
    Visible = r.U8();
    Enabled = r.U8();
    SoundVolume = r.I32();
    MotionIndex = r.I32();
    for (int32_t& t : LayerTimes)
        t = r.I32();
    for (uint32_t& t : LayerWaits)
        t = r.U32();
    X = r.I32();
    Y = r.I32();
    Z = r.I32();
    Alpha = r.I32();
    SoundChannel = r.I32();
    EffectChannel = r.I32();
    Files[0] = r.Short(kFileCapacity);
    Files[1] = r.Short(kFileCapacity);
    for (int32_t* v :
         {&HitX1,     &HitY1,        &HitX2,      &HitY2,       &PointerX,  &PointerY,     &ShowLeft, &ShowTop,
          &ShowRight, &ShowBottom,   &StartX,     &StartY,      &StartZ,    &TargetX,      &TargetY,  &TargetZ,
          &MoveLeft,  &MoveDuration, &AlphaStart, &AlphaTarget, &AlphaLeft, &AlphaDuration})
        *v = r.I32();
    Easing = r.U8();
    for (int32_t& v : UserInts)
        v = r.I32();
    for (std::string& s : UserStrings)
        s = r.Short(kUserStringCapacity);
    AnchorX = r.I32();
    AnchorY = r.I32();
    InputMask = r.U32();
    DrawMask = r.U32();
    ClickX = r.I32();
    ClickY = r.I32();
    SeenMotion = r.I32();
    Paused = r.U8();
    for (int i = 2; i < 5; ++i)
        Files[static_cast<size_t>(i)] = r.Short(kFileCapacity);
    for (uint8_t& f : SlotSaved)
        f = r.U8();
    SpeedPercent = r.I32();
    r.Skip(kReservedSize);
}

// ---- life ----

TImageLib::TImageLib(const TPackSet& packs, IAnimationSound* sound)
    : Animation(std::make_unique<TAnimationBMP>(sound)),
      PackSet(&packs),
      SoundFacade(sound),
      // The channels next to the last of each kind; the last ones are left to the scripts.
      DefaultSoundChannel(sound ? sound->StreamChannelCount() - 2 : 0),
      DefaultEffectChannel(sound ? sound->EffectChannelCount() - 2 : 0) {}

TImageLib::~TImageLib() {
    // Without Finalize a derived object is gone already: only this class's own fields are left.
    if (!Finalized) TImageLib::Clear();
}

void TImageLib::Initialize() {
    Clear();
}

// Clears once only; the flag also keeps the destructor from clearing again.
void TImageLib::Finalize() {
    if (Finalized) return;
    Clear();
    Finalized = true;
}

// Leaves a fresh object: empty animation and record, no effect strings and no memory pictures. The
// captured state is then taken from this empty state, so a later RestoreState brings it back.
void TImageLib::Clear() {
    Animation->Clear();
    Record = TImageRecord{};
    EffectStrings = {};
    for (int32_t i = 0; i < kMemorySlots; ++i)
        SetMemoryImage(i, nullptr, {});
    // The reset record does not carry the channels the constructor chose; these calls put them
    // into the record and the animation alike.
    SetSoundChannel(DefaultSoundChannel);
    SetEffectChannel(DefaultEffectChannel);
    CaptureState();
}

// ---- frame ----

int32_t TImageLib::Ease(int32_t start, int32_t end, int32_t progress, int32_t kind, uMisc_Math::TRandomState& random) {
    using namespace uMisc_Math;
    // Progress below 0 means not started and above 1023 means done. In between, t runs from 0 to
    // 1023/1024; for example, progress 512 gives t = 0.5.
    if (progress < 0) return start;
    if (progress > 1023) return end;
    const float t = static_cast<float>(progress) / 1024.0f;
    const auto s = static_cast<float>(start);
    const auto e = static_cast<float>(end);
    float v = 0;
    switch (static_cast<TMoveEasing>(kind)) {
        case TMoveEasing::Linear:
            v = CurveLinear(s, e, t, 1.0f);
            break;
        case TMoveEasing::BSpline:
            v = CurveBSpline(s, s, e, e, t, 1.0f);
            break;
        case TMoveEasing::Decelerate:
            v = CurveDecelerate(s, e, t, 1.0f);
            break;
        case TMoveEasing::Accelerate:
            v = CurveAccelerate(s, e, t, 1.0f);
            break;
        case TMoveEasing::Hermite:
            v = CurveHermite(s, s, e, e, t, 1.0f, 1.0f, 1.0f);
            break;
        case TMoveEasing::Shake:
            // The shake weighs nothing at the end, so the move still stops on its target.
            v = CurveDecelerate(s, e, t, 1.0f) + static_cast<float>(random.TableRandom(40) - 20) * (1.0f - t);
            break;
        // An unknown easing kind jumps straight to the end value.
        default:
            return end;
    }
    // Halves round to the even neighbour.
    return AnimationBmpLib::RoundHalfEven(v);
}

// The mask is not used here. Tweens run whether or not the object is visible, so a hidden object
// still arrives at its target; only the animation waits for visibility.
void TImageLib::Update(uint32_t /*mask*/, int32_t elapsed) {
    TImageRecord& r = Record;
    // One progress value drives X and Y, so they arrive together. Z always moves linearly whatever
    // the easing, and alpha has its own linear fade.
    const int32_t move = Progress(r.MoveLeft, r.MoveDuration, elapsed);
    uMisc_Math::TRandomState& random = Animation->RandomState();
    r.X = Ease(r.StartX, r.TargetX, move, r.Easing, random);
    r.Y = Ease(r.StartY, r.TargetY, move, r.Easing, random);
    r.Z = Ease(r.StartZ, r.TargetZ, move, static_cast<int32_t>(TMoveEasing::Linear), random);
    const int32_t fade = Progress(r.AlphaLeft, r.AlphaDuration, elapsed);
    r.Alpha = Ease(r.AlphaStart, r.AlphaTarget, fade, static_cast<int32_t>(TMoveEasing::Linear), random);

    if (!r.Visible) return;
    // A paused object still pushes its hit area and checks its motion, only with no time passing.
    Animation->Advance(r.Paused ? 0 : elapsed);
    // Advance has just refilled the hit stack with the frame's own areas.
    Animation->HitStack.Push(r.HitX1, r.HitY1, r.HitX2, r.HitY2, 0);
    const int32_t motion = Animation->GetMotionIndex();
    // SeenMotion lives in the record, so after a load the change is measured against the saved
    // value.
    if (motion != r.SeenMotion && OnMotionChange) OnMotionChange(*this);
    Record.SeenMotion = motion;
}

// Alpha outside 0..255 is clamped, so a fade past 255 draws opaque. A mask sharing no bit with
// DrawMask skips the draw.
void TImageLib::Draw(TARGB8888CellDraw* target, uint32_t mask, int32_t dx, int32_t dy) {
    const TImageRecord& r = Record;
    const int32_t alpha = std::clamp(r.Alpha, 0, 255);
    if (!target || (r.DrawMask & mask) == 0 || !r.Visible || r.Files[0].empty() || alpha == 0) return;
    // A show rectangle counts only when its width and height are both non-zero; then the object is
    // drawn only while the pointer is inside it.
    const bool showRect = r.ShowLeft != r.ShowRight && r.ShowTop != r.ShowBottom;
    if (showRect && !PointerInShowRect()) return;
    // The anchor moves the drawing point back by none, half or all of the current size. The sums
    // are taken in 64 bits and saturated.
    const int64_t x = int64_t{r.X} + dx - AnchorOffset(r.AnchorX, GetWidth());
    const int64_t y = int64_t{r.Y} + dy - AnchorOffset(r.AnchorY, GetHeight());
    Animation->Draw(target, Clamp32(x), Clamp32(y), r.Z, alpha, 0xFFFFFF, 0);
}

// ---- states ----

void TImageLib::Show() {
    Record.Visible = 1;
    Record.Enabled = 1;
}

void TImageLib::Hide() {
    Record.Visible = 0;
    Record.Enabled = 0;
}

void TImageLib::Enable() {
    // "*Enable" is played forced only when the object was not enabled before the call; enabling an
    // enabled object just sets both flags.
    const bool was = IsEnabled();
    Record.Visible = 1;
    Record.Enabled = 1;
    if (!was) SetMotion("*Enable", true);
}

// An enabled, visible object with "*Disable" stays visible but disabled while that motion plays;
// any other enabled object is hidden. A disabled but visible object is left as it is, so a running
// disable motion is not cut short, and a disabled hidden object is hidden again.
void TImageLib::Disable() {
    if (IsEnabled()) {
        if (IsVisible() && MotionIndexOf("*Disable") >= 0) {
            // Chosen while still enabled, so that choosing it does not hide the object.
            SetMotion("*Disable", false);
            Record.Enabled = 0;
        } else {
            Hide();
        }
    } else if (!IsVisible()) {
        Hide();
    }
}

// Entering the hit area picks "*OnMouse". Leaving picks "*OffMouse" only while "*OnMouse" is
// current (names compared in lower case), so an object that was not hovered keeps its motion.
// Neither choice is forced, so a motion already playing is not restarted on every move.
void TImageLib::UpdateHover() {
    const std::string current = ClassLib::LowerAscii(GetCurrentMotionName());
    int32_t next = -1;
    if (HitTest(Record.PointerX, Record.PointerY))
        next = MotionIndexOf("*OnMouse");
    else if (current == "*onmouse")
        next = MotionIndexOf("*OffMouse");
    if (next >= 0) SetMotionByIndex(next, false);
}

// The pointer is stored even when input is ignored, because Draw's show rectangle and later hover
// checks read it.
void TImageLib::MouseMove(uint32_t mask, int32_t x, int32_t y) {
    Record.PointerX = x;
    Record.PointerY = y;
    if (IsEnabled() && (Record.InputMask & mask) != 0) UpdateHover();
}

// Files, the enabled flag and the motion name are kept apart from the record, for RestoreState.
void TImageLib::CaptureState() {
    CapturedFiles = Record.Files;
    CapturedEnabled = Record.Enabled;
    CapturedMotion = GetCurrentMotionName();
}

void TImageLib::RestoreState() {
    // Copies: the load below may capture again.
    const TFiles files = CapturedFiles;
    const std::string motion = CapturedMotion;
    const bool enabled = CapturedEnabled != 0;
    // Unforced, so files that are already loaded and not memory pictures are kept.
    LoadImages(files, false, false);
    if (enabled)
        Enable();
    else
        Hide();
    // A motion saved as a number, in decimal or "$" hex, is chosen by index and any other text by
    // name. Either way the motion restarts.
    int64_t index = 0;
    if (TextValues::TryStrToInt(motion, 32, TextValues::THexPrefix::Dollar, index))
        SetMotionByIndex(static_cast<int32_t>(index), true);
    else
        SetMotion(motion, true);
}

// ---- motions ----

void TImageLib::SetMotion(const std::string& name, bool force) {
    SetMotionByIndex(MotionIndexOf(name), force);
}

// An index of -1 is ignored, and so is the current motion unless forced. Choosing a motion hides a
// disabled object, which is why Disable chooses first. The record takes the index back from the
// animation rather than the one asked for.
void TImageLib::SetMotionByIndex(int32_t index, bool force) {
    if (index == -1) return;
    if (index == GetMotionIndex() && !force) return;
    if (!IsEnabled()) Hide();
    Animation->SetMotion(index);
    Record.MotionIndex = GetMotionIndex();
}

std::string TImageLib::GetMotionName(int32_t index) const {
    std::string name;
    Animation->GetMotionName(index, name);
    return name;
}

// ---- place ----

void TImageLib::MoveTo(int32_t x, int32_t y, int32_t z, int32_t ms) {
    // The new move starts from the previous target, not the current position, and runs its full
    // duration again.
    TImageRecord& r = Record;
    r.StartX = r.TargetX;
    r.StartY = r.TargetY;
    r.StartZ = r.TargetZ;
    r.TargetX = x;
    r.TargetY = y;
    r.TargetZ = z;
    r.MoveLeft = r.MoveDuration = ms;
    // 0 ms places the object at once; a negative time also finishes on the next Update, since
    // Progress treats a duration below 1 as done.
    if (ms == 0) {
        r.X = x;
        r.Y = y;
        r.Z = z;
    }
}

void TImageLib::FadeTo(int32_t alpha, int32_t ms) {
    TImageRecord& r = Record;
    // As in MoveTo, the fade starts from the previous target alpha.
    r.AlphaStart = r.AlphaTarget;
    r.AlphaTarget = alpha;
    r.AlphaLeft = r.AlphaDuration = ms;
    if (ms == 0) r.Alpha = alpha;
}

// Any anchor other than Centre and End counts as the start edge. Example: a width of 101 centred
// gives 50.
int32_t TImageLib::AnchorOffset(int32_t anchor, int32_t size) const {
    switch (static_cast<TImageAnchor>(anchor)) {
        case TImageAnchor::Centre:
            return size / 2;
        case TImageAnchor::End:
            return size;
        default:
            return 0;
    }
}

// Converts the target position from the object's own anchor to the point asked for. Example: with
// a Centre anchor, width 100 and TargetX 400, Centre gives 400, End gives 450 and any other point
// 350. The target is used, so during a move this is where the object is heading.
int32_t TImageLib::GetAnchorX(int32_t point) const {
    const int32_t w = GetWidth();
    return Clamp32(int64_t{Record.TargetX} - AnchorOffset(Record.AnchorX, w) + AnchorOffset(point, w));
}

int32_t TImageLib::GetAnchorY(int32_t point) const {
    const int32_t h = GetHeight();
    return Clamp32(int64_t{Record.TargetY} - AnchorOffset(Record.AnchorY, h) + AnchorOffset(point, h));
}

// ---- pointer ----

bool TImageLib::HitTest(int32_t x, int32_t y) const {
    // Hit areas are tested relative to the corner given by GetAnchorX(0) and GetAnchorY(0) at the
    // target position.
    return Animation->HitStack.HitTest(Clamp32(int64_t{x} - GetAnchorX(0)), Clamp32(int64_t{y} - GetAnchorY(0)));
}

// Takes effect from the next Update, which pushes this rectangle onto the hit stack.
void TImageLib::SetHitRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Record.HitX1 = x1;
    Record.HitY1 = y1;
    Record.HitX2 = x2;
    Record.HitY2 = y2;
}

void TImageLib::SetShowRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Record.ShowLeft = left;
    Record.ShowTop = top;
    Record.ShowRight = right;
    Record.ShowBottom = bottom;
}

// Half-open: the left and top edges are inside, the right and bottom ones are not. Offsets are
// taken from the same corner HitTest uses.
bool TImageLib::PointerInShowRect() const {
    const TImageRecord& r = Record;
    const int64_t left = GetAnchorX(0);
    const int64_t top = GetAnchorY(0);
    return left + r.ShowLeft <= r.PointerX && r.PointerX < left + r.ShowRight && top + r.ShowTop <= r.PointerY &&
           r.PointerY < top + r.ShowBottom;
}

// ---- sound ----

void TImageLib::SetSoundChannel(int32_t channel) {
    // The record's sound channel drives the animation's VoiceStream, and its effect channel drives
    // the animation's SoundChannel. RefreshFromAnimation maps them back the same way before a
    // save.
    Record.SoundChannel = channel;
    Animation->VoiceStream = channel;
}

void TImageLib::SetEffectChannel(int32_t channel) {
    Record.EffectChannel = channel;
    Animation->SoundChannel = channel;
}

void TImageLib::SetSoundVolume(int32_t volume) {
    Record.SoundVolume = volume;
    // Kept in the record too, because clearing or loading the animation loses its own value and
    // the record puts it back.
    Animation->Volume = volume;
}

// ---- script data ----

int32_t TImageLib::UserInt(int32_t index) const {
    // Only indexes 0..3 are kept: other indexes read as 0 or empty, and writes to them are
    // dropped.
    return index >= 0 && index < 4 ? Record.UserInts[static_cast<size_t>(index)] : 0;
}

std::string TImageLib::UserString(int32_t index) const {
    return index >= 0 && index < 4 ? Record.UserStrings[static_cast<size_t>(index)] : std::string();
}

void TImageLib::SetUserInt(int32_t index, int32_t value) {
    if (index >= 0 && index < 4) Record.UserInts[static_cast<size_t>(index)] = value;
}

void TImageLib::SetUserString(int32_t index, const std::string& text) {
    // Cut to the capacity the saved record has room for.
    if (index >= 0 && index < 4)
        Record.UserStrings[static_cast<size_t>(index)] = Cut(text, TImageRecord::kUserStringCapacity);
}

// 0 means normal speed, so a zeroed record plays at 1x; -1 gives speed 0. Example: 150 gives 1.5.
float TImageLib::SpeedFromPercent(int32_t percent) {
    if (percent == 0) return 1.0f;
    if (percent == -1) return 0.0f;
    return static_cast<float>(percent) / 100.0f;
}

// The inverse of SpeedFromPercent, except that a speed rounding to 0 percent, such as 0.004, is
// stored as -1 and so comes back as 0.
int32_t TImageLib::PercentFromSpeed(float speed) {
    const int32_t percent = AnimationBmpLib::RoundHalfEven(static_cast<double>(speed) * 100.0);
    return percent == 0 ? -1 : percent;
}

// ---- pictures ----

bool TImageLib::IsMemoryImageName(const std::string& name) {
    return name.size() >= 3 && name.compare(0, 3, "$$$") == 0;
}

// Only a "$$$" name with a stream fills the slot: the whole stream is copied from its start and
// the caller's position is put back. Anything else empties the slot, name included.
void TImageLib::SetMemoryImage(int32_t slot, TStream* stream, const std::string& name) {
    if (slot < 0 || slot >= kMemorySlots) return;
    std::unique_ptr<TMemoryStream> copy;
    if (stream && IsMemoryImageName(name)) {
        const int64_t position = stream->Position();
        copy = std::make_unique<TMemoryStream>();
        copy->CopyFrom(*stream, 0);
        copy->SetPosition(0);
        stream->SetPosition(position);
    }
    const auto i = static_cast<size_t>(slot);
    MemoryStreams[i] = std::move(copy);
    MemoryNames[i] = MemoryStreams[i] ? name : std::string();
}

void TImageLib::ApplyImageEffects() {
    // Effect strings beyond the animation's image count are not applied.
    const int32_t n = std::min(kEffectCount, Animation->Images->Count());
    for (int32_t i = 0; i < n; ++i)
        Animation->Images->Items[static_cast<size_t>(i)]->SetEffect(EffectStrings[static_cast<size_t>(i)]);
}

// With useSlots the memory pictures stay, so a following load can take them from the slots.
void TImageLib::ClearImages(bool useSlots) {
    Animation->Clear();
    // The animation's own reset would forget the volume the record keeps for it.
    Animation->Volume = Record.SoundVolume;
    Record.Files = {};
    if (!useSlots)
        for (int32_t i = 0; i < kMemorySlots; ++i)
            SetMemoryImage(i, nullptr, {});
}

// An empty name gives null. A slot picture is used only when slots are allowed and the names match
// ignoring ASCII case; otherwise the pack set loads the file. The slot then follows the result: a
// "$$$" file keeps a copy, and anything else, or a failed load, empties the slot.
std::unique_ptr<TMemoryStream> TImageLib::OpenFile(int32_t slot, const std::string& name, bool useSlots) {
    std::unique_ptr<TMemoryStream> stream;
    const auto i = static_cast<size_t>(slot);
    if (!name.empty()) {
        if (useSlots && MemoryStreams[i] && ClassLib::SameTextAscii(MemoryNames[i], name)) {
            stream = std::make_unique<TMemoryStream>();
            stream->CopyFrom(*MemoryStreams[i], 0);
        } else {
            stream = PackSet->LoadFile(name);
        }
    }
    SetMemoryImage(slot, stream.get(), name);
    // Reading starts from the beginning, whatever position the copy or the load left.
    if (stream) stream->SetPosition(0);
    return stream;
}

std::string TImageLib::LoadName(const std::string& name) {
    // Each memory-picture load gets a name of its own, so no two loads share one: the third load
    // of "$$$face" becomes "3_$$$face".
    if (!IsMemoryImageName(name)) return name;
    // Without the game's caches nothing is shared, and the object's own count serves.
    uint32_t& loads = Animation->Media ? Animation->Media->Pictures.MemoryLoads : OwnMemoryLoads;
    return std::to_string(++loads) + "_" + name;
}

bool TImageLib::LoadRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    char text[96];
    // The colour is written as eight hex digits after "$", the form RectNumber reads back:
    // 0xFF000080 gives "$ff000080".
    std::snprintf(text, sizeof text, "rect,%d,%d,%d,%d,$%.8x", x, y, w, h, colour);
    return LoadImages(text, "", "", "", "", true, false);
}

bool TImageLib::LoadImages(const std::string& file1, const std::string& file2, const std::string& file3,
                           const std::string& file4, const std::string& file5, bool force, bool useSlots) {
    return LoadImages(TFiles{file1, file2, file3, file4, file5}, force, useSlots);
}

bool TImageLib::LoadImages(const TFiles& files, bool force, bool useSlots) {
    // An empty main file clears the object and counts as success.
    if (files[0].empty()) {
        ClearImages(useSlots);
        return true;
    }
    // "rect,x,y,w,h,colour": exactly six items.
    {
        // Lower-cased before splitting, so "RECT" works too; any count other than six falls
        // through to a file load. Unreadable items take 0, 0, 800, 600 and 0xFFFFFFFF in turn.
        const auto items = SplitString::SplitString(",", ClassLib::LowerAscii(files[0]), false, false, 0);
        if (items->Count() == 6 && (*items)[0] == "rect") {
            ClearImages(useSlots);
            Animation->SetFillRect(
                static_cast<int32_t>(RectNumber(*items, 1, 0)), static_cast<int32_t>(RectNumber(*items, 2, 0)),
                static_cast<int32_t>(RectNumber(*items, 3, 800)), static_cast<int32_t>(RectNumber(*items, 4, 600)),
                static_cast<uint32_t>(RectNumber(*items, 5, 0xFFFFFFFF)));
            // The text is recorded as given, not lower-cased. A rectangle leaves visibility
            // unchanged.
            Record.Files[0] = Cut(files[0], TImageRecord::kFileCapacity);
            return true;
        }
    }

    TFiles resolved;
    for (size_t i = 0; i < files.size(); ++i)
        if (!files[i].empty()) resolved[i] = PackSet->ResolveFileName(files[i]);
    // A main file that does not resolve clears the object and fails the load.
    if (resolved[0].empty()) {
        ClearImages(useSlots);
        return false;
    }
    // An unforced load with the same resolved names returns at once, unless any name is a memory
    // picture; memory pictures are always reloaded.
    if (!force) {
        bool same = true;
        for (size_t i = 0; i < resolved.size(); ++i)
            if (resolved[i] != Record.Files[i] || IsMemoryImageName(resolved[i])) same = false;
        if (same) return true;
    }

    // A real load leaves the object hidden, and the caller shows it again.
    Hide();
    // Slots are kept or emptied before anything opens, so without useSlots OpenFile cannot reuse
    // an old slot picture.
    ClearImages(useSlots);
    bool loaded = false;
    if (const std::unique_ptr<TMemoryStream> main = OpenFile(0, resolved[0], useSlots))
        loaded = Animation->LoadFromStream(main.get(), LoadName(resolved[0]));
    if (loaded) {
        // The record's volume is put back into the animation after the load.
        Animation->Volume = Record.SoundVolume;
        // The pictures that replace the animation's own are read first and decoded together;
        // each then replaces its record in order, as one read after the other would.
        std::array<std::unique_ptr<TMemoryStream>, kFileCount> pictures;
        std::array<std::string, kFileCount> names;
        std::vector<TARGB8888Manager::TPrepareItem> prepare;
        for (size_t i = 1; i < pictures.size(); ++i) {
            pictures[i] = OpenFile(static_cast<int32_t>(i), resolved[i], useSlots);
            if (!pictures[i]) continue;
            names[i] = LoadName(resolved[i]);
            // Picture i replaces image i - 1, so only pictures that have an image to replace join
            // the batch decode; the others still go to LoadImageData.
            if (static_cast<int32_t>(i) <= Animation->Images->Count())
                prepare.emplace_back(names[i], std::span<const uint8_t>(pictures[i]->Data));
        }
        const std::vector<std::string> prepared =
            Animation->Media ? Animation->Media->Pictures.Prepare(prepare) : std::vector<std::string>();
        for (size_t i = 1; i < pictures.size(); ++i)
            if (pictures[i]) Animation->LoadImageData(static_cast<int32_t>(i) - 1, pictures[i].get(), names[i]);
        // Unprepare releases what the batch prepared, after every picture has been loaded.
        if (Animation->Media) Animation->Media->Pictures.Unprepare(prepared);
        // The record holds the resolved names, each cut to capacity; on failure all of them are
        // cleared.
        for (size_t i = 0; i < resolved.size(); ++i)
            Record.Files[i] = Cut(resolved[i], TImageRecord::kFileCapacity);
    } else {
        Record.Files = {};
    }
    // Effect strings are applied after every load, successful or not.
    ApplyImageEffects();
    return loaded;
}

// ---- saved state ----

void TImageLib::RefreshFromAnimation() {
    // Pulls the values the animation changes by itself into the record, so a save holds them.
    // Layer times are rounded half-even to whole numbers.
    TImageRecord& r = Record;
    r.SoundChannel = Animation->VoiceStream;
    r.EffectChannel = Animation->SoundChannel;
    r.MotionIndex = Animation->GetMotionIndex();
    r.SpeedPercent = PercentFromSpeed(Animation->Speed);
    for (size_t l = 0; l < static_cast<size_t>(kMaxLayers); ++l) {
        r.LayerTimes[l] = AnimationBmpLib::RoundHalfEven(Animation->LayerTime[l]);
        r.LayerWaits[l] = static_cast<uint32_t>(Animation->LayerWait[l]);
    }
}

namespace {

// The picture of a memory slot as a JPEG of quality 90; false when it cannot be decoded or encoded.
bool EncodeSlot(const TMemoryStream& slot, const std::string& name, std::string& jpeg) {
    // A copy of the bytes is decoded, so the slot's own stream position is untouched.
    TMemoryStream bytes;
    bytes.Data = slot.Data;
    TARGB8888 picture;
    try {
        picture.LoadFromStream(&bytes, name);
    } catch (const EImageLoadError&) {
        return false;
    }
    TMemoryStream out;
    // A picture with no width is refused like a failed decode.
    if (picture.Width() <= 0 || !picture.SaveToJpegStream(&out, 90)) return false;
    jpeg = out.AsString();
    return true;
}

// A saved slot picture decoded under its name and kept as a BMP file; false when it cannot be.
bool DecodeSlot(TMemoryStream& jpeg, const std::string& name, TMemoryStream& bmp) {
    TARGB8888 picture;
    try {
        picture.LoadFromStream(&jpeg, name);
    } catch (const EImageLoadError&) {
        return false;
    }
    // The BMP bytes become the slot's stream, so a restored slot holds a BMP rather than the JPEG.
    return picture.Width() > 0 && picture.SaveToStream(&bmp);
}

}  // namespace

// Layout: the fixed record, then every effect string, then, for each slot flagged in SlotSaved,
// its name with ".jpg", a 32-bit little-endian size and the JPEG bytes. LoadFromStream reads it
// back in the same order.
bool TImageLib::SaveToStream(TStream* stream) {
    if (!stream) return false;
    // Live animation values come first, so the record written below is current.
    RefreshFromAnimation();
    // A slot whose picture cannot be encoded is not announced, so the record never promises a
    // picture that does not follow.
    std::array<std::string, kMemorySlots> jpegs;
    for (size_t i = 0; i < static_cast<size_t>(kMemorySlots); ++i) {
        const bool filled = MemoryStreams[i] && !MemoryNames[i].empty();
        Record.SlotSaved[i] = filled && EncodeSlot(*MemoryStreams[i], MemoryNames[i], jpegs[i]) ? 1 : 0;
    }
    TRecordWriter w(TImageRecord::kSize);
    Record.Write(w);
    w.WriteTo(*stream);
    for (const std::string& effect : EffectStrings)
        StreamStrings::WriteStreamString(stream, effect);
    for (size_t i = 0; i < static_cast<size_t>(kMemorySlots); ++i) {
        if (!Record.SlotSaved[i]) continue;
        StreamStrings::WriteStreamString(stream, WithExtension(MemoryNames[i], ".jpg"));
        LittleEndian::Write32(*stream, static_cast<uint32_t>(jpegs[i].size()));
        stream->WriteBuffer(jpegs[i].data(), static_cast<int64_t>(jpegs[i].size()));
    }
    return true;
}

// Starts from Clear, so any failure leaves a cleared object and returns false. A slot picture that
// no longer decodes does not fail the load.
bool TImageLib::LoadFromStream(TStream* stream) {
    if (!stream) return false;
    Clear();
    std::vector<uint8_t> bytes;
    if (!ReadRecordBytes(*stream, TImageRecord::kSize, bytes)) return false;
    TImageRecord saved;
    TRecordReader reader(bytes);
    saved.Read(reader);

    std::array<std::string, kEffectCount> effects;
    for (std::string& effect : effects)
        if (!StreamStrings::ReadStreamString(stream, effect)) return false;
    for (size_t i = 0; i < static_cast<size_t>(kMemorySlots); ++i) {
        if (saved.SlotSaved[i] != 1) continue;
        std::string name;
        uint32_t size = 0;
        if (!StreamStrings::ReadStreamString(stream, name) || !LittleEndian::Read32(*stream, size) ||
            size > static_cast<uint64_t>(stream->Remaining())) {
            Clear();
            return false;
        }
        TMemoryStream jpeg;
        jpeg.Data.resize(size);
        stream->ReadBuffer(jpeg.Data.data(), size);
        // A picture that no longer decodes leaves its slot empty; the load goes on.
        TMemoryStream bmp;
        // The restored slot is named with ".bmp", matching the bytes it now holds.
        if (DecodeSlot(jpeg, name, bmp)) SetMemoryImage(static_cast<int32_t>(i), &bmp, WithExtension(name, ".bmp"));
    }
    // Effect strings are set before loading, so the load's ApplyImageEffects uses them.
    EffectStrings = effects;

    // Forced and with slots, so the restored memory pictures are used instead of the pack set.
    if (!saved.Files[0].empty()) LoadImages(saved.Files, true, true);
    SetSoundVolume(saved.SoundVolume);
    SetSoundChannel(saved.SoundChannel);
    SetEffectChannel(saved.EffectChannel);
    Animation->Speed = SpeedFromPercent(saved.SpeedPercent);
    // The motion is set on the animation directly, not through SetMotionByIndex, so a disabled
    // object is not hidden by it.
    Animation->SetMotion(saved.MotionIndex);
    for (int32_t l = 0; l < kMaxLayers; ++l) {
        Animation->SetLayerTime(l, saved.LayerTimes[static_cast<size_t>(l)]);
        Animation->SetLayerWait(l, static_cast<int32_t>(saved.LayerWaits[static_cast<size_t>(l)]));
    }
    Animation->SyncKeyIndices();
    if (saved.Visible == 1) Show();
    // The whole saved record replaces the one the calls above built, including tweens, pointer and
    // flags.
    Record = saved;
    return true;
}
