/*
 * A save and load screen of numbered slots. It reads the save or the load layout, fills each
 * page's slot buttons with text from each save's header and its images with the save's thumbnail,
 * and turns clicks into a chosen file name and a script label. While the screen is shut, each
 * PrepareMore call does one step of reading ahead: first the two layouts, then the slot files,
 * then the page's pictures. SlotReads keeps one record per file name and reuses it while the
 * file's size, times and inode stay the same. Result is 0 while open, 1 when a file was chosen and
 * -1 when left.
 */
#include "shell/KelFileSelect.h"

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

#include "foundation/ErrorLogLib.h"
#include "foundation/FileNames.h"
#include "foundation/PackLib.h"
#include "foundation/ShiftJis.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uDialogMisc.h"
#include "foundation/uInputDevice.h"
#include "media/ARGB8888CellDrawLib.h"
#include "media/AnimationBmpLib.h"
#include "media/MediaContext.h"
#include "media/uSoundLib.h"
#include "objects/KelGraphicLib.h"
#include "objects/KelScreenObjects.h"
#include "platform/Encoding.h"
#include "platform/FileRoot.h"
#include "script/KelSaveData.h"
#include "script/KelScriptLib.h"
#include "shell/KelQuickLoad.h"
#include "shell/ScreenLayout.h"
#include "shell/SystemScreen.h"

using ShiftJis::ReplaceMarker;

