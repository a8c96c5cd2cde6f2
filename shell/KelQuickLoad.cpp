/*
 * Finds where a quick save goes and runs the window that picks one to load. Both paths name slots
 * through QuickSaveName and read each slot's header through ReadSaveHeader, which the window's
 * FillList also uses to date and word each line. The window runs in a fixed order: ShowModal calls
 * FormCreate, which loads the layout, sizing the per-slot vectors FileNames, Texts and Dates
 * together, then fills them, sorts them newest first and selects a line. The form's events then go
 * through Changed and Clicked to the button handlers, which leave the result in ChosenFile.
 * TKelQuickSaves::ChooseQuickLoadFile builds a fresh window for each call.
 */
#include "shell/KelQuickLoad.h"

#include <algorithm>
#include <cstdio>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/ShiftJis.h"
#include "foundation/SystemConfigLib.h"
#include "platform/Encoding.h"
#include "platform/FileRoot.h"
#include "script/KelSaveData.h"
#include "shell/ScreenLayout.h"

using ShiftJis::ReplaceMarker;

namespace KelQuickLoad {

// Slot 3 gives "QuickSaveData3.svd"; no folder is added here.
std::string QuickSaveName(int32_t slot) {
    return "QuickSaveData" + std::to_string(slot) + ".svd";
}

// Loads the whole named save through a TKelSaveData keyed with the settings' CodeKey and copies
// out only its header. An empty path or a refused load gives false.
bool ReadSaveHeader(const TFileRoot& root, const TSystemData& config, const std::string& name, TKelSaveHeader& header) {
    TKelSaveData save(config.CodeKey);
    const std::string path = KelSaveData::SaveFilePath(name);
    if (!path.empty() && save.LoadFromFile(root, path, false, false)) {
        header = save.Header;
        return true;
    }
    // What a refused file left half read is not shown: its date may be any bytes.
    header = TKelSaveHeader();
    return false;
}

// Walks slots 0 up to QuickSaveCount-1, and the first slot whose file is missing ends the search
// at once. With slots 0 and 1 used and 2 free, the answer is slot 2 even if slot 3 is older. When
// every file exists, the readable one with the smallest Date wins and unreadable ones are passed
// over. If none reads, or the count is 0 or less, the result stays empty.
std::string NextQuickSaveFile(const TFileRoot& root, const TSystemData& config) {
    std::string result;
    double best = 0;
    for (int32_t i = 0; i < config.QuickSaveCount; ++i) {
        const std::string name = QuickSaveName(i);
        if (!root.FileExists(KelSaveData::SaveFilePath(name))) return name;
        TKelSaveHeader header;
        if (!ReadSaveHeader(root, config, name, header)) continue;
        // Strict less-than: of two slots with the same Date, the lower-numbered one, found first,
        // is kept.
        if (result.empty() || header.Date < best) {
            result = name;
            best = header.Date;
        }
    }
    return result;
}

// Without a header the text comes back as given. Otherwise each marker is replaced in turn on the
// previous result: date parts first, then the four descriptions, then the excerpt. "%%%no" is left
// for the window to fill after sorting.
std::string FormatSaveSlotText(std::string_view text, const TKelSaveHeader* header) {
    if (!header) return std::string(text);
    std::array<int32_t, 6> f{};
    const bool dated = KelSaveData::DecodeDate(header->Date, f);
    auto part = [&](int32_t value, const char* format) {
        // When DecodeDate refuses the value, every date marker becomes an empty string rather than
        // a number from the zeroed array.
        if (!dated) return std::string();
        char buf[16];
        std::snprintf(buf, sizeof buf, format, value);
        return std::string(buf);
    };
    // The two-digit year is the year modulo 100 with zero padding. A year value of 345 gives "45"
    // here and "0345" for "%%%4y".
    std::string s = ReplaceMarker(text, "%%%yy", part(f[0] % 100, "%02d"));
    s = ReplaceMarker(s, "%%%4y", part(f[0], "%04d"));
    s = ReplaceMarker(s, "%%%mm", part(f[1], "%02d"));
    s = ReplaceMarker(s, "%%%dd", part(f[2], "%02d"));
    s = ReplaceMarker(s, "%%%hh", part(f[3], "%02d"));
    s = ReplaceMarker(s, "%%%nn", part(f[4], "%02d"));
    s = ReplaceMarker(s, "%%%ss", part(f[5], "%02d"));
    for (int k = 0; k < 4; ++k)
        s = ReplaceMarker(s, "%%%name" + std::to_string(k), header->Descriptions[static_cast<size_t>(k)]);
    return ReplaceMarker(s, "%%%text", header->Excerpt);
}

}  // namespace KelQuickLoad

