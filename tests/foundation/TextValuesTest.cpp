/*
 * Checks the TextValues helpers against fixed inputs: hex encoding and decoding, a
 * position-weighted byte sum, four-byte keys, flag parsing with a default, a length that accepts
 * null, and integer parsing with two sets of hex prefixes. Most checks run over tables of cases,
 * so each row states one accepted or rejected form along with its expected result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/TextValues.h"

namespace {

// Both directions put the low nibble first. 'a' is 0x61 and becomes "16", and byte 0x3A becomes
// "A3", so the hex text does not read as an ordinary number.
TEST(uMiscHex, LowNibbleFirst) {
    EXPECT_EQ(TextValues::HexString("abc", false), "162636");
    EXPECT_EQ(TextValues::HexString("162636", true), "abc");
    EXPECT_EQ(TextValues::StrToHex(std::string("\x3A\x00\xFF", 3)), "A300FF");
    struct Case {
        std::string text, bytes;
    };
    // Decoding takes characters in pairs, so "163" yields only 'a' from "16". Case is ignored, and
    // any non-hex character counts as digit 0, so "g1" gives 0x10 and "zz" gives one zero byte.
    const Case decode[] = {
        {"1", ""},      {"", ""},       {"163", "a"},  // an odd last character is ignored
        {"fF", "\xFF"}, {"Ff", "\xFF"}, {"A3", "\x3A"}, {"zz", std::string(1, '\0')},
        {"g1", "\x10"},  // non-digits count as 0
    };
    for (const auto& c : decode)
        EXPECT_EQ(TextValues::HexToStr(c.text), c.bytes) << c.text;

    // A round trip over every byte value 0..255, including zero, shows that encoding and decoding
    // are exact inverses.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(TextValues::HexToStr(TextValues::StrToHex(all)), all);
}

TEST(uMiscWeightedSum, WeightsWrapAt256AndTheSumAt32Bits) {
    EXPECT_EQ(TextValues::WeightedSum(""), 0);
    // Byte i, counted from 1, has weight i mod 256, so "ab" sums 97*1 + 98*2 = 293.
    EXPECT_EQ(TextValues::WeightedSum("ab"), 97 * 1 + 98 * 2);
    std::string a(255, 'a');
    // After 255 leading bytes, the 256th byte has weight 256 mod 256 = 0, so 'z' and 'y' give the
    // same sum. The 257th has weight 1, so 'b' minus 'a' adds exactly 1.
    EXPECT_EQ(TextValues::WeightedSum(a + "z"), TextValues::WeightedSum(a + "y"));        // byte 256 has weight 0
    EXPECT_EQ(TextValues::WeightedSum(a + "zb") - TextValues::WeightedSum(a + "za"), 1);  // byte 257 weight 1

    // 300000 bytes of 255 push the true sum past 32 bits. The reference is built in 64 bits and
    // both sides are cut to uint32_t, so only agreement modulo 2^32 is required.
    std::string big(300000, '\xFF');
    uint64_t expected = 0;
    for (size_t i = 1; i <= big.size(); ++i)
        expected += 255u * (i & 255);
    EXPECT_EQ(static_cast<uint32_t>(TextValues::WeightedSum(big)), static_cast<uint32_t>(expected));
}

TEST(uMiscKeys, StrToKey4AndStrToBoolDefAndStrLen) {
    // Up to the first four bytes are packed little-endian, first byte lowest: "abcd" gives
    // 0x64636261, and any bytes after the fourth are ignored.
    EXPECT_EQ(TextValues::StrToKey4(""), 0);
    EXPECT_EQ(TextValues::StrToKey4("a"), 0x61);
    EXPECT_EQ(TextValues::StrToKey4("abcd"), 0x64636261);
    EXPECT_EQ(TextValues::StrToKey4("abcdef"), 0x64636261);
    // Each byte keeps its low seven bits: 0xE0 gives 0x60 and 0x81 gives 0x01 in the second byte,
    // so the result is 0x0160.
    EXPECT_EQ(TextValues::StrToKey4("\xE0\x81"), 0x0160);  // high bits dropped

    struct Case {
        std::string text;
        bool whenDefaultFalse, whenDefaultTrue;
    };
    // Only an exact "true" or "false", in any letter case, is recognised. Padded text, the empty
    // string, "1" and near misses all return the supplied default, so each row lists the result
    // under both defaults.
    const Case flags[] = {
        {"true", true, true},    {"TRUE", true, true},   {"tRuE", true, true},   {"False", false, false},
        {"FALSE", false, false}, {" TRUE", false, true}, {"TRUE ", false, true}, {"", false, true},
        {"yes", false, true},    {"TRUEX", false, true}, {"1", false, true},     {"FALS", false, true},
    };
    for (const auto& c : flags) {
        EXPECT_EQ(TextValues::StrToBoolDef(c.text, false), c.whenDefaultFalse) << c.text;
        EXPECT_EQ(TextValues::StrToBoolDef(c.text, true), c.whenDefaultTrue) << c.text;
    }

    // The embedded zero ends the count at 3, and a null pointer gives 0.
    EXPECT_EQ(TextValues::StrLen("abc\0def"), 3);
    EXPECT_EQ(TextValues::StrLen(""), 0);
    EXPECT_EQ(TextValues::StrLen(nullptr), 0);
}

TEST(uMiscNumbers, OneReadingOfIntegersWithTwoSetsOfHexPrefixes) {
    using TextValues::THexPrefix;
    constexpr auto D = THexPrefix::Dollar, X = THexPrefix::DollarOr0x;
    // Only leading spaces are allowed and nothing may follow. Hex may fill every bit and then
    // reads as negative, so $FFFFFFFF is -1 at 32 bits but 4294967295 at 64. Leading zeros do not
    // count toward the width, but a ninth significant digit fails at 32 bits.
    struct Case {
        const char* text;
        int bits;
        THexPrefix prefixes;
        bool ok;
        int64_t value;
    } cases[] = {
        {"12", 32, D, true, 12},
        {"  -7", 32, D, true, -7},
        {"+5", 32, D, true, 5},
        {"\t7", 32, X, false, 0},  // only spaces lead
        {"1 ", 32, D, false, 0},   // nothing may follow
        {"12abc", 32, X, false, 0},
        {"", 32, D, false, 0},
        {"-", 32, D, false, 0},
        {"$", 32, D, false, 0},
        {"$1f", 32, D, true, 31},
        {"0x10", 32, D, false, 0},  // the configuration files know "$" only
        {"0X10", 32, X, true, 16},
        {"$FFFFFFFF", 32, D, true, -1},  // hexadecimal may use the sign bit
        {"-$1", 32, X, true, -1},
        {"$00000000001", 32, X, true, 1},
        {"$100000000", 32, X, false, 0},
        {"$FFFFFFFF", 64, X, true, 4294967295},
        {"$FFFFFFFFFFFFFFFF", 64, X, true, -1},
        {"2147483647", 32, D, true, 2147483647},
        {"2147483648", 32, D, false, 0},  // decimal must fit the signed range
        {"-2147483648", 32, D, true, INT32_MIN},
        {"-2147483649", 32, D, false, 0},
        {"4294967295", 64, X, true, 4294967295},
        {"9223372036854775807", 64, X, true, INT64_MAX},
        {"-9223372036854775808", 64, X, true, INT64_MIN},
        {"9223372036854775808", 64, X, false, 0},
    };
    for (const auto& c : cases) {
        // Seeding with 99 checks that a failed parse leaves the output untouched and a successful
        // one writes it.
        int64_t v = 99;
        EXPECT_EQ(TextValues::TryStrToInt(c.text, c.bits, c.prefixes, v), c.ok) << c.text << " " << c.bits;
        EXPECT_EQ(v, c.ok ? c.value : 99) << c.text << " " << c.bits;
    }
}

}  // namespace
