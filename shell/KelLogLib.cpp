/*
 * Shows the game's backlog as a scrolling list of entries with a speaker picture, a separator line
 * and a voice icon, and replays an entry's voice when it is clicked. A layout of key=value lines
 * (read by ReadLayout into TLayout) configures a background, character pictures, the voice icon, a
 * scroll bar and a TMessageSelect text area. While the screen is closed, PrepareMore may build
 * that text area ahead, and ReadyItems takes it over when it was made for the same layout. Each
 * frame, UpdateItems refills rows cleared by scrolling, ReadInput moves the bar or closes, and
 * DrawItems lays the per-row pictures over the text.
 */
#include "shell/KelLogLib.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "foundation/ErrorLogLib.h"
#include "foundation/FileNames.h"
#include "foundation/PackLib.h"
#include "foundation/ShiftJis.h"
#include "foundation/SplitString.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/TextValues.h"
#include "foundation/uInputDevice.h"
#include "media/ARGB8888CellDrawLib.h"
#include "media/MediaContext.h"
#include "media/uSoundLib.h"
#include "objects/KelGraphicLib.h"
#include "objects/KelLogdataLib.h"
#include "objects/KelScreenObjects.h"
#include "objects/ScrollBarLib.h"
#include "platform/Encoding.h"
#include "script/KelScriptLib.h"
#include "shell/ScreenLayout.h"
#include "shell/SystemScreen.h"

using namespace KelLogLib;

namespace {

const std::string kFolder = "System\\Log\\";
const std::string kDefaultLayout = "System\\Log\\Layout.dat";
// Passed as the mask to every Update, MouseMove, Click and Draw call on the screen's items.
constexpr uint32_t kAllBits = 0xFFFFFFFFu;

// Key codes the screen reads: buttons released, keys pressed in this frame.
constexpr TKeyCode kLeftReleased = 0x10001;
constexpr TKeyCode kUp = 0x26, kDown = 0x28, kHome = 0x24, kEnd = 0x23, kPageUp = 0x21, kPageDown = 0x22;
// Page Up and Page Down move the bar by this many entries.
constexpr int32_t kPageStep = 5;

// A picture from the packs; none when the file is missing, of another kind, or unreadable.
std::unique_ptr<TARGB8888> LoadPicture(const TPackSet& packs, const std::string& name, const TDialogHost& notices) {
    // Only picture extensions are tried; any other file gives no picture without reading it.
    if (!FileNames::IsOneOf(FileNames::ExtensionOf(name), FileNames::kPictureExtensions)) return nullptr;
    auto image = std::make_unique<TARGB8888>();
    try {
        // A picture that loads with zero width is treated like one that fails to load.
        if (!image->LoadFromFile(packs, name, notices) || image->Width() == 0) return nullptr;
    } catch (const EImageLoadError&) {
        return nullptr;
    }
    return image;
}

// A voice file whose name without folder and extension is empty stands for no voice.
bool NamesAVoice(const std::string& file) {
    const FileNames::TNameParts parts = FileNames::SplitName(file);
    return parts.Extension > parts.Name;
}

// The picture untinted and opaque, its top-left corner at (x, y); at most w x h of it.
void DrawPicture(TARGB8888CellDraw& cells, TARGB8888* image, int64_t x, int64_t y, int32_t layer, int32_t w = INT32_MAX,
                 int32_t h = INT32_MAX) {
    // Drawn at alpha 255 with tint 0xFFFFFF; the source size is the picture's own, clipped to w by
    // h.
    cells.AddDraw(image, 0, static_cast<float>(x), static_cast<float>(y), 0, 0,
                  static_cast<float>(std::min(image->Width(), w)), static_cast<float>(std::min(image->Height(), h)),
                  static_cast<float>(layer), 0, 255, 0, 0xFFFFFF, bmBlend);
}

}  // namespace

// ---- layout ----

