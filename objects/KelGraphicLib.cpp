/*
 * Composites the scene for the script interpreter and runs whole-screen and per-layer transitions
 * over it: freezes, fades, rule wipes, colour fades and a ".b" animation coming in. A transition
 * starts through one of the starter methods, which reset the transition image and write kind,
 * layer, elapsed time and duration into Record. UpdateTransition advances the time and changes the
 * kind when a transition ends, Render queues the held picture into the cell drawer, and Present
 * shows the result. Record, the held picture (Held) and the whole-frame picture (Whole) are shared
 * by all of these. SaveToStream and LoadFromStream write and read the record, the transition image
 * and up to two JPEG captures, in that same order.
 */
#include "objects/KelGraphicLib.h"

#include <algorithm>
#include <typeinfo>
#include <vector>

#include "foundation/DisplayComponent.h"
#include "foundation/FileNames.h"
#include "foundation/StreamStrings.h"
#include "foundation/SystemConfigLib.h"
#include "media/AnimationBmpLib.h"
#include "media/MediaContext.h"
#include "media/uSoundLib.h"
#include "objects/KelCameraLib.h"
#include "objects/KelScreenObjects.h"
#include "platform/LittleEndian.h"
#include "script/KelScriptLib.h"

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000;
constexpr uint32_t kUntinted = 0xFFFFFF;
// The held picture of a freeze lies below everything a script puts at 60000 or above.
constexpr int32_t kFreezeLayerLimit = 60000;
// The transition animation's layer, above the freeze limit, so a playing animation covers anything
// a script puts below it.
constexpr int32_t kAnimationLayer = 65500;
// The transition image is updated and drawn whatever its masks say.
constexpr uint32_t kAllBits = 0xFFFFFFFF;
constexpr int32_t kJpegQuality = 90;
constexpr size_t kFileCapacity = 127;
// Flag indices into Record.Flags: a set flag means that capture follows the transition image in a
// saved stream, and LoadFromStream reads it in that order.
constexpr int32_t kCaptureFlag = 0;  // Flags[0]: "Capture.jpg" follows
constexpr int32_t kBufferFlag = 1;   // Flags[1]: "Buffer.jpg" follows

// The picture is only sized here; any filling is left to the caller.
std::unique_ptr<TARGB8888> NewPicture(int32_t w, int32_t h) {
    auto p = std::make_unique<TARGB8888>();
    p->SetSize(w, h);
    return p;
}

// Only the exact extension ".b" counts, as FileNames::ExtensionOf reports it.
bool IsAnimationFile(const std::string& file) {
    return FileNames::ExtensionOf(file) == ".b";
}

}  // namespace

// ---- record ----

void TKelGraphicRecord::Write(TStream& s) const {
    // The order of the fields here must match Read field for field; the static_assert below checks
    // only the total size.
    TRecordWriter w(kSize);
    w.U32(BackColor);
    w.U8(FrameBlend);
    w.Short(TransitionFile, 127);
    w.U8(Kind);
    w.I32(Elapsed);
    w.I32(Duration);
    w.U32(FadeTarget);
    w.U32(FadeStart);
    w.U8(FadeMode);
    w.U8(EffectChannel);
    w.U8(SoundChannel);
    w.I32(Layer);
    for (uint8_t f : Flags)
        w.U8(f);
    for (uint8_t b : Reserved)
        w.U8(b);
    w.WriteTo(s);
}

bool TKelGraphicRecord::Read(TStream& s) {
    std::vector<uint8_t> bytes;
    // A stream shorter than kSize fails here, before any field of this record is changed.
    if (!ReadRecordBytes(s, kSize, bytes)) return false;
    TRecordReader r(bytes);
    BackColor = r.U32();
    FrameBlend = r.U8();
    TransitionFile = r.Short(127);
    Kind = r.U8();
    Elapsed = r.I32();
    Duration = r.I32();
    FadeTarget = r.U32();
    FadeStart = r.U32();
    FadeMode = r.U8();
    EffectChannel = r.U8();
    SoundChannel = r.U8();
    Layer = r.I32();
    for (uint8_t& f : Flags)
        f = r.U8();
    for (uint8_t& b : Reserved)
        b = r.U8();
    return true;
}

