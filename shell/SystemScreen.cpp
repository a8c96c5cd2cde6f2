#include "shell/SystemScreen.h"

#include <algorithm>
#include <cstring>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uInputDevice.h"
#include "media/ARGB8888CellDrawLib.h"
#include "media/MediaContext.h"
#include "objects/KelGraphicLib.h"
#include "objects/KelScreenObjects.h"
#include "platform/Encoding.h"
#include "script/KelScriptLib.h"
#include "shell/ScreenLayout.h"

namespace SystemScreen {

int32_t CountDown(int32_t left, int32_t elapsed) {
    const int64_t rest = int64_t{left} - std::max(elapsed, 0);
    return static_cast<int32_t>(std::clamp<int64_t>(rest, 0, INT32_MAX));
}

bool CancelKeyPressed(const TInput& input) {
    using namespace uInputDevice;
    return input.Check(kReleased | 2) || input.Check(kPressed | 0x1B) || input.Check(kPressed | 8) ||
           input.Check(kPressed | 13);
}

void ShareSnapshot(const std::vector<IKelScreen*>& screens) {
    auto shared = std::make_shared<TARGB8888>();
    for (IKelScreen* screen : screens)
        if (auto* s = dynamic_cast<TSystemScreen*>(screen)) s->Snapshot = shared;
}

bool PrepareStep(const std::vector<IKelScreen*>& screens) {
    for (IKelScreen* screen : screens)
        if (auto* s = dynamic_cast<TSystemScreen*>(screen); s && s->Prepare()) return true;
    return false;
}

}  // namespace SystemScreen

using namespace SystemScreen;

TSystemScreen::TSystemScreen(TKelScript& owner) : Owner(owner) {}

TSystemScreen::~TSystemScreen() {
    ResetReadying();
}

TDialogHost TSystemScreen::Notices() const {
    if (Quiet) return {&QuietForms, nullptr};
    return {Owner.Links.MessageForms, Owner.Links.Title};
}

void TSystemScreen::ResetReadying() {
    HeldPictures.clear();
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
    return scriptName.empty() || Owner.Packs().ResolveFileName(name).empty() ? defaultName : name;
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

void TSystemScreen::WarnLayout(const std::string& what, const std::vector<std::string>& keys) const {
    static const std::string colon = "："_sj;
    std::string line = "[WARNING]:" + LayoutName + colon + what;
    for (size_t i = 0; i < keys.size(); ++i)
        line += (i == 0 ? colon : std::string(", ")) + keys[i];
    Warn(line);
}

void TSystemScreen::Warn(const std::string& line) const {
    if (HoldWarnings)
        HeldWarnings.push_back(line);
    else
        Owner.Log().WriteErrorLog(line);
}

void TSystemScreen::ReleaseWarnings() {
    std::vector<std::string> lines;
    lines.swap(HeldWarnings);
    for (const std::string& line : lines)
        Owner.Log().WriteErrorLog(line);
}

bool TSystemScreen::ReadAhead(const std::function<void()>& build, const std::function<void()>& undo) {
    struct THold {
        bool& Flag;
        ~THold() { Flag = false; }
    };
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
        HeldWarnings.clear();
        undo();
    }
    return built;
}

std::vector<std::pair<std::string, std::string>> TSystemScreen::LayoutPictures(
    const std::string& layoutName, const std::string& folder, const std::vector<TFamily>& families,
    const std::vector<std::string>& keys) const {
    std::vector<std::pair<std::string, std::string>> pictures;
    std::unique_ptr<TMemoryStream> stream = Owner.Packs().LoadFile(layoutName);
    if (!stream) return pictures;
    TStringList lines;
    lines.LoadFromStream(*stream);
    const TScreenLayout layout(lines);
    auto add = [&](const std::string& key) {
        const std::vector<std::string> files = layout.List(key);
        auto file = [&](size_t k) { return files[k].empty() ? std::string() : folder + files[k]; };
        if (!files[0].empty() || !files[1].empty()) pictures.emplace_back(file(0), file(1));
    };
    for (const auto& [count, family] : families)
        for (size_t i = 0; i < static_cast<size_t>(layout.Count(count)); ++i)
            add(TScreenLayout::Key(family, i, "Filename"));
    for (const std::string& key : keys)
        add(key);
    // Each picture once: items often share one.
    std::sort(pictures.begin(), pictures.end());
    pictures.erase(std::unique(pictures.begin(), pictures.end()), pictures.end());
    return pictures;
}

bool TSystemScreen::PrepareSnapshot() {
    TKelGraphic* graphic = Graphic();
    // The size of the frame the still picture copies, which may be wider than the game screen.
    const TARGB8888* frame = graphic ? graphic->GetScreenSurface() : nullptr;
    return frame && frame->Width() > 0 && frame->Height() > 0 && FitSnapshot(*frame);
}

bool TSystemScreen::FitSnapshot(const TARGB8888& frame) {
    if (!Snapshot) Snapshot = std::make_shared<TARGB8888>();
    if (Snapshot->Width() == frame.Width() && Snapshot->Height() == frame.Height()) return false;
    Snapshot->SetSize(frame.Width(), frame.Height());
    return true;
}

bool TSystemScreen::Prepare() {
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
    if (failed || QuietForms.Asked) {
        Stopped = true;
        PendingPictures.clear();
        DropReadied();
        return true;
    }
    return more;
}

bool TSystemScreen::PrepareQuietly() {
    if (PrepareSnapshot()) return true;
    if (!PicturesListed) {
        PicturesListed = true;
        PendingPictures = PicturesToPrepare();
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
    Owner.Draw(0, false, kTopLayer);
    const TARGB8888* frame = graphic->GetScreenSurface();
    if (!frame || frame->Width() == 0) {
        Snapshot->Clear();
        return;
    }
    // The same bitmap every time: a fresh one of this size costs more than drawing it.
    FitSnapshot(*frame);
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
    for (int32_t y = 0; y < Snapshot->Height() && !Snapshot->Transparent && (Snapshot->Width() & 1); ++y)
        Snapshot->Transparent = (Snapshot->ScanLine(y)[Snapshot->Width() - 1] >> 24) != 0xFF;
    Snapshot->Changed();
}

void TSystemScreen::Draw() {
    TARGB8888CellDraw* cells = Cells();
    if (!Opened || !cells) return;
    TKelGraphic* graphic = Graphic();
    if (Snapshot && Snapshot->Width() > 0) {
        const auto w = static_cast<float>(std::min(Snapshot->Width(), graphic->Width()));
        const auto h = static_cast<float>(std::min(Snapshot->Height(), graphic->Height()));
        cells->AddDraw(Snapshot.get(), 0, 0, 0, 0, 0, w, h, kSnapshotLayer, 0, 255, 0, 0xFFFFFF, bmBlend);
    }
    DrawItems(*cells);
    cells->Render(0xFF000000, Owner.Config().Config.Interlace == 1, kTopLayer);
}
