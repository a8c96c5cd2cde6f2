/*
 * Reads and writes a game-pad settings file of key=value lines, and drives the form that edits it.
 * ReadPadFile turns the file into a TPadSettings and falls back to defaults key by key.
 * WritePadFile merges the settings back into whatever the file already held. TPadMenu builds its
 * form in the constructor, loads the file into the mouse-action combo boxes and the two track
 * bars, and keeps the combos from sharing a button while the user edits. Save, which only the OK
 * button reaches, converts the form back into settings, and ShowModal reports whether that write
 * succeeded.
 */
#include "shell/PadMenuLib.h"

#include <algorithm>

#include "foundation/ErrorLogLib.h"
#include "foundation/TextValues.h"
#include "foundation/uDialogMisc.h"
#include "platform/ClassLib.h"
#include "platform/Encoding.h"
#include "platform/FileRoot.h"
#include "shell/KelConfigLib.h"

using KelConfigLib::RoundRatio;

namespace PadMenuLib {

namespace {

// Keys run from "Button1" to "Button" plus kButtonCount, so each key's number is one more than its
// index into Buttons.
std::string ButtonKey(int32_t button) {
    return "Button" + std::to_string(button);
}

// Accepts decimal, or hex with a "$" prefix, within 32 bits; value is changed only on success.
bool ParseNumber(const std::string& text, int32_t& value) {
    int64_t v = 0;
    if (!TextValues::TryStrToInt(text, 32, TextValues::THexPrefix::Dollar, v)) return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool IsAction(int32_t code) {
    // Zero is accepted as a button with no action; any other code must be one of kMouseActions.
    return code == 0 || std::find(kMouseActions.begin(), kMouseActions.end(), code) != kMouseActions.end();
}

void Warn(TErrorLog* log, const std::string& fileName, const std::string& what) {
    // Without a log the warning is dropped, so callers may pass null.
    if (log) log->WriteErrorLog("[WARNING]:"_sj + fileName + " " + what);
}

}  // namespace

TPadSettings ReadPadFile(const TFileRoot& root, const std::string& fileName, TErrorLog* log) {
    TPadSettings settings;
    // A missing file is normal and gives the defaults without a warning; a file that exists but
    // cannot be read is reported.
    if (!root.FileExists(fileName)) return settings;
    TStringList lines;
    if (!lines.LoadFromFile(root, fileName)) {
        Warn(log, fileName, "を読めないため、ゲームパッドの設定は初期値になります"_sj);
        return settings;
    }
    // Collects the names of rejected keys, joined by ", ", so that one warning lists them all:
    // "Button3=abc" and "Speed=x" give "Button3, Speed".
    std::string damaged;
    // A key that is absent keeps its default quietly; one whose value cannot be used is noted.
    auto read = [&](const std::string& key, int32_t& into, bool (*valid)(int32_t)) {
        if (lines.IndexOfName(key) < 0) return;
        int32_t v = 0;
        if (ParseNumber(lines.Values(key), v) && valid(v)) {
            into = v;
        } else {
            damaged += (damaged.empty() ? "" : ", ") + key;
        }
    };
    // Button b lands in Buttons[b - 1], and its code must be 0 or a mouse action.
    for (int32_t b = 1; b <= kButtonCount; ++b)
        read(ButtonKey(b), settings.Buttons[static_cast<size_t>(b - 1)], IsAction);
    // Speed and DeadZone take any number that parses; the form clamps them when it shows them.
    read("Speed", settings.Speed, [](int32_t) { return true; });
    read("DeadZone", settings.DeadZone, [](int32_t) { return true; });
    if (!damaged.empty()) Warn(log, fileName, "の値が正しくないため、初期値を使います: "_sj + damaged);
    return settings;
}

bool WritePadFile(const TFileRoot& root, const TPadSettings& settings, const std::string& fileName, TErrorLog* log) {
    TStringList lines;
    // The existing lines are loaded first so that keys this code does not know survive; SetValue
    // then replaces or adds only the pad keys.
    if (root.FileExists(fileName)) lines.LoadFromFile(root, fileName);
    for (int32_t b = 1; b <= kButtonCount; ++b)
        lines.SetValue(ButtonKey(b), std::to_string(settings.Buttons[static_cast<size_t>(b - 1)]));
    lines.SetValue("Speed", std::to_string(settings.Speed));
    lines.SetValue("DeadZone", std::to_string(settings.DeadZone));
    // Everything before the last backslash is the folder, which is created before saving:
    // "Save\\pad.ini" makes "Save", and a bare name creates nothing.
    const size_t cut = fileName.rfind('\\');
    if (cut != std::string::npos) root.ForceDirectories(fileName.substr(0, cut));
    if (lines.SaveToFile(root, fileName)) return true;
    Warn(log, fileName, "を書き込めませんでした"_sj);
    return false;
}

}  // namespace PadMenuLib

using namespace PadMenuLib;

namespace {

// Full-width digits, as the button names are written: "ボタン１６".
std::string WideNumber(int32_t n) {
    std::string utf8;
    for (char d : std::to_string(n)) {
        utf8 += "\xEF\xBC";
        utf8 += static_cast<char>(0x90 + (d - '0'));
    }
    return Encoding::Utf8ToSjis(utf8);
}

constexpr int32_t kClientWidth = 400, kClientHeight = 448;

}  // namespace

TPadMenu::TPadMenu(IConfigForms& forms, const TFileRoot& root, const IDialogOwner* owner, const TDialogHost& dialogs,
                   std::string fileName, TErrorLog* log)
    : Forms(forms), Root(root), Dialogs(dialogs), FileName(std::move(fileName)), Log(log) {
    using K = TFormControlKind;
    Form.Caption = "ゲームパッド設定"_sj;
    Form.ClientWidth = kClientWidth;
    Form.ClientHeight = kClientHeight;
    Form.Owner = owner;

    // Item 0 means no button and item b means button b, so a combo's Value is the button number
    // itself.
    std::vector<std::string> items{"なし"_sj};
    for (int32_t b = 1; b <= kButtonCount; ++b)
        items.push_back("ボタン"_sj + WideNumber(b));

    const int32_t mouse = Form.Add(K::GroupBox, "GroupBox1", -1, -1, 8, 8, 384, 236, "マウス"_sj);
    const char* mouseNames[kMouseActionCount] = {"左クリック", "右クリック", "ホイールクリック", "ホイールアップ",
                                                 "ホイールダウン"};
    for (int32_t i = 0; i < kMouseActionCount; ++i) {
        // Mouse rows sit 28 pixels apart, starting at 24, so the fifth row (i = 4) is at 136; each
        // label sits 3 pixels lower to line up with its box.
        const int32_t top = 24 + 28 * i;
        Form.Add(K::Label, "Label" + std::to_string(i + 1), -1, mouse, 12, top + 3, 112, 18,
                 Encoding::Utf8ToSjis(mouseNames[i]));
        Combo[static_cast<size_t>(i)] =
            Form.Add(K::ComboBox, "ComboBox" + std::to_string(i + 1), -1, mouse, 128, top, 120, 24);
    }
    Form.Add(K::Label, "Label6", -1, mouse, 12, 171, 112, 18, "カーソルスピード"_sj);
    SpeedBar = Form.Add(K::TrackBar, "TrackBar1", -1, mouse, 124, 164, 150, 30);
    SpeedLabel = Form.Add(K::Label, "Label7", -1, mouse, 280, 171, 100, 18);
    Form.Add(K::Label, "Label8", -1, mouse, 12, 205, 112, 18, "デッドゾーン"_sj);
    DeadZoneBar = Form.Add(K::TrackBar, "TrackBar2", -1, mouse, 124, 198, 150, 30);
    DeadZoneLabel = Form.Add(K::Label, "Label9", -1, mouse, 280, 205, 100, 18);
    MouseResetButton = Form.Add(K::Button, "Button3", -1, mouse, 260, 24, 116, 26, "初期設定に戻す"_sj);
    // Speed moves in ten steps starting from 1, and dead zone starting from 0; the stored values
    // are these positions scaled to 1000 and 100.
    Form[SpeedBar].Min = 1, Form[SpeedBar].Max = 10;
    Form[DeadZoneBar].Min = 0, Form[DeadZoneBar].Max = 10;

    const int32_t shortcuts = Form.Add(K::GroupBox, "GroupBox2", -1, -1, 8, 252, 384, 150, "ショートカット"_sj);
    const char* shortcutNames[6] = {"セーブ", "ロード", "画面切替", "ボスキタ", "履歴表示", "環境設定"};
    for (int32_t i = kMouseActionCount; i < kComboCount; ++i) {
        // Shortcut boxes fill two columns of three, top to bottom: k = 4 lands in the second
        // column (left 198) and the second row (top 54).
        const int32_t k = i - kMouseActionCount, left = 12 + 186 * (k / 3), top = 24 + 30 * (k % 3);
        Form.Add(K::Label, "Label" + std::to_string(i + 5), -1, shortcuts, left, top + 3, 68, 18,
                 Encoding::Utf8ToSjis(shortcutNames[k]));
        Combo[static_cast<size_t>(i)] =
            Form.Add(K::ComboBox, "ComboBox" + std::to_string(i + 1), -1, shortcuts, left + 70, top, 104, 24);
    }
    ShortcutResetButton = Form.Add(K::Button, "Button4", -1, shortcuts, 260, 116, 116, 26, "初期設定に戻す"_sj);
    OkButton = Form.Add(K::Button, "Button1", -1, -1, 196, 412, 96, 28, "設定完了"_sj);
    CancelButton = Form.Add(K::Button, "Button2", -1, -1, 298, 412, 96, 28, "キャンセル"_sj);
    // Closing the form and its default action both map to Cancel, so only the OK button saves.
    Form.CloseButton = CancelButton;
    Form.DefaultButton = CancelButton;

    // Every combo starts at "none"; only the mouse combos are then set from the file.
    for (int32_t c : Combo) {
        Form.SetItems(c, items);
        Form[c].Value = 0;
    }
    const TPadSettings settings = ReadPadFile(Root, FileName, Log);
    // For each mouse action, the first button that holds it in the file is selected; an action
    // that no button holds shows "none".
    for (int32_t i = 0; i < kMouseActionCount; ++i) {
        const auto at =
            std::find(settings.Buttons.begin(), settings.Buttons.end(), kMouseActions[static_cast<size_t>(i)]);
        Form[Combo[static_cast<size_t>(i)]].Value =
            at == settings.Buttons.end() ? 0 : static_cast<int32_t>(at - settings.Buttons.begin()) + 1;
    }
    // Maps a stored value onto the bar as Max * value / full, kept within Min..Max: a speed of 400
    // gives RoundRatio(4000, 1000) = 4, and a speed of 0 is raised to the bar's Min of 1.
    auto position = [](const TFormControl& bar, int64_t value, int64_t full) {
        return std::clamp(RoundRatio(bar.Max * value, full), bar.Min, bar.Max);
    };
    Form[SpeedBar].Value = position(Form[SpeedBar], settings.Speed, 1000);
    Form[DeadZoneBar].Value = position(Form[DeadZoneBar], settings.DeadZone, 100);
    UpdateLabels();
}

bool TPadMenu::ShowModal() {
    // Both flags are reset so that each showing starts open and reports only its own save.
    Form.Closed = false;
    Written = false;
    Forms.ShowModal(Form, *this);
    return Written;
}

void TPadMenu::UpdateLabels() {
    const TFormControl& speed = Form[SpeedBar];
    const TFormControl& dead = Form[DeadZoneBar];
    std::string text = "(";
    // This reverses the constructor's mapping: position 4 of 10 reads 400 pix/sec, and dead-zone
    // position 1 reads 10 %.
    text += std::to_string(RoundRatio(int64_t{speed.Value} * 1000, speed.Max));
    Form[SpeedLabel].Caption = text + "pix/sec)";
    Form[DeadZoneLabel].Caption = std::to_string(RoundRatio(int64_t{dead.Value} * 100, dead.Max)) + " ％"_sj;
}

void TPadMenu::Changed(IFormView&, int32_t control) {
    // A track bar change only needs its readout refreshed.
    if (control == SpeedBar || control == DeadZoneBar) return UpdateLabels();
    // A pad button does one thing: the other boxes that show it let it go.
    if (std::find(Combo.begin(), Combo.end(), control) == Combo.end()) return;
    // Example: picking button 2 in one box sets any other box showing button 2 back to 0; choosing
    // "none" (0) touches only boxes that are already 0.
    const int32_t index = Form[control].Value;
    for (int32_t other : Combo)
        if (other != control && Form[other].Value == index) Form[other].Value = 0;
}

void TPadMenu::Clicked(IFormView& view, int32_t control) {
    auto ask = [&](const char* question) {
        // Only an answer of 1 counts as yes; any other result leaves the form unchanged.
        return uDialogMisc::ShowDialog2(Dialogs, "", Encoding::Utf8ToSjis(question), "はい(Y)"_sj, "いいえ(N)"_sj,
                                        view.Owner()) == 1;
    };
    if (control == OkButton) {
        Save();
        // The form closes after Save even when the write fails; Written then stays false and
        // ShowModal returns false.
        Form.Closed = true;
    } else if (control == CancelButton) {
        Form.Closed = true;
    } else if (control == MouseResetButton) {
        if (!ask("マウスのキー設定を初期設定に戻します。宜しいですか？")) return;
        // Left, right and wheel click go to buttons 1, 2 and 3, and the two wheel directions go to
        // none; speed 4 and dead zone 1 read 400 pix/sec and 10 %.
        const int32_t buttons[kMouseActionCount] = {1, 2, 3, 0, 0};
        for (int32_t i = 0; i < kMouseActionCount; ++i)
            Form[Combo[static_cast<size_t>(i)]].Value = buttons[i];
        Form[SpeedBar].Value = 4;
        Form[DeadZoneBar].Value = 1;
        // The readouts are refreshed here to match the bars just set.
        UpdateLabels();
    } else if (control == ShortcutResetButton) {
        if (!ask("ショートカットのキー設定を初期設定に戻します。宜しいですか？")) return;
        // Every shortcut box goes back to "none".
        for (int32_t i = kMouseActionCount; i < kComboCount; ++i)
            Form[Combo[static_cast<size_t>(i)]].Value = 0;
    }
}

void TPadMenu::Save() {
    // Starts from default settings, so a button that no combo names keeps TPadSettings' initial
    // code.
    TPadSettings settings;
    // In action order, so that of two actions on one button the later one is written.
    for (int32_t i = 0; i < kMouseActionCount; ++i) {
        // A Value of 0 ("none"), or anything outside 1..kButtonCount, writes nothing.
        const int32_t n = Form[Combo[static_cast<size_t>(i)]].Value;
        if (n > 0 && n <= kButtonCount)
            settings.Buttons[static_cast<size_t>(n - 1)] = kMouseActions[static_cast<size_t>(i)];
    }
    const TFormControl& speed = Form[SpeedBar];
    const TFormControl& dead = Form[DeadZoneBar];
    // Uses the same scaling as the readouts, so what was shown is what gets stored: position 7
    // stores 700.
    settings.Speed = RoundRatio(int64_t{speed.Value} * 1000, speed.Max);
    settings.DeadZone = RoundRatio(int64_t{dead.Value} * 100, dead.Max);
    // Written carries the result to ShowModal; WritePadFile has already warned about a failed
    // write.
    Written = WritePadFile(Root, settings, FileName, Log);
}