// The terms follow the write order, so adding or widening a field means changing kSize, this sum,
// Write and Read together.
static_assert(4 + 1 + 128 + 1 + 4 + 4 + 4 + 4 + 1 + 1 + 1 + 4 + 4 + 2048 == TKelGraphicRecord::kSize);

// ---- life cycle ----

TKelGraphic::TKelGraphic(const TPackSet& packs, IAnimationSound* sound)
    : Cells(std::make_unique<TARGB8888CellDraw>()), TransitionImage(ImageLib::Make<TImageLib>(packs, sound)) {
    Cells->SetScreenSize(ScreenWidth, ScreenHeight);
    // The record starts with the channels the transition image already uses, so "?sc" and "?dc"
    // answer correctly before any "sc" or "dc".
    Record.SoundChannel = static_cast<uint8_t>(TransitionImage->Record.SoundChannel);
    Record.EffectChannel = static_cast<uint8_t>(TransitionImage->Record.EffectChannel);
}

TKelGraphic::~TKelGraphic() = default;

void TKelGraphic::SetSize(int32_t width, int32_t height) {
    // Negative sizes become 0.
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == ScreenWidth && height == ScreenHeight) return;
    ScreenWidth = width;
    ScreenHeight = height;
    Cells->SetScreenSize(width, height);
    // Pictures of the old size are dropped and made again at the new size when next asked for;
    // until the next EndTransition, new ones are not filled black.
    Held.reset();
    Whole.reset();
    MadeBlack = false;
}

std::unique_ptr<TARGB8888> TKelGraphic::NewScreenPicture() const {
    auto p = NewPicture(ScreenWidth, ScreenHeight);
    if (MadeBlack) p->FillRect(0, 0, ScreenWidth, ScreenHeight, kOpaqueBlack);
    return p;
}

TARGB8888& TKelGraphic::HeldPicture() {
    // Made lazily, so a graphic that never freezes or fades never allocates a screen-sized
    // picture.
    if (!Held) Held = NewScreenPicture();
    return *Held;
}

TARGB8888& TKelGraphic::WholeFrame() {
    if (!Whole) Whole = NewScreenPicture();
    return *Whole;
}

void TKelGraphic::Clear() {
    // The record is reset first so that EndTransition sees the default kind; BackColor is set
    // last, after the record reset.
    Record = TKelGraphicRecord();
    EndTransition();
    Cells->Clear();
    ResetTransitionImage();
    Record.BackColor = kOpaqueBlack;
}

void TKelGraphic::InvalidateAll() {
    Cells->InvalidateAll();
}

// ---- transitions ----

void TKelGraphic::SetKind(uint8_t kind) {
    Record.Kind = kind;
    // A kind change forces a full redraw on the next Present, since the screen may now come from a
    // different picture.
    FullRedraw = true;
    Cells->InvalidateAll();
}

void TKelGraphic::ResetTransitionImage() {
    TransitionImage->Clear();
}

void TKelGraphic::GiveHeldPictureToAnimation() {
    TAnimationBMP& animation = *TransitionImage->Animation;
    // The held picture becomes the animation's first image only when the animation has images, so
    // an animation that failed to load is left alone.
    if (animation.Images && animation.Images->Count() > 0) animation.Images->Items[0]->SetImage(&HeldPicture());
}

bool TKelGraphic::TransitionAnimationLoaded() const {
    // Visible alone is not enough: the image must also have a first file.
    return TransitionImage->IsVisible() && !TransitionImage->Record.Files[0].empty();
}

bool TKelGraphic::LoadTransitionImage(const std::string& file) {
    TImageLib& image = *TransitionImage;
    // Loaded afresh every time, and never from the memory pictures of an earlier transition.
    const bool loaded = image.LoadImages(file, "", "", "", "", true, false);
    // The image is placed at the screen origin on the animation layer, then starts its first
    // motion with the channels held in the record.
    image.MoveTo(0, 0, kAnimationLayer, 0);
    GiveHeldPictureToAnimation();
    image.SetMotionByIndex(0, true);
    image.SetSoundChannel(Record.SoundChannel);
    image.SetEffectChannel(Record.EffectChannel);
    image.Show();
    // Its result reports only whether the files loaded; the image is shown either way.
    return loaded;
}

