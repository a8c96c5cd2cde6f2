/*
 * Builds and runs the modal configuration dialog. LayOut describes six pages of controls,
 * BuildVoicePanels adds one panel for each speaker in the voice data file, and ShowModal loads the
 * current settings into the controls before handing the form to IConfigForms. While the dialog is
 * open, Changed, Clicked and Timer write control values straight into Config.Config and apply the
 * live ones (volumes, message alpha, fonts) at once. A copy of the user settings taken at load is
 * restored unless OK closed the form, and ApplyConfig then pushes everything out. The Loading flag
 * is set while code rather than the user moves controls, and it makes Changed ignore those moves.
 */
#include "shell/KelConfigLib.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/DisplayStarter.h"
#include "foundation/ErrorLogLib.h"
#include "foundation/FileNames.h"
#include "foundation/PackLib.h"
#include "foundation/SplitString.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/TextValues.h"
#include "foundation/uDialogMisc.h"
#include "media/ARGB8888Font.h"
#include "media/ARGB8888Lib.h"
#include "media/MediaContext.h"
#include "media/uSoundLib.h"
#include "platform/Encoding.h"
#include "platform/SystemFonts.h"
#include "script/KelScriptLib.h"
#include "shell/SystemInfoReport.h"

namespace KelConfigLib {

// The sound cache gets a sixth of the image cache, capped at kSoundCacheLimit; for example,
// 20971520 gives 3495253 when that is below the cap.
int32_t SoundCacheCapacity(int32_t cacheSize) {
    return std::min(cacheSize / 6, kSoundCacheLimit);
}

// Scales a 0–255 volume by a factor over 256; for example, volume 200 with factor 128 gives 25600
// / 256 = 100. A mute value of exactly 1 forces 0, and any other mute value is ignored.
int32_t EffectiveVolume(int32_t volume, int32_t factor, int32_t mute) {
    if (mute == 1) return 0;
    // Both come from files: the product is taken in 64 bits and the quotient kept in range.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{volume} * factor / 256, INT32_MIN, INT32_MAX));
}

// Divides in double and rounds with nearbyint, which follows the current rounding mode (to nearest
// by default). The result is clamped to int32 so an out-of-range ratio cannot overflow the cast;
// for example, 12800 / 255 = 50.2 gives 50.
int32_t RoundRatio(int64_t a, int64_t b) {
    const double r = std::nearbyint(static_cast<double>(a) / static_cast<double>(b));
    return static_cast<int32_t>(std::clamp(r, double{INT32_MIN}, double{INT32_MAX}));
}

// Maps a stored setting to a combo item index, with -1 (no selection) for anything outside [0,
// count); for example, index 3 with count 2 gives -1.
int32_t ItemOrNone(int64_t index, size_t count) {
    return index >= 0 && index < static_cast<int64_t>(count) ? static_cast<int32_t>(index) : -1;
}

// Copies by saving to a memory stream and loading it back, so only the fields that SaveUserConfig
// writes are transferred. The rewind to position 0 is needed, or the load would start at the end
// of what was just written.
void CopyUserSettings(const TSystemData& from, TSystemData& to) {
    TMemoryStream stream;
    SystemConfigLib::SaveUserConfig(from, &stream);
    stream.SetPosition(0);
    SystemConfigLib::LoadUserConfig(to, &stream);
}

namespace {

// The preview types this many characters before the page wait starts.
constexpr int32_t kPreviewChars = 15;
// The form timer period. Each tick also advances the preview clock by this amount.
constexpr int32_t kTimerMs = 50;

// The typing takes 15 characters at the slower of speed and wait per character (at least 1 ms).
int64_t TypingTime(int32_t speed, int32_t charWait) {
    return int64_t{std::max({speed, charWait, 1})} * kPreviewChars;
}

}  // namespace

// Advances the preview clock by one tick and wraps it at the cycle length, which is typing time
// plus page wait. For example, speed 30, wait 50 and page wait 1000 give a cycle of 50*15 + 1000 =
// 1750, so time 1700 moves to 0.
int32_t NextPreviewTime(int32_t time, int32_t speed, int32_t charWait, int32_t pageWait) {
    // Settings come from files: a cycle that a negative page wait would make empty is 1 ms long,
    // and one longer than the time can count ends where the count does.
    const int64_t cycle = std::clamp<int64_t>(TypingTime(speed, charWait) + pageWait, 1, INT32_MAX);
    return static_cast<int32_t>((int64_t{time} + kTimerMs) % cycle);
}

// Draws the preview at a given time: typed characters advance at the message speed alone, while
// the page wait only starts after TypingTime. With speed 30 and wait 50 at time 600, all 15 marks
// are shown, rest is 0 and 600 % 500 = 100 < 250, so a blinking '.' follows. At time 800, rest is
// 50, so a '_' blinks instead.
std::string PreviewText(int32_t time, int32_t speed, int32_t charWait) {
    const int64_t typed = std::min<int64_t>(time / std::max(speed, 1), kPreviewChars);
    const int64_t rest = std::max<int64_t>(time - TypingTime(speed, charWait), 0);
    std::string text(static_cast<size_t>(std::max<int64_t>(typed, 0)), '>');
    // The '.' shows only in the gap when all 15 characters are typed but the slower per-character
    // wait has not yet run out.
    if (rest == 0 && typed == kPreviewChars && time % 500 < 250) text += '.';
    if (rest > 1 && rest % 500 < 250) text += '_';
    return text;
}

// Renders one sample character per two-byte step of the string into a transparent layer, then
// blends that layer over an opaque grey ground. A null font table leaves only the ground and
// frame.
std::vector<uint32_t> FontSample(TFontTable* fonts) {
    TARGB8888 ground, ink;
    ground.SetSize(kSampleWidth, kSampleHeight);
    ink.SetSize(kSampleWidth, kSampleHeight);
    ground.FillRect(0, 0, kSampleWidth, kSampleHeight, 0xFF888888);
    ink.FillRect(0, 0, kSampleWidth, kSampleHeight, 0x00888888);
    const std::string text = "０１あい亜永翳麒―「」"_sj;
    constexpr int32_t kCell = 32;
    int32_t k = 0;
    for (size_t i = 0; i < text.size(); i += 2, ++k) {
        // Grey steps up with each character: k 0 gives black and k 10 gives 255 * 10 / 10 = 255.
        const uint32_t g = static_cast<uint32_t>(k * 255 / 10);
        int32_t w = 0, h = 0;
        if (fonts)
            ink.TextOut(*fonts, 10 + kCell * k, (kSampleHeight - kCell) / 2, text.substr(i, 2), kCell, kCell,
                        0xFF000000u | g << 16 | g << 8 | g, 0, false, w, h);
    }
    // The ink layer's untouched pixels have alpha 0, so only the glyphs change the opaque ground.
    ink.DrawEx(&ground, 0, 0, 0, 0, 0, kSampleWidth, kSampleHeight, 0xFFFFFFFF, 255, bmBlend, 0, kSampleHeight);
    std::vector<uint32_t> pixels(static_cast<size_t>(kSampleWidth) * kSampleHeight);
    for (int32_t y = 0; y < kSampleHeight; ++y)
        for (int32_t x = 0; x < kSampleWidth; ++x) {
            // A one-pixel black frame replaces the outermost row and column of the sample.
            const bool edge = x == 0 || y == 0 || x == kSampleWidth - 1 || y == kSampleHeight - 1;
            pixels[static_cast<size_t>(y) * kSampleWidth + x] = edge ? 0xFF000000u : ground.ScanLine(y)[x];
        }
    return pixels;
}

}  // namespace KelConfigLib

