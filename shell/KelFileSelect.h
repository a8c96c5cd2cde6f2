// The save screen and the load screen: buttons and pictures of a layout file over a still
// picture of the game screen taken when the screen opens. The engine core shows it in its save
// mode (kind 0) and load mode (kind 1), opens it in the first frame, updates and draws it every
// frame; an update that reports Chosen hands it FileName to save into or load from, one that
// reports Left leaves the screen. Result keeps the choice as 1, a cancel as -1.
//
// Save files are pages of numbered slots: slot i (from 0) of page p is "SaveData\SaveDataN.svd"
// with N = p x PageDataCount + i; texts show N + 1. There are 16 pages. The page shown last is
// shown again at the next opening.
//
// Layout file ("System\FileSelect\" + the script's save or load screen file, else
// "System\FileSelect\SaveLayout.dat" or "LoadLayout.dat"): key=value lines, the first line of a
// key counting. Numbers are decimal, 0 when missing or malformed; "BlendColor" may also be "$"
// and hexadecimal digits. Lists are lower-cased and split at commas with blanks dropped.
//   mode                 0: a click on a second slot exchanges the two files; else it moves the
//                        selection
//   ButtonCount, ImageCount, PageDataCount (slots a page, at most 32)
//   BlendColor           0xAARRGGBB laid over the still picture; 0 for none
//   BeginMuteTime        ms after opening before input is read
//   ClickMuteTime        ms from a choice (or "cancel") to the report of the result
//   EndMuteTime          ms from a cancel by key or right button to the report of -1
//   FileExistsText, FileSelectText, FileEmptyExistsText, FileEmptySelectText
//                        templates of a slot button and of the "select" button, for a file that
//                        reads and one that does not (taken as written, see KelQuickLoad; "%%%no"
//                        is the slot number shown)
//   NoData               picture (".bmp", ".jpg", ".png") under "system\fileselect\" shown as the
//                        thumbnail of a slot without a readable save file
//   btn[i].Action, btn[i].Filename, btn[i].Position, btn[i].HitSize, btn[i].TextSize
//   img[i].Action, img[i].Filename, img[i].Position, img[i].HitSize
//   newimg.filename      the mark laid over the slot button of the newest save
//
// Button actions: "dataK" (slot K of the page: select it; clicked again, save or load; another
// slot clicked, exchange or move), "pageK" (K from 0 to 15, no leading zeros), "open", "delete",
// "selectcancel", "cancel", "select" (shows the selection, takes no click), "quicksave",
// "quickload". Image actions: "dataK" (the slot's thumbnail) and "select".
//
// A layout that cannot be read gives a screen without items, which the cancel keys still close;
// the error log gets a line about it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "media/ARGB8888Lib.h"
#include "objects/ButtonLib.h"
#include "script/KelSaveData.h"
#include "shell/SystemScreen.h"

class TKelScript;
class TFileRoot;  // platform/FileRoot.h
struct TSystemData;

namespace KelFileSelect {

constexpr const char* kFolder = "System\\FileSelect\\";
constexpr const char* kSaveLayout = "System\\FileSelect\\SaveLayout.dat";
constexpr const char* kLoadLayout = "System\\FileSelect\\LoadLayout.dat";
constexpr int32_t kPageCount = 16;
constexpr int32_t kMaxSlots = 32;

// The engine path of slot n: "SaveData\SaveDataN.svd".
std::string SlotFile(int32_t n);

// The thumbnail bytes of a save read from path, into picture (left empty for a save without
// one). False, with error naming the file, for bytes that are no picture or one of another size
// than the game's thumbnails ("ThumWidth" x "ThumHeight").
bool DecodeThumbnail(const std::string& bmp, const TSystemData& config, const std::string& path, TARGB8888& picture,
                     std::string& error);

// Renames a file by engine paths below the root, as TFileRoot::RenameFile does; tests put a
// failing call in its place. The result is the previous call.
using TRenameCall = bool (*)(const TFileRoot& root, std::string_view from, std::string_view to);
TRenameCall SetRenameCall(TRenameCall call);

// What tells one state of a file on the disk from another: its size, times and file number (a
// file replaced by a rename is a new one). All zero for a file that is not there.
struct TFileStamp {
    int64_t Size = -1, Modified = 0, Changed = 0;
    uint64_t Number = 0;
    bool operator==(const TFileStamp&) const = default;
};
TFileStamp StampOf(const TFileRoot& root, const std::string& enginePath);

}  // namespace KelFileSelect

