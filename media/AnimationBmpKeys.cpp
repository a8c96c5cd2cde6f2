// Key frames of a layer: editing, the search for the key frame in force, the interpolation of a
// layer's state between key frames, and the key stack.
#include <algorithm>
#include <cmath>

#include "foundation/ArgbColours.h"
#include "foundation/uMisc_Math.h"
#include "media/AnimationBmpLib.h"

using AnimationBmpLib::kKeyCount;

namespace {

// Clamps a 64-bit sum into the int32 range, so key times pushed near either limit stop there
// instead of wrapping round.
int32_t Saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Four neighbouring values of one field and the curve between the middle two.
struct TSpan {
    // P1 and P2 are the two key frames being interpolated between; P0 and P3 are the ones before
    // and after, and only the B-spline and Hermite curves read them.
    float P0, P1, P2, P3;
};

// The curves of the source and destination. A shake draws from the random state given; without
// one the sixth is the plain decelerating curve (depth, angle and the scales of rotated pictures
// do not shake).
float Curve(uint8_t curve, float p, float f, const TSpan& v, uMisc_Math::TRandomState* shake) {
    using namespace uMisc_Math;
    // Only the low seven bits choose the curve. An unknown curve holds P1 for the whole span,
    // which makes a step.
    switch (static_cast<TABMPCurve>(curve & 127)) {
        case TABMPCurve::Linear:
            return CurveLinear(v.P1, v.P2, f, p);
        case TABMPCurve::BSpline:
            return CurveBSpline(v.P0, v.P1, v.P2, v.P3, f, p);
        case TABMPCurve::Decelerate:
            return CurveDecelerate(v.P1, v.P2, f, p);
        case TABMPCurve::Accelerate:
            return CurveAccelerate(v.P1, v.P2, f, p);
        case TABMPCurve::Hermite:
            return CurveHermite(v.P0, v.P1, v.P2, v.P3, f, 1, 1, p);
        case TABMPCurve::Shake: {
            if (!shake) return CurveDecelerate(v.P1, v.P2, f, p);
            // Largest at the key frame, dying out towards the next.
            const float r = shake->TableRandomFloat(40 * p);
            const float eased = CurveDecelerate(v.P1, v.P2, f, p);
            return static_cast<float>(eased + (static_cast<double>(r) - 20.0 * p) * (1.0 - f));
        }
        default:
            return v.P1;
    }
}

}  // namespace

// Key frames are spaced 1000 apart (0, 1000, 2000, …), so times strictly increase, which FindKey
// relies on. The tensions are set to 100 after ResetKey has zeroed them.
void TABMPLayer10::Reset() {
    Version = 12;
    LayerName = "NoName";
    KeyStackMode = 0;
    for (int32_t k = 0; k < kKeyCount; ++k) {
        ResetKey(k);
        Keys[k].Time = k * 1000;
        Keys[k].SrcTension = 100;
        Keys[k].DstTension = 100;
    }
}

// Keeps the key frame's time so the order of times is not disturbed. An index out of range is
// ignored.
void TABMPLayer10::ResetKey(int32_t k) {
    if (k < 0 || k >= kKeyCount) return;
    TABMPKeyFrame fresh;
    fresh.Time = Keys[k].Time;
    fresh.SrcTension = 0;
    fresh.DstTension = 0;
    Keys[k] = fresh;
}

// d is clamped so key 0 stays at or above 0 and key k stays at least 1 after key k-1. With times
// 0, 1000, 2000, shifting key 1 by -1500 gives d = -999 and key 1 lands at 1. The second loop
// raises any later key that now collides: with following false, shifting key 1 by +1500 puts it at
// 2500, and key 2 is raised from 2000 to 2501.
void TABMPLayer10::ShiftKeyTime(int32_t k, int32_t delta, bool following) {
    if (k < 0 || k >= kKeyCount) return;
    int64_t d = delta;
    if (k == 0 && Keys[0].Time + d < 0) d = -int64_t{Keys[0].Time};
    if (k > 0 && Keys[k].Time + d < Keys[k - 1].Time + int64_t{1}) d = Keys[k - 1].Time + int64_t{1} - Keys[k].Time;
    for (int32_t j = k; j < kKeyCount && (j == k || following); ++j)
        Keys[j].Time = Saturate(Keys[j].Time + d);
    for (int32_t j = 1; j < kKeyCount; ++j)
        if (Keys[j].Time < Keys[j - 1].Time + int64_t{1}) Keys[j].Time = Saturate(Keys[j - 1].Time + int64_t{1});
}