using namespace KelConfigLib;

namespace {

using K = TFormControlKind;

// Fixed layout sizes in form units. The picture size is what each speaker image is filled to
// before framing.
constexpr int32_t kClientWidth = 439, kClientHeight = 464;
constexpr int32_t kPictureWidth = 60, kPictureHeight = 40;
constexpr int32_t kTemplateTop = 0;

// Captions in page order. The indices must match the pg* page constants used throughout, and the
// count must equal kPageCount.
const char* const kPageCaptions[TKelConfig::kPageCount] = {"システム",   "音量",     "ボイス",
                                                           "メッセージ", "フォント", "情報"};

// Converts each UTF-8 literal through Encoding::Utf8ToSjis for combo items.
std::vector<std::string> Items(std::initializer_list<const char*> utf8) {
    std::vector<std::string> items;
    for (const char* s : utf8)
        items.push_back(Encoding::Utf8ToSjis(s));
    return items;
}

// Shows a 0–255 value as a rounded percentage; for example, 128 gives 12800 / 255 = 50.2, shown as
// 50.
std::string Percent(int32_t value) {
    return std::to_string(RoundRatio(int64_t{value} * 100, 255)) + " ％"_sj;
}

std::string Milliseconds(int32_t value) {
    return std::to_string(value) + " ミリ秒"_sj;
}

// A picture framed by one black pixel, as the speaker images show theirs: (w + 2) x (h + 2).
std::vector<uint32_t> Framed(const TARGB8888* picture, int32_t w, int32_t h) {
    // Starts all black so that the one-pixel border and any area the picture does not cover stay
    // black; for example, 60 x 40 gives a 62 x 42 buffer, the size of the speaker image control.
    std::vector<uint32_t> pixels(static_cast<size_t>(w + 2) * (h + 2), 0xFF000000u);
    // A missing or empty picture gives an all-black frame.
    if (!picture || picture->Width() <= 0) return pixels;
    // Copying stops at the smaller of the requested size and the picture's size, so the copy never
    // reads outside the picture.
    for (int32_t y = 0; y < h && y < picture->Height(); ++y)
        for (int32_t x = 0; x < w && x < picture->Width(); ++x)
            pixels[static_cast<size_t>(y + 1) * (w + 2) + x + 1] = picture->ScanLine(y)[x];
    return pixels;
}

// A white picture, then the file over it when the pack layer has it and its kind is known.
std::unique_ptr<TARGB8888> SpeakerPicture(const TPackSet& packs, const std::string& file, const TDialogHost& notices) {
    // Always returns a 60 x 40 picture, so callers never get null even when the file is absent.
    auto picture = std::make_unique<TARGB8888>();
    picture->SetSize(kPictureWidth, kPictureHeight);
    picture->FillRect(0, 0, kPictureWidth, kPictureHeight, 0xFFFFFFFF);
    if (file.empty()) return picture;
    // Speaker pictures are looked up under the pack's system\voice folder.
    const std::string name = "system\\voice\\" + file;
    const std::string ext = FileNames::ExtensionOf(name);
    // Unknown extensions are skipped before any load is tried.
    if (!FileNames::IsOneOf(ext, FileNames::kPictureExtensions)) return picture;
    auto stream = packs.LoadFile(name);
    if (!stream) return picture;
    TARGB8888 loaded;
    try {
        loaded.LoadFromStream(stream.get(), ext, notices);
    } catch (const std::exception&) {
        return picture;  // a damaged picture leaves the white one
    }
    // The loaded image is drawn at its own size at the origin of the white picture, not scaled.
    if (loaded.Width() > 0) loaded.Draw(picture.get(), 0, 0, 0, 0, loaded.Width(), loaded.Height());
    return picture;
}

}  // namespace

// Building the form and the speaker panels happens with Loading set, so no control write during
// construction counts as a user change.
TKelConfig::TKelConfig(TSystemConfig& config, TPackSet& packs, TDirectXPack* directXPack, IConfigForms* forms,
                       const IDialogOwner* owner, const TDialogHost& dialogs)
    : Config(config), Packs(packs), DirectXPack(directXPack), Forms(forms), Dialogs(dialogs) {
    Form.Owner = owner;
    Loading = true;
    LayOut();
    // The first page is shown until SelectPage or a closed dialog chooses another.
    PageToShow = 0;
    Form.ActivePage = 0;
    if (auto fontData = Packs.LoadFile(SystemConfigLib::kFontDataFile)) {
        TStringList list;
        list.LoadFromStream(*fontData);
        // The font page is offered only when the font data's show value is "enable", compared
        // case-insensitively; without the file the flag keeps its initial value.
        FontPageEnabled = ClassLib::LowerAscii(list.Values("show")) == "enable";
    }
    // Reset buttons appear only when a default configuration file resolves in the packs.
    const bool defaults = !Packs.ResolveFileName(SystemConfigLib::kDefaultConfigFile).empty();
    for (int32_t reset : C.Resets)
        Form[reset].Visible = defaults;
    // Records how many controls existed before the speaker panels, so the panel controls can be
    // told apart by index.
    const auto panels = static_cast<int32_t>(Form.Controls.size());
    BuildVoicePanels();
    // Tab runs through the speaker panels, added last, before the scroll bar beside them.
    for (int32_t i = 0; i < panels; ++i) {
        // For example, with N controls before the panels and the scroll bar at index s, the order
        // is 0..s-1, then every panel control, then s..N-1.
        if (i == C.ScrollBar)
            for (int32_t k = panels; k < static_cast<int32_t>(Form.Controls.size()); ++k)
                Form.TabOrder.push_back(k);
        Form.TabOrder.push_back(i);
    }
    Loading = false;
}