void TKelGraphic::StartTransition(uint8_t kind, int32_t ms, int32_t layer) {
    // Each starter clears the previous transition image and file name, so only one transition is
    // ever in progress.
    ResetTransitionImage();
    Record.TransitionFile.clear();
    SetKind(kind);
    Record.Layer = layer;
    Record.Elapsed = 0;
    Record.Duration = ms;
}

void TKelGraphic::Freeze(int32_t layer) {
    ResetTransitionImage();
    Record.TransitionFile.clear();
    // A second freeze keeps the picture already held: the transition image is cleared but nothing
    // is redrawn.
    if (Record.Kind == tkFreeze) return;
    TARGB8888* frame = Cells->FrameBuffer.get();
    // The scene is drawn up to the given layer into the frame buffer, then copied into the held
    // picture.
    if (OnDraw) OnDraw(0, true, layer);
    frame->Draw(&HeldPicture(), 0, 0, 0, 0, frame->Width(), frame->Height());
    // The held picture shows the layers below the given one; the frame shows the whole scene again.
    if (layer != kWholeScreenLayer && OnDraw) OnDraw(0, true, kWholeScreenLayer);
    // Alpha is forced opaque so the held picture covers the live scene completely when drawn.
    HeldPicture().FillAlpha(0, 0, ScreenWidth, ScreenHeight, 255);
    SetKind(tkFreeze);
    Record.Layer = layer;
    Record.Elapsed = 0;
    Record.Duration = 0;
    Record.FadeTarget = kOpaqueBlack;
    Record.FadeMode = 0;
}

void TKelGraphic::FadeIn(int32_t ms, int32_t layer) {
    StartTransition(tkFadeIn, ms, layer);
}

void TKelGraphic::FadeOut(int32_t ms, int32_t layer) {
    StartTransition(tkFadeOut, ms, layer);
}

void TKelGraphic::RuleIn(int32_t ms, int32_t layer, const std::string& file) {
    StartTransition(tkRuleIn, ms, layer);
    LoadRuleImage(file);
    // The name is cut to 127 characters, the most the record keeps.
    Record.TransitionFile = file.substr(0, kFileCapacity);
}

void TKelGraphic::RuleOut(int32_t ms, int32_t layer, const std::string& file) {
    StartTransition(tkRuleOut, ms, layer);
    LoadRuleImage(file);
    Record.TransitionFile = file.substr(0, kFileCapacity);
}

void TKelGraphic::ColorFade(int32_t ms, int32_t layer, uint32_t color, uint8_t mode) {
    // The old target becomes the new start. With "fdi", the first call (0 ms) sets the colour as
    // target at once, and the second then fades from that colour to its clear form over ms.
    const uint32_t previous = Record.FadeTarget;
    StartTransition(tkColorFade, ms, layer);
    Record.FadeStart = previous;
    Record.FadeTarget = color;
    Record.FadeMode = mode;
}

void TKelGraphic::AnimIn(int32_t ms, int32_t layer, const std::string& file) {
    // Any other file starts nothing and leaves the current kind as it is.
    if (!IsAnimationFile(file)) {
        ResetTransitionImage();
        Record.TransitionFile.clear();
        return;
    }
    StartTransition(tkAnimIn, ms, layer);
    Record.TransitionFile = file.substr(0, kFileCapacity);
    LoadTransitionImage(file);
}

void TKelGraphic::TransitionIn(int32_t ms, int32_t layer, const std::string& file) {
    if (file.empty())
        FadeIn(ms, layer);
    else if (IsAnimationFile(file))
        AnimIn(ms, layer, file);
    else
        RuleIn(ms, layer, file);
}

void TKelGraphic::TransitionOut(int32_t ms, int32_t layer, const std::string& file) {
    if (file.empty())
        FadeOut(ms, layer);
    else if (!IsAnimationFile(file))
        RuleOut(ms, layer, file);
}

