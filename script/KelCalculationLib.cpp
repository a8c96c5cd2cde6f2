/*
 * Text routines shared by the evaluator and the interpreter: trimming, splitting argument lists at
 * a delimiter while skipping braces, quotes and brackets, taking the contents of a bracket and the
 * name before it, and joining these into index lists. Each scanner steps over a Shift JIS lead
 * byte together with its trail byte, so a trail byte never counts as a delimiter, quote or
 * bracket. The last routines read 64-bit numbers and refuse texts over kMaxTextSize, logging and
 * counting each refusal through RefuseText.
 */
#include "script/KelCalculationLib.h"

#include "foundation/ErrorLogLib.h"
#include "foundation/ShiftJis.h"
#include "foundation/TextValues.h"
#include "platform/Encoding.h"

namespace KelCalculationLib {

namespace {
bool IsLead(std::string_view s, size_t i) {
    // A lead byte in the last position has no trail byte, so it is scanned as an ordinary
    // character.
    return ShiftJis::IsSJISLeadByte(static_cast<uint8_t>(s[i])) && i + 1 < s.size();
}
}  // namespace

std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<uint8_t>(s[b]) <= 32)
        ++b;
    // Stopping at b keeps an all-blank text from crossing the front, so it trims to empty.
    while (e > b && static_cast<uint8_t>(s[e - 1]) <= 32)
        --e;
    return s.substr(b, e - b);
}

TStringList SplitParameters(std::string_view text, char delimiter, int32_t minimumCount) {
    TStringList list;
    if (Trim(text).empty()) return list;
    int32_t braces = 0, brackets = 0;
    bool quoted = false;
    size_t start = 0;
    bool endedOnDelimiter = false;
    for (size_t i = 0; i < text.size(); ++i) {
        // The flag is cleared on every byte, so only a delimiter in the very last byte drops the
        // final item: "a," gives a, but "a, " gives a and "".
        endedOnDelimiter = false;
        if (IsLead(text, i)) {
            ++i;
            continue;
        }
        char c = text[i];
        if (c == '{')
            ++braces;
        else if (c == '}')
            --braces;
        // Braces are counted before quotes are looked at, so everything inside braces, quotes and
        // brackets included, is passed over.
        if (braces != 0) continue;
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        if (c == '[' || c == '(')
            ++brackets;
        else if (c == ']' || c == ')')
            --brackets;
        else if (c == delimiter && brackets == 0) {
            list.Add(std::string(Trim(text.substr(start, i - start))));
            start = i + 1;
            endedOnDelimiter = true;
        }
    }
    if (!endedOnDelimiter && start < text.size()) list.Add(std::string(Trim(text.substr(start))));
    // Padding example: "x" with a minimum of 3 gives x, "" and "".
    while (list.Count() < minimumCount)
        list.Add("");
    return list;
}

std::string BracketContents(std::string_view text) {
    std::string out;
    char closer = 0;
    int32_t depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsLead(text, i)) {
            // Bytes before the opener are not copied, including a double-byte name.
            if (closer) out.append(text.substr(i, 2));
            ++i;
            continue;
        }
        char c = text[i];
        // Blanks outside quotes are dropped everywhere, so "[a b]" gives "ab".
        if (!quoted && static_cast<uint8_t>(c) <= 32) continue;
        if (!closer) {
            if (c == '"') {
                closer = '"';
                quoted = true;
            } else if (c == '[') {
                closer = ']';
            } else if (c == '(') {
                closer = ')';
            }
            continue;
        }
        if (c == '"') {
            // Only a quote-opened text ends at a quote, and only at depth 0; inside brackets a
            // quote just shields brackets from counting.
            if (closer == '"' && quoted && depth == 0) break;
            quoted = !quoted;
        } else if (!quoted) {
            // Both bracket kinds share one depth: "a[b(1)]" gives "b(1)".
            if (c == closer && depth == 0) break;
            if (c == '[' || c == '(')
                ++depth;
            else if (c == ']' || c == ')')
                --depth;
        }
        out.push_back(c);
    }
    return out;
}

std::string QuotedText(std::string_view token) {
    const std::string text = BracketContents(token);
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 3, "'''") == 0) {
            out.push_back('"');
            i += 3;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

std::string NameBeforeBracket(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsLead(text, i)) {
            out.append(text.substr(i, 2));
            ++i;
            continue;
        }
        char c = text[i];
        if (c == '{' || c == '"' || c == '[' || c == '(') break;
        if (static_cast<uint8_t>(c) > 32) out.push_back(c);
    }
    return out;
}

TStringList IndexList(std::string_view token, char delimiter) {
    TStringList list;
    if (token.empty()) return list;
    if (token.back() != ']') {
        list.Add(std::string(token));
        return list;
    }
    list.Add(NameBeforeBracket(token));
    // A minimum of 0 adds no padding, so "a[]" gives just a.
    TStringList rest = SplitParameters(BracketContents(token), delimiter, 0);
    for (auto& s : rest.Items)
        list.Add(std::move(s));
    return list;
}

bool TryStrToInt64(std::string_view text, int64_t& value) {
    return TextValues::TryStrToInt(text, 64, TextValues::THexPrefix::DollarOr0x, value);
}

std::string TextTooLongMessage(std::string_view word) {
    static const std::string text = "文字列が65535バイトを超えます"_sj;
    if (word.empty()) return text;
    // For the word "print" the message reads "\print:" followed by the text.
    std::string message = "\\";
    message.append(word);
    message += ':';
    message += text;
    return message;
}

bool TextFits(size_t size, TErrorLog* log, TTextRefusals* refusals) {
    // A size exactly equal to kMaxTextSize still fits.
    if (size <= kMaxTextSize) return true;
    RefuseText(log, refusals);
    return false;
}

void RefuseText(TErrorLog* log, TTextRefusals* refusals) {
    // Without refusals no word is known, so the message is the bare text and nothing is counted.
    if (log) log->ErrorLog(TextTooLongMessage(refusals ? refusals->Word : std::string_view()));
    if (refusals) ++refusals->Count;
}

}  // namespace KelCalculationLib