// Returns the last key whose time is at or below the rounded time, or -1 before the first key or
// for NaN. With times 0, 1000, 2000 and time 1499.6, the rounded time is 1500, key 2 is the first
// above it, and the result is 1.
int32_t TABMPLayer10::FindKey(double time) const {
    if (std::isnan(time)) return -1;
    const double r = std::rint(time);
    for (int32_t k = 0; k < kKeyCount; ++k)
        if (Keys[k].Time > r) return k - 1;
    return kKeyCount - 1;
}

void TABMPLayer10::Evaluate(TABMPLayerState& s, double time, uMisc_Math::TRandomState& random) const {
    // Zeroing first means a time before key 0 yields the default state. At the ends the neighbours
    // are clamped: for the last key k2 is k1, so f stays 0.
    s = TABMPLayerState{};
    const int32_t i = FindKey(time);
    if (i < 0) return;
    const TABMPKeyFrame& k0 = Keys[std::max(i - 1, 0)];
    const TABMPKeyFrame& k1 = Keys[i];
    const TABMPKeyFrame& k2 = Keys[std::min(i + 1, kKeyCount - 1)];
    const TABMPKeyFrame& k3 = Keys[std::min(i + 2, kKeyCount - 1)];

    // Progress from k1 to k2, 0 at the last key frame and between key frames of equal time.
    float f = 0;
    if (k2.Time != k1.Time) {
        // With k1 at 1000, k2 at 2000 and time 1250, f is 0.25. q is negative when a time such as
        // 999.6 rounds up onto k1, and the clamp turns that into 0.
        const double q = (time - k1.Time) / (static_cast<double>(k2.Time) - k1.Time);
        f = !(q > 0) ? 0.0f : q >= 1 ? 1.0f : static_cast<float>(q);
    }

    // Kind, images, anchors and command arguments switch at k1 without interpolation.
    s.Kind = k1.Kind;
    s.Mode = AnimationBmpLib::BlendMode(k1.Blend);
    s.SrcAnchor = k1.SrcAnchor;
    s.DstAnchor = k1.DstAnchor;
    s.Image = k1.Image;
    s.Image2 = k1.Image2;
    s.Command = k1.Command;
    s.Arg1 = k1.Arg1;
    s.Arg2 = k1.Arg2;
    s.Arg3 = k1.Arg3;
    s.Arg4 = k1.Arg4;

    // w is truncated: f = 0.25 gives 63. With alphas 200 and 100 that gives (200*192 + 100*63) /
    // 255 = 175.
    const int32_t w = static_cast<int32_t>(f * 255);
    if (k1.ColorLerp == 1) {
        s.AddColor = ArgbColours::BlendARGB(k1.AddColor, k2.AddColor, w);
        s.MulColor = ArgbColours::BlendARGB(k1.MulColor, k2.MulColor, w);
        s.Alpha = (k1.Alpha * (255 - w) + k2.Alpha * w) / 255;
    } else {
        s.AddColor = k1.AddColor;
        s.MulColor = k1.MulColor;
        s.Alpha = k1.Alpha;
    }

    // span reads one field of the four key frames; scaled multiplies first, so 360 in Angle
    // becomes 1 and rotated sizes are read in hundredths.
    auto span = [&](auto field) {
        return TSpan{static_cast<float>(k0.*field), static_cast<float>(k1.*field), static_cast<float>(k2.*field),
                     static_cast<float>(k3.*field)};
    };
    auto scaled = [&](int16_t TABMPKeyFrame::*field, double by) {
        auto v = [&](const TABMPKeyFrame& k) { return static_cast<float>(k.*field * by); };
        return TSpan{v(k0), v(k1), v(k2), v(k3)};
    };
    // The shakes draw from the random table in this order: destination, then source.
    const float dp = k1.DstTension / 100.0f;
    s.DstX = Curve(k1.DstCurve, dp, f, span(&TABMPKeyFrame::DstX), &random);
    s.DstY = Curve(k1.DstCurve, dp, f, span(&TABMPKeyFrame::DstY), &random);
    // Rotated sizes pass no random state, so they neither shake nor use up draws.
    if (s.Kind == static_cast<uint8_t>(TABMPKind::Rotate)) {
        s.DstW = Curve(k1.DstCurve, dp, f, scaled(&TABMPKeyFrame::DstW, 1 / 100.0), nullptr);
        s.DstH = Curve(k1.DstCurve, dp, f, scaled(&TABMPKeyFrame::DstH, 1 / 100.0), nullptr);
    } else {
        s.DstW = Curve(k1.DstCurve, dp, f, span(&TABMPKeyFrame::DstW), &random);
        s.DstH = Curve(k1.DstCurve, dp, f, span(&TABMPKeyFrame::DstH), &random);
    }
    s.Depth = Curve(k1.DstCurve, dp, f, span(&TABMPKeyFrame::Depth), nullptr);
    s.Angle = Curve(k1.DstCurve, dp, f, scaled(&TABMPKeyFrame::Angle, 1 / 360.0), nullptr);
    const float sp = k1.SrcTension / 100.0f;
    s.SrcX = Curve(k1.SrcCurve, sp, f, span(&TABMPKeyFrame::SrcX), &random);
    s.SrcY = Curve(k1.SrcCurve, sp, f, span(&TABMPKeyFrame::SrcY), &random);
    s.SrcW = Curve(k1.SrcCurve, sp, f, span(&TABMPKeyFrame::SrcW), &random);
    s.SrcH = Curve(k1.SrcCurve, sp, f, span(&TABMPKeyFrame::SrcH), &random);

    using uMisc_Math::CurveLinear;
    // The parameters use the linear curve whatever the layer's curves and ColorLerp say.
    s.Param =
        AnimationBmpLib::RoundHalfEven(CurveLinear(static_cast<float>(k1.Param), static_cast<float>(k2.Param), f, 1));
    s.Param2 =
        AnimationBmpLib::RoundHalfEven(CurveLinear(static_cast<float>(k1.Param2), static_cast<float>(k2.Param2), f, 1));
}

