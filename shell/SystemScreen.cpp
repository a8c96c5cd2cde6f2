#include "shell/SystemScreen.h"

#include <algorithm>
#include <cstring>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uInputDevice.h"
#include "media/ARGB8888CellDrawLib.h"
#include "media/MediaContext.h"
#include "media/uSoundLib.h"
#include "objects/KelGraphicLib.h"
#include "objects/KelScreenObjects.h"
#include "platform/Encoding.h"
#include "script/KelScriptLib.h"
#include "shell/ScreenLayout.h"

namespace SystemScreen {

int32_t CountDown(int32_t left, int32_t elapsed) {
    // Worked in 64 bits so that subtracting cannot overflow, and a negative elapsed counts as 0:
    // left 500 with elapsed 16 gives 484; left INT32_MIN with elapsed 16 gives -2147483664, which
    // is clamped to 0.
    const int64_t rest = int64_t{left} - std::max(elapsed, 0);
    return static_cast<int32_t>(std::clamp<int64_t>(rest, 0, INT32_MAX));
}

int32_t CancelKeys(const TInput& input) {
    using namespace uInputDevice;
    int32_t keys = 0;
    // Each key found adds one, so the result runs from 0 to 4; Esc and Enter in the same frame
    // give 2, and the caller then cancels twice.
    for (TKeyCode key : {kReleased | 2, kPressed | 0x1B, kPressed | 8, kPressed | 13})
        keys += input.Check(key) ? 1 : 0;
    return keys;
}

void ShareSnapshot(const std::vector<IKelScreen*>& screens) {
    // One bitmap is handed to every non-null screen; the shared pointer keeps it alive while any
    // screen still holds it.
    const auto shared = std::make_shared<TARGB8888>();
    for (IKelScreen* screen : screens)
        if (screen) screen->ShareSnapshot(shared);
}

bool PrepareStep(const std::vector<IKelScreen*>& screens) {
    // Stops at the first screen that reports more to do, so each call runs only one step; later
    // screens wait until the earlier ones return false.
    for (IKelScreen* screen : screens)
        if (screen && screen->Prepare()) return true;
    return false;
}

}  // namespace SystemScreen

using namespace SystemScreen;

TSystemScreen::TSystemScreen(TKelScript& owner) : Owner(owner) {}

TSystemScreen::~TSystemScreen() {
    // Gives back the bytes this screen reserved in the picture cache, so that they do not stay
    // counted against its capacity once the screen is gone.
    ResetReadying();
}

TDialogHost TSystemScreen::Notices() const {
    // While a readying step runs, pictures report to the quiet forms, with no title.
    if (Quiet) return {&QuietForms, nullptr};
    return {Owner.Links.MessageForms, Owner.Links.Title};
}

void TSystemScreen::ResetReadying() {
    HeldPictures.clear();
    // Reserving a negative amount returns exactly what HoldPicture reserved; this is skipped when
    // there is no media context or nothing is held.
    if (TMediaContext* media = Owner.Links.Media; media && HeldBytes != 0) media->Pictures.Reserve(-HeldBytes);
    HeldBytes = 0;
    PendingPictures.clear();
    PicturesListed = false;
    Stopped = false;
}

TKelGraphic* TSystemScreen::Graphic() const {
    return KelGraphicLib::GraphicOf(Owner);
}

TARGB8888CellDraw* TSystemScreen::Cells() const {
    TKelGraphic* graphic = Graphic();
    return graphic ? graphic->CellDraw() : nullptr;
}

std::string TSystemScreen::ChooseLayout(const std::string& folder, const std::string& scriptName,
                                        const std::string& defaultName) const {
    const std::string name = folder + scriptName;
    // With folder "sys\\" and scriptName "menu.txt", "sys\\menu.txt" is used only if the packs
    // resolve it; an empty script name or an unresolved file gives defaultName.
    return scriptName.empty() || Owner.Packs().ResolveFileName(name).empty() ? defaultName : name;
}

bool TSystemScreen::ReadLayoutQuietly(const std::string& name, TStringList& lines) const {
    std::unique_ptr<TMemoryStream> stream = Owner.Packs().LoadFile(name);
    if (!stream) return false;
    lines.LoadFromStream(*stream);
    return true;
}

bool TSystemScreen::ReadLayout(const std::string& name, TStringList& lines) const {
    std::unique_ptr<TMemoryStream> stream = Owner.Packs().LoadFile(name);
    if (!stream) {
        Warn("[WARNING]:画面の配置ファイルを読めません："_sj + name);
        return false;
    }
    lines.LoadFromStream(*stream);
    return true;
}