namespace KelLogLib {

// Reads a comma list: item 0 is the mark colour, item 1 the text colour, item 3 the picture, and
// items from 4 on are the speaker names. For example, "$FFFF0000,$FFFFFFFF,,face.png,a,b" matches
// speakers "a" and "b".
TCharacter ReadCharacter(std::string_view value) {
    TCharacter c;
    const auto items = SplitString::SplitString(",", value, true, true, 0);
    const int n = items->Count();
    if (n > 0) TScreenLayout::ReadColor((*items)[0], c.MarkColor);
    if (n > 1) TScreenLayout::ReadColor((*items)[1], c.TextColor);
    if (n > 3) c.Picture = (*items)[3];
    for (int i = 4; i < n; ++i)
        c.Names.Add((*items)[i]);
    return c;
}

// Either output pointer may be null, and then that result is dropped.
TLayout ReadLayout(const TStringList& lines, std::vector<std::string>* faults, bool* anyValue) {
    const TScreenLayout layout(lines);
    TLayout l = ReadLayout(layout);
    if (faults) *faults = layout.Faults();
    if (anyValue) *anyValue = layout.AnyValue();
    return l;
}

// Keys missing from the layout leave each field at the default given here or at TLayout's own
// initial value. Number lists fill their targets in order from the key's pieces.
TLayout ReadLayout(const TScreenLayout& layout) {
    TLayout l;
    auto text = [&](const char* key) { return layout.Text(key); };
    auto number = [&](const char* key, int32_t def) { return layout.NumberOr(text(key), def, key); };
    auto colour = [&](const char* key, uint32_t def) { return layout.ColorOr(text(key), def, key); };
    auto numbers = [&](const char* key, std::initializer_list<int32_t*> values) {
        const std::vector<std::string> v = layout.Pieces(key);
        size_t i = 0;
        for (int32_t* value : values)
            *value = layout.NumberOr(v[i++], *value, key);
    };
    // A lock holds only for "true" (ASCII case ignored, blanks trimmed). Anything else, including
    // "1", leaves it off.
    auto lock = [&](const char* key) { return ClassLib::SameTextAscii(TScreenLayout::Trim(text(key)), "true"); };

    l.DivideNameText = text("DivideNameText");
    l.DivideNameIndex = number("DivideNameIndex", 0);
    l.DivideNameFormat = text("DivideNameFormat");
    l.DefaultViewCount = number("DefaultViewCount", 4);
    // At least one entry shows.
    if (l.DefaultViewCount < 1) layout.Fault("DefaultViewCount");
    // For example, "DefaultViewCount=0" is reported as a fault and shows 1 entry.
    l.DefaultViewCount = std::max(l.DefaultViewCount, 1);
    l.BeginMuteTime = number("BeginMuteTime", 0);
    l.EmptyText = text("EmptyText");
    l.BGColor = colour("BGColor", 0);
    l.BGImage = text("BGImage");
    // Only the exact text "1" turns this on.
    l.WheelDownReturnGame = text("WheelDownReturnGame") == "1";
    numbers("CharctorImagePosition", {&l.CharacterImageX, &l.CharacterImageY});
    numbers("VoiceIconImagePosition", {&l.VoiceIconX, &l.VoiceIconY});
    l.BorderLineColor = colour("BorderLineColor", 0);
    l.LockColor = lock("LockColor");
    l.LockSize = lock("LockSize");
    l.LockFontNo = lock("LockFontNo");
    l.LockPitch = lock("LockPitch");
    numbers("msg.position", {&l.MsgX, &l.MsgY});
    numbers("msg.HitSize", {&l.HitX1, &l.HitY1, &l.HitX2, &l.HitY2});
    numbers("msg.TextSize", {&l.TextLeft, &l.TextTop, &l.TextRight, &l.TextBottom});
    l.SelectColor = colour("msg.SelectColor", l.SelectColor);
    l.Space = number("msg.Space", 0);
    numbers("Font.Pitch", {&l.PitchX, &l.PitchY});
    numbers("Font.Size", {&l.SizeW, &l.SizeH});
    l.FontNo = number("Font.FontNo", 0);
    l.ReturnSpace = number("Font.ReturnSpace", 0);
    numbers("Ruby.Position", {&l.RubyX, &l.RubyY});
    numbers("Ruby.Pitch", {&l.RubyPitchX, &l.RubyPitchY});
    numbers("Ruby.Size", {&l.RubySizeW, &l.RubySizeH});
    l.RubyFontNo = number("Ruby.FontNo", 0);
    l.VoiceIconImage = text("VoiceIconImage");
    l.ScrollThumb = text("scrollbar.button.filename");
    l.ScrollTrack = text("scrollbar.bar.filename");
    l.ScrollType = number("scrollbar.type", 0);
    numbers("ScrollBar.Position", {&l.ScrollX, &l.ScrollY, &l.ScrollZ});
    // Keys run from "no[0]" to "no[kCharacterCount-1]".
    for (int32_t i = 0; i < kCharacterCount; ++i)
        l.Characters[static_cast<size_t>(i)] = ReadCharacter(layout.Text("no[" + std::to_string(i) + "]"));
    return l;
}

// The first character in index order whose names match wins, so a "*" in an early entry takes
// every non-empty speaker. An empty speaker never matches, not even "*".
int32_t CharacterOf(const TLayout& layout, std::string_view speaker) {
    if (speaker.empty()) return kNoCharacter;
    for (int32_t i = 0; i < kCharacterCount; ++i)
        for (const std::string& name : layout.Characters[static_cast<size_t>(i)].Names.Items)
            if (name == "*" || ClassLib::SameTextAscii(name, speaker)) return i;
    return kNoCharacter;
}

// The speaker is split at DivideNameText, and piece DivideNameIndex is shown if it exists, else
// the whole speaker. For example, "/" with index 1 shows "b" for "a/b". An empty shown name gives
// the text alone, without the format.
std::string EntryLine(const TLayout& layout, std::string_view speaker, std::string_view text, uint32_t textColor) {
    const auto parts = SplitString::SplitString(layout.DivideNameText, speaker, false, false, 0);
    const std::string shown = parts->Count() > layout.DivideNameIndex && layout.DivideNameIndex >= 0
                                  ? (*parts)[layout.DivideNameIndex]
                                  : std::string(speaker);
    std::string line;
    if (!shown.empty()) {
        char colour[12];
        // "$" and 8 hex digits plus the terminator fill the 12 bytes. For example, 0xFFFF0000
        // gives "$FFFF0000".
        std::snprintf(colour, sizeof colour, "$%08X", textColor);
        // The colour first, so that a name holding the colour marker stays as it is.
        line = ShiftJis::ReplaceMarker(layout.DivideNameFormat, "%%%actcolor", colour);
        line = ShiftJis::ReplaceMarker(line, "%%%name", shown);
    }
    line += text;
    return line;
}

}  // namespace KelLogLib

