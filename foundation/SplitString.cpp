#include "foundation/SplitString.h"

#include "foundation/ShiftJis.h"
#include "foundation/StringWriter.h"

namespace SplitString {

std::unique_ptr<TStringList> SplitString(std::string_view delimiter, std::string_view text, bool stripBlanks,
                                         bool stopAtComment, int32_t minimumCount) {
    auto list = std::make_unique<TStringList>();
    // Only the delimiter's first two bytes take part; a one-byte delimiter has a second byte of 0.
    const char d1 = delimiter.size() > 0 ? delimiter[0] : '\0';
    const char d2 = delimiter.size() > 1 ? delimiter[1] : '\0';
    TStringWriter item;
    int64_t depth = 0;  // one counter for all three bracket kinds; may go below 0
    bool inQuotes = false;
    bool examined = false;
    char last1 = 0, last2 = 0;  // the last character examined
    auto endItem = [&] {
        list->Add(item.GetString());
        item.Clear();
    };

    size_t i = 0;
    while (i < text.size()) {
        size_t n = ShiftJis::SJISCharBytes(text, i);
        char c1 = text[i];
        char c2 = n == 2 ? text[i + 1] : '\0';
        i += n;
        examined = true;
        last1 = c1;
        last2 = c2;
        bool single = n == 1;

        // CR LF ends an item whatever the depth and the quotes; the pair itself is not kept.
        if (single && c1 == '\r' && i < text.size() && text[i] == '\n') {
            endItem();
            ++i;
            continue;
        }
        // Blanks go everywhere, between quotes too.
        if (stripBlanks && single && (c1 == ' ' || c1 == '\t')) continue;
        // "//" ends the line, between quotes too.
        if (stopAtComment && single && c1 == '/' && i < text.size() && text[i] == '/') break;
        if (single) {
            if (c1 == '"') {
                inQuotes = !inQuotes;
            } else if (c1 == '(' || c1 == '[' || c1 == '{') {
                ++depth;
            } else if (c1 == ')' || c1 == ']' || c1 == '}') {
                --depth;
            }
        }
        if (depth == 0 && !inQuotes && c1 == d1 && c2 == d2) {
            endItem();
            continue;
        }
        item.Append(text.substr(i - n, n));
    }

    if (item.Length() > 0) list->Add(item.GetString());
    // A delimiter as the last character leaves one empty item after it.
    if (examined && last1 == d1 && last2 == d2) list->Add(std::string());
    while (list->Count() < minimumCount)
        list->Add(std::string());
    return list;
}

}  // namespace SplitString