// With what "X" and keys {"a", "b"}, the line reads "[WARNING]:" followed by the layout name,
// colon, X, colon, "a, b".
void TSystemScreen::WarnLayout(const std::string& what, const std::vector<std::string>& keys) const {
    static const std::string colon = "："_sj;
    std::string line = "[WARNING]:" + LayoutName + colon + what;
    for (size_t i = 0; i < keys.size(); ++i)
        line += (i == 0 ? colon : std::string(", ")) + keys[i];
    Warn(line);
}

void TSystemScreen::WarnFaults(const TScreenLayout& layout, bool read) const {
    // When the file could not be read, ReadLayout has already warned, so only faulty keys are
    // reported here.
    if (read && !layout.AnyValue())
        WarnLayout("設定がありません"_sj);
    else if (!layout.Faults().empty())
        WarnLayout("読めない値があります"_sj, layout.Faults());
}

void TSystemScreen::Warn(const std::string& line) const {
    // HoldWarnings is true only inside ReadAhead, so warnings are held only while a layout is read
    // ahead.
    if (HoldWarnings)
        HeldWarnings.push_back(line);
    else
        Owner.Log().WriteErrorLog(line);
}

void TSystemScreen::ReleaseWarnings() {
    std::vector<std::string> lines;
    // The list is emptied before anything is written, so each held warning is written only once.
    lines.swap(HeldWarnings);
    for (const std::string& line : lines)
        Owner.Log().WriteErrorLog(line);
}

bool TSystemScreen::ReadAhead(const std::function<void()>& build, const std::function<void()>& undo) {
    // The guard clears the flag on every exit, including an exception that is not a std::exception
    // and so passes through uncaught.
    struct THold {
        bool& Flag;
        ~THold() { Flag = false; }
    };
    // Warnings left over from an earlier read-ahead are dropped, so only this build's warnings are
    // held.
    HeldWarnings.clear();
    bool built = true;
    {
        HoldWarnings = true;
        const THold hold{HoldWarnings};
        try {
            build();
        } catch (const std::exception&) {
            built = false;
        }
    }
    if (!built) {
        // A failed build's warnings are thrown away; the opening reads the layout again and warns
        // for itself.
        HeldWarnings.clear();
        undo();
    }
    return built;
}

std::vector<std::pair<std::string, std::string>> TSystemScreen::LayoutPictures(
    const std::string& layoutName, const std::string& folder, const std::vector<TFamily>& families,
    const std::vector<std::string>& keys) const {
    std::vector<std::pair<std::string, std::string>> pictures;
    TStringList lines;
    if (!ReadLayoutQuietly(layoutName, lines)) return pictures;
    const TScreenLayout layout(lines);
    auto add = [&](const std::string& key) {
        const std::vector<std::string> files = layout.List(key);
        // The folder is prefixed only to names that are not empty, so a missing second picture
        // stays an empty string.
        auto file = [&](size_t k) { return files[k].empty() ? std::string() : folder + files[k]; };
        // An item with neither picture adds nothing to the list.
        if (!files[0].empty() || !files[1].empty()) pictures.emplace_back(file(0), file(1));
    };
    for (const auto& [count, family] : families)
        for (size_t i = 0; i < static_cast<size_t>(layout.Count(count)); ++i)
            add(TScreenLayout::Key(family, i, "Filename"));
    for (const std::string& key : keys)
        add(key);
    // Each picture once: items often share one.
    std::sort(pictures.begin(), pictures.end());
    // Sorting brings equal pairs together, so unique removes every duplicate and not only
    // neighbouring ones.
    pictures.erase(std::unique(pictures.begin(), pictures.end()), pictures.end());
    return pictures;
}

bool TSystemScreen::PrepareSnapshot() {
    TKelGraphic* graphic = Graphic();
    // The size of the frame the still picture copies, which may be wider than the game screen.
    const TARGB8888* frame = graphic ? graphic->GetScreenSurface() : nullptr;
    // False when there is no graphic, when the frame is empty or when the frame is already sized,
    // so Prepare moves on to the pictures.
    return frame && frame->Width() > 0 && frame->Height() > 0 && FitSnapshot(*frame);
}