// ---- the window ----

TQuickLoadForm::TQuickLoadForm(const TFileRoot& root, const TSystemData& config, const TPackSet& packs,
                               IConfigForms* forms, const IDialogOwner* owner, TErrorLog* log)
    : Root(root), Config(config), Packs(packs), Forms(forms), Log(log) {
    // Built-in captions, which LoadLayout overwrites with the layout's texts when the layout file
    // opens.
    Form.Caption = "クイックロード"_sj;
    Form.ClientWidth = 400;
    Form.ClientHeight = 239;
    Form.Owner = owner;
    FileListBox = Form.Add(TFormControlKind::ListBox, "FileListBox", -1, -1, 0, 0, 400, 201);
    // -1 means no line is selected, and GetSelectedFile then answers empty.
    Form[FileListBox].Value = -1;
    OkButton = Form.Add(TFormControlKind::Button, "OkButton", -1, -1, 168, 208, 99, 25, "ロードする"_sj);
    CancelButton = Form.Add(TFormControlKind::Button, "CancelButton", -1, -1, 288, 208, 97, 25, "キャンセル"_sj);
    Form.CloseButton = CancelButton;
}

// A missing forms interface, or a false return from its ShowModal, clears ChosenFile. Only
// OkButtonClick ever sets a name in it.
void TQuickLoadForm::ShowModal() {
    FormCreate();
    if (!Forms || !Forms->ShowModal(Form, *this)) ChosenFile.clear();
}

void TQuickLoadForm::FormCreate() {
    // Cleared first so a second run of the same window starts without the previous choice.
    ChosenFile.clear();
    LoadLayout();
    FillList();
    // The newest quick save that reads is chosen, so that Return alone loads it.
    const auto newest = std::find_if(FileNames.begin(), FileNames.end(), [](const auto& n) { return !n.empty(); });
    // FillList has sorted newest first and gives unreadable slots empty names. So the first
    // non-empty name is the newest readable save; with none, -1 leaves nothing selected.
    Form[FileListBox].Value = newest == FileNames.end() ? -1 : static_cast<int32_t>(newest - FileNames.begin());
    // Brings the OK button's enabled state in line with the selection just made.
    FileListBoxClick();
}

void TQuickLoadForm::LoadLayout() {
    // SlotCount is reset here and set only inside the branch that read the layout, where a
    // negative QuickSaveCount is clamped to 0.
    SlotCount = 0;
    if (auto stream = Packs.LoadFile(KelQuickLoad::kLayout)) {
        TStringList lines;
        lines.LoadFromStream(*stream);
        const TScreenLayout layout(lines);
        Form.Caption = layout.Text("FormCaption");
        Form[CancelButton].Caption = layout.Text("CancelButton");
        Form[OkButton].Caption = layout.Text("OkButton");
        SlotCount = std::max(Config.QuickSaveCount, 0);
        FileExistsText = layout.Text("FileExistsText");
        FileEmptyText = layout.Text("FileEmptyText");
        // AnyValue false means the file held none of the keys read above. The warning is written
        // only when a log was given.
        if (!layout.AnyValue() && Log)
            Log->WriteErrorLog(ErrorLogLib::FileWarning(KelQuickLoad::kLayout, ErrorLogLib::NoSettingsText()));
    } else if (Log) {
        Log->WriteErrorLog("[WARNING]:画面の配置ファイルを読めません："_sj + KelQuickLoad::kLayout);
    }
    // FileNames, Texts and Dates are kept at the same length, SlotCount, so one index addresses a
    // slot's three values. FillList, SwapEntries and GetSelectedFile depend on that.
    const auto n = static_cast<size_t>(SlotCount);
    FileNames.assign(n, std::string());
    Texts.assign(n, std::string());
    Dates.assign(n, 0.0);
}

