/*
 * Checks how TStringWriter sizes its buffer: capacity is the smallest multiple of 128 above the
 * text length, never less than 128. It grows on Append and drops back to 128 on Clear. SetCapacity
 * rounds a request the same way but never goes below what the current text needs, and it keeps the
 * text. AppendPChar stops at the first NUL and ignores null, and an empty string_view adds
 * nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/StringWriter.h"

namespace {

TEST(uMiscStringWriter, CapacityStaysAMultipleOf128AboveTheLength) {
    TStringWriter w;
    EXPECT_EQ(w.Capacity(), 128);
    EXPECT_EQ(w.Length(), 0);
    EXPECT_EQ(w.GetString(), "");
    for (int i = 0; i < 127; ++i)
        w.Append(static_cast<char>('a' + i % 26));
    EXPECT_EQ(w.Capacity(), 128);
    w.Append('!');
    EXPECT_EQ(w.Length(), 128);
    // 128 characters leave no room above the length, so the next multiple, 256, is taken.
    EXPECT_EQ(w.Capacity(), 256);

    TStringWriter s;
    s.Append(std::string(127, 'x'));
    EXPECT_EQ(s.Capacity(), 128);
    s.Append(std::string_view("y"));
    EXPECT_EQ(s.Capacity(), 256);
    s.Append(std::string(300, 'z'));
    EXPECT_EQ(s.Length(), 428);
    // 127 + 1 + 300 = 428 characters; the next multiple of 128 above that is 512.
    EXPECT_EQ(s.Capacity(), 512);
    EXPECT_EQ(s.GetString(), std::string(127, 'x') + "y" + std::string(300, 'z'));

    s.Clear();
    EXPECT_EQ(s.Capacity(), 128);
    EXPECT_EQ(s.GetString(), "");
    s.AppendPChar("ab\0cd");
    s.AppendPChar(nullptr);
    s.Append(std::string_view());
    EXPECT_EQ(s.GetString(), "ab");
}

TEST(uMiscStringWriter, SetCapacity) {
    struct Case {
        int32_t n, capacity;
    };
    // -5 and 0 get the 128 floor; 128 needs 256, since capacity must exceed the request; 300
    // rounds up to 384 (3 × 128).
    const Case cases[] = {{-5, 128}, {0, 128}, {127, 128}, {128, 256}, {300, 384}, {1000, 1024}};
    for (const auto& c : cases) {
        TStringWriter w;
        w.SetCapacity(c.n);
        EXPECT_EQ(w.Capacity(), c.capacity) << c.n;
    }
    // Asking for less than the text needs keeps the text.
    TStringWriter w;
    w.Append(std::string(200, 'q'));
    w.SetCapacity(10);
    // 200 characters already need 256, so a request of 10 cannot shrink the buffer.
    EXPECT_EQ(w.Capacity(), 256);
    EXPECT_EQ(w.GetString(), std::string(200, 'q'));
    w.SetCapacity(1000);
    EXPECT_EQ(w.Capacity(), 1024);
    w.Append('r');
    EXPECT_EQ(w.GetString(), std::string(200, 'q') + "r");
}

}  // namespace