class TKelFileselect final : public TItemScreen {
public:
    // quickSaves: the engine core's quick saves when the screen needs them (may give none).
    TKelFileselect(TKelScript& owner, std::function<IKelQuickSaves*()> quickSaves = {});
    ~TKelFileselect() override;
    TKelFileselect(const TKelFileselect&) = delete;
    TKelFileselect& operator=(const TKelFileselect&) = delete;

    void Reset() override {
        Clear();
        Ready = {};
        SlotsPrepared = 0;
        ResetReadying();
    }
    void Close() override;
    std::string FileName() override { return ChosenName; }
    std::string EventLabel() override { return Label; }

    // ---- what the screen does ----
    void LoadLayout(int32_t mode);
    void ShowPage(const std::string& motion);
    void SlotText(int32_t n, const std::string& file, TButtonLib& button);
    void SlotThumbnail(const std::string& file, TImageLib& image);
    std::string GetNewestFile();
    std::string NewestSlot();
    void Input(int32_t kind, int32_t x, int32_t y) override;
    void DoAction(TButtonLib& button);
    void SelectSlot(int32_t k, TButtonLib& button);
    void SaveSelected();
    void LoadSelected();
    void DeleteSelected();
    void SwapSlots();
    // Exchanges two save files by renames inside the save folder; a single rename when one of them
    // is missing. On any failure every rename done is undone, the dialog of the failure is shown
    // and the result is false: both files stay whole under their own names.
    bool SwapFiles(const std::string& a, const std::string& b);
    void QuickSaveAction();
    void QuickLoadAction();
    void Cancel();
    void CancelSelection();
    void DisableItems() override;
    void Clear() override;
    // Whether the layout of the save screen (kind 0) or of the load screen waits read ahead.
    bool LayoutReady(int32_t kind) const { return !Ready[kind == 0 ? 0 : 1].Name.empty(); }