TKelConfig::~TKelConfig() = default;

// Both may be null. The apply and lookup methods check them before use.
void TKelConfig::Init(TKelScript* gameScript, IKelSound* sound) {
    GameScript = gameScript;
    Sound = sound;
}

// The order follows the individual apply methods; each one checks its own dependencies and returns
// quietly when one is missing.
void TKelConfig::ApplyConfig() {
    ApplyDisplayMode();
    ApplyVolumes();
    ApplyFonts();
    ApplyMessageAlpha();
    ApplyCacheSizes();
    ApplyCrcCheck();
}

void TKelConfig::ApplyDisplayMode() {
    if (!DirectXPack) return;
    const TSystemData& c = Config.Config;
    // Display mode changes when DirectX has not started, when full screen was toggled, or when the
    // color mode differs while in full screen. In window mode, a color mode change alone is
    // ignored.
    if (!DirectXPack->Started || c.FullScreen != DirectXPack->RememberedFullScreen ||
        (c.FullScreen == 1 && c.ColorMode != DirectXPack->RememberedColorMode))
        DirectXPack->ChangeDisplayMode();
}

void TKelConfig::ApplyVolumes() {
    TSound* library = Sound ? Sound->Library() : nullptr;
    if (!GameScript || !library) return;
    const TSystemData& c = Config.Config;
    // Groups are indexed 0 music, 1 voice and 2 effects; each is the stored volume scaled by its
    // multiplier, or 0 when muted.
    const int32_t volumes[3] = {EffectiveVolume(c.BGMVolume, c.MulBGMVolume, c.BGMMute),
                                EffectiveVolume(c.VOICEVolume, c.MulVOICEVolume, c.VOICEMute),
                                EffectiveVolume(c.SEVolume, c.MulSEVolume, c.SEMute)};
    bool differs = false;
    for (uint32_t g = 0; g < 3; ++g)
        differs = differs || static_cast<int64_t>(library->GetGroupVolume(g)) != volumes[g];
    // All three are written only when at least one differs, followed by a single
    // UpdateGroupVolumes call.
    if (!differs) return;
    for (uint32_t g = 0; g < 3; ++g)
        library->SetGroupVolume(g, volumes[g]);
    library->UpdateGroupVolumes();
}

void TKelConfig::ApplyFonts() {
    // The script log is passed only when a game script is set.
    Config.ApplyFonts(Config.Config, Packs, GameScript ? &GameScript->Log() : nullptr);
}

void TKelConfig::ApplyMessageAlpha() {
    // Values from files are clamped to 0–255 before reaching the media context.
    if (Media) Media->MessageAlpha = std::clamp(Config.Config.MessageAlpha, 0, 255);
}

void TKelConfig::ApplyCacheSizes() {
    // A capacity is a byte count: a negative setting (from a file) is taken as none.
    const int32_t images = std::max(Config.Config.CacheSize, 0);
    // Derived from the already clamped image capacity, so it cannot be negative either.
    const int32_t sounds = SoundCacheCapacity(images);
    if (!Media) return;
    // Capacities are set only when they change.
    if (Media->Pictures.GetCapacity() != images) Media->Pictures.SetCapacity(images);
    if (Media->Sounds.GetCapacity() != sounds) Media->Sounds.SetCapacity(sounds);
}

void TKelConfig::ApplyCrcCheck() {
    // Pack verification is turned on only for a CRCCheck of exactly 1.
    Packs.SetPackVerify(Config.Config.CRCCheck == 1);
}

// Remembers the page for the next ShowModal. Out-of-range pages, and voice or font pages that are
// disabled, leave the choice as it was.
void TKelConfig::SelectPage(int32_t page) {
    if (page < 0 || page >= kPageCount) return;
    if ((page == pgVoice && !VoicePageEnabled) || (page == pgFont && !FontPageEnabled)) return;
    PageToShow = page;
}

// ---- the form ----

