/*
 * Checks the length-prefixed string format that WriteStreamString writes and ReadStreamString
 * reads back: a two-byte length, low byte first, then the bytes, with kMaxStreamString (65535) as
 * the longest length. Reads start at the stream's current position, so each test writes, rewinds
 * with SetPosition(0) and then reads. A null stream makes the writer do nothing; the reader
 * returns false and leaves its target alone. A stream that ends early also makes the reader return
 * false, and the target then holds the bytes that were there.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/StreamStrings.h"
#include "platform/ClassLib.h"

namespace {

TEST(uMiscStreamString, RoundTripsAndEmptyIsTwoZeroBytes) {
    TMemoryStream s;
    StreamStrings::WriteStreamString(&s, "");
    StreamStrings::WriteStreamString(&s, "abc");
    StreamStrings::WriteStreamString(nullptr, "ignored");
    // The empty string is just its length 00 00, then 03 00 and "abc" follow; the null-stream call
    // adds nothing, so the stream holds 7 bytes.
    EXPECT_EQ(s.AsString(), std::string("\0\0\3\0abc", 7));

    s.SetPosition(0);
    std::string t = "old";
    EXPECT_TRUE(StreamStrings::ReadStreamString(&s, t));
    EXPECT_EQ(t, "");
    EXPECT_EQ(s.Position(), 2);  // the empty string reads nothing more
    EXPECT_TRUE(StreamStrings::ReadStreamString(&s, t));
    EXPECT_EQ(t, "abc");

    t = "kept";
    EXPECT_FALSE(StreamStrings::ReadStreamString(nullptr, t));
    EXPECT_EQ(t, "kept");
}

TEST(uMiscStreamString, TheLongestStringRoundTripsAndALongerOneIsRefusedUnwritten) {
    // 65536 + 5 bytes once came back as their low 16 bits of length: 5 bytes.
    TMemoryStream s;
    const std::string longest(StreamStrings::kMaxStreamString, 'x');
    StreamStrings::WriteStreamString(&s, longest);
    // A length of 65535 still fits in the two-byte prefix, so every byte follows it.
    EXPECT_EQ(s.Size(), 2 + 65535);
    EXPECT_THROW(StreamStrings::WriteStreamString(&s, std::string(65536 + 5, 'y')), EStreamError);
    // 65536 is the smallest length refused, one past kMaxStreamString.
    EXPECT_THROW(StreamStrings::WriteStreamString(&s, std::string(65536, 'y')), EStreamError);
    EXPECT_EQ(s.Size(), 2 + 65535);  // nothing of the refused strings was written
    s.SetPosition(0);
    std::string t;
    EXPECT_TRUE(StreamStrings::ReadStreamString(&s, t));
    EXPECT_EQ(t, longest);
}

TEST(uMiscStreamString, ShortStreamKeepsTheBytesReadAndSaysSo) {
    struct Case {
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {std::string("\x0A\0abcd", 6), "abcd"},  // declares 10, holds 4
        {std::string("\xFF\xFF", 2), ""},        // declares 65535, holds none
        {std::string("\x05", 1), ""},            // half a length
        {"", ""},
    };
    for (const auto& c : cases) {
        // Each stream holds only the listed bytes, so the read runs out before the length it was
        // told to expect.
        TMemoryStream s(c.bytes);
        std::string t = "previous";
        // False marks the cut-off read, yet t is still overwritten: even half a length prefix
        // clears "previous" to an empty string.
        EXPECT_FALSE(StreamStrings::ReadStreamString(&s, t)) << testing::PrintToString(c.bytes);
        EXPECT_EQ(t, c.expected) << testing::PrintToString(c.bytes);
    }
}

}  // namespace
