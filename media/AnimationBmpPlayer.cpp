// The animation player: per-layer clocks and waits, the commands of the key frames, the hit
// areas, and the recording of a frame into the compositor.
#include <algorithm>
#include <cmath>

#include "foundation/ArgbColours.h"
#include "foundation/uMisc_Math.h"
#include "media/ARGB8888CellDrawLib.h"
#include "media/AnimationBmpLib.h"
#include "media/MediaContext.h"

using AnimationBmpLib::kKeyCount;
using AnimationBmpLib::kMaxLayers;
using AnimationBmpLib::RoundHalfEven;

namespace {

// Advance splits elapsed time into steps of at most this many milliseconds, so key frame commands
// are checked at least this often; 120 ms runs as steps of 50, 50 and 20.
constexpr int32_t kStepMs = 50;
// Index of each layer's last key frame, whose time is where that layer's clock stops; indexing
// Keys with it requires every layer to hold kKeyCount key frames.
constexpr int32_t kLastKey = kKeyCount - 1;

// Scales a by b as a fraction of 255, in 64 bits and clamped to the int32 range; 200 and 128 give
// 25600 / 255, which truncates to 100.
int32_t MulAlpha(int32_t a, int32_t b) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} * b / 255, INT32_MIN, INT32_MAX));
}

// Clamps rather than wraps, so 40000 becomes 32767 and -40000 becomes -32768.
int16_t Short(int32_t v) {
    return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

}  // namespace

// ---- hit stack ----

void THitStack::Push(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t id) {
    // Pushes are dropped once the stack is full, and so are rectangles whose two corners coincide;
    // a rectangle with zero width but some height is still stored.
    if (Count >= kCapacity || (x1 == x2 && y1 == y2)) return;
    Items[Count++] = TRect{x1, y1, x2, y2, id};
}

// Edges are half-open: X1 and Y1 are inside, X2 and Y2 are not. A rectangle whose second corner
// lies before its first never matches. Only whether some area was hit is reported, not its id.
bool THitStack::HitTest(int32_t x, int32_t y) const {
    for (int32_t i = 0; i < Count; ++i) {
        const TRect& r = Items[i];
        if (r.X1 <= x && x < r.X2 && r.Y1 <= y && y < r.Y2) return true;
    }
    return false;
}

// ---- life ----

TAnimationBMP::TAnimationBMP(IAnimationSound* sound)
    : TABMPBaseClass(nullptr, "none"),
      Sound(sound),
      Data(std::make_unique<TABMPData10>(this)),
      Images(std::make_unique<TABMPImage10>(this)),
      Sounds(std::make_unique<TABMPSound10>(this)) {
    // SetMotion ignores an index with no motion behind it, so with an empty motion list Motion
    // keeps the value it already had.
    Clear();
    SetMotion(0);
}

TAnimationBMP::~TAnimationBMP() = default;

// A generator lent by a parent animation (set while drawing this one nested) takes precedence;
// otherwise an owned one is created on first use and kept for later calls.
uMisc_Math::TRandomState& TAnimationBMP::RandomState() {
    if (Random) return *Random;
    if (!OwnRandom) OwnRandom = std::make_unique<uMisc_Math::TRandomState>();
    return *OwnRandom;
}

void TAnimationBMP::Clear() {
    Version = 11;
    Name = "none";
    Volume = 255;
    // The data is reset before SetMotion below, so that call sees the reset motion list.
    Data->Reset();
    LastMotion = 0;
    // -1 marks a layer as having seen no key yet, so the first key it reaches counts as newly
    // entered.
    LastKey.fill(-1);
    LayerTime.fill(0);
    LayerWait.fill(0);
    SetMotion(0);
    Speed = 1.0f;
    Images->Reset();
    Sounds->Reset();
    HitStack.Clear();
    HitLayers = false;
}

// ---- motions ----

int32_t TAnimationBMP::MotionCount() const {
    return static_cast<int32_t>(Data->Motions.size());
}