void TKelGraphic::EndTransition() {
    TARGB8888* frame = Cells->FrameBuffer.get();
    // The last picture shown stays in the frame buffer: the held picture after a freeze, or the
    // whole-frame result after a fade out, rule out or colour fade.
    if (Record.Kind == tkFreeze)
        HeldPicture().Draw(frame, 0, 0, 0, 0, ScreenWidth, ScreenHeight);
    else if (Record.Kind == tkFadeOut || Record.Kind == tkRuleOut || Record.Kind == tkColorFade)
        WholeFrame().Draw(frame, 0, 0, 0, 0, ScreenWidth, ScreenHeight);
    Record.Elapsed = 0;
    Record.Layer = kWholeScreenLayer;
    Record.Duration = 0;
    Record.FadeTarget = 0;
    Record.FadeMode = 0;
    Record.FrameBlend = 0;
    SetKind(tkNone);
    ResetTransitionImage();
    // Both pictures are opaque black from here on; one not made yet is made so when needed.
    for (TARGB8888* picture : {Held.get(), Whole.get()})
        if (picture) picture->FillRect(0, 0, ScreenWidth, ScreenHeight, kOpaqueBlack);
    // Pictures made later are filled opaque black in NewScreenPicture.
    MadeBlack = true;
}

bool TKelGraphic::LoadRuleImage(const std::string& file) {
    TARGB8888 rule;
    try {
        // Both a false return and a load exception leave the held picture's alpha unchanged.
        if (!rule.LoadFromFile(TransitionImage->Packs(), file)) return false;
    } catch (const EImageLoadError&) {
        return false;
    }
    HeldPicture().SetAlphaFromImage(&rule);
    return true;
}

void TKelGraphic::UpdateTransition(int32_t elapsed) {
    TKelGraphicRecord& r = Record;
    if (r.Elapsed < r.Duration)
        r.Elapsed = static_cast<int32_t>(std::min<int64_t>(int64_t{r.Elapsed} + elapsed, r.Duration));
    const bool done = r.Elapsed >= r.Duration;
    switch (r.Kind) {
        case tkFadeIn:
        case tkRuleIn:
            if (done) SetKind(tkNone);
            break;
        case tkFadeOut:
            // A finished fade out keeps the faded picture on screen as a freeze until
            // EndTransition.
            if (done) SetKind(tkFreeze);
            break;
        case tkRuleOut:
            if (done) {
                // The wipe has brought the held picture in whole; held from now on, its rule alpha
                // would let the scene through wherever the rule picture is 0 or 1.
                HeldPicture().FillAlpha(0, 0, ScreenWidth, ScreenHeight, 255);
                SetKind(tkFreeze);
            }
            break;
        case tkColorFade:
            // A fade that ends on a colour with alpha 0 ends the transition; one ending on a
            // visible colour keeps covering the scene.
            if (done && (r.FadeTarget >> 24) == 0) SetKind(tkNone);
            break;
        case tkAnimIn: {
            // Without an animation there is nothing to wait for.
            if (!TransitionAnimationLoaded()) {
                SetKind(tkNone);
                break;
            }
            TAnimationBMP& animation = *TransitionImage->Animation;
            const int32_t length = animation.Data ? animation.Data->Length : 0;
            // The playback speed is set so the whole animation fits the duration: a length of 2000
            // over a Duration of 1000 gives speed 2.0. Without a length or a duration it plays at
            // speed 1.
            animation.Speed = length > 0 && r.Duration > 0 ? float(double(length) / r.Duration) : 1.0f;
            TransitionImage->Update(kAllBits, elapsed);
            if (animation.IsFinished()) SetKind(tkNone);
            break;
        }
        default:
            break;
    }
}

int32_t TKelGraphic::Step() const {
    // A transition of no time stands at its end: a colour fade to an opaque colour would
    // otherwise show its start colour for as long as it stays.
    if (Record.Duration <= 0) return 255;
    // Long durations: elapsed x 255 needs more than 32 bits.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{Record.Elapsed} * 255 / Record.Duration, 0, 255));
}

bool TKelGraphic::IsWholeScreenTransition() const {
    // Freezes and animations are never whole-screen: they always go through the cell drawer as
    // layers.
    switch (Record.Kind) {
        case tkFadeIn:
        case tkFadeOut:
        case tkRuleIn:
        case tkRuleOut:
        case tkColorFade:
            return Record.Layer == kWholeScreenLayer;
        default:
            return false;
    }
}