// ---- the screen ----

TKelLog::TKelLog(TKelScript& owner, std::unique_ptr<IMessageVoice> voices)
    : TSystemScreen(owner), Voices(voices ? std::move(voices) : MessageLib::StreamVoices(owner.Links.SoundLibrary)) {
    // Without injected voices, the constructor's initializer falls back to streaming voices
    // through the sound library.
    Clear();
}

TKelLog::~TKelLog() {
    Clear();
}

int32_t TKelLog::ReplayStream() {
    // Replay always uses the last stream of TSSound.
    return TSSound::kCount - 1;
}

TKelLogData* TKelLog::LogData() const {
    return Owner.Links.BackLog;
}

int32_t TKelLog::EntryCount() const {
    return LogData() ? LogData()->Count : 0;
}

int32_t TKelLog::LastEffectChannel() const {
    TSound* sound = Owner.Links.SoundLibrary;
    // The last effect channel, or -1 when there is no sound output. Callers skip setting a channel
    // on -1.
    return sound && sound->DSound ? sound->DSound->Count() - 1 : -1;
}

// Drops only layout-built items. The open state, replay flag and readying are left to Reset.
void TKelLog::Clear() {
    for (auto& image : CharacterImages)
        image.reset();
    Layout = KelLogLib::TLayout{};
    Background.reset();
    VoiceIcon.reset();
    ScrollBar.reset();
    Entries.reset();
    SpareEntries.reset();
    SpareLayoutName.clear();
    LayoutName.clear();
    LayoutLoaded = false;
}