// An invalid index changes nothing. Setting LastMotion to -1 makes the next Step run the entry
// commands of the keys the clocks sit on. Each clock starts at the time of the layer's last Start
// key, or 0 if it has none. Only layers up to kMaxLayers are touched, and layers the new motion
// lacks keep their old clocks.
void TAnimationBMP::SetMotion(int32_t i) {
    if (i < 0 || i >= MotionCount()) return;
    Motion = i;
    LastMotion = -1;
    const auto& layers = Data->Motions[static_cast<size_t>(i)]->Layers;
    const size_t n = std::min<size_t>(layers.size(), kMaxLayers);
    for (size_t l = 0; l < n; ++l) {
        LayerTime[l] = 0;
        LayerWait[l] = 0;
        for (const TABMPKeyFrame& k : layers[l]->Keys)
            if (k.Command == static_cast<uint8_t>(TABMPCommand::Start)) LayerTime[l] = k.Time;
    }
}

// Returns the index of the first motion whose name matches under ClassLib::SameTextAscii, or -1
// when none does.
int32_t TAnimationBMP::FindMotion(const std::string& name) const {
    for (int32_t i = 0; i < MotionCount(); ++i)
        if (ClassLib::SameTextAscii(Data->Motions[static_cast<size_t>(i)]->MotionName, name)) return i;
    return -1;
}

void TAnimationBMP::GetMotionName(int32_t i, std::string& name) const {
    // On an invalid index, name is left as it was.
    if (i >= 0 && i < MotionCount()) name = Data->Motions[static_cast<size_t>(i)]->MotionName;
}

// An invalid motion counts as finished, and so does a motion with no layers. Otherwise every
// layer's clock must have reached its last key's time; written as a negation, a NaN clock counts
// as unfinished.
bool TAnimationBMP::IsFinished() const {
    if (Motion < 0 || Motion >= MotionCount()) return true;
    const auto& layers = Data->Motions[static_cast<size_t>(Motion)]->Layers;
    const size_t n = std::min<size_t>(layers.size(), kMaxLayers);
    for (size_t l = 0; l < n; ++l)
        if (!(LayerTime[l] >= layers[l]->Keys[kLastKey].Time)) return false;
    return true;
}

// ---- time ----

void TAnimationBMP::Advance(int32_t ms) {
    // Zero or negative ms runs no step, but the hit areas below are still rebuilt.
    for (int32_t remaining = ms; remaining > 0; remaining -= kStepMs)
        Step(std::min(remaining, kStepMs));
    // Hit areas are rebuilt from scratch after each advance. The pass uses no target and time -1,
    // so it leaves the clocks alone.
    HitStack.Clear();
    // Without hit areas the pass would find nothing and draw no random numbers: skipping it
    // changes nothing but the cost.
    if (HitLayers) Render(nullptr, 0, 0, 0, 0, -1, 0xFFFFFF, 0, true);
}