// ---- rendering and presenting ----

bool TKelGraphic::Render(int32_t interlace, int32_t maxLayer) {
    const TKelGraphicRecord& r = Record;
    if (r.FrameBlend) Cells->AddFrameBlend();
    const int32_t t = Step();
    // Layered transitions are queued here and composited by Cells->Render; whole-screen ones are
    // finished after rendering, by FinishWholeScreen.
    const bool onLayer = r.Layer != kWholeScreenLayer || r.Kind == tkFreeze || r.Kind == tkAnimIn;
    if (onLayer) {
        const float w = static_cast<float>(HeldPicture().Width()), h = static_cast<float>(HeldPicture().Height());
        const float layer = static_cast<float>(r.Layer);
        TARGB8888* held = &HeldPicture();
        switch (r.Kind) {
            case tkFreeze:
                // A freeze asked for at layer 65000 is drawn at 60000, under anything the script
                // places at 60000 or above.
                Cells->AddDraw(held, 0, 0, 0, 0, 0, w, h, static_cast<float>(std::min(kFreezeLayerLimit, r.Layer)), 0,
                               255, 0, kUntinted, bmCopy);
                break;
            case tkFadeIn:
            case tkFadeOut: {
                const uint32_t alpha = static_cast<uint32_t>(r.Kind == tkFadeIn ? 255 - t : t);
                Cells->AddDraw(held, 0, 0, 0, 0, 0, w, h, layer, 0, alpha, 0, kUntinted, bmBlend);
                break;
            }
            case tkRuleIn:
            case tkRuleOut: {
                const uint32_t level = static_cast<uint32_t>(r.Kind == tkRuleIn ? 255 - t : t);
                Cells->AddRuleDraw(held, level, 0, 0, 0, 0, w, h, layer, 0, 0, kUntinted, bmBlend);
                break;
            }
            case tkColorFade:
                Cells->AddFillRect(ARGB8888Lib::BlendColor(r.FadeStart, r.FadeTarget, t),
                                   static_cast<TBlendMode>(r.FadeMode + 2), 0, 0, w, h, layer, 0);
                break;
            case tkAnimIn:
                // On its own layer whatever the transition's layer is: the animation covers the
                // scene up to the top layers.
                TransitionImage->Draw(Cells.get(), kAllBits, 0, 0);
                break;
            default:
                break;
        }
    }
    // This draws the scene with the queued transition drawings into the frame buffer.
    Cells->Render(r.BackColor, interlace != 0, maxLayer);
    if (IsWholeScreenTransition()) FinishWholeScreen(interlace);
    return true;
}

void TKelGraphic::FinishWholeScreen(int32_t interlace) {
    // The composited result goes into the whole-frame picture, while the frame buffer keeps the
    // plain scene for the next frame.
    const TInterlaceScope scope(WholeFrame(), interlace != 0 ? Cells->Interlace : nullptr);
    const TKelGraphicRecord& r = Record;
    const int32_t t = Step();
    const int32_t w = ScreenWidth, h = ScreenHeight;
    TARGB8888* frame = Cells->FrameBuffer.get();
    TARGB8888* whole = &WholeFrame();
    switch (r.Kind) {
        case tkFadeIn:
            // Fading in, the held picture's weight falls from 255 to 0 as t rises; fading out, it
            // grows with t.
            HeldPicture().FadeDraw(whole, frame, 0, 0, 0, 0, w, h, 255 - t);
            break;
        case tkFadeOut:
            HeldPicture().FadeDraw(whole, frame, 0, 0, 0, 0, w, h, t);
            break;
        case tkRuleIn:
        case tkRuleOut: {
            const int32_t level = r.Kind == tkRuleIn ? 255 - t : t;
            // A wipe at level 0 leaves its destination alone; at the first frame of a wipe out
            // that would show the last transition's frame instead of the scene.
            if (level < 1)
                frame->Draw(whole, 0, 0, 0, 0, w, h);
            else
                HeldPicture().RuleTransition(whole, frame, 0, 0, 0, 0, w, h, level);
            break;
        }
        case tkColorFade:
            frame->FillBlend(whole, 0, 0, w, h, ARGB8888Lib::BlendColor(r.FadeStart, r.FadeTarget, t),
                             static_cast<TBlendMode>(r.FadeMode + 2));
            break;
        default:
            break;
    }
}

