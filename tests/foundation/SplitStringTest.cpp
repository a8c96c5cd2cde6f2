#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/SplitString.h"
#include "platform/ClassLib.h"
#include "platform/Encoding.h"

namespace {

using Items = std::vector<std::string>;

Items ItemsOf(const TStringList& list) {
    return list.Items;
}

TEST(uMiscSplitString, Cases) {
    struct Case {
        std::string delimiter, text;
        bool strip, comment;
        int32_t minimum;
        Items expected;
    };
    const std::string& ideoComma = "、"_sj;
    const Case cases[] = {
        {",", "a,,b", false, false, 0, {"a", "", "b"}},
        {",", "a,b", false, false, 0, {"a", "b"}},
        {",", "a,b,", false, false, 0, {"a", "b", ""}},
        {",", "", false, false, 0, {}},
        {",", "", false, false, 2, {"", ""}},
        {",", "a", false, false, 3, {"a", "", ""}},
        {",", "a,b,c", false, false, 2, {"a", "b", "c"}},  // never shortened
        {",", ",", false, false, 0, {"", ""}},
        // Brackets and quotes protect delimiters and stay in the items.
        {",", "f(a,b),c", false, false, 0, {"f(a,b)", "c"}},
        {",", "x[{a,b}],\"c,d\",e", false, false, 0, {"x[{a,b}]", "\"c,d\"", "e"}},
        {",", "(a,b],c", false, false, 0, {"(a,b]", "c"}},  // one depth for all bracket kinds
        // A closing bracket first drives the depth below 0 until an opening one evens it.
        {",", ")a,b(,c),d", false, false, 0, {")a,b(", "c),d"}},
        {",", "\"a,b", false, false, 0, {"\"a,b"}},
        // Comments end the line, also inside quotes.
        {",", "a,b//c,d", false, true, 0, {"a", "b"}},
        {",", "\"a//b\",c", false, true, 0, {"\"a"}},
        {",", "a,b//c,d", false, false, 0, {"a", "b//c", "d"}},
        {",", "a/b", false, true, 0, {"a/b"}},
        // Blanks go everywhere; a trailing blank is the last character, so no empty item follows.
        {",", " a , \" b c \" ,\td ", true, false, 0, {"a", "\"bc\"", "d"}},
        {",", "a, ", true, false, 0, {"a"}},
        {",", " a b ", false, false, 0, {" a b "}},
        // CR LF ends an item whatever the depth or quotes; a lone CR or LF is an ordinary byte.
        {",", "a(\r\nb", false, false, 0, {"a(", "b"}},
        {",", "\"a\r\nb,c", false, false, 0, {"\"a", "b,c"}},
        {",", "a\nb\rc,d", false, false, 0, {"a\nb\rc", "d"}},
        {",", "a\r\n", false, false, 0, {"a"}},
        {",", "a,\r\n", false, false, 0, {"a", ""}},
        // Two-byte characters are whole: trail bytes are neither brackets nor delimiters.
        {",", "ー,表"_sj, false, false, 0, {"ー"_sj, "表"_sj}},  // ー ends in 0x5B, 表 in 0x5C
        {"A",
         "\x83\x41"
         "BAC",
         false,
         false,
         0,
         {"\x83\x41"
          "B",
          "C"}},  // ア ends in "A"
        {ideoComma, "あ、い,う、"_sj, false, false, 0, {"あ"_sj, "い,う"_sj, ""}},
        {ideoComma, "x\x81", false, false, 0, {"x\x81"}},  // a lone lead byte is not the delimiter
        {",x", "a,b", false, false, 0, {"a,b"}},           // the second delimiter byte takes part
        {",xyz", "a,xb", false, false, 0, {"a,xb"}},
    };
    for (const auto& c : cases) {
        auto list = SplitString::SplitString(c.delimiter, c.text, c.strip, c.comment, c.minimum);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(ItemsOf(*list), c.expected) << testing::PrintToString(c.text);
    }
}

}  // namespace