bool TSystemScreen::FitSnapshot(const TARGB8888& frame) {
    if (!Snapshot) Snapshot = std::make_shared<TARGB8888>();
    // Once the bitmap has the frame's size, this returns false and costs nothing further.
    if (Snapshot->Width() == frame.Width() && Snapshot->Height() == frame.Height()) return false;
    Snapshot->SetSize(frame.Width(), frame.Height());
    return true;
}

bool TSystemScreen::Prepare() {
    // Stopped stays set until ResetReadying, so a screen that met a problem is not readied again.
    if (Stopped) return false;
    TPackSet& packs = Owner.Packs();
    TMediaContext* media = Owner.Links.Media;
    // The game's own error paths are put back however the step ends.
    struct TRestore {
        TSystemScreen& Screen;
        TPackSet& Packs;
        TMediaContext* Media;
        TPackSet::TPackErrorEvent PackError;
        TDialogHost PictureNotices;
        ~TRestore() {
            Packs.OnPackError = std::move(PackError);
            if (Media) Media->Pictures.Notices = PictureNotices;
            Screen.Quiet = false;
        }
    } spell{*this, packs, media, std::move(packs.OnPackError), media ? media->Pictures.Notices : TDialogHost{}};
    QuietForms.Asked = false;
    Quiet = true;
    // A pack error only marks Asked and is not reported to the player.
    packs.OnPackError = [this](const std::string&) { QuietForms.Asked = true; };
    if (media) media->Pictures.Notices = Notices();
    bool more = true;
    bool failed = false;
    try {
        more = PrepareQuietly();
    } catch (const std::exception&) {
        // Out of memory, mostly: the opening meets it again and reports it as it would have.
        failed = true;
    }
    // True is returned once more after stopping, so PrepareStep counts this call as a step; later
    // calls return false at the top.
    if (failed || QuietForms.Asked) {
        Stopped = true;
        PendingPictures.clear();
        DropReadied();
        return true;
    }
    return more;
}

bool TSystemScreen::PrepareQuietly() {
    // The steps run in order: size the still picture, list the pictures, hold one picture per
    // call, then the screen's own steps. Each earlier step returns true, so one call does exactly
    // one of them.
    if (PrepareSnapshot()) return true;
    if (!PicturesListed) {
        PicturesListed = true;
        PendingPictures = PicturesToPrepare();
        // The list is reversed so that pop_back takes the pictures in listed order: [A,B,C]
        // becomes [C,B,A], and A is taken first.
        std::reverse(PendingPictures.begin(), PendingPictures.end());
        return true;
    }
    if (!PendingPictures.empty()) {
        const auto [first, second] = PendingPictures.back();
        PendingPictures.pop_back();
        HoldPicture(first, second);
        return true;
    }
    return PrepareMore();
}

void TSystemScreen::HoldPicture(const std::string& first, const std::string& second) {
    TMediaContext* media = Owner.Links.Media;
    // No room left: decoding it now would be lost work.
    if (media && media->Pictures.ReservedBytes() >= media->Pictures.GetCapacity()) return;
    const int64_t before = media ? media->Pictures.HeldBytes() : 0;
    auto picture = ImageLib::Make<TImageLib>(Owner.Packs(), nullptr);
    KelScreenObjects::LinkToGame(*picture, Owner);
    // A picture that cannot be had is the opening's to report.
    if (!picture->LoadImages(first, second, "", "", "", false, false)) return;
    if (!media) return;
    // The bytes are measured as the change in the cache's held bytes across the load; this is 0
    // when the picture was already cached.
    const int64_t added = media->Pictures.HeldBytes() - before;
    // Within the player's cache size, or not held at all: the cache then treats it as any picture
    // nobody holds.
    if (added > 0 && media->Pictures.ReservedBytes() + added > media->Pictures.GetCapacity()) return;
    media->Pictures.Reserve(added);
    HeldBytes += added;
    HeldPictures.push_back(std::move(picture));
}

