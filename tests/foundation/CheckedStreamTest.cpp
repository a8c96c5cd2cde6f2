// Checked streams: a round trip, damage, a wrong magic and a short body.
#include <gtest/gtest.h>

#include "foundation/CheckedStream.h"
#include "tests/support/ByteStrings.h"

namespace {

using ByteStrings::Bytes;
using ByteStrings::RandomBytes;

TEST(CheckedStreamTest, RoundTripAndDamage) {
    TMemoryStream body(RandomBytes(100, 8));
    TMemoryStream file("prefix");
    // The file already holds six bytes and the write starts at its end, so the checked block must
    // go at the current position, not at offset zero.
    file.Seek(0, TSeekOrigin::End);
    ASSERT_TRUE(CheckedStream::WriteCheckedStream(&body, &file));
    EXPECT_FALSE(CheckedStream::WriteCheckedStream(nullptr, &file));
    EXPECT_FALSE(CheckedStream::WriteCheckedStream(&body, nullptr));
    // A checked block is a 12-byte header, which opens with the four magic bytes tested next,
    // followed by the body itself.
    ASSERT_EQ(file.Size(), 6 + 12 + 100);
    EXPECT_EQ(file.AsString().substr(6, 4), Bytes({0x4E, 0x4D, 0x32, 0xFD}));

    file.SetPosition(6);
    auto read = CheckedStream::ReadCheckedStream(&file);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Position(), 0);
    EXPECT_EQ(read->AsString(), body.AsString());

    TMemoryStream damaged(file.AsString());
    // One bit in the middle of the body is flipped; the read must give null instead of returning
    // the damaged bytes.
    damaged.Data[6 + 12 + 41] ^= 0x10;
    damaged.SetPosition(6);
    EXPECT_EQ(CheckedStream::ReadCheckedStream(&damaged), nullptr);

    TMemoryStream wrongMagic(file.AsString());
    wrongMagic.SetPosition(0);
    EXPECT_EQ(CheckedStream::ReadCheckedStream(&wrongMagic), nullptr);
    // Reading at offset 0 meets prefix bytes instead of the magic; the failed read leaves the
    // stream just past the four bytes it compared.
    EXPECT_EQ(wrongMagic.Position(), 4);
    EXPECT_EQ(CheckedStream::ReadCheckedStream(nullptr), nullptr);

    TMemoryStream empty, emptyFile;
    // An empty body still gets a full header and reads back as an empty stream, not as null.
    ASSERT_TRUE(CheckedStream::WriteCheckedStream(&empty, &emptyFile));
    emptyFile.SetPosition(0);
    auto emptyRead = CheckedStream::ReadCheckedStream(&emptyFile);
    ASSERT_NE(emptyRead, nullptr);
    EXPECT_EQ(emptyRead->Size(), 0);

    // A body shorter than its size field is a read error, raised before anything is allocated.
    TMemoryStream shortBody(file.AsString().substr(6, 12 + 50));
    EXPECT_THROW(CheckedStream::ReadCheckedStream(&shortBody), EStreamError);
}

}  // namespace