void TKelConfig::LayOut() {
    Form.Caption = "コンフィグ設定"_sj;
    Form.ClientWidth = kClientWidth;
    Form.ClientHeight = kClientHeight;
    Form.PagesLeft = 4, Form.PagesTop = 4, Form.PagesWidth = 431, Form.PagesHeight = 420;
    for (const char* caption : kPageCaptions)
        Form.Pages.push_back({Encoding::Utf8ToSjis(caption), true});
    // Adds a control and returns its index in Form.Controls. Page -1 places it outside the pages
    // and parent -1 places it at top level. Captions are converted to Shift-JIS.
    auto add = [&](K kind, const std::string& name, int32_t page, int32_t parent, int32_t l, int32_t t, int32_t w,
                   int32_t h, const char* caption = "") {
        return Form.Add(kind, name, page, parent, l, t, w, h, Encoding::Utf8ToSjis(caption));
    };
    // Every track bar runs from its default minimum up to kBarMax, the scale that StoreBar and
    // LoadControls convert through.
    auto bar = [&](const std::string& name, int32_t page, int32_t parent, int32_t l, int32_t t) {
        const int32_t b = add(K::TrackBar, name, page, parent, l, t, 220, 30);
        Form[b].Max = kBarMax;
        return b;
    };
    // All reset buttons share one position in the lower right of their page.
    auto reset = [&](const std::string& name, int32_t page) {
        return add(K::Button, name, page, -1, 290, 356, 124, 28, "初期設定に戻す");
    };

    // System.
    const char* systemLabels[5] = {"画面モード", "色数（フルスクリーン）", "インターレース", "フレームレート上限",
                                   "キャッシュサイズ"};
    const char* systemNames[5] = {"ComboBox3", "ComboBox18", "ComboBox17", "ComboBox19", "ComboBox2"};
    const std::vector<std::string> systemItems[5] = {
        Items({"ウインドウモード", "フルスクリーン"}), Items({"ハイカラー", "フルカラー"}),
        Items({"使用しない", "使用する"}), Items({"20 FPS", "40 FPS", "60 FPS", "80 FPS"}),
        Items({"なし", "10 M", "20 M", "30 M", "40 M"})};
    // Stores each combo's index into C so that Changed and LoadControls can match controls to
    // settings.
    int32_t* systemCombos[5] = {&C.ScreenMode, &C.ColorMode, &C.Interlace, &C.FpsLimit, &C.CacheSize};
    for (int32_t i = 0; i < 5; ++i) {
        add(K::Label, "LabelSystem" + std::to_string(i + 1), pgSystem, -1, 16, 24 + 40 * i, 170, 20, systemLabels[i]);
        *systemCombos[i] = add(K::ComboBox, systemNames[i], pgSystem, -1, 190, 20 + 40 * i, 210, 26);
        Form.SetItems(*systemCombos[i], systemItems[i]);
    }
    // Resets are indexed by page number, 0 to 4. The info page has none.
    C.Resets[0] = reset("SysResetButton", pgSystem);

    // Volumes: music, voices (in their own group, hidden when the game has no voice page), effects.
    const char* volumeLabels[3] = {"BGM", "ボイス", "効果音"};
    // The voice row sits inside this group so it can be hidden as a whole.
    C.TotalVoiceGroup = add(K::GroupBox, "TotalVoiceGroup", pgVolume, -1, 8, 70, 407, 62);
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t parent = i == 1 ? C.TotalVoiceGroup : -1;
        // Row tops: music at 24, voice at 22 inside the group (which itself is at 70), and effects
        // at 24 + 124 * (2 / 2) = 148.
        const int32_t top = i == 1 ? 22 : 24 + 124 * (i / 2);
        const int32_t left = i == 1 ? 8 : 16;
        add(K::Label, "LabelVolume" + std::to_string(i + 1), pgVolume, parent, left, top + 5, 80, 20, volumeLabels[i]);
        C.VolumeBars[static_cast<size_t>(i)] =
            bar("TrackBar" + std::to_string(i + 1), pgVolume, parent, left + 92, top);
        C.VolumeLabels[static_cast<size_t>(i)] =
            add(K::Label, "Label" + std::to_string(44 + i), pgVolume, parent, left + 320, top + 5, 70, 20);
    }
    C.Resets[1] = reset("VolResetButton", pgVolume);

    // Voices: the panels lie in a clipped list of four rows with a scroll bar beside it.
    C.VoiceList = add(K::ClipArea, "VoiceList", pgVoice, -1, 8, 8, 384, kPanelPitch * kVisiblePanels);
    C.ScrollBar = add(K::ScrollBar, "ScrollBar1", pgVoice, -1, 396, 8, 18, kPanelPitch * kVisiblePanels);
    Form[C.ScrollBar].Visible = false;
    // The hidden template group is never shown. It only supplies the position and size that each
    // speaker panel copies.
    C.Template = add(K::GroupBox, "CharaGroupBox", pgVoice, C.VoiceList, 0, kTemplateTop, 380, 70);
    Form[C.Template].Visible = false;
    C.Resets[2] = reset("CharaResetButton", pgVoice);

    // Message.
    const char* messageLabels[4] = {"メッセージ速度", "メッセージ枠の濃さ", "オート：文字ごとの待ち",
                                    "オート：ページごとの待ち"};
    // Continues the TrackBar numbering after the three volume bars.
    const int32_t messageBars[4] = {4, 5, 6, 7};
    for (int32_t i = 0; i < 4; ++i) {
        add(K::Label, "LabelMessage" + std::to_string(i + 1), pgMessage, -1, 16, 16 + 62 * i, 300, 20,
            messageLabels[i]);
        C.MessageBars[static_cast<size_t>(i)] =
            bar("TrackBar" + std::to_string(messageBars[i]), pgMessage, -1, 16, 38 + 62 * i);
        C.MessageLabels[static_cast<size_t>(i)] =
            add(K::Label, "Label" + std::to_string(47 + i), pgMessage, -1, 250, 44 + 62 * i, 150, 20);
    }
    // The preview label sits inside this group; Timer rewrites it on each tick.
    const int32_t previewGroup = add(K::GroupBox, "PreviewGroup", pgMessage, -1, 8, 270, 270, 56, "プレビュー");
    C.Preview = add(K::Label, "Label22", pgMessage, previewGroup, 12, 24, 246, 22);
    C.Resets[3] = reset("MesResetButton", pgMessage);

    // Font.
    add(K::Label, "LabelFont1", pgFont, -1, 16, 20, 80, 20, "書体");
    C.FontName = add(K::ComboBox, "FontNameBox", pgFont, -1, 100, 16, 300, 26);
    C.Bold = add(K::CheckBox, "FontCheckBold", pgFont, -1, 16, 56, 90, 24, "太字");
    C.Shadow = add(K::CheckBox, "FontCheckShadow", pgFont, -1, 120, 56, 130, 24, "影をつける");
    C.Outline = add(K::CheckBox, "FontCheckOutline", pgFont, -1, 264, 56, 130, 24, "縁をつける");
    add(K::Label, "LabelFont2", pgFont, -1, 16, 96, 80, 20, "影・縁の色");
    C.StyleColor = add(K::Image, "FontImageStyleColor", pgFont, -1, 100, 94, 40, 24);
    C.ColorButton = add(K::Button, "Button1", pgFont, -1, 148, 92, 80, 28, "色変更");
    add(K::Label, "LabelFont3", pgFont, -1, 16, 136, 80, 20, "描画");
    C.FontAA = add(K::ComboBox, "FontAABox", pgFont, -1, 100, 132, 180, 26);
    Form.SetItems(C.FontAA, Items({"速度優先", "標準", "画質優先"}));
    C.Sample = add(K::Image, "FontImageSample", pgFont, -1, 12, 180, kSampleWidth, kSampleHeight);
    C.Resets[4] = reset("FontResetButton", pgFont);

    // Information.
    C.Memo = add(K::Memo, "SystemInfoMemo", pgInfo, -1, 8, 8, 407, 338);
    C.Refresh = add(K::Button, "Button3", pgInfo, -1, 120, 356, 100, 28, "更新");
    C.Copy = add(K::Button, "Button2", pgInfo, -1, 226, 356, 188, 28, "クリップボードにコピー");

    // OK and Cancel sit outside the pages. OK is also the default and Return button, while the
    // close box acts as Cancel.
    C.Ok = add(K::Button, "Button4", -1, -1, 250, 430, 88, 28, "設定");
    C.Cancel = add(K::Button, "Button5", -1, -1, 344, 430, 88, 28, "キャンセル");
    Form.CloseButton = C.Cancel;
    Form.DefaultButton = C.Ok;
    Form.ReturnButton = C.Ok;
}