void TSystemScreen::TakeSnapshot(uint32_t blendColor) {
    TKelGraphic* graphic = Graphic();
    if (!Snapshot) Snapshot = std::make_shared<TARGB8888>();
    if (!graphic) return;
    // The game is drawn up to the top layer first, so that the screen surface holds the current
    // frame.
    Owner.Draw(0, false, kTopLayer);
    const TARGB8888* frame = graphic->GetScreenSurface();
    // With no frame, the still picture is emptied, and Draw then skips it because its width is 0.
    if (!frame || frame->Width() == 0) {
        Snapshot->Clear();
        return;
    }
    // The same bitmap every time: a fresh one of this size costs more than drawing it.
    FitSnapshot(*frame);
    // Each row copies Width pixels of four bytes each.
    const size_t rowBytes = static_cast<size_t>(frame->Width()) * sizeof(uint32_t);
    for (int32_t y = 0; y < frame->Height(); ++y)
        std::memcpy(Snapshot->ScanLine(y), frame->ScanLine(y), rowBytes);
    if (blendColor != 0)
        Snapshot->FillRectEx(blendColor, bmBlend, 0, 0, static_cast<float>(Snapshot->Width()),
                             static_cast<float>(Snapshot->Height()), 0, std::max(1024, Snapshot->Height()));
    // Opaque after the blend, which mixes the alpha as well: a still picture with less alpha would
    // let the cleared frame under it through and come out darker than the colour says.
    Snapshot->FillAlpha(0, 0, Snapshot->Width(), Snapshot->Height(), 255);
    // An odd last column keeps the alpha it had; the picture covers only when every pixel is opaque.
    Snapshot->Transparent = false;
    // The check runs only when the width is odd, and it stops at the first row whose last pixel is
    // not opaque; for a width of 801, column 800 is tested on each row.
    for (int32_t y = 0; y < Snapshot->Height() && !Snapshot->Transparent && (Snapshot->Width() & 1); ++y)
        Snapshot->Transparent = (Snapshot->ScanLine(y)[Snapshot->Width() - 1] >> 24) != 0xFF;
    Snapshot->Changed();
}

void TSystemScreen::Clear() {
    Opened = false;
    LayoutName.clear();
    HeldWarnings.clear();
}

void TSystemScreen::Open(int32_t kind) {
    // The layout is read before ReleaseWarnings, so warnings held from a read-ahead and those of
    // this read are both written at opening.
    if (TARGB8888CellDraw* cells = Cells(); cells && ClearsCells()) cells->Clear();
    LoadLayoutFor(kind);
    ReleaseWarnings();
    TakeSnapshot(SnapshotColor());
    Opened = true;
    MuteLeft = OpeningMute();
    ReadyItems(kind);
}

TScreenResult TSystemScreen::Update(int32_t elapsed) {
    // The mute time counts down even while the screen is closed.
    MuteLeft = CountDown(MuteLeft, elapsed);
    if (!Opened) return TScreenResult::Open;
    // While muted, the choice and the input are ignored, but the items still move on.
    if (MuteLeft == 0) {
        if (const TScreenResult outcome = Outcome(); outcome != TScreenResult::Open) return outcome;
        if (Owner.Links.Input) ReadInput(*Owner.Links.Input);
    }
    UpdateItems(elapsed);
    return TScreenResult::Open;
}

void TSystemScreen::Draw() {
    TARGB8888CellDraw* cells = Cells();
    if (!Opened || !cells) return;
    TKelGraphic* graphic = Graphic();
    // Cells() is not null only when Graphic() is not null, so graphic is usable here; the drawn
    // area is the smaller of the still picture and the game screen in each direction.
    if (Snapshot && Snapshot->Width() > 0) {
        const auto w = static_cast<float>(std::min(Snapshot->Width(), graphic->Width()));
        const auto h = static_cast<float>(std::min(Snapshot->Height(), graphic->Height()));
        cells->AddDraw(Snapshot.get(), 0, 0, 0, 0, 0, w, h, kSnapshotLayer, 0, 255, 0, 0xFFFFFF, bmBlend);
    }
    DrawItems(*cells);
    // Renders onto opaque black, interlaced only when the configuration's Interlace equals 1.
    cells->Render(0xFF000000, Owner.Config().Config.Interlace == 1, kTopLayer);
}

// ---- the families of buttons and pictures ----

namespace {

// Passed as the mask to every item call.
constexpr uint32_t kAllBits = 0xFFFFFFFF;

}  // namespace

TItemScreen::TItemScreen(TKelScript& owner, const char* folder, TPictures pictures)
    : TSystemScreen(owner), Folder(folder), Pictures(pictures) {}

void TItemScreen::Clear() {
    Buttons.clear();
    Images.clear();
    TSystemScreen::Clear();
}