void TKelLog::Reset() {
    Clear();
    ReplayStarted = false;
    CloseRequested = 0;
    Opened = false;
    ResetReadying();
}

// Setting the spare name to the current choice makes PrepareMore skip that layout until the chosen
// layout file changes.
void TKelLog::DropReadied() {
    SpareEntries.reset();
    SpareLayoutName = ChooseLayout(kFolder, Owner.State.LogScreenFile, kDefaultLayout);
}

bool TKelLog::LoadLayout() {
    const std::string name = ChooseLayout(kFolder, Owner.State.LogScreenFile, kDefaultLayout);
    // An unchanged layout is not read again. The result is whether the previous read succeeded.
    if (name == LayoutName) return LayoutLoaded;
    // The text area made ahead is for this opening, not part of the layout read before.
    ImageLib::TPtr<TMessageSelect> spare = std::move(SpareEntries);
    const std::string spareName = std::move(SpareLayoutName);
    Clear();
    SpareEntries = std::move(spare);
    SpareLayoutName = spareName;
    TStringList lines;
    // On failure LayoutName stays empty, so the next opening tries to read again.
    if (!ReadLayout(name, lines)) return false;
    LayoutName = name;
    LayoutLoaded = true;
    // Faults recorded on this layout below, including missing pictures, are written out together
    // by WarnFaults at the end.
    const TScreenLayout layout(lines);
    Layout = KelLogLib::ReadLayout(layout);
    const TDialogHost notices{Owner.Links.MessageForms, Owner.Links.Title};
    for (int32_t i = 0; i < KelLogLib::kCharacterCount; ++i) {
        const std::string& picture = Layout.Characters[static_cast<size_t>(i)].Picture;
        if (picture.empty()) continue;
        auto& image = CharacterImages[static_cast<size_t>(i)];
        image = LoadPicture(Owner.Packs(), "system\\log\\" + picture, notices);
        if (!image) layout.Fault("no[" + std::to_string(i) + "]");
    }

    TSound* sound = Owner.Links.SoundLibrary;
    IAnimationSound* animationSound = sound ? &sound->AnimationSound() : nullptr;
    const int32_t effectChannel = LastEffectChannel();
    if (!Layout.BGImage.empty()) {
        Background = ImageLib::Make<TImageLib>(Owner.Packs(), animationSound);
        KelScreenObjects::LinkToGame(*Background, Owner);
        if (!Background->LoadImages(kFolder + Layout.BGImage, "", "", "", "", false, false)) layout.Fault("BGImage");
        Background->MoveTo(0, 0, 0, 0);
        // The background starts on its first motion at full volume, on the last effect channel
        // when there is one.
        Background->SetMotionByIndex(0, true);
        if (effectChannel >= 0) Background->SetEffectChannel(effectChannel);
        Background->SetSoundVolume(255);
        Background->Show();
    }
    if (!Layout.VoiceIconImage.empty()) {
        VoiceIcon = LoadPicture(Owner.Packs(), kFolder + Layout.VoiceIconImage, notices);
        if (!VoiceIcon) layout.Fault("VoiceIconImage");
    }

    // The bar is built even when the layout names no pictures for it.
    ScrollBar = std::make_unique<TImageScrollBar>(Owner.Packs(), animationSound);
    KelScreenObjects::LinkToGame(*ScrollBar, Owner);
    ScrollBar->Load(kFolder + Layout.ScrollThumb, kFolder + Layout.ScrollTrack, Layout.ScrollType != 0);
    // A picture the layout names that does not show.
    if (!Layout.ScrollThumb.empty() && ScrollBar->ThumbWidth == 0 && ScrollBar->ThumbHeight == 0)
        layout.Fault("scrollbar.button.filename");
    if (!Layout.ScrollTrack.empty() && ScrollBar->TrackWidth == 0 && ScrollBar->TrackHeight == 0)
        layout.Fault("scrollbar.bar.filename");
    ScrollBar->SetPos(Layout.ScrollX, Layout.ScrollY, Layout.ScrollZ);
    // A placeholder maximum: ReadyItems sets the real one from the entry count at each opening.
    ScrollBar->SetMax(1);
    // Dragging the bar lays the visible entries out again.
    ScrollBar->OnChange = [this](TImageScrollBar&) {
        if (Entries) Entries->ClearRows();
    };
    if (effectChannel >= 0) ScrollBar->SetEffectChannel(effectChannel);
    WarnFaults(layout, true);
    return true;
}

