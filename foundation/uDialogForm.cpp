/*
 * Prepares a message dialog. Caption and text get their placeholders replaced, and each button
 * gets a hot key taken from its caption. ShowModal then hands a fixed layout to the platform
 * dialog and runs the handler of the pressed button. FormShow must run before the request is
 * built, and ShowModal calls it itself.
 */
#include "foundation/uDialogForm.h"

#include "foundation/ShiftJis.h"

namespace {

// "%" cannot be the trail byte of a two-byte character, so a plain search stays on boundaries.
std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view by) {
    std::string out;
    size_t from = 0;
    // from moves past each replaced match, so replaced text is never searched again. The loop ends
    // when no further match follows.
    for (size_t at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, from)) {
        out.append(text.substr(from, at - from));
        out.append(by);
        from = at + pattern.size();
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace

std::string TDialogForm::SetCaption(std::string_view text) const {
    return ReplaceAll(text, "%%%app", Host.TitleText());
}

void TDialogForm::ApplyCaption(std::string_view caption) {
    // An empty caption becomes the host title text alone.
    Caption = SetCaption(caption.empty() ? std::string_view("%%%app") : caption);
}

void TDialogForm::SetText(std::string_view text) {
    Text = ReplaceAll(text, "%%%n", "\r\n");
}

std::string TDialogForm::HotKeyOf(std::string_view caption) {
    for (size_t i = 0; i < caption.size(); ++i) {
        // The character right after the first '(' is the hot key, so "Yes(Y)" gives "Y". A '(' at
        // the very end gives none.
        if (caption[i] == '(') return i + 1 < caption.size() ? std::string(1, caption[i + 1]) : std::string();
        // Skipping the trail byte keeps a two-byte character whose second byte equals '(' from
        // matching.
        if (ShiftJis::IsSJISLeadByte(static_cast<uint8_t>(caption[i]))) ++i;
    }
    return std::string();
}

void TDialogForm::SetButton(size_t index, std::string_view text, std::string_view defaultCaption) {
    // An empty text falls back to the caption the caller supplies.
    Buttons[index].Caption = std::string(text.empty() ? defaultCaption : text);
}

void TDialogForm::FormShow() {
    for (TButton& b : Buttons)
        b.HotKey = HotKeyOf(b.Caption);
}

void TDialogForm::ShowModal() {
    FormShow();
    TDialogRequest request;
    request.ClientWidth = 420;
    request.ClientHeight = 100;
    request.FormFontHeight = 12;
    request.Caption = Caption;
    request.Text = Text;
    request.TextLeft = 8;
    request.TextTop = 8;
    request.TextWidth = 409;
    request.TextHeight = 49;
    request.TextFontHeight = 13;
    request.LineY = 64;
    for (const TButton& b : Buttons)
        request.Buttons.push_back({b.Left, b.Top, b.Width, 25, b.Caption, b.HotKey});
    request.HotKeyOrder = HotKeyOrder();
    // Escape cancels: it answers as the last button does ("OK", "No" with 0, "Cancel" with -1).
    request.CancelButton = static_cast<int>(Buttons.size()) - 1;
    request.Owner = Owner;
    int pressed = Dialogs::ShowModal(Host.Dialogs, request);
    // An index outside the buttons calls no handler.
    if (pressed >= 0 && pressed < static_cast<int>(Buttons.size())) ButtonClick(pressed);
}