// ---- the key stack ----

namespace {
// 255 acts as 1: 128 and 128 give 16384 / 255 = 64.
int32_t MulAlpha(int32_t a, int32_t b) {
    return Saturate(int64_t{a} * b / 255);
}
}  // namespace

// When full, the state is dropped. Each entry above the first holds its state added to the entry
// below, so pushing DstX 10 then DstX 5 leaves 15 on top.
void TKeyStack::Push(const TABMPLayerState& s) {
    if (Count >= kCapacity) return;
    if (Count == 0) {
        Entries[0] = s;
    } else {
        const TABMPLayerState& t = Entries[Count - 1];
        TABMPLayerState& e = Entries[Count];
        e.DstX = s.DstX + t.DstX;
        e.DstY = s.DstY + t.DstY;
        e.SrcX = s.SrcX + t.SrcX;
        e.SrcY = s.SrcY + t.SrcY;
        e.Depth = s.Depth + t.Depth;
        e.Angle = s.Angle + t.Angle;
        e.AddColor = ArgbColours::AddARGB(s.AddColor, t.AddColor);
        e.MulColor = ArgbColours::MulARGB(s.MulColor, t.MulColor);
        e.Alpha = MulAlpha(s.Alpha, t.Alpha);
    }
    ++Count;
}

// Adds the top entry's offsets to a layer's state; sizes are left as they are, and an empty stack
// leaves s unchanged.
void TKeyStack::Apply(TABMPLayerState& s) const {
    if (Count == 0) return;
    const TABMPLayerState& t = Entries[Count - 1];
    s.DstX += t.DstX;
    s.DstY += t.DstY;
    s.Depth += t.Depth;
    s.Angle += t.Angle;
    s.SrcX += t.SrcX;
    s.SrcY += t.SrcY;
    s.AddColor = ArgbColours::AddARGB(s.AddColor, t.AddColor);
    s.MulColor = ArgbColours::MulARGB(s.MulColor, t.MulColor);
    s.Alpha = MulAlpha(s.Alpha, t.Alpha);
}