void TKelLog::ReadyItems(int32_t) {
    if (TKelGraphic* graphic = KelGraphicLib::GraphicOf(Owner)) {
        ScreenWidth = graphic->Width();
        ScreenHeight = graphic->Height();
    }
    if (ScrollBar) {
        // The bar starts so that DefaultViewCount rows fit before it reaches its maximum. For
        // example, with 10 entries and 4 views the maximum is 9 and the start is 6, so the rows
        // show entries 3, 2, 1 and 0.
        const int32_t max = std::max(EntryCount() - 1, 1);
        ScrollBar->SetMax(max);
        ScrollBar->SetValueSilent(std::max(max - (Layout.DefaultViewCount - 1), 0));
        ScrollBar->Thumb->SetMotion("*Enable", true);
        ScrollBar->Track->SetMotion("*Enable", true);
    }
    if (Background) Background->SetMotion("*Enable", true);
    Entries.reset();
    // A text area made ahead is used only if it was built for the layout just loaded; otherwise a
    // new one is made. Any spare is always dropped afterward.
    if (LayoutLoaded && SpareEntries && SpareLayoutName == LayoutName)
        Entries = std::move(SpareEntries);
    else if (LayoutLoaded)
        Entries = MakeTextArea(Layout);
    SpareEntries.reset();
    SpareLayoutName.clear();
    if (ScrollBar) ScrollBar->Enable();
    CloseRequested = 0;
}

// Made ahead of an opening, while the screen is closed, for the layout the opening would read.
bool TKelLog::PrepareMore() {
    // Returns false when there is nothing to do: the screen is open, or this layout was already
    // tried.
    if (Opened) return false;
    const std::string name = ChooseLayout(kFolder, Owner.State.LogScreenFile, kDefaultLayout);
    if (SpareLayoutName == name) return false;  // made, or tried when the layout cannot be had
    SpareLayoutName = name;
    SpareEntries.reset();
    TStringList lines;
    // A layout that cannot be read still counts as a step done, and its name stays recorded so it
    // is not retried.
    if (!ReadLayoutQuietly(name, lines)) return true;
    const KelLogLib::TLayout layout = KelLogLib::ReadLayout(lines);
    // An area too large is cut with a warning, which is the opening's to write.
    const int64_t w = int64_t{layout.TextRight} - layout.TextLeft, h = int64_t{layout.TextBottom} - layout.TextTop;
    if (w > MessageLib::kMaxTextSide || h > MessageLib::kMaxTextSide) return true;
    SpareEntries = MakeTextArea(layout);
    return true;
}