void TKelConfig::BuildVoicePanels() {
    // Without the voice data file no panels are built, VoicePageEnabled keeps its initial value
    // and the scroll bar stays hidden.
    auto data = Packs.LoadFile(SystemConfigLib::kVoiceDataFile);
    if (!data) return;
    TStringList list;
    list.LoadFromStream(*data);
    int32_t count = 0;
    for (int32_t i = 0; i < kVoiceChannelCount; ++i) {
        TSpeaker& s = Speakers[static_cast<size_t>(i)];
        // Each gui[i] value is split on commas into up to six fields: color, name, alternate name,
        // picture, alternate picture and condition.
        const std::string value = list.Values("gui[" + std::to_string(i) + "]");
        auto items = SplitString::SplitString(",", value, true, true, 6);
        int64_t color = 0;
        // A color that fails to parse becomes 0; only the low 24 bits are kept.
        if (!TextValues::TryStrToInt((*items)[0], 32, TextValues::THexPrefix::Dollar, color)) color = 0;
        s.Color = static_cast<uint32_t>(color) & 0xFFFFFF;
        s.Name = (*items)[1], s.AltName = (*items)[2], s.Condition = (*items)[5];
        // A nameless entry gets no panel and no pictures, and its Panel keeps its initial value.
        if (s.Name.empty()) continue;
        s.Picture = SpeakerPicture(Packs, (*items)[3], Dialogs);
        s.AltPicture = SpeakerPicture(Packs, (*items)[4], Dialogs);
        // count is one past the highest named index, not the number of named speakers; names at 0
        // and 5 give 6, leaving empty rows at 1 to 4.
        count = i + 1;
    }
    // The page shows only when show is "enable", compared case-insensitively; otherwise the voice
    // volume row on the volume page is hidden too.
    VoicePageEnabled = ClassLib::LowerAscii(list.Values("show")) == "enable";
    if (!VoicePageEnabled) Form[C.TotalVoiceGroup].Visible = false;

    // Copied by value, because Form.Add below may grow the control list.
    const TFormControl t = Form[C.Template];
    for (int32_t i = 0; i < kVoiceChannelCount; ++i) {
        TSpeaker& s = Speakers[static_cast<size_t>(i)];
        if (s.Name.empty()) continue;
        const std::string n = std::to_string(i);
        // Each panel's base top is its channel index times the pitch, so gaps between named
        // channels stay as blank rows.
        s.Panel = Form.Add(K::GroupBox, "VoicePanel" + n, pgVoice, C.VoiceList, t.Left, t.Top + kPanelPitch * i,
                           t.Width, t.Height, s.Name);
        Form[s.Panel].TextColor = s.Color;
        s.Image = Form.Add(K::Image, "VoiceImage" + n, pgVoice, s.Panel, 8, 22, kPictureWidth + 2, kPictureHeight + 2);
        s.Volume = Form.Add(K::TrackBar, "VoiceVolume" + n, pgVoice, s.Panel, 80, 18, 200, 30);
        Form[s.Volume].Max = kBarMax;
        Form.Add(K::Label, "VoiceParam2_" + n, pgVoice, s.Panel, 84, 48, 30, 16, "0");
        Form.Add(K::Label, "VoiceParam3_" + n, pgVoice, s.Panel, 254, 48, 30, 16, "100");
        s.ValueLabel = Form.Add(K::Label, "VoiceParam1_" + n, pgVoice, s.Panel, 290, 20, 80, 18);
        s.Mute = Form.Add(K::CheckBox, "VoiceMute" + n, pgVoice, s.Panel, 290, 42, 84, 22, "ミュート"_sj);
    }
    // Four rows show at a time; the scroll bar moves the rest into them.
    Form[C.ScrollBar].Visible = count > kVisiblePanels;
    // Scrolling stops when the last row reaches the fourth visible slot; for example, 6 rows give
    // a maximum of 2.
    Form[C.ScrollBar].Max = std::max(count - kVisiblePanels, 0);
    // A game without any speaker has nothing to show on the page.
    if (count == 0) VoicePageEnabled = false;
    PlacePanels();
}

void TKelConfig::PlacePanels() {
    // Moving panels must not count as user input; the previous Loading value is restored, so this
    // is safe inside other loading code.
    const bool was = std::exchange(Loading, true);
    const int32_t scroll = Form[C.ScrollBar].Value;
    for (int32_t i = 0; i < kVoiceChannelCount; ++i) {
        const TSpeaker& s = Speakers[static_cast<size_t>(i)];
        // With scroll 2, channel 2 moves to the template top and channels 0 and 1 get negative
        // tops outside the clip area.
        if (s.Panel >= 0) Form[s.Panel].Top = (i - scroll) * kPanelPitch + Form[C.Template].Top;
    }
    Loading = was;
}