// Callers get the picture that will actually be presented during a whole-screen transition.
TARGB8888* TKelGraphic::GetScreenSurface() {
    return IsWholeScreenTransition() ? &WholeFrame() : Cells->FrameBuffer.get();
}

void TKelGraphic::Present(TDDDD7* display, bool full, bool interlace) {
    if (IsWholeScreenTransition()) {
        {
            const TInterlaceScope scope(WholeFrame(), interlace ? Cells->Interlace : nullptr);
            // The scope only covers the draw, so the interlace setting is released before the
            // flip.
            WholeFrame().DrawToSurface(display, 0, 0, 0, 0, ScreenWidth, ScreenHeight);
        }
        if (display) display->Flip(true);
    } else {
        // FullRedraw from a kind change forces a full copy once; it is cleared after every
        // Present.
        Cells->PresentToSurface(display, full || FullRedraw, interlace);
    }
    FullRedraw = false;
}

bool TKelGraphic::SaveScreenshot(TStream& stream) {
    if (!IsWholeScreenTransition()) return Cells->SaveToStream(&stream);
    TARGB8888 picture;
    picture.Assign(&WholeFrame());
    // The copy is made opaque; the whole-frame picture itself keeps its alpha.
    picture.FillAlpha(0, 0, picture.Width(), picture.Height(), 255);
    return picture.SaveToStream(&stream);
}

// ---- saving and loading ----

bool TKelGraphic::SaveToStream(TStream& stream) {
    TKelGraphicRecord record = Record;
    // Flags are set again only for captures that are actually written, so a stale flag in Record
    // never announces a capture that is not there.
    std::fill(std::begin(record.Flags), std::end(record.Flags), 0);
    // JPEG keeps no alpha, so the pictures are encoded as they are: a rule wipe in progress keeps
    // its rule in the held picture's alpha.
    TMemoryStream captures;
    auto capture = [&](const TARGB8888& picture, const char* name, int32_t flag) {
        TMemoryStream jpeg;
        if (!picture.SaveToJpegStream(&jpeg, kJpegQuality)) return false;
        StreamStrings::WriteStreamString(&captures, name);
        LittleEndian::Write32(captures, static_cast<uint32_t>(jpeg.Size()));
        captures.WriteBuffer(jpeg.Memory(), jpeg.Size());
        record.Flags[flag] = 1;
        return true;
    };
    // A colour fade and the idle state need no held picture; every other kind saves it. The frame
    // buffer is always saved.
    if (Record.Kind != tkNone && Record.Kind != tkColorFade && !capture(HeldPicture(), "Capture.jpg", kCaptureFlag))
        return false;
    if (!capture(*Cells->FrameBuffer, "Buffer.jpg", kBufferFlag)) return false;
    // The record, the transition image and then the captures, in the order LoadFromStream reads
    // them.
    record.Write(stream);
    TransitionImage->SaveToStream(&stream);
    stream.WriteBuffer(captures.Memory(), captures.Size());
    return true;
}

bool TKelGraphic::ReadCapture(TStream& stream, TARGB8888& into, const char* name) {
    const int64_t at = stream.Position();
    std::string captureName;
    uint32_t size = 0;
    if (!StreamStrings::ReadStreamString(&stream, captureName) || !LittleEndian::Read32(stream, size) ||
        size > static_cast<uint64_t>(stream.Remaining())) {
        ErrorText = std::string(name) + " at offset " + std::to_string(at) + ": the stream ends early";
        return false;
    }
    TMemoryStream jpeg;
    jpeg.Data.resize(size);
    stream.ReadBuffer(jpeg.Memory(), size);
    TARGB8888 picture;
    bool read = false;
    try {
        // A picture the decoder refuses leaves the image empty.
        read = picture.LoadFromJpegStream(&jpeg) && picture.Width() > 0;
    } catch (const EImageLoadError&) {
    }
    if (!read) {
        ErrorText = std::string(name) + " at offset " + std::to_string(at) + ": not a JPEG picture";
        return false;
    }
    // The decoded picture is drawn into the target from its top-left corner at its own size.
    picture.Draw(&into, 0, 0, 0, 0, picture.Width(), picture.Height());
    return true;
}