ImageLib::TPtr<TMessageSelect> TKelLog::MakeTextArea(const KelLogLib::TLayout& l) {
    auto entries = ImageLib::Make<TMessageSelect>(Owner.Packs());
    TMessageSelect& e = *entries;
    KelScreenObjects::LinkToGame(e, Owner);
    e.MoveTo(l.MsgX, l.MsgY, KelLogLib::kTextLayer, 0);
    e.SetTextRect(l.TextLeft, l.TextTop, l.TextRight, l.TextBottom);
    e.SetHitRect(l.HitX1, l.HitY1, l.HitX2, l.HitY2);
    e.SizeW = l.SizeW, e.SizeH = l.SizeH;
    e.PitchX = l.PitchX, e.PitchY = l.PitchY;
    e.Color = 0xFFFFFFFFu;
    e.SetHoverColor(l.SelectColor);
    e.Font = l.FontNo;
    e.SetMargin(l.ReturnSpace);
    e.RubyColor = 0xFFFFFFFFu;
    e.RubySizeW = l.RubySizeW, e.RubySizeH = l.RubySizeH;
    e.RubyPitchX = l.RubyPitchX, e.RubyPitchY = l.RubyPitchY;
    e.RubyFont = l.RubyFontNo;
    e.RubyOffsetX = l.RubyX, e.RubyOffsetY = l.RubyY;
    e.ClearRows();
    // Starts from the always-ignored bits and adds the bits of each locked style, so that text
    // commands cannot change those styles.
    uint32_t ignore = KelLogLib::kAlwaysIgnored;
    if (l.LockColor) ignore |= KelLogLib::kLockColorBits;
    if (l.LockSize) ignore |= KelLogLib::kLockSizeBits;
    if (l.LockFontNo) ignore |= KelLogLib::kLockFontBits;
    if (l.LockPitch) ignore |= KelLogLib::kLockPitchBits;
    e.IgnoreMask = ignore;
    e.ClearRows();
    e.TextAlpha = 0;
    e.Enable();
    return entries;
}

// ---- per frame ----

void TKelLog::UpdateItems(int32_t elapsed) {
    if (Background) Background->Update(kAllBits, elapsed);
    if (Entries) Entries->Update(kAllBits, elapsed);
    if (ScrollBar) ScrollBar->Update(kAllBits, elapsed);
    // Filling runs after the updates, so rows cleared by a drag in this frame are refilled before
    // drawing.
    FillRows();
}

bool TKelLog::AtEnd() const {
    // Holds only when WheelDownReturnGame is set and the bar is at its maximum. Moving further
    // down then closes instead of scrolling.
    return Layout.WheelDownReturnGame && ScrollBar && ScrollBar->GetValue() == ScrollBar->GetMax();
}

void TKelLog::ScrollTo(int32_t value) {
    if (!ScrollBar) return;
    // The silent set is followed by an explicit clear so that the rows follow the new value.
    ScrollBar->SetValueSilent(value);
    if (Entries) Entries->ClearRows();
}

void TKelLog::ReadInput(const TInput& in) {
    const TInput* input = &in;
    const int32_t x = input->MouseX, y = input->MouseY;
    if (Entries) Entries->MouseMove(kAllBits, x, y);
    if (ScrollBar) ScrollBar->MouseMove(kAllBits, input->Modifiers, x, y);
    // Every step starts from where the one before it in this frame left the bar, so the wheel and
    // a key in one frame move two entries. A step is one entry, however far the wheel turned.
    auto value = [this] { return ScrollBar ? ScrollBar->GetValue() : 0; };
    // A click is handled before the cancel keys and scrolling, so it is tested at the rows laid
    // out for the previous value.
    if (input->Check(kLeftReleased)) ClickEntries(x, y);
    if (SystemScreen::CancelKeys(*input) > 0) RequestClose();
    if (input->Check(uInputDevice::kWheelUp)) ScrollTo(value() - 1);
    if (input->Check(uInputDevice::kWheelDown)) AtEnd() ? RequestClose() : ScrollTo(value() + 1);
    if (input->Check(kUp)) ScrollTo(value() - 1);
    if (input->Check(kDown)) AtEnd() ? RequestClose() : ScrollTo(value() + 1);
    if (input->Check(kHome)) ScrollTo(0);
    // With an empty log this asks for -1.
    if (input->Check(kEnd)) AtEnd() ? RequestClose() : ScrollTo(EntryCount() - 1);
    if (input->Check(kPageUp)) ScrollTo(value() - kPageStep);
    if (input->Check(kPageDown)) AtEnd() ? RequestClose() : ScrollTo(value() + kPageStep);
}