// Clocks move first, then each layer acts on the key its clock now sits on. Commands that move
// clocks take effect before later layers in the same step look up their keys.
void TAnimationBMP::Step(int32_t dt) {
    if (Motion < 0 || Motion >= MotionCount()) return;
    const auto& layers = Data->Motions[static_cast<size_t>(Motion)]->Layers;
    const size_t n = std::min<size_t>(layers.size(), kMaxLayers);

    // Clocks: a wait eats the step first, the rest moves the clock at the animation's speed; no
    // clock runs past its layer's last key frame.
    for (size_t l = 0; l < n; ++l) {
        const double last = layers[l]->Keys[kLastKey].Time;
        double& clock = LayerTime[l];
        if (clock < last) {
            // 64-bit arithmetic keeps a large wait minus dt from overflowing. With a wait of 30
            // and dt 50, w is -20: the wait clears and the clock moves 20 * Speed. With a wait of
            // 80, w is 30 and the clock stays put.
            const int64_t w = int64_t{LayerWait[l]} - dt;
            if (w <= 0) {
                clock += static_cast<double>(-w) * Speed;
                LayerWait[l] = 0;
            } else {
                LayerWait[l] = static_cast<int32_t>(w);
            }
        }
        // Also pins a NaN clock to the last key.
        if (!(clock < last)) clock = last;
    }

    // Commands.
    for (size_t l = 0; l < n; ++l) {
        const auto& keys = layers[l]->Keys;
        const int32_t i = layers[l]->FindKey(LayerTime[l]);
        // FindKey finds no key at this time; recording that lets the next key reached count as
        // newly entered.
        if (i < 0) {
            LastKey[l] = i;
            continue;
        }
        const TABMPKeyFrame& key = keys[static_cast<size_t>(i)];
        // How far the clock has passed this key, carried through jumps so no time is lost: with a
        // key at 1000, a clock at 1030 and a jump to a key at 200, the clock becomes 230.
        const double over = LayerTime[l] - key.Time;
        // Key frame numbers above 31 name nothing.
        const bool target = key.Arg1 < kKeyCount;
        // These commands run on every step the clock sits on their key, not only on entry.
        switch (static_cast<TABMPCommand>(key.Command)) {
            case TABMPCommand::Jump:
                // A jump to its own key parks the clock on the key's time instead of adding the
                // overshoot.
                if (target) LayerTime[l] = key.Arg1 == i ? key.Time : keys[key.Arg1].Time + over;
                break;
            case TABMPCommand::LipSync:
                // The threshold is Arg2, or 32 when Arg2 is 0. The jump happens only while the
                // voice level is above it.
                if (target && (key.Arg2 != 0 ? key.Arg2 : 32) < VoiceLevel()) LayerTime[l] = keys[key.Arg1].Time + over;
                break;
            case TABMPCommand::End:
                // Every layer jumps to its end, which makes IsFinished true.
                for (size_t j = 0; j < n; ++j)
                    LayerTime[j] = layers[j]->Keys[kLastKey].Time;
                break;
            default:
                break;
        }
        // Entry commands run once, on the first step a layer reaches a key, or after the motion
        // has changed.
        if (Motion != LastMotion || i != LastKey[l]) {
            switch (static_cast<TABMPCommand>(key.Command)) {
                case TABMPCommand::RandomWait:
                    // Arg1 counts seconds, so the bound given to TableRandom is in milliseconds;
                    // the Cs variants below count hundredths of a second instead.
                    LayerWait[l] = RandomState().TableRandom(key.Arg1 * 1000);
                    break;
                case TABMPCommand::Motion:
                    // Every clock, including those of layers the new motion lacks, gets the
                    // overshoot. Returning skips the remaining layers and leaves LastMotion at -1
                    // after a switch, so the next step runs the new motion's entry commands.
                    SetMotion(key.Arg1);
                    for (double& t : LayerTime)
                        t += over;
                    return;
                case TABMPCommand::Wait:
                    LayerWait[l] = key.Arg1 * 1000;
                    break;
                case TABMPCommand::Sound:
                    // The volume is Arg2, or full volume when Arg2 is 0. A nonzero Arg3 makes the
                    // sound loop.
                    PlaySoundData(key.Arg1, key.Arg2 != 0 ? key.Arg2 : 255, key.Arg3 != 0, 0);
                    break;
                case TABMPCommand::RandomWaitCs:
                    LayerWait[l] = RandomState().TableRandom(key.Arg1 * 10);
                    break;
                case TABMPCommand::WaitCs:
                    LayerWait[l] = key.Arg1 * 10;
                    break;
                case TABMPCommand::StopSound:
                    StopSound();
                    break;
                case TABMPCommand::SetTime:
                    // Every clock, not only those of this motion's layers, moves to Arg1 seconds
                    // plus the overshoot, and all waits are cleared.
                    LayerTime.fill(key.Arg1 * 1000 + over);
                    LayerWait.fill(0);
                    break;
                case TABMPCommand::Sync:
                    LayerTime.fill(LayerTime[l]);
                    LayerWait.fill(0);
                    break;
                default:
                    break;
            }
        }
        // Updated after the commands, so entry commands fire once per key.
        LastKey[l] = i;
    }
    // Reached only when no Motion command returned early.
    LastMotion = Motion;
}

void TAnimationBMP::SetLayerTime(int32_t layer, double time) {
    // A layer outside 0 to kMaxLayers - 1, such as -1, sets the clocks of all layers; the layer's
    // wait is cleared as well.
    if (layer >= 0 && layer < kMaxLayers) {
        LayerTime[static_cast<size_t>(layer)] = time;
        LayerWait[static_cast<size_t>(layer)] = 0;
    } else {
        LayerTime.fill(time);
        LayerWait.fill(0);
    }
}