// A speaker without a condition is always open. Otherwise it is open only when the named script
// variable reads as the integer 1, and with no script or variables it counts as closed.
bool TKelConfig::IsOpen(const TSpeaker& speaker) {
    if (speaker.Condition.empty()) return true;
    if (!GameScript || !GameScript->Variables) return false;
    IScriptVariables& vars = *GameScript->Variables;
    // A missing variable is no fault here: reports stay off while the condition is looked up.
    vars.SetErrorReport(false);
    // The log's error flag is saved and put back, so the lookup leaves the script's error state as
    // it found it.
    const bool flag = GameScript->Log().ErrorFlag;
    // Variables are looked up at the script's current depth, never below 0.
    const int32_t level = std::max(GameScript->Depth(), 0);
    bool open = false;
    const TVariableScope scope = vars.FindVariable(speaker.Condition, level);
    TCalcValue v;
    if (scope != TVariableScope::None && vars.ReadElement(scope, speaker.Condition, TVariableIndexes{}, level, v, true))
        open = v.Type == TCalcValueType::Integer && v.Value == 1;
    vars.SetErrorReport(true);
    GameScript->Log().ErrorFlag = flag;
    return open;
}

void TKelConfig::ShowSpeakers() {
    const TSystemData& c = Config.Config;
    for (int32_t i = 0; i < kVoiceChannelCount; ++i) {
        TSpeaker& s = Speakers[static_cast<size_t>(i)];
        if (s.Panel < 0) continue;
        const bool open = IsOpen(s);
        // Closed speakers show their alternate name and picture.
        Form[s.Panel].Caption = open ? s.Name : s.AltName;
        Form.SetPixels(s.Image, Framed(open ? s.Picture.get() : s.AltPicture.get(), kPictureWidth, kPictureHeight));
        // Converts 0–255 into bar steps, rounding and clamping to the bar's range.
        Form[s.Volume].Value =
            std::clamp(RoundRatio(int64_t{kBarMax} * c.ActorVolume[static_cast<size_t>(i)], 255), 0, kBarMax);
        Form[s.Mute].Value = c.ActorMute[static_cast<size_t>(i)] == 1 ? 1 : 0;
        Form[s.ValueLabel].Caption = Percent(c.ActorVolume[static_cast<size_t>(i)]);
    }
}

void TKelConfig::ShowModal() {
    // Without a form host the dialog cannot run, and nothing is loaded or applied.
    if (!Forms) return;
    Form.Closed = false;
    LoadControls();
    // Falls back to the system page when the remembered page is hidden.
    Form.ActivePage = Form.Pages[static_cast<size_t>(PageToShow)].Visible ? PageToShow : int32_t{pgSystem};
    Forms->ShowModal(Form, *this);
    // Closing, by either button or the window's close box.
    if (!Confirmed) CopyUserSettings(Snapshot, Config.Config);
    // Runs after every close, so the restored or confirmed settings both reach the display, sound,
    // fonts and caches.
    ApplyConfig();
    PageToShow = Form.ActivePage;
    // Stops the preview and info timer until the next open.
    Form.TimerInterval = 0;
}

void TKelConfig::LoadControls() {
    const TSystemData& c = Config.Config;
    Loading = true;
    Confirmed = false;
    // The snapshot is taken before any control can change the settings.
    CopyUserSettings(c, Snapshot);
    Form.TimerInterval = kTimerMs;

    const TStringList& faces = c.FontLists[0];
    std::vector<std::string> families;
    IFontProvider* fonts = Media ? Media->Fonts.Cache.Provider() : nullptr;
    // Each face gets its resolved family name, or an empty one when no font provider exists.
    for (const std::string& face : faces.Items)
        families.push_back(fonts ? fonts->ResolvedFamily(face) : std::string());
    Form.SetItems(C.FontName, faces.Items, std::move(families));
    DrawFontPreview();
    Form.Pages[pgFont].Visible = FontPageEnabled;

    Form[C.ScreenMode].Value = ItemOrNone(c.FullScreen, 2);
    Form[C.ColorMode].Value = ItemOrNone(c.ColorMode, 2);
    Form[C.Interlace].Value = ItemOrNone(c.Interlace, 2);
    // Frame rates of 20, 40, 60 and 80 map to items 0 to 3; for example, 60 gives (60 - 20) / 20 =
    // 2. Division truncates toward zero, so any value from 1 to 39 gives item 0.
    Form[C.FpsLimit].Value = ItemOrNone((int64_t{c.FPSLimit} - 20) / 20, 4);
    // Items step by 10485760 bytes; for example, 20971520 gives item 2, and anything from 52428800
    // up gives -1.
    Form[C.CacheSize].Value = ItemOrNone(c.CacheSize / 10485760, 5);
    // Converts a setting with its full-scale value into a bar position, rounded and clamped to the
    // bar's range.
    auto position = [](int32_t value, int32_t full) {
        return std::clamp(RoundRatio(int64_t{kBarMax} * value, full), 0, kBarMax);
    };
    Form[C.VolumeBars[0]].Value = position(c.BGMVolume, 255);
    Form[C.VolumeBars[1]].Value = position(c.VOICEVolume, 255);
    Form[C.VolumeBars[2]].Value = position(c.SEVolume, 255);
    Form[C.MessageBars[0]].Value = position(c.MessageSpeed, 100);
    Form[C.MessageBars[1]].Value = position(c.MessageAlpha, 255);
    Form[C.MessageBars[2]].Value = position(c.AutoPlayWaitTime, 200);
    Form[C.MessageBars[3]].Value = position(c.AutoPlayClickTime, 5000);
    // Labels are filled from the stored settings, not from the bar positions.
    UpdateLabels();
    ShowSpeakers();

    // Set last, after ShowSpeakers, so the page reflects the final VoicePageEnabled from
    // BuildVoicePanels.
    Form.Pages[pgVoice].Visible = VoicePageEnabled;
    Loading = false;
}

// The labels beside the bars show the settings as they stand.
void TKelConfig::UpdateLabels() {
    const TSystemData& c = Config.Config;
    Form[C.VolumeLabels[0]].Caption = Percent(c.BGMVolume);
    Form[C.VolumeLabels[1]].Caption = Percent(c.VOICEVolume);
    Form[C.VolumeLabels[2]].Caption = Percent(c.SEVolume);
    Form[C.MessageLabels[0]].Caption = Milliseconds(c.MessageSpeed);
    Form[C.MessageLabels[1]].Caption = Percent(c.MessageAlpha);
    Form[C.MessageLabels[2]].Caption = Milliseconds(c.AutoPlayWaitTime);
    Form[C.MessageLabels[3]].Caption = Milliseconds(c.AutoPlayClickTime);
}

