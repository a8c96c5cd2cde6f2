/*
 * Builds and runs the exit confirmation dialog. ShowExitDialog fills empty captions with defaults
 * and returns the form's Result. ShowModal first takes the accelerator keys from the captions
 * through FormShow. It then turns the label's LF CR breaks into CR LF, lays out three buttons and
 * runs the click handler of the button chosen. ExpandPlaceholders and AcceleratorOf walk Shift JIS
 * text one character at a time, so that markers are found only on character boundaries.
 */
#include "shell/uExitDialog.h"

#include "foundation/ShiftJis.h"
#include "platform/Dialogs.h"

namespace {

// The form's layout in client pixels; the buttons in tab order: cancel, back to title, exit.
constexpr int kClientWidth = 425, kClientHeight = 98;
// All three buttons share one row and one size; their left edges place title on the left, exit in
// the middle and cancel on the right.
constexpr int kButtonTop = 72, kButtonWidth = 113, kButtonHeight = 25;
constexpr int kCancelLeft = 304, kTitleLeft = 8, kExitLeft = 184;
// These are indices into request.Buttons in the order they are listed there, and
// Dialogs::ShowModal's answer is compared with them.
enum { kCancel, kTitle, kExit };

// Only ASCII letters are folded. Since the patterns are lower case, "%%%APP" matches as well.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether text holds pattern at a place, ASCII letters compared without regard to case.
bool MatchesAt(std::string_view text, size_t at, std::string_view pattern) {
    // The caller keeps at below text.size(), so the remaining length is compared and nothing is
    // read past the end.
    if (text.size() - at < pattern.size()) return false;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (LowerAscii(text[at + i]) != pattern[i]) return false;
    return true;
}

}  // namespace

// For example, "Quit %%%app?" with title "Kel" gives "Quit Kel?", and "a%%%nb" gives "a\n\rb".
std::string TExitDialog::ExpandPlaceholders(std::string_view text, std::string_view title) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // "%" is no trail byte of a two-byte character, so the markers are only ever found whole;
        // the bytes between them are copied a character at a time.
        if (MatchesAt(text, i, "%%%app")) {
            out += title;
            i += 6;
        } else if (MatchesAt(text, i, "%%%n")) {
            out += "\n\r";
            i += 4;
        } else {
            // A lead byte in the last position is copied on its own, so a cut-off character never
            // reads past the end.
            const size_t n = ShiftJis::IsSJISLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

// Gives the byte after the first "(" found on a character boundary: "Exit(X)" gives "X". A "(" in
// the last position, or none at all, gives "".
std::string TExitDialog::AcceleratorOf(std::string_view caption) {
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '(') return i + 1 < caption.size() ? std::string(1, caption[i + 1]) : std::string();
        if (ShiftJis::IsSJISLeadByte(static_cast<uint8_t>(caption[i]))) ++i;
    }
    return std::string();
}

void TExitDialog::FormShow() {
    // Button2 is cancel, Button3 is exit and Button1 is title, matching the rows of
    // request.Buttons.
    CancelKey = AcceleratorOf(Button2);
    ExitKey = AcceleratorOf(Button3);
    TitleKey = AcceleratorOf(Button1);
}

void TExitDialog::ShowModal() {
    FormShow();
    TDialogRequest request;
    request.ClientWidth = kClientWidth;
    request.ClientHeight = kClientHeight;
    request.FormFontHeight = 12;
    request.Caption = Caption;
    // The label breaks its lines at LF CR as it would at CR LF: one break each.
    std::string text;
    // For example, "a\n\rb" becomes "a\r\nb", while a lone "\n" is copied unchanged.
    for (size_t i = 0; i < Label1.size(); ++i) {
        if (Label1[i] == '\n' && i + 1 < Label1.size() && Label1[i + 1] == '\r') {
            text += "\r\n";
            ++i;
        } else {
            text += Label1[i];
        }
    }
    request.Text = text;
    request.TextLeft = 8;
    request.TextTop = 0;
    request.TextWidth = 409;
    request.TextHeight = 65;
    request.TextFontHeight = 13;
    request.LineY = 64;
    request.Buttons = {{kCancelLeft, kButtonTop, kButtonWidth, kButtonHeight, Button2, CancelKey},
                       {kTitleLeft, kButtonTop, kButtonWidth, kButtonHeight, Button1, TitleKey},
                       {kExitLeft, kButtonTop, kButtonWidth, kButtonHeight, Button3, ExitKey}};
    // The hot-key order, cancel, exit, then title, differs from the order of the button list.
    request.HotKeyOrder = {kCancel, kExit, kTitle};
    request.CancelButton = kCancel;
    request.CloseBox = true;
    request.Owner = Owner;
    // Any answer other than title or exit, the close box included, runs the cancel handler.
    switch (Dialogs::ShowModal(Host.Dialogs, request)) {
        case kTitle:
            Button1Click();
            break;
        case kExit:
            Button3Click();
            break;
        default:
            Button2Click();
            break;
    }
}

namespace uExitDialog {

int32_t ShowExitDialog(std::string_view caption, std::string_view text, std::string_view exitCaption,
                       std::string_view titleCaption, std::string_view cancelCaption, const TDialogHost& host,
                       const IDialogOwner* owner) {
    // Empty text shows no dialog and gives 1 at once.
    if (text.empty()) return 1;
    TExitDialog form(host, owner);
    // An empty caption falls back to "%%%app".
    form.SetCaption(caption.empty() ? std::string_view("%%%app") : caption);
    form.SetText(text);
    form.SetExitCaption(exitCaption.empty() ? std::string_view("Yes") : exitCaption);
    form.SetTitleCaption(titleCaption.empty() ? std::string_view("No") : titleCaption);
    form.SetCancelCaption(cancelCaption.empty() ? std::string_view("Cancel") : cancelCaption);
    form.ShowModal();
    return form.Result;
}

}  // namespace uExitDialog