void TAnimationBMP::SetLayerWait(int32_t layer, int32_t ms) {
    // As with SetLayerTime, an out-of-range layer means all layers; the clocks are not touched.
    if (layer >= 0 && layer < kMaxLayers) {
        LayerWait[static_cast<size_t>(layer)] = ms;
    } else {
        LayerWait.fill(ms);
    }
}

// Marks the keys the clocks sit on as already entered, so after clocks are set by hand the next
// Step does not rerun those keys' entry commands. LastMotion is set even when the motion is
// invalid.
void TAnimationBMP::SyncKeyIndices() {
    LastMotion = Motion;
    if (Motion < 0 || Motion >= MotionCount()) return;
    const auto& layers = Data->Motions[static_cast<size_t>(Motion)]->Layers;
    const size_t n = std::min<size_t>(layers.size(), kMaxLayers);
    for (size_t l = 0; l < n; ++l)
        LastKey[l] = layers[l]->FindKey(LayerTime[l]);
}

// ---- drawing ----

void TAnimationBMP::Draw(TARGB8888CellDraw* target, int32_t x, int32_t y, int32_t layer, int32_t alpha,
                         uint32_t multiply, uint32_t add) {
    Render(target, x, y, layer, alpha, -1, multiply, add, false);
}

void TAnimationBMP::Render(TARGB8888CellDraw* target, int32_t x, int32_t y, int32_t layer, int32_t alpha, int32_t time,
                           uint32_t multiply, uint32_t add, bool hitCollection) {
    // Cleared on every pass so transforms pushed in an earlier pass do not carry over.
    KeyStack.Clear();
    if (Motion < 0 || Motion >= MotionCount()) return;
    const auto& layers = Data->Motions[static_cast<size_t>(Motion)]->Layers;
    const size_t n = std::min<size_t>(layers.size(), kMaxLayers);
    // Only the outermost call owns the budget. Nested animations draw from it through the pointer
    // DrawLayer hands them, which caps the total layers drawn across all nesting levels.
    const bool outermost = !NestedBudget;
    if (outermost) {
        BudgetLeft = kNestedLayerBudget;
        NestedBudget = &BudgetLeft;
    }
    // A nested render passes a fixed time, and that time overwrites every layer clock of the
    // nested animation.
    if (time != -1)
        for (size_t l = 0; l < n; ++l)
            LayerTime[l] = time;
    for (size_t l = 0; l < n; ++l) {
        TABMPLayerState s;
        EvaluateLayer(*layers[l], static_cast<int32_t>(l), s, x, y, layer, alpha, hitCollection);
        if (s.Kind == static_cast<uint8_t>(TABMPKind::None)) continue;
        if (hitCollection) {
            if (s.Kind == static_cast<uint8_t>(TABMPKind::HitArea)) {
                float ax = 0, ay = 0;
                AnimationBmpLib::AnchorOffset(s.DstAnchor, s.DstW, s.DstH, ax, ay);
                // The hit area is the destination rectangle shifted by its anchor, with the
                // rounded depth as its id: DstX 100, DstW 40 and an offset of 20 give x from 80 to
                // 120.
                HitStack.Push(RoundHalfEven(s.DstX - ax), RoundHalfEven(s.DstY - ay),
                              RoundHalfEven(static_cast<double>(s.DstX) + s.DstW - ax),
                              RoundHalfEven(static_cast<double>(s.DstY) + s.DstH - ay), RoundHalfEven(s.Depth));
            }
        } else if (target) {
            DrawLayer(*layers[l], s, target, multiply, add);
        }
    }
    if (outermost) NestedBudget = nullptr;
}