void TKelConfig::DrawFontPreview() {
    const TFontSetting& f = Config.Config.Font[0];
    const TStringList& faces = Config.Config.FontLists[0];
    int32_t chosen = -1;
    for (int32_t i = 0; i < faces.Count(); ++i)
        if (ClassLib::SameTextAscii(faces[i], f.Name)) chosen = i;
    Form[C.FontName].Value = chosen;
    // Style bits: 1 for bold, 2 for shadow and 4 for outline. Changed rebuilds Style from the same
    // three boxes.
    Form[C.Bold].Value = (f.Style & 1) != 0;
    Form[C.Shadow].Value = (f.Style & 2) != 0;
    Form[C.Outline].Value = (f.Style & 4) != 0;
    const TFormControl& swatch = Form[C.StyleColor];
    // Fills the whole swatch with the style color at full alpha.
    Form.SetPixels(C.StyleColor, std::vector<uint32_t>(static_cast<size_t>(swatch.Width) * swatch.Height,
                                                       0xFF000000u | (static_cast<uint32_t>(f.StyleColor) & 0xFFFFFF)));
    Form[C.FontAA].Value = ItemOrNone(f.AA, 3);
    Form.SetPixels(C.Sample, FontSample(FontsOf(Media)));
}

void TKelConfig::BuildSystemInfo() {
    // The version text is empty when no game script is set.
    Form.SetText(C.Memo, SystemInfoReport::Build(Config.Config, SystemInfo, Dialogs.TitleText(),
                                                 GameScript ? GameScript->VersionText : std::string()));
}

// ---- what the user does ----

void TKelConfig::StoreBar(int32_t bar) {
    TSystemData& c = Config.Config;
    // p runs from 0 to kBarMax. Volumes and alpha truncate when scaled back to 0–255, while the
    // timings and actor volumes round.
    const int32_t p = Form[bar].Value;
    const int64_t m = kBarMax;
    if (bar == C.VolumeBars[0] || bar == C.VolumeBars[1] || bar == C.VolumeBars[2]) {
        int32_t& volume = bar == C.VolumeBars[0] ? c.BGMVolume : bar == C.VolumeBars[1] ? c.VOICEVolume : c.SEVolume;
        // Music, voice and effect volumes take effect at once through ApplyVolumes.
        volume = static_cast<int32_t>(p * 255 / m);
        UpdateLabels();
        ApplyVolumes();
    } else if (bar == C.MessageBars[1]) {
        c.MessageAlpha = static_cast<int32_t>(p * 255 / m);
        UpdateLabels();
        ApplyMessageAlpha();
    } else if (bar == C.MessageBars[0] || bar == C.MessageBars[2] || bar == C.MessageBars[3]) {
        if (bar == C.MessageBars[0]) c.MessageSpeed = RoundRatio(p * 100, m);
        if (bar == C.MessageBars[2]) c.AutoPlayWaitTime = RoundRatio(p * 200, m);
        if (bar == C.MessageBars[3]) c.AutoPlayClickTime = RoundRatio(p * 5000, m);
        UpdateLabels();
        // Restarts the preview so the new timing is shown from the first character.
        PreviewTime = 0;
    } else {
        // Any other track bar is looked up among the speaker volume bars; one that matches no
        // speaker changes nothing.
        for (int32_t i = 0; i < kVoiceChannelCount; ++i) {
            const TSpeaker& s = Speakers[static_cast<size_t>(i)];
            if (s.Volume != bar) continue;
            c.ActorVolume[static_cast<size_t>(i)] = RoundRatio(p * 255, m);
            Form[s.ValueLabel].Caption = Percent(c.ActorVolume[static_cast<size_t>(i)]);
        }
    }
}

void TKelConfig::Changed(IFormView&, int32_t control) {
    // Ignores writes made by code while Loading is set, such as loading, placing panels or
    // redrawing the font preview.
    if (Loading) return;
    TSystemData& c = Config.Config;
    TFormControl& ctl = Form[control];
    // A combo with no selection is treated as its first item.
    if (ctl.Kind == K::ComboBox && ctl.Value < 0) ctl.Value = 0;
    const int32_t v = ctl.Value;
    if (control == C.ScreenMode) {
        c.FullScreen = v;
    } else if (control == C.ColorMode) {
        c.ColorMode = v;
    } else if (control == C.Interlace) {
        c.Interlace = v;
    } else if (control == C.FpsLimit) {
        // Inverse of the FPS mapping in LoadControls; for example, item 2 gives 60.
        c.FPSLimit = 20 + 20 * v;
    } else if (control == C.CacheSize) {
        c.CacheSize = v * 10485760;
    } else if (control == C.ScrollBar) {
        PlacePanels();
    } else if (ctl.Kind == K::TrackBar) {
        StoreBar(control);
    } else if (control == C.FontName || control == C.Bold || control == C.Shadow || control == C.Outline ||
               control == C.FontAA) {
        TFontSetting& f = c.Font[0];
        // v indexes the face list that LoadControls gave the combo.
        if (control == C.FontName) f.Name = ctl.Items[static_cast<size_t>(v)];
        if (control == C.FontAA) f.AA = v;
        if (control != C.FontName && control != C.FontAA)
            f.Style = Form[C.Bold].Value + 2 * Form[C.Shadow].Value + 4 * Form[C.Outline].Value;
        // DrawFontPreview writes into these same controls, so Loading keeps those writes from
        // coming back here.
        Loading = true;
        Config.ApplyFonts(c, Packs, GameScript ? &GameScript->Log() : nullptr);
        DrawFontPreview();
        Loading = false;
    } else if (ctl.Kind == K::CheckBox) {
        // Remaining check boxes are the speaker mute boxes, each matched to its channel.
        for (int32_t i = 0; i < kVoiceChannelCount; ++i)
            if (Speakers[static_cast<size_t>(i)].Mute == control) c.ActorMute[static_cast<size_t>(i)] = v;
    }
}