void TKelLog::ClickEntries(int32_t x, int32_t y) {
    if (Entries) {
        // Each row the click selected is unselected and replayed, then the scroll bar sees the
        // press.
        Entries->Click(kAllBits, x, y);
        for (int32_t i = 0; i < Entries->RowCount(); ++i) {
            TMessageSelect::TRow& row = Entries->Rows[static_cast<size_t>(i)];
            if (!row.Selected) continue;
            row.Selected = false;
            Replay(row);
        }
    }
    if (ScrollBar) ScrollBar->MouseDown(kAllBits, x, y);
}

// The replay stream is freed first, so a click on an entry without a voice silences whatever an
// earlier click started.
void TKelLog::Replay(const TMessageSelect::TRow& row) {
    TKelLogData* log = LogData();
    if (!Voices || !log) return;
    const int32_t stream = ReplayStream();
    // A click on an entry without a voice stops the previous replay and plays nothing.
    Voices->Stop(stream);
    if (row.Voice.empty()) return;
    const std::string speaker = log->GetName(row.Index);
    const int32_t channel = KelLogdataLib::VoiceChannelOfName(Owner.Config().Config, speaker);
    const int64_t actorVolume = Owner.Config().Config.ActorVolume[static_cast<size_t>(channel)];
    // The actor's volume is scaled by the entry's volume out of 255. For example, 200 and 128 give
    // 200*128/255 = 100.
    Voices->SetVolume(stream, static_cast<int32_t>(actorVolume * log->GetVolume(row.Index) / 255), 0);
    // Kept alive through LoadVoice, so the voice name is looked up as the entry's save flag says.
    const TPackSet::TSaveNames fromSave(Owner.Packs(), log->IsVoiceFromSave(row.Index));
    if (!Voices->LoadVoice(stream, row.Voice, static_cast<uint32_t>(channel))) return;
    if (log->GetValue1(row.Index) > 0) Voices->SeekMs(stream, log->GetValue1(row.Index));
    if (log->GetValue2(row.Index) > 0) Voices->SkipSilence(stream, log->GetValue2(row.Index));
    Voices->SetAutoGain(stream, log->GetValue4(row.Index));
    Voices->PlayOnce(stream);
    // Set only after playback starts; Close fades the stream only when this is set.
    ReplayStarted = true;
}

// Rows are laid out again after every clear, as far as the hit rectangle reaches. A row the area
// refuses ends the filling until the next clear, so that no entry is typed twice.
void TKelLog::FillRows() {
    // A full area takes no rows until something clears it.
    if (!Entries || Entries->Full()) return;
    const int32_t count = EntryCount();
    if (count == 0) {
        // An empty log shows EmptyText as the single row.
        if (Entries->RowCount() == 0) AddEntry(Layout.EmptyText, 0, 0, "");
        return;
    }
    TKelLogData& log = *LogData();
    const int32_t value = ScrollBar ? ScrollBar->GetValue() : 0;
    for (int32_t pass = 0; pass < KelLogLib::kMaxFillPasses; ++pass) {
        // Filling stops once the pen passes the height of the hit rectangle, or after
        // kMaxFillPasses rows in one frame.
        if (int64_t{Layout.HitY2} - Layout.HitY1 < Entries->PenY) break;
        // Row r shows entry count-1-value-r. For example, with 10 entries and value 6, rows show
        // 3, 2, 1 and 0, then -1 ends the fill.
        const int64_t index = int64_t{count} - 1 - value - Entries->RowCount();
        if (index < 0 || index >= count) break;
        const auto i = static_cast<int32_t>(index);
        const std::string speaker = log.GetName(i);
        const int32_t c = CharacterIndex(speaker);
        const uint32_t colour = Layout.Characters[static_cast<size_t>(c)].TextColor;
        const std::string file = log.GetVoice(i);
        // A voice a save named that leads out of the game is missing, and its entry shows no icon.
        const TPackSet::TSaveNames fromSave(Owner.Packs(), log.IsVoiceFromSave(i));
        // A file with an empty name gives no voice, so the row gets neither a replay nor an icon.
        const std::string voice = NamesAVoice(file) ? Owner.Packs().ResolveFileName(file) : std::string();
        if (!AddEntry(KelLogLib::EntryLine(Layout, speaker, log.GetText(i), colour), c, i, voice)) break;
    }
}