void TAnimationBMP::EvaluateLayer(const TABMPLayer10& layer, int32_t index, TABMPLayerState& s, int32_t x, int32_t y,
                                  int32_t depth, int32_t alpha, bool hitCollection) {
    // Starts from a fresh state; an early return below leaves it that way.
    s = TABMPLayerState{};
    const double clock = LayerTime[static_cast<size_t>(index)];
    const int32_t i = layer.FindKey(clock);
    const auto mode = static_cast<TKeyStackMode>(layer.KeyStackMode);
    // Plain layers skip evaluation when they draw nothing, and in a hit pass when they are not hit
    // areas. Layers that push or pop transforms are evaluated whenever a key exists; this is why
    // RefreshHitLayers also counts such layers with shake curves.
    if (mode == TKeyStackMode::Apply) {
        // A plain layer that draws nothing (or, while collecting hits, no hit area) is done.
        if (i < 0) return;
        const uint8_t kind = layer.Keys[static_cast<size_t>(i)].Kind;
        if (kind == static_cast<uint8_t>(TABMPKind::None)) return;
        if (hitCollection && kind != static_cast<uint8_t>(TABMPKind::HitArea)) return;
        layer.Evaluate(s, clock, RandomState());
    } else if (i >= 0) {
        // Layers that pass transforms on are evaluated whatever they draw.
        layer.Evaluate(s, clock, RandomState());
    }

    const bool picturing = s.Kind == static_cast<uint8_t>(TABMPKind::Draw) ||
                           s.Kind == static_cast<uint8_t>(TABMPKind::Stretch) ||
                           s.Kind == static_cast<uint8_t>(TABMPKind::Rotate);
    // A picture layer with an all-zero source rectangle uses the whole picture, or the whole
    // message surface when the image name carries that marker. This applies only when the image
    // index is valid and the picture exists.
    if (picturing && s.SrcX == 0 && s.SrcY == 0 && s.SrcW == 0 && s.SrcH == 0 && s.Image < Images->Items.size()) {
        const TABMPImageData10& record = *Images->Items[s.Image];
        if (const TARGB8888* picture = record.GetImage()) {
            s.SrcW = static_cast<float>(picture->Width());
            s.SrcH = static_cast<float>(picture->Height());
            if (MessageSurfaceOn && MessageSurface && AnimationBmpLib::HasMarker(record.ImageName, "*messurface")) {
                s.SrcW = static_cast<float>(MessageSurface->Width());
                s.SrcH = static_cast<float>(MessageSurface->Height());
            }
        }
    }
    // Rotate treats DstW and DstH as scale factors (see DrawLayer), so both zero means unscaled.
    if (s.Kind == static_cast<uint8_t>(TABMPKind::Rotate) && s.DstW == 0 && s.DstH == 0) s.DstW = s.DstH = 1;

    // Push saves this layer's state before applying the stack; Pop applies the stack and then
    // drops the top. The offsets below are added after this, so each layer gets them once.
    switch (mode) {
        case TKeyStackMode::Apply:
            KeyStack.Apply(s);
            break;
        case TKeyStackMode::Push:
            KeyStack.Push(s);
            KeyStack.Apply(s);
            break;
        case TKeyStackMode::Pop:
            KeyStack.Apply(s);
            KeyStack.Pop();
            break;
        default:
            break;
    }
    s.DstX += static_cast<float>(x);
    s.DstY += static_cast<float>(y);
    s.Depth += static_cast<float>(depth);
    s.Alpha = MulAlpha(s.Alpha, alpha);
}