    // ---- fields (the owner, the still picture, the open flag, the mute time left and the
    // layout's name are the base's; the colour, the mute times and the items the item screen's) ----
    std::unique_ptr<TARGB8888> NoDataImage;
    ImageLib::TPtr<TImageLib> NewMark;
    int32_t Result = 0;
    int32_t Page = 0;
    int32_t PageDataCount = 0;
    uint8_t Mode = 0;
    bool Busy = false;
    std::string FileExistsText, FileSelectText, FileEmptyExistsText, FileEmptySelectText;
    std::array<std::string, KelFileSelect::kMaxSlots> SlotFiles;
    std::array<int32_t, KelFileSelect::kMaxSlots> SlotNumbers{};
    std::string NewestFile;
    int32_t LayoutMode = 0;
    std::string SelectedFile;
    std::string SecondFile;
    int32_t SelectedNo = -1;
    // Save files read for the slots so far (a file unchanged since it was read is not read again).
    int32_t SaveFileReads = 0;
    std::string ChosenName;  // the chosen file without its folder
    std::string Label;       // "*OnSave", "*OnLoad", "*OnQuickSave" or "*OnQuickLoad"

protected:
    // kind 0: the save screen, 1: the load screen; a layout read ahead for it is taken over.
    void LoadLayoutFor(int32_t kind) override;
    // The first page of the kind's screen, nothing selected.
    void ReadyItems(int32_t kind) override;
    // Chosen for a result of 1, Left for -1.
    TScreenResult Outcome() const override;
    // Each cancel key counts, and so do the save and load key actions: a first cancel drops the
    // selection, a second leaves.
    int32_t Cancels(const TInput& input) override;
    void UpdateItems(int32_t elapsed) override;
    void DrawItems(TARGB8888CellDraw& cells) override;
    std::vector<std::pair<std::string, std::string>> PicturesToPrepare() override;
    // Reads the save screen's and the load screen's layouts ahead, one a step; again after a close.
    // Then the save files the first opening shows.
    bool PrepareMore() override;
    void DropReadied() override;

private:
    // One screen's layout read ahead: the items and settings it gave, and its warnings, held.
    struct TReadyLayout {
        std::string Name;
        int32_t LayoutMode = 0, PageDataCount = 0, BeginMuteTime = 0, ClickMuteTime = 0, EndMuteTime = 0;
        uint32_t BlendColor = 0;
        std::string FileExistsText, FileSelectText, FileEmptyExistsText, FileEmptySelectText;
        std::unique_ptr<TARGB8888> NoDataImage;
        std::vector<ImageLib::TPtr<TButtonLib>> Buttons;
        std::vector<ImageLib::TPtr<TImageLib>> Images;
        ImageLib::TPtr<TImageLib> NewMark;
        std::vector<std::string> Warnings;
        // It could not be read ahead: the opening reads it.
        bool Failed = false;
    };
    // The layout file of the save screen (kind 0) or the load screen.
    std::string LayoutFor(int32_t kind) const;
    // The keys of slot items that can never show their slot: buttons whose pictures show no
    // whole text area, and thumbnail images without a picture for the thumbnail to go into.
    struct TSlotFaults {
        std::vector<std::string> Textless, Pictureless;
    };
    // The screen's settings and items from its layout, and the slot items that cannot show.
    void BuildLayout(const TScreenLayout& layout, TSlotFaults& faults);
    // The picture of a slot without a readable save ("NoData").
    void LoadNoData(const TScreenLayout& layout);
    // A button's text area, and whether a slot button's picture can show the text.
    void ReadySlotButton(const TScreenLayout& layout, TButtonLib& button, size_t i, TSlotFaults& faults);
    // Exchanges the layout now loaded with one read ahead.
    void SwapLayout(TReadyLayout& ready);

    // A save file as last read for a slot, kept across openings while the file stays as it was:
    // whether its header reads, the header, and (once asked for) its thumbnail, none for the
    // no-data picture, with the warning a damaged one gives the first time it is shown.
    struct TSlotRead {
        KelFileSelect::TFileStamp Stamp;
        bool Reads = false;
        TKelSaveHeader Header;
        bool PictureRead = false;
        std::unique_ptr<TARGB8888> Picture;
        std::string Damage;
        bool Warned = false;
    };
    // The slot's save file read, or the one read before while the file has not changed since.
    TSlotRead& SlotRecord(const std::string& file, bool withPicture);
    // The thumbnail of a save file; a damaged one warns once for each state of its file.
    const TARGB8888* Thumbnail(const std::string& file);
    // Puts the thumbnail, or else the no-data picture, into the image's picture.
    static void ShowThumbnail(TImageLib& image, const TARGB8888* thumbnail, const TARGB8888* noData);
    // The screen's own change of a save file.
    void ForgetSlot(const std::string& file) { SlotReads.erase(file); }
    // One step of reading the save files ahead of an opening: the slots of the page shown, then
    // the headers the newest save is found by; false when every one is read.
    bool PrepareSlots();

    std::function<IKelQuickSaves*()> QuickSaves;
    std::string PageMotion;  // of the page being built
    std::map<std::string, TSlotRead> SlotReads;
    int32_t SlotsPrepared = 0;
    // Of the save screen and the load screen.
    std::array<TReadyLayout, 2> Ready;
};