bool TKelLog::AddEntry(const std::string& line, int32_t character, int32_t index, const std::string& voice) {
    TMessageSelect& e = *Entries;
    // The refused AddRow marks the area full, which stops FillRows until the rows are cleared.
    if (e.RowCount() >= TMessageSelect::kMaxRows) {
        e.AddRow(0);  // refused: the area is full until the next clear
        return false;
    }
    const KelLogLib::TCharacter& c = Layout.Characters[static_cast<size_t>(character)];
    // Straight into the style, not as commands, so that a locked colour or size still takes them.
    e.Color = e.RubyColor = c.TextColor;
    e.SizeW = Layout.SizeW, e.SizeH = Layout.SizeH;
    e.AddText(line);
    e.Flush();
    // The row after the last committed one is filled in ahead; it is reset if AddRow refuses it.
    TMessageSelect::TRow& row = e.Rows[static_cast<size_t>(e.RowCount())];
    row.Index = index;
    row.Voice = voice;
    // The gap is added with 64-bit arithmetic and clamped, so a large Space cannot overflow the
    // pen.
    e.PenY = static_cast<int32_t>(std::clamp<int64_t>(int64_t{e.PenY} + Layout.Space, INT32_MIN, INT32_MAX));
    if (e.AddRow(c.MarkColor)) return true;
    row = TMessageSelect::TRow{};
    return false;
}

// ---- drawing and closing ----

void TKelLog::DrawItems(TARGB8888CellDraw& drawCells) {
    TARGB8888CellDraw* cells = &drawCells;
    // The background and bar are drawn first, then the text, then each row's picture, line and
    // icon on layers 100, 50 and 110.
    if (Background) Background->Draw(cells, kAllBits, 0, 0);
    if (ScrollBar) ScrollBar->Draw(cells, kAllBits, 0, 0);
    if (Entries) {
        Entries->Draw(cells, kAllBits, 0, 0);
        const KelLogLib::TLayout& l = Layout;
        TKelLogData* log = LogData();
        for (int32_t i = 0; i < Entries->RowCount(); ++i) {
            const int64_t top = Entries->Boundary(i), bottom = Entries->Boundary(i + 1);
            const TMessageSelect::TRow& row = Entries->Rows[static_cast<size_t>(i)];
            const int32_t c = log ? CharacterIndex(log->GetName(row.Index)) : KelLogLib::kNoCharacter;
            if (TARGB8888* picture = CharacterImages[static_cast<size_t>(c)].get())
                DrawPicture(
                    *cells, picture, int64_t{l.MsgX} + l.CharacterImageX,
                    int64_t{l.MsgY} + l.CharacterImageY + l.TextTop + ((top + bottom) / 2 - picture->Height() / 2),
                    100);
            // A one-pixel line along each row's bottom edge, across the hit rectangle's width; a
            // colour of 0 draws none.
            if (l.BorderLineColor != 0)
                cells->AddFillRect(l.BorderLineColor, bmBlend, static_cast<float>(int64_t{l.MsgX} + l.HitX1),
                                   static_cast<float>(l.MsgY + bottom - 1),
                                   static_cast<float>(int64_t{l.MsgX} + l.HitX2), static_cast<float>(l.MsgY + bottom),
                                   50, 0);
            if (!row.Voice.empty() && VoiceIcon)
                DrawPicture(*cells, VoiceIcon.get(), int64_t{l.MsgX} + l.VoiceIconX,
                            int64_t{l.MsgY} + l.VoiceIconY + l.TextTop + top, 110);
        }
    }
}

void TKelLog::Close() {
    // The replay stream fades to silence over kReplayFadeMs rather than stopping at once.
    if (ReplayStarted && Voices) Voices->SetVolume(ReplayStream(), 0, KelLogLib::kReplayFadeMs);
    ReplayStarted = false;
    CloseRequested = 0;
    // Clearing Opened lets PrepareMore make a text area ahead for the next opening.
    Opened = false;
}