void TAnimationBMP::DrawLayer(const TABMPLayer10& layer, TABMPLayerState& s, TARGB8888CellDraw* target,
                              uint32_t multiply, uint32_t add) {
    // An image index out of range leaves both record and picture null.
    TABMPImageData10* record = s.Image < Images->Items.size() ? Images->Items[s.Image].get() : nullptr;
    TARGB8888* picture = record ? record->GetImage() : nullptr;
    // Without the game's media (an animation no game shows) message layers are opaque.
    const int32_t messageAlpha = Media ? Media->MessageAlpha : 255;
    // Markers are matched in lowercase and only on names starting with '*'. A name holding both
    // message markers has its alpha scaled twice.
    if (!layer.LayerName.empty() && layer.LayerName[0] == '*') {
        const std::string name = ClassLib::LowerAscii(layer.LayerName);
        if (name.find("*message") != std::string::npos) s.Alpha = MulAlpha(s.Alpha, messageAlpha);
        if (name.find("*mesalpha") != std::string::npos) s.Alpha = MulAlpha(s.Alpha, messageAlpha);
        if (MessageSurfaceOn && name.find("*messurface") != std::string::npos) picture = MessageSurface;
    }
    if (record && !record->ImageName.empty() && record->ImageName[0] == '*') {
        const std::string name = ClassLib::LowerAscii(record->ImageName);
        if (name.find("*mesalpha") != std::string::npos) s.Alpha = MulAlpha(s.Alpha, messageAlpha);
        if (MessageSurfaceOn && name.find("*messurface") != std::string::npos) picture = MessageSurface;
    }
    // White as multiply and 0 as add count as neutral, leaving the layer's own colour as is. The
    // mask drops the alpha byte.
    const uint32_t mul = (multiply == 0xFFFFFF ? s.MulColor : ArgbColours::MulARGB(multiply, s.MulColor)) & 0xFFFFFF;
    const uint32_t addColor = add == 0 ? s.AddColor : ArgbColours::AddARGB(add, s.AddColor) & 0xFFFFFF;
    const auto alpha = static_cast<uint32_t>(std::clamp(s.Alpha, 0, 255));
    // The layer's Param is passed to the compositor as the time argument.
    const auto time = static_cast<uint32_t>(s.Param);

    float sax = 0, say = 0, ax = 0, ay = 0;
    AnimationBmpLib::AnchorOffset(s.SrcAnchor, s.SrcW, s.SrcH, sax, say);
    // The source rectangle is shifted by its anchor: SrcX 0, SrcW 64 and an offset of 32 give left
    // -32 and right 32.
    const float left = s.SrcX - sax, top = s.SrcY - say, right = left + s.SrcW, bottom = top + s.SrcH;
    switch (static_cast<TABMPKind>(s.Kind)) {
        case TABMPKind::Fill:
            AnimationBmpLib::AnchorOffset(s.DstAnchor, s.DstW, s.DstH, ax, ay);
            target->AddFill(alpha, addColor, s.DstX - ax, s.DstY - ay, s.DstX + s.DstW - ax, s.DstY + s.DstH - ay,
                            s.Depth, 0, mul, s.Mode);
            break;
        case TABMPKind::Draw:
            // The destination anchor uses the source size, since Draw does not scale.
            AnimationBmpLib::AnchorOffset(s.DstAnchor, s.SrcW, s.SrcH, ax, ay);
            target->AddDraw(picture, time, s.DstX - ax, s.DstY - ay, left, top, right, bottom, s.Depth, 0, alpha,
                            addColor, mul, s.Mode);
            break;
        case TABMPKind::Stretch:
            AnimationBmpLib::AnchorOffset(s.DstAnchor, s.DstW, s.DstH, ax, ay);
            target->AddStretchDraw(picture, time, s.DstX - ax, s.DstY - ay, s.DstX + s.DstW - ax, s.DstY + s.DstH - ay,
                                   left, top, right, bottom, s.Depth, 0, alpha, addColor, mul, s.Mode);
            break;
        case TABMPKind::Rotate:
            // The anchor places the scaled picture.
            AnimationBmpLib::AnchorOffset(s.DstAnchor, s.SrcW, s.SrcH, ax, ay);
            // The anchor offset is in picture pixels, so it is scaled like the picture.
            ax *= s.DstW;
            ay *= s.DstH;
            target->AddRotateDraw(picture, time, s.DstX - ax, s.DstY - ay, s.DstW, s.DstH, left, top, right, bottom,
                                  s.Depth, s.Angle, alpha, addColor, mul, s.Mode);
            break;
        case TABMPKind::FrameBlend:
            target->AddFrameBlend();
            break;
        case TABMPKind::Nested:
            if (record && record->Animation) {
                TAnimationBMP& nested = *record->Animation;
                // The nested motion is switched only when it differs, so its clocks are not
                // restarted on every frame.
                if (static_cast<int64_t>(s.Image2) != nested.Motion) nested.SetMotion(static_cast<int32_t>(s.Image2));
                // A nested draw costs 1 plus its motion's layer count, or just 1 for an invalid
                // motion. When the shared budget cannot cover it, the nested animation is skipped.
                const int64_t cost = 1 + (nested.Motion < nested.MotionCount()
                                              ? static_cast<int64_t>(nested.Data->Motions[nested.Motion]->Layers.size())
                                              : 0);
                if (*NestedBudget < cost) break;
                *NestedBudget -= cost;
                nested.NestedBudget = NestedBudget;
                // The nested animation draws random numbers from this animation's generator.
                nested.Random = &RandomState();
                AnimationBmpLib::AnchorOffset(s.DstAnchor, static_cast<float>(nested.Data->Width),
                                              static_cast<float>(nested.Data->Height), ax, ay);
                // The nested animation is drawn at this layer's Param time, rounded position and
                // depth, with the combined colours and this layer's alpha.
                nested.Render(target, RoundHalfEven(s.DstX - ax), RoundHalfEven(s.DstY - ay), RoundHalfEven(s.Depth),
                              s.Alpha, s.Param, mul, addColor, false);
                nested.NestedBudget = nullptr;
            }
            break;
        default:
            break;
    }
}

