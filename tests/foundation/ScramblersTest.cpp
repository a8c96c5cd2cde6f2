// The string and buffer scramblers, against the formula written out.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/Scramblers.h"
#include "tests/support/ByteStrings.h"

namespace {

using ByteStrings::Bytes;
using ByteStrings::RandomBytes;

TEST(ScrambleTest, BufferScramblerTouchesWholeWordsOnly) {
    std::string seven = "1234567";
    Scramblers::ScrambleBuffer(seven.data(), seven.size(), false, 99);
    EXPECT_EQ(seven, "1234567");

    std::string eleven = "abcdefghXYZ";
    Scramblers::ScrambleBuffer(eleven.data(), eleven.size(), false, 0);
    EXPECT_NE(eleven.substr(0, 8), "abcdefgh");
    EXPECT_EQ(eleven.substr(8), "XYZ");

    for (size_t n : {8u, 16u, 100u, 4099u}) {
        const std::string plain = RandomBytes(n, static_cast<uint32_t>(n));
        std::string s = plain;
        Scramblers::ScrambleBuffer(s.data(), n, false, 7402);
        EXPECT_NE(s, plain);
        std::string wrongKey = s;
        Scramblers::ScrambleBuffer(wrongKey.data(), n, true, 7403);
        EXPECT_NE(wrongKey, plain);
        Scramblers::ScrambleBuffer(s.data(), n, true, 7402);
        EXPECT_EQ(s, plain);
    }
    // The size is part of the key: the first word of the same data differs with the size.
    std::string a(16, 'q'), b(24, 'q');
    Scramblers::ScrambleBuffer(a.data(), a.size(), false, 0);
    Scramblers::ScrambleBuffer(b.data(), b.size(), false, 0);
    EXPECT_NE(a.substr(0, 8), b.substr(0, 8));
}

// The buffer scrambler as written down: two 32-bit lanes, one word at a time, the plain word fed
// back.
std::string ReferenceScramble(std::string s, bool decode, uint32_t key) {
    const uint32_t seed = (static_cast<uint32_t>(s.size()) + key) ^ 0x8B54E21Au;
    uint32_t l[2] = {0x6E2B91D4u, 0x6E2B91D4u}, f[2] = {seed, seed};
    for (size_t w = 0; w + 8 <= s.size(); w += 8)
        for (int j = 0; j < 2; ++j) {
            uint32_t in = 0;
            std::memcpy(&in, &s[w + 4 * j], 4);
            l[j] = (l[j] + 0x3F8A0C67u) ^ f[j];
            const uint32_t out = in ^ l[j];
            std::memcpy(&s[w + 4 * j], &out, 4);
            f[j] = decode ? out : in;
        }
    return s;
}

TEST(ScrambleTest, BufferScramblerMatchesTheFormulaAtEverySize) {
    // Every length of whole words and tails around the four-word rounds, and a long buffer.
    const std::string data = RandomBytes(4103, 12);
    for (size_t n = 0; n <= 72; ++n)
        for (bool decode : {false, true}) {
            std::string s = data.substr(0, n);
            Scramblers::ScrambleBuffer(s.data(), n, decode, 0xE5);
            ASSERT_EQ(s, ReferenceScramble(data.substr(0, n), decode, 0xE5)) << n << (decode ? " decode" : " encode");
        }
    for (bool decode : {false, true}) {
        std::string s = data;
        Scramblers::ScrambleBuffer(s.data(), s.size(), decode, 7402);
        EXPECT_EQ(s, ReferenceScramble(data, decode, 7402));
    }
}

TEST(ScrambleTest, StringScramblerIsItsOwnInverse) {
    // Length 3, key 0: k = (3 + 0xA7) & 0xFF = 0xAA; masks ((i ^ 0xAA) + i) & 0xFF for i = 1..3.
    EXPECT_EQ(Scramblers::ScrambleString(std::string(3, '\0'), false, 0), Bytes({0xAC, 0xAA, 0xAC}));
    const std::string name = "gamedata\\system\\x.s";
    for (uint32_t key : {0u, 0xE5u, 0x12345678u}) {
        std::string once = Scramblers::ScrambleString(name, false, key);
        EXPECT_NE(once, name);
        EXPECT_EQ(Scramblers::ScrambleString(once, true, key), name);
        EXPECT_EQ(Scramblers::XorScrambleString(once, key), name);
    }
}

}  // namespace