namespace {

// Mask with every bit set, handed to the items' Update, Click and Draw calls so that no bit
// filters them out.
constexpr uint32_t kAllBits = 0xFFFFFFFF;

// Rename function used by SwapFiles. SetRenameCall swaps in another one and returns the previous
// one, so a caller can put it back afterwards.
KelFileSelect::TRenameCall RenameCall = [](const TFileRoot& root, std::string_view from, std::string_view to) {
    return root.RenameFile(from, to);
};

// Whether a save file is there below the interpreter's game folder.
bool SaveExists(const TKelScript& script, const std::string& file) {
    // With no file root linked this is false, so every slot counts as empty.
    return script.Links.Files && script.Links.Files->FileExists(file);
}

using TLayout = TScreenLayout;

// K when the action is the prefix followed by K (0 to 15, decimal, no leading zero); else -1.
int32_t Numbered(const std::string& action, std::string_view prefix) {
    // Each candidate is built and compared exactly, so "data3" gives 3 while "data03" and "Data3"
    // give -1. DoAction lowers the action first; ShowPage and PrepareSlots do not.
    for (int32_t k = 0; k < KelFileSelect::kPageCount; ++k)
        if (action == std::string(prefix) + std::to_string(k)) return k;
    return -1;
}

// Keeps what follows the last backslash, so "a\\b.svd" gives "b.svd". A name without a backslash
// comes back whole.
std::string WithoutFolder(const std::string& file) {
    const size_t slash = file.find_last_of('\\');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// Whether the animation shows the whole of a w x h text area. A key frame that draws a picture
// draws the text in its place when the name of its layer or of its picture begins with "*" and
// holds "*messurface", but it takes from the text what it would take from the picture: the key's
// source rectangle, else the whole picture. The whole text is the whole picture only for the
// picture so named; under a layer so named a small stand-in picture shows as little of the text.
bool ShowsText(const TAnimationBMP& animation, int32_t w, int32_t h) {
    auto marked = [](const std::string& name) { return AnimationBmpLib::HasMarker(name, "*messurface"); };
    const auto& records = animation.Images->Items;
    for (const auto& motion : animation.Data->Motions)
        for (const auto& layer : motion->Layers)
            for (const TABMPKeyFrame& key : layer->Keys) {
                const auto kind = static_cast<TABMPKind>(key.Kind);
                if (kind != TABMPKind::Draw && kind != TABMPKind::Stretch && kind != TABMPKind::Rotate) continue;
                // A key whose picture index is past the list has no record, so only its layer's
                // name can mark it.
                const TABMPImageData10* record = key.Image < records.size() ? records[key.Image].get() : nullptr;
                const bool named = record && marked(record->ImageName);
                if (!named && !marked(layer->LayerName)) continue;
                float left = key.SrcX, top = key.SrcY, sw = key.SrcW, sh = key.SrcH;
                // An all-zero source rectangle stands for the whole picture. For the marked
                // picture that whole is the w x h text; under a marked layer it is only the
                // picture's own size.
                if (left == 0 && top == 0 && sw == 0 && sh == 0) {
                    const TARGB8888* picture = record ? record->GetImage() : nullptr;
                    if (!picture) continue;
                    sw = static_cast<float>(named ? w : picture->Width());
                    sh = static_cast<float>(named ? h : picture->Height());
                }
                float ax = 0, ay = 0;
                // The anchor shifts the rectangle's origin. The result must cover (0,0) to (w,h):
                // with w=300 and h=80, a key at 0,0 sized 300x80 passes, but 299x80 does not.
                AnimationBmpLib::AnchorOffset(key.SrcAnchor, sw, sh, ax, ay);
                left -= ax, top -= ay;
                if (left <= 0 && top <= 0 && left + sw >= static_cast<float>(w) && top + sh >= static_cast<float>(h))
                    return true;
            }
    return false;
}

// Looks the key up in the message table of the game's configuration.
std::string Message(const TKelScript& script, const char* key) {
    return script.Config().MessageTable.Values(key);
}

// Compares with ASCII letters lowered only, so "SaveData1.SVD" equals "savedata1.svd".
bool SameText(const std::string& a, const std::string& b) {
    return ClassLib::LowerAscii(a) == ClassLib::LowerAscii(b);
}

}  // namespace

namespace KelFileSelect {

// Slots are numbered from 0 while the text shows n+1. For example, n=7 names kSaveFolder +
// "SaveData7.svd".
std::string SlotFile(int32_t n) {
    return std::string(KelSaveData::kSaveFolder) + "SaveData" + std::to_string(n) + ".svd";
}

// On any failure the picture is cleared before returning false, so a caller never keeps a
// half-read or wrongly sized thumbnail. The error names the path.
bool DecodeThumbnail(const std::string& bmp, const TSystemData& config, const std::string& path, TARGB8888& picture,
                     std::string& error) {
    picture.Clear();
    if (bmp.empty()) return true;  // a save without a picture shows an empty one
    TMemoryStream bytes(bmp);
    try {
        picture.LoadFromBmpStream(&bytes);
    } catch (const EImageLoadError&) {
        picture.Clear();
        error = path + "のサムネイル画像の読み込みに失敗しました"_sj;
        return false;
    }
    if (picture.Width() != config.ThumWidth || picture.Height() != config.ThumHeight) {
        error = path + "のサムネイル画像の大きさ（"_sj + std::to_string(picture.Width()) + "x" +
                std::to_string(picture.Height()) + "）がゲームのもの（"_sj + std::to_string(config.ThumWidth) + "x" +
                std::to_string(config.ThumHeight) + "）と違います"_sj;
        picture.Clear();
        return false;
    }
    return true;
}

// A missing host path, a failed stat or anything but a regular file gives the default stamp.
// SlotRecord takes a Size below zero as meaning no file.
TFileStamp StampOf(const TFileRoot& root, const std::string& enginePath) {
    struct stat st {};
    const std::string host = root.HostPath(enginePath);
    if (host.empty() || ::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    TFileStamp stamp;
    stamp.Size = static_cast<int64_t>(st.st_size);
    // Times are in nanoseconds: seconds times 1e9 plus the nanosecond part. The inode number is
    // kept as well, so a file renamed into this name, as SwapFiles does, reads as changed even
    // when its size and times match.
    stamp.Modified = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    stamp.Changed = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    stamp.Number = static_cast<uint64_t>(st.st_ino);
    return stamp;
}

TRenameCall SetRenameCall(TRenameCall call) {
    const TRenameCall previous = RenameCall;
    RenameCall = call;
    return previous;
}

}  // namespace KelFileSelect

// QuickSaves is a getter called on each quick action. It may be empty, and it may return null.
TKelFileselect::TKelFileselect(TKelScript& owner, std::function<IKelQuickSaves*()> quickSaves)
    : TItemScreen(owner, KelFileSelect::kFolder, TPictures::OverButtonsAndListening),
      QuickSaves(std::move(quickSaves)) {
    Clear();
}

TKelFileselect::~TKelFileselect() {
    Clear();
}

// Along with the base items, this drops the new-save mark and the empty-slot picture, which only
// BuildLayout and LoadNoData make again.
void TKelFileselect::Clear() {
    TItemScreen::Clear();
    NewMark.reset();
    NoDataImage.reset();
}

void TKelFileselect::Close() {
    Clear();
    // The save files are read ahead again for the next opening (those unchanged are kept).
    SlotsPrepared = 0;
    // With Result back at 0, Outcome reports the next opening as still open.
    ChosenName.clear();
    Result = 0;
}

// ---- the layout ----

std::string TKelFileselect::LayoutFor(int32_t kind) const {
    // Kind 0 is the save screen and any other kind is the load screen. The script state's file
    // name picks the layout, with the default name as the fallback.
    return ChooseLayout(KelFileSelect::kFolder, kind == 0 ? Owner.State.SaveScreenFile : Owner.State.LoadScreenFile,
                        kind == 0 ? KelFileSelect::kSaveLayout : KelFileSelect::kLoadLayout);
}

// Swapping rather than copying moves a layout read ahead onto the screen. The screen's previous
// fields land in the ready entry, which callers then reset or keep for later.
void TKelFileselect::SwapLayout(TReadyLayout& ready) {
    using std::swap;
    swap(LayoutName, ready.Name);
    swap(LayoutMode, ready.LayoutMode);
    swap(PageDataCount, ready.PageDataCount);
    swap(BeginMuteTime, ready.BeginMuteTime);
    swap(ClickMuteTime, ready.ClickMuteTime);
    swap(EndMuteTime, ready.EndMuteTime);
    swap(BlendColor, ready.BlendColor);
    swap(FileExistsText, ready.FileExistsText);
    swap(FileSelectText, ready.FileSelectText);
    swap(FileEmptyExistsText, ready.FileEmptyExistsText);
    swap(FileEmptySelectText, ready.FileEmptySelectText);
    swap(NoDataImage, ready.NoDataImage);
    swap(Buttons, ready.Buttons);
    swap(Images, ready.Images);
    swap(NewMark, ready.NewMark);
    SwapWarnings(ready.Warnings);
}

bool TKelFileselect::PrepareMore() {
    // Nothing is read ahead while a layout is on the screen, since LoadLayout writes the screen's
    // own fields.
    if (Opened || !LayoutName.empty()) return false;
    for (int32_t kind = 0; kind < 2; ++kind) {
        TReadyLayout& ready = Ready[static_cast<size_t>(kind)];
        if (!ready.Name.empty() || ready.Failed) continue;
        // The layout is built straight into the screen's fields and then swapped into Ready.
        // Opened is reset because BuildLayout sets it, yet nothing is shown. A failed read is
        // marked so that this loop does not try it again.
        if (ReadAhead([&] { LoadLayout(kind); }, [this] { Clear(); })) {
            Opened = false;
            SwapLayout(ready);
        } else {
            ready.Failed = true;
        }
        // At most one layout per call, the save layout first. The caller calls again until false
        // comes back.
        return true;
    }
    return PrepareSlots();
}

bool TKelFileselect::PrepareSlots() {
    // The load screen's page shows first, with thumbnails; the save screen's slots are the same
    // files. Then every slot the newest save may be in, by its header.
    const int32_t perPage = std::max(Ready[1].PageDataCount, Ready[0].PageDataCount);
    const int32_t all = KelFileSelect::kPageCount * perPage;
    // SlotsPrepared counts the steps across calls. Take 6 slots a page: steps 0 to 5 read slots
    // Page*6 to Page*6+5 with pictures, and the next kPageCount*6 steps read slots 0 upward,
    // headers only. A missing file costs no call.
    while (SlotsPrepared < perPage + all) {
        const int32_t step = SlotsPrepared++;
        const bool onPage = step < perPage;
        const std::string file = KelFileSelect::SlotFile(onPage ? Page * perPage + step : step - perPage);
        if (!SaveExists(Owner, file)) continue;
        SlotRecord(file, onPage);
        return true;
    }
    // Then the page's pictures put in place, one a step: the first one that takes the place of the
    // layout's own picture costs the most. Damaged ones warn when the page shows.
    int32_t placed = perPage + all;
    for (TReadyLayout& ready : Ready)
        for (auto& image : ready.Images) {
            const int32_t k = Numbered(image->UserString(0), "data");
            if (k < 0 || k >= ready.PageDataCount || placed++ < SlotsPrepared) continue;
            ++SlotsPrepared;
            // Each layout's own page count gives the slot number here, which can differ from
            // perPage.
            const TSlotRead& slot = SlotRecord(KelFileSelect::SlotFile(Page * ready.PageDataCount + k), true);
            ShowThumbnail(*image, slot.Picture.get(), ready.NoDataImage.get());
            return true;
        }
    return false;
}

void TKelFileselect::DropReadied() {
    for (TReadyLayout& ready : Ready) {
        // Each ready layout is emptied and marked failed, so PrepareMore goes straight on to the
        // slot files.
        ready = TReadyLayout();
        ready.Failed = true;
    }
}

void TKelFileselect::LoadLayout(int32_t mode) {
    TSlotFaults faults;
    // When the layout file cannot be loaded nothing is warned here. Otherwise each kind of fault
    // is warned once, with every name it applies to.
    if (!LoadLayoutFile(LayoutFor(mode), [&](const TLayout& layout) { BuildLayout(layout, faults); })) return;
    if (!faults.Textless.empty())
        WarnLayout(
            "スロットの絵に文字の領域の全体を出す層がありません（*messurface という名の絵を描く層が要ります）"_sj,
            faults.Textless);
    if (!faults.Pictureless.empty()) WarnLayout("サムネイルを出す絵がありません"_sj, faults.Pictureless);
}

void TKelFileselect::BuildLayout(const TLayout& layout, TSlotFaults& faults) {
    LayoutMode = layout.Int("mode");
    const int32_t buttons = layout.Count("ButtonCount"), images = layout.Count("ImageCount");
    // The slot lists hold 32 entries: a larger count is cut to them.
    const int32_t pageDataCount = layout.Int("PageDataCount");
    // An out-of-range count is still reported as a fault and then clamped: -3 gives 0.
    if (pageDataCount < 0 || pageDataCount > KelFileSelect::kMaxSlots) layout.Fault("PageDataCount");
    PageDataCount = std::clamp(pageDataCount, 0, KelFileSelect::kMaxSlots);
    ReadTimes(layout);
    FileExistsText = layout.Text("FileExistsText");
    FileSelectText = layout.Text("FileSelectText");
    FileEmptyExistsText = layout.Text("FileEmptyExistsText");
    FileEmptySelectText = layout.Text("FileEmptySelectText");
    LoadNoData(layout);
    MakeItems(layout, buttons, images,
              [&](TButtonLib& button, size_t i) { ReadySlotButton(layout, button, i, faults); });
    // A slot's thumbnail takes the place of the first picture of the image's file: without a file
    // there is none, and neither the thumbnail nor the no-data picture shows.
    for (size_t i = 0; i < Images.size(); ++i) {
        const std::string shown = Images[i]->UserString(0);
        const std::string picture = TLayout::Key("img", i, "Filename");
        // Only images that show a slot or the selection need a picture to replace. Their first
        // file name being empty is the fault.
        if ((Numbered(shown, "data") >= 0 || shown == "select") && layout.List(picture)[0].empty())
            faults.Pictureless.push_back(picture);
    }
    // The new-save mark is made on every layout read. It stays hidden until ShowPage moves it onto
    // the newest slot.
    NewMark = ImageLib::Make<TImageLib>(Owner.Packs(), KelScreenObjects::AnimationSoundOf(Owner));
    KelScreenObjects::LinkToGame(*NewMark, Owner);
    const std::vector<std::string> mark = layout.List("newimg.filename");
    auto markFile = [&](size_t k) { return mark[k].empty() ? std::string() : KelFileSelect::kFolder + mark[k]; };
    // A mark that fails to load is reported, but it stays in place and is only hidden.
    if (!NewMark->LoadImages(markFile(0), markFile(1), "", "", "", false, false)) layout.Fault("newimg.filename");
    SetSound(*NewMark);
    NewMark->Hide();
    // ShowPage does nothing until this is set.
    Opened = true;
}

void TKelFileselect::LoadNoData(const TLayout& layout) {
    // Always replaced, so without a readable picture the empty slots show an empty one.
    NoDataImage = std::make_unique<TARGB8888>();
    const std::string noDataFile = layout.Text("NoData");
    const std::string noData = "system\\fileselect\\" + noDataFile;
    // A name without a picture extension is a fault only when it is not empty. An empty name just
    // leaves the picture empty.
    if (FileNames::IsOneOf(FileNames::ExtensionOf(noData), FileNames::kPictureExtensions)) {
        if (auto stream = Owner.Packs().LoadFile(noData)) {
            // Read ahead, nothing may be shown to the player: a picture that would have told of
            // itself is left to the opening.
            try {
                NoDataImage->LoadFromStream(stream.get(), noData, Notices());
            } catch (const EImageLoadError& e) {
                // Empty slots show an empty picture then; the rest of the screen works.
                Warn("[WARNING]:"_sj + e.what());
            }
            // While reading ahead, an empty result after loading throws, which gives up this read
            // ahead rather than keep a picture with something to report.
            if (ReadingAhead() && NoDataImage->Width() == 0)
                throw std::runtime_error("the no-data picture has to be shown");
        } else {
            layout.Fault("NoData");
        }
    } else if (!noDataFile.empty()) {
        layout.Fault("NoData");
    }
}

void TKelFileselect::ReadySlotButton(const TLayout& layout, TButtonLib& button, size_t i, TSlotFaults& faults) {
    const std::string text = TLayout::Key("btn", i, "TextSize");
    const int32_t left = layout.Number(text, 0), top = layout.Number(text, 1), right = layout.Number(text, 2),
                  bottom = layout.Number(text, 3);
    // Widths are taken in 64 bits, so right minus left cannot overflow even at the int32 extremes.
    const int64_t w = int64_t{right} - left, h = int64_t{bottom} - top;
    const std::string picture = TLayout::Key("btn", i, "Filename");
    const std::vector<std::string>& unread = layout.Faults();
    // Only a picture that is named and did not already fail to load is checked for a text layer.
    const bool placed =
        !layout.List(picture)[0].empty() && std::find(unread.begin(), unread.end(), picture) == unread.end();
    const std::string shown = button.UserString(0);
    // The text area as the window cuts it. An empty one gives the picture no size to measure
    // against: only the picture that stands for the whole text, whatever its size, will do.
    const bool area = w > 0 && h > 0;
    // Each side is cut to kMaxTextSide. With an empty area both sides are kMaxTextSide, so only a
    // picture marked by its own name can cover them.
    auto side = [&](int64_t v) {
        return static_cast<int32_t>(area ? std::min<int64_t>(v, MessageLib::kMaxTextSide) : MessageLib::kMaxTextSide);
    };
    if (placed && (Numbered(shown, "data") >= 0 || shown == "select") &&
        !ShowsText(*button.Animation, side(w), side(h)))
        faults.Textless.push_back(picture);
    // The text area warns of a side it has to cut, which read ahead waits for the opening.
    if (ReadingAhead() && ((w > MessageLib::kMaxTextSide && h > 0) || (h > MessageLib::kMaxTextSide && w > 0)))
        throw std::runtime_error("a text area has to be cut");
    button.SetTextRect(left, top, right, bottom);
}

// Both screens' pictures, the empty slot's too.
std::vector<std::pair<std::string, std::string>> TKelFileselect::PicturesToPrepare() {
    // Pairs from both layouts, with the new-save mark's files and the empty-slot picture included.
    std::vector<std::pair<std::string, std::string>> pictures;
    for (int32_t mode = 0; mode < 2; ++mode)
        for (auto& picture : ItemPictures(LayoutFor(mode), {"newimg.filename", "NoData"}))
            pictures.push_back(std::move(picture));
    return pictures;
}

// ---- opening and the page ----

void TKelFileselect::LoadLayoutFor(int32_t kind) {
    // The layout read ahead, when it is the one to show; one of another name is of no use now.
    TReadyLayout& ready = Ready[kind == 0 ? 0 : 1];
    // The read-ahead layout is used only when the screen holds none and its name matches the
    // layout the state asks for now.
    if (LayoutName.empty() && !ready.Name.empty() && ready.Name == LayoutFor(kind)) SwapLayout(ready);
    const bool failed = ready.Failed;
    // The entry is emptied in either case but keeps Failed, so a layout that failed to read ahead
    // is still skipped.
    ready = TReadyLayout();
    ready.Failed = failed;
    LoadLayout(kind);
}

void TKelFileselect::ReadyItems(int32_t kind) {
    Result = 0;
    ChosenName.clear();
    Label.clear();
    SecondFile.clear();
    SelectedFile.clear();
    SelectedNo = -1;
    // Mode 0 saves and Mode 1 loads. The selection is cleared so that every slot shows unchecked.
    Mode = kind == 0 ? 0 : 1;
    ShowPage("*Enable");
}

void TKelFileselect::ShowPage(const std::string& motion) {
    if (!Opened) return;
    // Busy makes DoAction ignore clicks while the items are being refilled.
    Busy = true;
    PageMotion = motion;
    for (int32_t i = 0; i < PageDataCount; ++i) {
        // With 6 a page, page 2 holds slots 12 to 17, whose texts show 13 to 18.
        SlotNumbers[static_cast<size_t>(i)] = Page * PageDataCount + i;
        SlotFiles[static_cast<size_t>(i)] = KelFileSelect::SlotFile(Page * PageDataCount + i);
    }
    NewMark->Hide();
    const bool selected = !SelectedFile.empty();
    const bool selectedExists = selected && SaveExists(Owner, SelectedFile);
    for (auto& b : Buttons) {
        TButtonLib& button = *b;
        const std::string action = button.UserString(0);
        if (const int32_t k = Numbered(action, "page"); k >= 0) {
            // The current page's button is locked, and the others take the page motion.
            if (k == Page) {
                button.SetLocked(true);
            } else {
                button.SetMotion(motion, true);
                button.SetLocked(false);
            }
        } else if (const int32_t k = Numbered(action, "data"); k >= 0) {
            if (k >= PageDataCount) {
                // A slot beyond the page's count: shown empty and never chosen.
                SlotText(-1, std::string(), button);
                button.SetLocked(true);
                continue;
            }
            button.SetLocked(false);
            SlotText(SlotNumbers[static_cast<size_t>(k)], SlotFiles[static_cast<size_t>(k)], button);
            if (SameText(GetNewestFile(), SlotFiles[static_cast<size_t>(k)])) {
                // The mark sits 100 above the newest slot's button.
                NewMark->MoveTo(button.GetAnchorX(0), button.GetAnchorY(0), button.GetZ() + 100, 0);
                NewMark->Enable();
            }
        } else if (action == "open") {
            // Loading needs the selected file to exist; saving needs only a selection.
            const bool locked = Mode == 1 ? !selectedExists : !selected;
            button.SetLocked(locked);
            if (!locked) button.SetMotion(motion, true);
        } else if (action == "delete") {
            button.SetLocked(!selectedExists);
            if (selectedExists) button.SetMotion(motion, true);
        } else if (action == "selectcancel") {
            button.SetLocked(!selected);
            if (selected) button.SetMotion(motion, true);
        } else if (action == "cancel" || action == "quickload" || action == "quicksave") {
            button.SetChecked(false);
            button.SetMotion(motion, true);
        } else if (action == "select") {
            button.SetInputMask(0);
            if (selected) {
                SlotText(SelectedNo, SelectedFile, button);
                button.Enable();
            } else {
                button.Hide();
            }
        }
    }
    for (auto& i : Images) {
        TImageLib& image = *i;
        const std::string action = image.UserString(0);
        if (const int32_t k = Numbered(action, "data"); k >= 0) {
            // A data image past the page's count gets an empty name, so it shows the no-data
            // picture.
            SlotThumbnail(k < PageDataCount ? SlotFiles[static_cast<size_t>(k)] : std::string(), image);
        } else if (action == "select") {
            image.SetInputMask(0);
            if (selected) {
                SlotThumbnail(SelectedFile, image);
                image.Enable();
            } else {
                image.Hide();
            }
        }
    }
    Busy = false;
}

void TKelFileselect::SlotText(int32_t n, const std::string& file, TButtonLib& button) {
    button.Hide();
    button.SetFadeTime(0);
    // Checked only for the selected file, so an empty name is never checked.
    button.SetChecked(!file.empty() && file == SelectedFile);
    const bool isSelect = button.UserString(0) == "select";
    // Its thumbnail shows beside it: one read for both.
    const TSlotRead* slot = file.empty() ? nullptr : &SlotRecord(file, true);
    const bool reads = slot && slot->Reads;
    const TKelSaveHeader& header = slot ? slot->Header : TKelSaveHeader{};
    std::string text;
    // "%%%no" becomes n+1, or nothing when n is below 0.
    const std::string number = n >= 0 ? std::to_string(n + 1) : std::string();
    if (reads) {
        text = ReplaceMarker(isSelect ? FileSelectText : FileExistsText, "%%%no", number);
        text = KelQuickLoad::FormatSaveSlotText(text, &header);
    } else {
        text = ReplaceMarker(isSelect ? FileEmptySelectText : FileEmptyExistsText, "%%%no", number);
    }
    button.ClearText();
    button.AddText(text);
    button.Enable();
    button.SetMotion(PageMotion, true);
}

TKelFileselect::TSlotRead& TKelFileselect::SlotRecord(const std::string& file, bool withPicture) {
    // A missing name makes a new, empty record.
    TSlotRead& slot = SlotReads[file];
    const TFileRoot* root = Owner.Links.Files;
    const KelFileSelect::TFileStamp stamp = root ? KelFileSelect::StampOf(*root, file) : KelFileSelect::TFileStamp{};
    // The record is reused only when the stamp is unchanged, the file exists, and the picture was
    // read if one is asked for. A header-only record is read again when a picture is wanted.
    if (slot.Stamp == stamp && stamp.Size >= 0 && (slot.PictureRead || !withPicture)) return slot;
    // Anything else starts over, which also clears Damage and Warned, so a changed file can warn
    // again.
    slot = TSlotRead();
    slot.Stamp = stamp;
    const std::string path = KelSaveData::SaveFilePath(WithoutFolder(file));
    if (!root || stamp.Size < 0 || path.empty()) return slot;
    // One read gives the header, checked with the whole file as the slot texts always were, and
    // the thumbnail beside it; the body is never unpacked.
    const TSystemData& config = Owner.Config().Config;
    TKelSaveData save(config.CodeKey);
    // Counts every real read from disk; cache hits are not counted.
    ++SaveFileReads;
    slot.Reads = save.LoadFromFile(*root, path, withPicture, false);
    if (!slot.Reads) return slot;
    slot.Header = save.Header;
    slot.PictureRead = withPicture;
    if (!withPicture) return slot;
    auto picture = std::make_unique<TARGB8888>();
    // A thumbnail that fails keeps its error in Damage and leaves Picture empty. The header stays
    // usable.
    if (KelFileSelect::DecodeThumbnail(save.Thumbnail, config, path, *picture, slot.Damage))
        slot.Picture = std::move(picture);
    return slot;
}

const TARGB8888* TKelFileselect::Thumbnail(const std::string& file) {
    if (file.empty()) return nullptr;
    TSlotRead& slot = SlotRecord(file, true);
    // Each damaged record is logged once, when its thumbnail is first asked for.
    if (!slot.Damage.empty() && !slot.Warned) {
        Owner.Log().WriteErrorLog("[WARNING]:"_sj + slot.Damage);
        slot.Warned = true;
    }
    return slot.Picture.get();
}

void TKelFileselect::SlotThumbnail(const std::string& file, TImageLib& image) {
    ShowThumbnail(image, Thumbnail(file), NoDataImage.get());
    image.Hide();
    image.Enable();
    image.SetMotion(PageMotion, true);
}

void TKelFileselect::ShowThumbnail(TImageLib& image, const TARGB8888* thumbnail, const TARGB8888* noData) {
    TAnimationBMP* animation = image.Animation.get();
    // The first picture of the image's animation is the one replaced. Without one, nothing
    // changes.
    if (!animation || !animation->Images || animation->Images->Count() == 0) return;
    TABMPImageData10& picture = *animation->Images->Items[0];
    // The thumbnail wins over the no-data picture. With neither, the layout's own picture stays.
    if (thumbnail)
        picture.SetImage(thumbnail);
    else if (noData)
        picture.SetImage(noData);
}

// ---- the newest save ----

std::string TKelFileselect::GetNewestFile() {
    // The result is kept until cleared. "none" is also kept, so an empty search is not repeated.
    if (NewestFile.empty()) NewestFile = NewestSlot();
    return NewestFile;
}

std::string TKelFileselect::NewestSlot() {
    std::string best = "none";
    double bestDate = 0;
    for (int32_t n = 0; n < KelFileSelect::kPageCount * PageDataCount; ++n) {
        const std::string file = KelFileSelect::SlotFile(n);
        if (!SaveExists(Owner, file)) continue;
        // The page's own files with their thumbnails, which the page shows next.
        const auto pageEnd = SlotFiles.begin() + std::clamp(PageDataCount, 0, KelFileSelect::kMaxSlots);
        // Only files on the current page are read with pictures; the others are read as headers
        // only.
        const TSlotRead& slot = SlotRecord(file, std::find(SlotFiles.begin(), pageEnd, file) != pageEnd);
        if (!slot.Reads) continue;
        // Because of >=, a later slot wins on an equal date, and a date below 0 never wins.
        if (slot.Header.Date >= bestDate) {
            best = file;
            bestDate = slot.Header.Date;
        }
    }
    return best;
}

// ---- frames ----

TScreenResult TKelFileselect::Outcome() const {
    // 0 is open, 1 is chosen and anything else is left.
    if (Result == 0) return TScreenResult::Open;
    return Result == 1 ? TScreenResult::Chosen : TScreenResult::Left;
}

int32_t TKelFileselect::Cancels(const TInput& input) {
    int32_t number = 0;
    const int32_t action = Owner.ReadKeyAction(number);
    // A save or load key action counts as one more cancel on top of the cancel keys.
    return SystemScreen::CancelKeys(input) + (action == kaSave || action == kaLoad ? 1 : 0);
}

void TKelFileselect::UpdateItems(int32_t elapsed) {
    TItemScreen::UpdateItems(elapsed);
    if (NewMark) NewMark->Update(kAllBits, elapsed);
}

void TKelFileselect::Input(int32_t kind, int32_t x, int32_t y) {
    if (kind == kClick) {
        for (auto& button : Buttons) {
            // The first button that takes the click acts, and the rest are not asked.
            if (!button->Click(kAllBits, x, y)) continue;
            DoAction(*button);
            return;
        }
    } else if (kind == kCancel) {
        // A first cancel only drops the selection. A cancel with nothing selected leaves the
        // screen, muted for EndMuteTime.
        if (!SelectedFile.empty()) {
            SelectedFile.clear();
            SecondFile.clear();
            SelectedNo = -1;
            ShowPage("*Continue");
        } else {
            Result = -1;
            DisableItems();
            MuteLeft = EndMuteTime;
        }
    }
}

void TKelFileselect::DisableItems() {
    TItemScreen::DisableItems();
    if (NewMark) NewMark->Disable();
}

void TKelFileselect::DrawItems(TARGB8888CellDraw& cells) {
    TItemScreen::DrawItems(cells);
    if (NewMark) NewMark->Draw(&cells, kAllBits, 0, 0);
}

// ---- actions ----

void TKelFileselect::DoAction(TButtonLib& button) {
    if (Busy) return;
    // Every button is advanced by 10 before the action reads its state.
    for (auto& b : Buttons)
        b->Update(kAllBits, 10);
    const std::string action = ClassLib::LowerAscii(button.UserString(0));
    if (const int32_t k = Numbered(action, "data"); k >= 0) {
        // A slot past the page's count is ignored.
        if (k >= PageDataCount) return;
        if (SelectedFile.empty()) {
            SelectSlot(k, button);
            return;
        }
        SecondFile = SlotFiles[static_cast<size_t>(k)];
        // Clicking the selected, checked slot again confirms it. In layout mode 0 another slot
        // swaps with it; in other modes that slot becomes the selection.
        if (button.IsChecked()) {
            Mode == 1 ? LoadSelected() : SaveSelected();
        } else if (LayoutMode == 0) {
            SwapSlots();
        } else {
            SelectSlot(k, button);
        }
    } else if (const int32_t k = Numbered(action, "page"); k >= 0) {
        Page = k;
        // In layout mode 0 the selection survives a page change, so a swap can span pages. In
        // other modes it is dropped.
        if (LayoutMode == 0)
            ShowPage("*Continue");
        else
            CancelSelection();
    } else if (action == "cancel") {
        Cancel();
    } else if (action == "selectcancel") {
        CancelSelection();
    } else if (action == "open") {
        Mode == 1 ? LoadSelected() : SaveSelected();
    } else if (action == "quicksave") {
        QuickSaveAction();
    } else if (action == "quickload") {
        QuickLoadAction();
    } else if (action == "delete") {
        DeleteSelected();
    }
}

void TKelFileselect::SelectSlot(int32_t k, TButtonLib& button) {
    SelectedFile = SlotFiles[static_cast<size_t>(k)];
    SelectedNo = SlotNumbers[static_cast<size_t>(k)];
    button.SetChecked(true);
    ShowPage("*Continue");
}

void TKelFileselect::CancelSelection() {
    SelectedFile.clear();
    SecondFile.clear();
    SelectedNo = -1;
    ShowPage("*Continue");
}

void TKelFileselect::Cancel() {
    ChosenName.clear();
    Label.clear();
    Result = -1;
    MuteLeft = ClickMuteTime;
}

namespace {

const IDialogOwner* DialogOwnerOf(TKelScript& script) {
    return script.Links.DialogOwner;
}

TDialogHost DialogHostOf(TKelScript& script) {
    return {script.Links.MessageForms, script.Links.Title};
}

void ShowOne(TKelScript& script, const char* caption, const char* text) {
    uDialogMisc::ShowDialog1(DialogHostOf(script), caption, Message(script, text), Message(script, "OK"),
                             DialogOwnerOf(script));
}

}  // namespace

void TKelFileselect::SaveSelected() {
    if (SelectedFile.empty()) {
        ShowOne(Owner, "", "NOSELECT_Text");
        CancelSelection();
        return;
    }
    // For an existing file, answer 0 to the overwrite question keeps the file and drops the
    // selection.
    if (SaveExists(Owner, SelectedFile)) {
        const std::string text = Message(Owner, "OVERSAVE_Text"), yes = Message(Owner, "OVERSAVE_Yes"),
                          no = Message(Owner, "OVERSAVE_No");
        if (uDialogMisc::ShowDialog2(DialogHostOf(Owner), "", text, yes, no, DialogOwnerOf(Owner)) == 0) {
            CancelSelection();
            return;
        }
    }
    // Only the file's name goes to the script, without its folder.
    ChosenName = WithoutFolder(SelectedFile);
    Label = "*OnSave";
    Result = 1;
    MuteLeft = ClickMuteTime;
    // The new-save mark moves to this file before it is written.
    NewestFile = SelectedFile;
    // The engine core writes it next.
    ForgetSlot(SelectedFile);
}

void TKelFileselect::LoadSelected() {
    if (SelectedFile.empty()) {
        ShowOne(Owner, "", "NOSELECT_Text");
        CancelSelection();
    } else if (SaveExists(Owner, SelectedFile)) {
        ChosenName = WithoutFolder(SelectedFile);
        Label = "*OnLoad";
        Result = 1;
        MuteLeft = ClickMuteTime;
    } else {
        ShowOne(Owner, "", "NOFILEOPEN_Text");
        CancelSelection();
    }
}

void TKelFileselect::DeleteSelected() {
    if (SelectedFile.empty()) {
        ShowOne(Owner, "", "NOSELECT_Text");
    } else if (SaveExists(Owner, SelectedFile)) {
        const std::string text = Message(Owner, "DELETE_Text"), yes = Message(Owner, "DELETE_Yes"),
                          no = Message(Owner, "DELETE_No");
        // The file is deleted only on answer 1. The slot's record is dropped even when deletion
        // fails.
        if (uDialogMisc::ShowDialog2(DialogHostOf(Owner), "", text, yes, no, DialogOwnerOf(Owner)) == 1) {
            if (!Owner.Links.Files->DeleteFile(SelectedFile)) ShowOne(Owner, "%%%app", "DeleteSaveFileError");
            ForgetSlot(SelectedFile);
            // The newest file is found again on the next page only if it was the deleted one.
            if (SameText(NewestFile, SelectedFile)) NewestFile.clear();
        }
    } else {
        ShowOne(Owner, "", "NOFILEDELETE_Text");
    }
    CancelSelection();
}

void TKelFileselect::SwapSlots() {
    // Both records are dropped whatever the result, so both slots are read again.
    if (!SwapFiles(SelectedFile, SecondFile)) ShowOne(Owner, "%%%app", "SwapSaveFileError");
    ForgetSlot(SelectedFile);
    ForgetSlot(SecondFile);
    CancelSelection();
}

bool TKelFileselect::SwapFiles(const std::string& a, const std::string& b) {
    // Swapping a file with itself does nothing and counts as done.
    if (a == b) return true;
    if (!Owner.Links.Files) return false;
    const TFileRoot& root = *Owner.Links.Files;
    const bool hasA = root.FileExists(a), hasB = root.FileExists(b);
    // A file that is there but cannot be read is left where it is.
    std::string bytes;
    // Both files must read in full before anything is renamed. Two missing files count as swapped.
    if ((hasA && !root.ReadFile(a, bytes)) || (hasB && !root.ReadFile(b, bytes))) return false;
    if (!hasA && !hasB) return true;
    // A name of the save folder that no file has, for A while B takes its place.
    std::string temporary;
    // The first free name from a + ".swap0" to ".swap99" is used. If none is free, nothing is
    // renamed.
    for (int i = 0; temporary.empty() || root.FileExists(temporary); ++i) {
        if (i >= 100) return false;
        temporary = a + ".swap" + std::to_string(i);
    }
    // Three renames: A to the free name, B to A, then the free name to B. With only B present, B
    // is just renamed to A.
    if (hasA && !RenameCall(root, a, temporary)) {
        ShowOne(Owner, "%%%app", "DeleteSaveFileError");
        return false;
    }
    if (hasB && !RenameCall(root, b, a)) {
        // Each failure puts back the renames already made before reporting.
        if (hasA) RenameCall(root, temporary, a);
        ShowOne(Owner, "%%%app", "DeleteSaveFileError");
        return false;
    }
    if (hasA && !RenameCall(root, temporary, b)) {
        if (hasB) RenameCall(root, a, b);
        RenameCall(root, temporary, a);
        ShowOne(Owner, "%%%app", "WriteSaveFileError");
        return false;
    }
    return true;
}

void TKelFileselect::QuickSaveAction() {
    IKelQuickSaves* quick = QuickSaves ? QuickSaves() : nullptr;
    // Without a quick-save source the name is empty, yet the label and result are still set.
    ChosenName = quick ? WithoutFolder(quick->NextQuickSaveFile()) : std::string();
    // The next quick save file's record is dropped, because that file is about to be written.
    if (!ChosenName.empty()) ForgetSlot(KelSaveData::kSaveFolder + ChosenName);
    Label = "*OnQuickSave";
    Result = 1;
    MuteLeft = ClickMuteTime;
}

void TKelFileselect::QuickLoadAction() {
    IKelQuickSaves* quick = QuickSaves ? QuickSaves() : nullptr;
    const std::string file = quick ? quick->ChooseQuickLoadFile() : std::string();
    // With no quick save file to load, the screen stays open and the selection is cleared.
    if (file.empty()) {
        CancelSelection();
        return;
    }
    ChosenName = WithoutFolder(file);
    Label = "*OnQuickLoad";
    Result = 1;
    MuteLeft = ClickMuteTime;
}