// Turns layer 1 of motion 0 into a looping fill. The colour's top byte is the alpha and its low 24
// bits the colour: 0x80FF0000 gives alpha 128 and colour 0xFF0000. The key at 1000 ms jumps back
// to key 0. Without motion 0 or a second layer, nothing happens.
void TAnimationBMP::SetFillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    if (Data->Motions.empty() || Data->Motions[0]->Layers.size() < 2) return;
    TABMPMotion10& motion = *Data->Motions[0];
    motion.Reset();
    TABMPKeyFrame& first = motion.Layers[1]->Keys[0];
    first.Time = 0;
    // Coordinates beyond the int16 range are clamped by Short.
    first.DstX = Short(x);
    first.DstY = Short(y);
    first.DstW = Short(w);
    first.DstH = Short(h);
    first.MulColor = colour & 0xFFFFFF;
    first.Alpha = static_cast<uint8_t>(colour >> 24);
    first.Kind = static_cast<uint8_t>(TABMPKind::Fill);
    first.Blend = 0;
    TABMPKeyFrame& second = motion.Layers[1]->Keys[1];
    second.Time = 1000;
    second.Command = static_cast<uint8_t>(TABMPCommand::Jump);
    second.Arg1 = 0;
    // The motion was rewritten, so whether hit passes are needed is computed again.
    RefreshHitLayers();
}

// Scans every motion, layer and key, and stops at the first hit area, or the first shake curve on
// a layer that passes transforms on. Masking with 127 ignores the curve byte's top bit.
void TAnimationBMP::RefreshHitLayers() {
    HitLayers = false;
    for (const auto& motion : Data->Motions) {
        for (const auto& layer : motion->Layers) {
            const bool passesOn = layer->KeyStackMode != static_cast<uint8_t>(TKeyStackMode::Apply);
            for (const TABMPKeyFrame& k : layer->Keys) {
                const bool shakes = (k.SrcCurve & 127) == static_cast<uint8_t>(TABMPCurve::Shake) ||
                                    (k.DstCurve & 127) == static_cast<uint8_t>(TABMPCurve::Shake);
                if (k.Kind == static_cast<uint8_t>(TABMPKind::HitArea) || (passesOn && shakes)) {
                    HitLayers = true;
                    return;
                }
            }
        }
    }
}

// ---- sounds ----

int32_t TAnimationBMP::VoiceLevel() const {
    // With no sound interface the level is 0. Otherwise the level is scaled to 0..255 and rounded
    // half-even: 0.5 gives 127.5, which rounds to 128.
    if (!Sound) return 0;
    return RoundHalfEven(static_cast<double>(Sound->GetLevel(VoiceStream, 2)) * 255);
}

// A bad index, or a record without wave data, plays nothing. The sound is loaded into this
// animation's one channel under the animation name followed by the sound name. The animation's
// Volume scales the key's volume: 255 and 128 give 128.
void TAnimationBMP::PlaySoundData(int32_t i, int32_t volume, bool loop, int32_t startMs) {
    if (!Sound || i < 0 || i >= Sounds->Count()) return;
    const TABMPSoundData10& record = *Sounds->Items[static_cast<size_t>(i)];
    if (!record.Wave) return;
    Sound->LoadFromMemory(SoundChannel, *record.Wave.Get(), 2, false, Name + record.SoundName);
    Sound->SetVolume(SoundChannel, MulAlpha(Volume, volume));
    Sound->Play(SoundChannel, loop, startMs);
}

void TAnimationBMP::StopSound() {
    // Only this animation's channel is stopped.
    if (Sound) Sound->Stop(SoundChannel);
}
