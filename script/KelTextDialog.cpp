/*
 * Holds the title, prompt, text and length limit of a text input dialog; Reset restores the
 * default title and prompt with no text, Execute shows the dialog through Forms, and the stream
 * methods write and read the four fields in the same order.
 */
#include "script/KelTextDialog.h"

#include "foundation/StreamStrings.h"
#include "platform/Encoding.h"
#include "platform/LittleEndian.h"
#include "platform/ScriptForms.h"

void TKelTextDialog::Reset() {
    Title = "テキスト入力ダイアログ"_sj;
    Prompt = "入力してください。"_sj;
    MaxLength = -1;
    Text.clear();
}

bool TKelTextDialog::Execute() {
    if (!Forms) return false;
    const TTextInputDlgRequest request{Owner, Title, Prompt, Text, MaxLength};
    std::string edited = Text;
    const bool accepted = Forms->TextInputDlg(request, edited);
    // Text takes whatever edited holds afterwards, accepted or not.
    Text = std::move(edited);
    return accepted;
}

void TKelTextDialog::SaveToStream(TStream* stream) const {
    if (!stream) return;
    StreamStrings::WriteStreamString(stream, Title);
    StreamStrings::WriteStreamString(stream, Prompt);
    StreamStrings::WriteStreamString(stream, Text);
    LittleEndian::Write32(*stream, static_cast<uint32_t>(MaxLength));
}

bool TKelTextDialog::LoadFromStream(TStream* stream) {
    if (!stream) return false;
    if (!StreamStrings::ReadStreamString(stream, Title) || !StreamStrings::ReadStreamString(stream, Prompt) ||
        !StreamStrings::ReadStreamString(stream, Text))
        return false;
    return LittleEndian::Read32(*stream, MaxLength);
}
