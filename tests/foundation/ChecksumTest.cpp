// The additive checksum, against the lanes written out, and the CRC-16.
#include <gtest/gtest.h>

#include "foundation/Checksum.h"
#include "tests/support/ByteStrings.h"

namespace {

using ByteStrings::Bytes;
using ByteStrings::RandomBytes;

// The checksum as written down: four 16-bit lanes, one word at a time.
uint32_t ReferenceChecksum(const std::string& s) {
    uint16_t sum[4] = {}, q[4] = {};
    for (size_t w = 0; w + 8 <= s.size(); w += 8)
        for (int j = 0; j < 4; ++j) {
            q[j] = static_cast<uint16_t>(q[j] + 0x0307);
            uint16_t lane = static_cast<uint16_t>(static_cast<uint8_t>(s[w + 2 * j]) |
                                                  (static_cast<uint8_t>(s[w + 2 * j + 1]) << 8));
            sum[j] = static_cast<uint16_t>(sum[j] + (lane ^ q[j]));
        }
    return (sum[0] | (static_cast<uint32_t>(sum[1]) << 16)) ^ (sum[2] | (static_cast<uint32_t>(sum[3]) << 16));
}

TEST(ChecksumTest, Checksum64CountsWholeWords) {
    const std::string data = RandomBytes(1000, 3);
    EXPECT_EQ(Checksum::Checksum64(data.data(), 7), 0u);
    EXPECT_EQ(Checksum::Checksum64(data.data(), 15), Checksum::Checksum64(data.data(), 8));
    // One word 01 00 .. 00: lane 0 is 1 ^ 0x0307, the others 0x0307.
    const std::string one = Bytes({1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Checksum::Checksum64(one.data(), 8), (0x03070306u ^ 0x03070307u));
    for (size_t n : {0u, 8u, 63u, 64u, 72u, 513u, 1000u})
        EXPECT_EQ(Checksum::Checksum64(data.data(), n), ReferenceChecksum(data.substr(0, n))) << n;
    // Whole rounds of eight words and every tail of 1 to 7 words and 1 to 7 bytes after them, and a
    // buffer long enough for the lanes' keys to wrap (65536 words).
    for (size_t words = 8; words <= 24; ++words)
        for (size_t bytes = 0; bytes < 8; ++bytes) {
            const size_t n = words * 8 + bytes;
            ASSERT_EQ(Checksum::Checksum64(data.data(), n), ReferenceChecksum(data.substr(0, n))) << n;
        }
    const std::string big = RandomBytes(65536 * 8 + 100, 4);
    EXPECT_EQ(Checksum::Checksum64(big.data(), big.size()), ReferenceChecksum(big));
}

TEST(ChecksumTest, CRC16) {
    EXPECT_EQ(Checksum::CRC16("abc", 3), 0x11ED);
    EXPECT_EQ(Checksum::CRC16Hex("abc", 3), "11ED");
    EXPECT_EQ(Checksum::CRC16Hex("", 0), "0000");
}

}  // namespace