void TQuickLoadForm::FillList() {
    for (int32_t i = 0; i < SlotCount; ++i) {
        const auto k = static_cast<size_t>(i);
        // Each slot starts with no name, date 0 and the empty template, and keeps them when its
        // file is missing.
        FileNames[k].clear();
        Texts[k] = FileEmptyText;
        Dates[k] = 0;
        const std::string name = KelQuickLoad::QuickSaveName(i);
        if (!Root.FileExists(KelSaveData::SaveFilePath(name))) continue;
        TKelSaveHeader header;
        // A file that exists but does not read keeps the empty template and no name, so it cannot
        // be chosen. Its text still goes through the formatter with the default-built header.
        if (KelQuickLoad::ReadSaveHeader(Root, Config, name, header)) {
            FileNames[k] = name;
            Texts[k] = FileExistsText;
            Dates[k] = header.Date;
        }
        Texts[k] = KelQuickLoad::FormatSaveSlotText(Texts[k], &header);
    }
    // Sorting before numbering makes "%%%no" the line's place in the sorted list, 1 for the top
    // line.
    SortByDate();
    for (int32_t k = 0; k < SlotCount; ++k)
        Texts[static_cast<size_t>(k)] = ReplaceMarker(Texts[static_cast<size_t>(k)], "%%%no", std::to_string(k + 1));
    Form.SetItems(FileListBox, Texts);
    // Setting the items leaves no selection; FormCreate picks the line afterwards.
    Form[FileListBox].Value = -1;
}

void TQuickLoadForm::SortByDate() {
    // Selection sort, largest Date first: each pass finds the newest of the remaining slots and
    // swaps it into place i. Slots without a readable save have Date 0 and follow any slot with a
    // larger date. Among equal dates the original order may not be kept.
    for (int32_t i = 0; i + 1 < SlotCount; ++i) {
        int32_t best = i;
        for (int32_t j = i + 1; j < SlotCount; ++j)
            if (Dates[static_cast<size_t>(j)] > Dates[static_cast<size_t>(best)]) best = j;
        SwapEntries(i, best);
    }
}

void TQuickLoadForm::SwapEntries(int32_t a, int32_t b) {
    if (a == b) return;
    const auto i = static_cast<size_t>(a), j = static_cast<size_t>(b);
    std::swap(FileNames[i], FileNames[j]);
    std::swap(Texts[i], Texts[j]);
    std::swap(Dates[i], Dates[j]);
}

std::string TQuickLoadForm::GetSelectedFile() const {
    const int32_t k = Form[FileListBox].Value;
    // Values outside 0 to SlotCount-1, including -1 for no selection, give an empty name instead
    // of an out-of-range read.
    if (k < 0 || k >= SlotCount) return {};
    return FileNames[static_cast<size_t>(k)];
}

void TQuickLoadForm::FileListBoxClick() {
    // OK is enabled only for a line whose quick save read.
    Form[OkButton].Enabled = !GetSelectedFile().empty();
}

void TQuickLoadForm::OkButtonClick() {
    const std::string file = GetSelectedFile();
    // With no usable line the press does nothing and the window stays open.
    if (file.empty()) return;
    ChosenFile = file;
    Form.Closed = true;
}

void TQuickLoadForm::CancelButtonClick() {
    ChosenFile.clear();
    Form.Closed = true;
}

void TQuickLoadForm::Changed(IFormView&, int32_t control) {
    if (control == FileListBox) FileListBoxClick();
}

void TQuickLoadForm::Clicked(IFormView&, int32_t control) {
    // A click on the list is handled as a press on OK, so it closes the window only when the
    // selected line has a readable save.
    if (control == OkButton || control == FileListBox)
        OkButtonClick();
    else if (control == CancelButton)
        CancelButtonClick();
}

// ---- the engine core's side ----

std::string TKelQuickSaves::ChooseQuickLoadFile() {
    // A new window per call, so the slots and layout are read again each time it opens.
    TQuickLoadForm form(Root, Config, Packs, Forms, Owner, Log);
    form.ShowModal();
    return form.ChosenFile;
}