bool TItemScreen::LoadLayoutFile(const std::string& name, const std::function<void(const TScreenLayout&)>& build) {
    // A layout with the same name as the loaded one is not rebuilt.
    if (name == LayoutName) return false;
    Clear();
    TStringList lines;
    const bool read = ReadLayout(name, lines);
    // The name is recorded even when the read failed, so a missing file is not tried again until
    // Clear empties LayoutName.
    LayoutName = name;
    const TScreenLayout layout(lines);
    build(layout);
    WarnFaults(layout, read);
    return true;
}

void TItemScreen::ReadTimes(const TScreenLayout& layout) {
    BlendColor = layout.Color("BlendColor");
    BeginMuteTime = layout.Int("BeginMuteTime");
    EndMuteTime = layout.Int("EndMuteTime");
    ClickMuteTime = layout.Int("ClickMuteTime");
}

void TItemScreen::SetSound(TImageLib& item) const {
    // The volume is set to full even when there is no sound library.
    if (TSound* sound = Owner.Links.SoundLibrary; sound && sound->DSound)
        item.SetEffectChannel(sound->DSound->Count() - 1);
    item.SetSoundVolume(255);
}

void TItemScreen::MakeItems(const TScreenLayout& layout, int32_t buttons, int32_t images,
                            const std::function<void(TButtonLib&, size_t)>& readyButton) {
    // One animation sound is shared by every item made here.
    IAnimationSound* sound = KelScreenObjects::AnimationSoundOf(Owner);
    // Linked by their own kind: a button is also a text window, which takes the game's fonts.
    auto make = [&](auto& item, const char* family, size_t i) {
        KelScreenObjects::LinkToGame(item, Owner);
        item.SetUserString(0, layout.Value(TScreenLayout::Key(family, i, "Action")));
        layout.Place(item, Folder, family, i);
        SetSound(item);
    };
    // Negative counts make no items.
    for (size_t i = 0; i < static_cast<size_t>(std::max(buttons, 0)); ++i) {
        auto button = ImageLib::Make<TButtonLib>(Owner.Packs(), sound);
        make(*button, "btn", i);
        // readyButton runs before Show, so it can set the button up before it is shown.
        readyButton(*button, i);
        button->Show();
        Buttons.push_back(std::move(button));
    }
    for (size_t i = 0; i < static_cast<size_t>(std::max(images, 0)); ++i) {
        auto image = ImageLib::Make<TImageLib>(Owner.Packs(), sound);
        make(*image, "img", i);
        image->Show();
        Images.push_back(std::move(image));
    }
}

std::vector<std::pair<std::string, std::string>> TItemScreen::ItemPictures(const std::string& layoutName,
                                                                           const std::vector<std::string>& keys) const {
    // Both families are read from the same layout file, together with any extra keys.
    return LayoutPictures(layoutName, Folder, {{"ButtonCount", "btn"}, {"ImageCount", "img"}}, keys);
}

void TItemScreen::ReadInput(const TInput& input) {
    const int32_t x = input.MouseX, y = input.MouseY;
    MouseMove(x, y);
    // A click is sent at most once per frame, before the cancels, and each cancel counted is sent
    // separately.
    if (input.Check(uInputDevice::kReleased | 1)) Input(kClick, x, y);
    for (int32_t cancels = Cancels(input); cancels > 0; --cancels)
        Input(kCancel, x, y);
}

void TItemScreen::MouseMove(int32_t x, int32_t y) {
    for (auto& button : Buttons)
        button->MouseMove(kAllBits, x, y);
    if (Pictures == TPictures::OverButtonsAndListening)
        for (auto& image : Images)
            image->MouseMove(kAllBits, x, y);
}

void TItemScreen::DisableItems() {
    for (auto& button : Buttons)
        button->Disable();
    for (auto& image : Images)
        image->Disable();
}

void TItemScreen::UpdateItems(int32_t elapsed) {
    for (auto& button : Buttons)
        button->Update(kAllBits, elapsed);
    for (auto& image : Images)
        image->Update(kAllBits, elapsed);
}

void TItemScreen::DrawItems(TARGB8888CellDraw& cells) {
    auto drawImages = [&] {
        for (auto& image : Images)
            image->Draw(&cells, kAllBits, 0, 0);
    };
    // The order in which the images and the buttons are drawn depends on the mode; in the mode
    // where the pictures listen, MouseMove also passes the pointer to them.
    if (Pictures == TPictures::UnderButtonsAndDeaf) drawImages();
    for (auto& button : Buttons)
        button->Draw(&cells, kAllBits, 0, 0);
    if (Pictures == TPictures::OverButtonsAndListening) drawImages();
}