void TKelConfig::Clicked(IFormView& view, int32_t control) {
    if (control == C.Ok || control == C.Cancel) {
        // Only OK keeps the changes; ShowModal restores the snapshot otherwise.
        Confirmed = control == C.Ok;
        Form.Closed = true;
    } else if (control == C.ColorButton) {
        TSystemData& c = Config.Config;
        uint32_t color = static_cast<uint32_t>(c.Font[0].StyleColor) & 0xFFFFFF;
        // A cancelled color dialog leaves everything as it was.
        if (!view.ChooseColor(color)) return;
        c.Font[0].StyleColor = static_cast<int32_t>(color & 0xFFFFFF);
        Loading = true;
        Config.ApplyFonts(c, Packs, GameScript ? &GameScript->Log() : nullptr);
        DrawFontPreview();
        Loading = false;
    } else if (control == C.Refresh) {
        BuildSystemInfo();
    } else if (control == C.Copy) {
        view.CopyText(Form[C.Memo].Text);
    } else {
        // Resets hold pages 0 to 4, so a click on one resets only its own page.
        for (int32_t page = 0; page < 5; ++page)
            if (C.Resets[static_cast<size_t>(page)] == control) ResetPage(view, page);
    }
}

void TKelConfig::PageChanged(IFormView& view) {
    // Runs one tick at once, so the new page's preview or info text shows without waiting for the
    // timer.
    Timer(view);
}

void TKelConfig::Timer(IFormView&) {
    const TSystemData& c = Config.Config;
    if (Form.ActivePage == pgMessage) {
        // The preview clock only advances while the message page is showing.
        PreviewTime = NextPreviewTime(PreviewTime, c.MessageSpeed, c.AutoPlayWaitTime, c.AutoPlayClickTime);
        Form[C.Preview].Caption = PreviewText(PreviewTime, c.MessageSpeed, c.AutoPlayWaitTime);
    }
    // The info text is built once, on the first tick the page is shown with an empty memo; Refresh
    // rebuilds it.
    if (Form.ActivePage == pgInfo && Form[C.Memo].Text.empty()) BuildSystemInfo();
}

void TKelConfig::MoveBar(IFormView& view, int32_t bar, int32_t position) {
    // Clamped to the bar's range. An unchanged position skips Changed, so nothing is stored or
    // applied.
    position = std::clamp(position, Form[bar].Min, Form[bar].Max);
    if (Form[bar].Value == position) return;
    Form[bar].Value = position;
    Changed(view, bar);
}

void TKelConfig::ResetPage(IFormView& view, int32_t page) {
    const TStringList& m = Config.MessageTable;
    // Does nothing unless the yes answer (result 1) is chosen.
    if (uDialogMisc::ShowDialog2(Dialogs, "%%%app", m.Values("CONFIGRESET_Text"), m.Values("CONFIGRESET_Yes"),
                                 m.Values("CONFIGRESET_No"), view.Owner()) != 1)
        return;
    TSystemData& c = Config.Config;
    const TSystemData& d = Config.DefaultConfig;
    const int64_t m10 = kBarMax;
    switch (page) {
        case pgSystem:
            // System combos are set directly and the settings copied by hand, since this path does
            // not go through Changed.
            Form[C.ScreenMode].Value = ItemOrNone(d.FullScreen, 2);
            Form[C.ColorMode].Value = ItemOrNone(d.ColorMode, 2);
            Form[C.Interlace].Value = ItemOrNone(d.Interlace, 2);
            Form[C.FpsLimit].Value = ItemOrNone((int64_t{d.FPSLimit} - 20) / 20, 4);
            Form[C.CacheSize].Value = ItemOrNone(d.CacheSize / 10485760, 5);
            c.FullScreen = d.FullScreen, c.ColorMode = d.ColorMode, c.Interlace = d.Interlace;
            c.FPSLimit = d.FPSLimit, c.CacheSize = d.CacheSize;
            break;
        case pgVolume:
            // Goes through MoveBar and Changed, so StoreBar stores and applies each volume. The
            // bar position truncates here while LoadControls rounds.
            MoveBar(view, C.VolumeBars[0], static_cast<int32_t>(d.BGMVolume * m10 / 255));
            MoveBar(view, C.VolumeBars[1], static_cast<int32_t>(d.VOICEVolume * m10 / 255));
            MoveBar(view, C.VolumeBars[2], static_cast<int32_t>(d.SEVolume * m10 / 255));
            break;
        case pgVoice:
            for (int32_t i = 0; i < kVoiceChannelCount; ++i) {
                const TSpeaker& s = Speakers[static_cast<size_t>(i)];
                if (s.Panel < 0) continue;
                // Only speakers with panels are reset; each mute box is changed and routed through
                // Changed only when it differs.
                MoveBar(view, s.Volume, static_cast<int32_t>(d.ActorVolume[static_cast<size_t>(i)] * m10 / 255));
                const int32_t mute = d.ActorMute[static_cast<size_t>(i)] == 1 ? 1 : 0;
                if (Form[s.Mute].Value != mute) {
                    Form[s.Mute].Value = mute;
                    Changed(view, s.Mute);
                }
            }
            break;
        case pgMessage:
            // Alpha goes first; every bar stores its own setting through StoreBar.
            MoveBar(view, C.MessageBars[1], RoundRatio(m10 * d.MessageAlpha, 255));
            MoveBar(view, C.MessageBars[0], RoundRatio(m10 * d.MessageSpeed, 100));
            MoveBar(view, C.MessageBars[2], RoundRatio(m10 * d.AutoPlayWaitTime, 200));
            MoveBar(view, C.MessageBars[3], RoundRatio(m10 * d.AutoPlayClickTime, 5000));
            break;
        case pgFont:
            // Only the first font's name, AA, style and style color return to defaults, then they
            // are reapplied and redrawn with Loading set.
            c.Font[0].Name = d.Font[0].Name;
            c.Font[0].AA = d.Font[0].AA;
            c.Font[0].Style = d.Font[0].Style;
            c.Font[0].StyleColor = d.Font[0].StyleColor;
            Loading = true;
            Config.ApplyFonts(c, Packs, GameScript ? &GameScript->Log() : nullptr);
            DrawFontPreview();
            Loading = false;
            break;
        default:
            break;
    }
}