bool TKelGraphic::LoadFromStream(TStream& stream) {
    ErrorText.clear();
    // Clearing first means a failed load leaves a cleared graphic, not a half-loaded one.
    Clear();
    TKelGraphicRecord record;
    const int64_t at = stream.Position();
    if (!record.Read(stream)) {
        ErrorText = "the record at offset " + std::to_string(at) + " ends early";
        return false;
    }
    Record = record;
    if (const int64_t imageAt = stream.Position(); !TransitionImage->LoadFromStream(&stream)) {
        Clear();
        ErrorText = "the transition image at offset " + std::to_string(imageAt) + " is damaged or ends early";
        return false;
    }
    TARGB8888* frame = Cells->FrameBuffer.get();
    // Both pictures start opaque black, so a capture that is not present leaves black, not old
    // content.
    HeldPicture().FillRect(0, 0, ScreenWidth, ScreenHeight, kOpaqueBlack);
    frame->FillRect(0, 0, frame->Width(), frame->Height(), kOpaqueBlack);
    if ((record.Flags[kCaptureFlag] && !ReadCapture(stream, HeldPicture(), "Capture.jpg")) ||
        (record.Flags[kBufferFlag] && !ReadCapture(stream, *frame, "Buffer.jpg"))) {
        const std::string reason = ErrorText;
        Clear();
        ErrorText = reason;
        return false;
    }
    // The capture keeps colours only, so a rule wipe's alpha is loaded again from the file the
    // record names.
    if (record.Kind == tkRuleIn || record.Kind == tkRuleOut) LoadRuleImage(record.TransitionFile);
    // The animation came back where it was; the held picture from the capture is its first
    // picture again.
    if (record.Kind == tkAnimIn) GiveHeldPictureToAnimation();
    FullRedraw = true;
    Cells->InvalidateAll();
    return true;
}

// ---- the interpreter's compositor and camera ----

namespace KelGraphicLib {

TKelGraphic* GraphicOf(TKelScript& script) {
    // The class is final, so its type alone tells it, which is cheaper than a cast: every frame
    // asks twice.
    IScriptCompositor* compositor = script.Links.Compositor;
    // An exact type match: a compositor of any other type, or none, gives null.
    if (!compositor || typeid(*compositor) != typeid(TKelGraphic)) return nullptr;
    return static_cast<TKelGraphic*>(compositor);
}

TCamera* CameraOf(TKelScript& script) {
    // dynamic_cast gives null when the camera link is empty or not a TCamera.
    return dynamic_cast<TCamera*>(script.Links.Camera);
}

void Register(TObjectKindRegistry& registry) {
    registry.RegisterScreenMaker([](TKelScript& script) {
        // The transition animation plays its sounds through the interpreter's sound library.
        TSound* sound = script.Links.SoundLibrary;
        auto graphic = std::make_unique<TKelGraphic>(script.Packs(), sound ? &sound->AnimationSound() : nullptr);
        // Linking to the game lets the transition image reach the interpreter's resources like the
        // other screen objects.
        KelScreenObjects::LinkToGame(*graphic->TransitionImage, script);
        if (script.Links.Media) graphic->CellDraw()->Interlace = &script.Links.Media->Interlace;
        // Sizes the display starter would not take give its default screen.
        const int32_t w = script.Config().Config.ScreenWidth, h = script.Config().Config.ScreenHeight;
        // A width of 5000 or 0 becomes 800, and a height outside 1 to 4096 becomes 600.
        graphic->SetSize(w >= 1 && w <= 4096 ? w : 800, h >= 1 && h <= 4096 ? h : 600);
        // The lambda keeps a reference to the script; the graphic is stored in script.Graphic
        // below, so the script owns the object that holds it.
        graphic->OnDraw = [&script](int32_t interlace, bool overlays, int32_t maxLayer) {
            return script.Draw(interlace, overlays, maxLayer);
        };
        script.Graphic = std::move(graphic);
        // The camera is made together with the graphic and draws on the script's random source.
        script.Camera = std::make_unique<TCamera>(script.Random());
    });
}

}  // namespace KelGraphicLib
