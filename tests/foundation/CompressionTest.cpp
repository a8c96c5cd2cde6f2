// Byte-pair compression: the stored bytes, the block limits, both stream forms, corrupt streams
// and a reference expander.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "foundation/Compression.h"
#include "platform/LittleEndian.h"
#include "tests/support/ByteStrings.h"
#include "tests/support/LegacyFormats.h"

namespace {

using ByteStrings::Bytes;
using ByteStrings::RandomBytes;

// Builds the 12-byte header of the newer form: a four-byte marker, a flags word of 1 and the
// declared output size in little endian. As ReferenceExpand reads it, flags bit 0 makes each
// block's length field two bytes instead of four.
std::string Header(uint32_t size) {
    std::string s = Bytes({0x31, 0x50, 0x43, 0xFF, 1, 0, 0, 0});
    LittleEndian::Append32(s, size);
    return s;
}

// A pair table in which every code stands for itself: 0xFE skips codes 0..126, 0x7F gives code 127
// as itself, and the next 0xFE skips 128..254 before 0xFF gives code 255 as itself.
const std::string kAllLiteral = Bytes({0xFE, 0x7F, 0xFE, 0xFF});

std::unique_ptr<TMemoryStream> Stream(std::string_view bytes) {
    return std::make_unique<TMemoryStream>(bytes);
}

// Returns the output whatever the result; the success flag is written only when a pointer is
// given.
std::string Expand(std::string_view packed, bool* ok = nullptr) {
    std::string out;
    bool r = Compression::BPEExpandBytes(packed.data(), packed.size(), out);
    if (ok) *ok = r;
    return out;
}

TEST(BytePairTest, CompressesToTheExactStoredBytes) {
    struct Case {
        const char* name;
        std::string input, packed;
    } cases[] = {
        {"empty", "", Header(0) + kAllLiteral + Bytes({0, 0})},
        {"abc", "abc", Header(3) + kAllLiteral + Bytes({3, 0}) + "abc"},
        // (a,b) counts 4 and becomes code 255; then (255,255) counts 3 and becomes 254.
        {"abababab", "abababab",
         Header(8) + Bytes({0xFE, 0x7F, 0xFD, 0xFF, 0xFF, 0x00, 'a', 'b'}) + Bytes({2, 0, 0xFE, 0xFE})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string packed = Compression::BPECompressBytes(c.input.data(), c.input.size());
        EXPECT_EQ(packed, c.packed);
        bool ok = false;
        EXPECT_EQ(Expand(packed, &ok), c.input);
        EXPECT_TRUE(ok);
    }
    // An empty source still gets one block, with its table and a zero length: 12 + 4 + 2 = 18
    // bytes. "abc" adds its three literal bytes to make 21.
    EXPECT_EQ(Compression::BPECompressBytes("", 0).size(), 18u);
    EXPECT_EQ(Compression::BPECompressBytes("abc", 3).size(), 21u);
}

TEST(BytePairTest, ABlockHoldsFewerThan200DistinctValues) {
    std::string input;
    for (int run = 0; run < 3; ++run)
        for (int b = 0; b < 256; ++b)
            input.push_back(static_cast<char>(b));
    // Within any 200 consecutive bytes every value appears once, so no pair repeats inside a block
    // and blocks are cut after 200, 200 and 200 source bytes, leaving 168 for the last.
    std::string packed = Compression::BPECompressBytes(input.data(), input.size());
    auto blocks = LegacyFormats::SplitBPEBlocks(packed);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].Packed.size(), 200u);
    EXPECT_EQ(blocks[1].Packed.size(), 200u);
    EXPECT_EQ(blocks[2].Packed.size(), 200u);
    EXPECT_EQ(blocks[3].Packed.size(), 168u);
    EXPECT_EQ(Expand(packed), input);

    // A source that ends exactly at a block's end gets no empty block after it.
    std::string full(8192, 'x');
    EXPECT_EQ(LegacyFormats::SplitBPEBlocks(Compression::BPECompressBytes(full.data(), full.size())).size(), 1u);
}

TEST(BytePairTest, RoundTripsRandomAndRepetitiveData) {
    // Sizes lie on both sides of 256 and of the 8192-byte block end, and the value counts run from
    // 2 to all 256.
    const size_t sizes[] = {1, 2, 7, 8, 255, 256, 8191, 8192, 8193, 20000, 100000};
    for (size_t n : sizes) {
        for (int distinct : {2, 16, 199, 256}) {
            SCOPED_TRACE(testing::Message() << n << " bytes of " << distinct << " values");
            std::string input = RandomBytes(n, static_cast<uint32_t>(n * 31 + distinct), distinct);
            std::string packed = Compression::BPECompressBytes(input.data(), input.size());
            bool ok = false;
            ASSERT_EQ(Expand(packed, &ok), input);
            ASSERT_TRUE(ok);
        }
    }
    std::string text;
    while (text.size() < 300000)
        text += "The quick brown fox jumps over the lazy dog. ";
    std::string zeros(300000, '\0');
    std::string runs;
    for (int i = 0; runs.size() < 300000; ++i)
        runs.append(static_cast<size_t>(i % 97 + 1), static_cast<char>(i));
    for (const std::string* input : {&text, &zeros, &runs}) {
        std::string packed = Compression::BPECompressBytes(input->data(), input->size());
        // Text and zeros must shrink below a quarter of their size; the runs, whose lengths vary
        // from 1 to 97 bytes, must only shrink.
        EXPECT_LT(packed.size(), input == &runs ? input->size() : input->size() / 4);
        EXPECT_EQ(Expand(packed), *input);
        EXPECT_EQ(Expand(LegacyFormats::ToHeaderlessBPE(packed)), *input);
    }
}

TEST(BytePairTest, ReadsTheOlderHeaderlessForm) {
    std::string input = RandomBytes(30000, 5, 7);
    std::string old = LegacyFormats::ToHeaderlessBPE(Compression::BPECompressBytes(input.data(), input.size()));
    // The older form opens with the output size itself, 30000 = 0x7530 in little endian, with no
    // marker and no flags word, so its block lengths are 32-bit.
    ASSERT_EQ(old.substr(0, 4), Bytes({0x30, 0x75, 0, 0}));
    EXPECT_EQ(Expand(old), input);
    // Hand-made: size 3, literal table, 32-bit length 3.
    bool ok = false;
    EXPECT_EQ(Expand(Bytes({3, 0, 0, 0}) + kAllLiteral + Bytes({3, 0, 0, 0}) + "xyz", &ok), "xyz");
    EXPECT_TRUE(ok);
}

// Codes 1..26 each stand for two of the code below, so the one packed code 26 expands to 2^26
// zero bytes.
std::string DoublingStream(uint32_t declared) {
    std::string s = Header(declared);
    s += Bytes({0x80, 0, 0});  // code 0 literal, then the entry of code 1: (0, 0)
    s += Bytes({24});          // 25 entries: codes 2..26
    for (int c = 2; c <= 26; ++c)
        s += Bytes({c - 1, c - 1});
    s += Bytes({0xFE, 154});  // codes 27..153 literal, and the entry of 154: a literal
    s += Bytes({127 + 101});  // codes 155..255 literal
    s += Bytes({1, 0, 26});   // one packed code
    return s;
}

TEST(BytePairTest, TheDeclaredSizeIsLimitedTo64MiB) {
    bool ok = false;
    std::string out = Expand(DoublingStream(0x4000000), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(out.size(), 0x4000000u);
    EXPECT_EQ(out.find_first_not_of('\0'), std::string::npos);

    // One byte more than 64 MiB must fail, on the size cap and also because the output would then
    // fall one byte short.
    Expand(DoublingStream(0x4000001), &ok);
    EXPECT_FALSE(ok);
    auto source = Stream(DoublingStream(0x4000001));
    // With true, PackStream expands; when it fails it returns null and the caller still owns the
    // source.
    EXPECT_EQ(Compression::PackStream(source, true), nullptr);
    EXPECT_NE(source, nullptr);  // a refused source stays with the caller
}

TEST(BytePairTest, CorruptStreamsAreRefused) {
    // good is 24 bytes: header at 0..11, pair table at 12..19, two-byte length at 20..21 and two
    // packed codes at 22..23, so each cut case ends inside one of these parts.
    const std::string good = Compression::BPECompressBytes("abababab", 8);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"too short for a size", Bytes({1, 0})},
        {"header cut", good.substr(0, 10)},
        {"table cut", good.substr(0, 15)},
        {"length cut", good.substr(0, 21)},
        {"packed bytes cut", good.substr(0, good.size() - 1)},
        {"literal run past code 255", Header(1) + Bytes({0x80, 1, 0xFF, 130, 0xFF, 1, 0, 'a'})},
        {"pair entries past code 255", Header(1) + Bytes({0xFE, 0x7F, 0xFD, 5}) + std::string(12, 'a')},
        {"output past the declared size", Header(2) + kAllLiteral + Bytes({3, 0}) + "abc"},
        {"pair past the declared size", Header(7) + good.substr(12)},
        {"output shorter than declared", Header(4) + kAllLiteral + Bytes({3, 0}) + "abc"},
        // 255 = (254, 0) and 254 = (255, 0): expanding either never ends.
        {"cyclic pairs", Header(100) + Bytes({0xFE, 0x7F, 0xFD, 1, 254, 0, 255, 0}) + Bytes({1, 0, 255})},
        {"self-referencing pair", Header(100) + Bytes({0xFE, 0x7F, 0xFE, 0, 255}) + Bytes({1, 0, 255})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = true;
        Expand(c.bytes, &ok);
        EXPECT_FALSE(ok);
        // The stream form of the expander must refuse the same bytes, by returning null.
        EXPECT_EQ(Compression::BPEExpand(TMemoryStream(c.bytes)), nullptr);
    }
}

// The expander as the format describes it: a stack of 256 pending codes, one byte at a time.
// Empty when the stream breaks a limit.
std::optional<std::string> ReferenceExpand(std::string_view s) {
    auto get32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8) |
                                     (static_cast<uint8_t>(s[at + 2]) << 16) |
                                     (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24));
    };
    const size_t n = s.size();
    if (n < 4) return {};
    size_t pos = 4;
    uint32_t flags = 0, size = get32(0);
    // The marker selects the newer form, with a flags word and then the size; otherwise the first
    // word is already the size and flags stay 0, which means 32-bit block lengths.
    if (size == 0xFF435031) {
        if (n < 12) return {};
        flags = get32(4);
        size = get32(8);
        pos = 12;
    }
    // A size over 64 MiB is refused before any table is read.
    if (size > 0x4000000) return {};
    std::string out;
    while (pos < n) {
        // Each block starts with every code standing for itself, so codes a block's table does not
        // name are literal bytes in that block.
        uint8_t left[256], right[256] = {};
        for (int c = 0; c < 256; ++c)
            left[c] = static_cast<uint8_t>(c);
        // A count above 127 skips count - 127 codes as literals, and landing on exactly 256 ends
        // the table; otherwise count + 1 entries follow, each a left byte and, when that differs
        // from its own code, a right byte. For kAllLiteral: 0xFE moves c to 127, entry 0x7F equals
        // it, 0xFE moves c to 255, entry 0xFF ends the table.
        for (int c = 0; c < 256;) {
            if (pos >= n) return {};
            int count = static_cast<uint8_t>(s[pos++]);
            if (count > 127) {
                c += count - 127;
                count = 0;
                if (c > 256) return {};
                if (c == 256) break;
            }
            if (c + count + 1 > 256) return {};
            for (int i = 0; i <= count; ++i, ++c) {
                if (pos >= n) return {};
                left[c] = static_cast<uint8_t>(s[pos++]);
                if (left[c] != c) {
                    if (pos >= n) return {};
                    right[c] = static_cast<uint8_t>(s[pos++]);
                }
            }
        }
        // Flags bit 0 selects a two-byte block length, as in Header; without it the length takes
        // four bytes.
        const size_t lengthBytes = (flags & 1) ? 2 : 4;
        if (n - pos < lengthBytes) return {};
        const uint32_t length =
            lengthBytes == 2 ? static_cast<uint8_t>(s[pos]) | (static_cast<uint8_t>(s[pos + 1]) << 8) : get32(pos);
        pos += lengthBytes;
        if (length > n - pos) return {};
        for (uint32_t i = 0; i < length; ++i) {
            // Right is pushed before left so that left pops first and the pair comes out in order;
            // a literal is emitted only when it is popped.
            std::vector<uint8_t> stack{static_cast<uint8_t>(s[pos + i])};
            while (!stack.empty()) {
                const uint8_t c = stack.back();
                stack.pop_back();
                if (left[c] == c) {
                    // Output past the declared size is refused at the byte that would cross it,
                    // not after the block.
                    if (out.size() >= size) return {};
                    out.push_back(static_cast<char>(c));
                } else {
                    // At most 256 codes may be pending: in the deep-nesting case, popping code 1
                    // leaves 254 zeros and pushes two more, exactly 256. Cyclic tables reach this
                    // limit instead of looping.
                    if (stack.size() + 2 > 256) return {};
                    stack.push_back(right[c]);
                    stack.push_back(left[c]);
                }
            }
        }
        pos += length;
    }
    // A stream that ends with less output than it declared is refused as well.
    if (out.size() != size) return {};
    return out;
}

TEST(BytePairTest, ExpansionMatchesTheReferenceExpander) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        // Code 255 is a pair in the first block and a literal byte in the second; the literal runs
        // of the second block stand on both sides of it and run to the block's end.
        {"pair code literal in the next block", Header(8) + Bytes({0xFE, 0x7F, 0xFE, 'a', 'b'}) +
                                                    Bytes({2, 0, 255, 255}) + kAllLiteral +
                                                    Bytes({4, 0, 'x', 255, 'y', 'z'})},
        // Literal runs of 1 to 40 bytes between pairs, and a block of literals only after a block of pairs.
        {"runs between pairs",
         [] {
             std::string packed, plain;
             for (int run = 1; run <= 40; ++run) {
                 packed += std::string(static_cast<size_t>(run), 'q') + "\xFF";
                 plain += std::string(static_cast<size_t>(run), 'q') + "ab";
             }
             std::string s = Header(static_cast<uint32_t>(plain.size() + 20)) + Bytes({0xFE, 0x7F, 0xFE, 'a', 'b'});
             // The 40 runs pack to 820 + 40 = 860 bytes, so both bytes of the two-byte length are
             // used.
             s += Bytes({static_cast<int>(packed.size() & 0xFF), static_cast<int>(packed.size() >> 8)}) + packed;
             // The second block uses only literals after a block of pairs, so code 255 must stand
             // for itself again there.
             return s + kAllLiteral + Bytes({20, 0}) + std::string(20, 'r');
         }()},
        {"deep nesting",
         [] {
             // Code c stands for (c - 1, 0) for c = 1..255: code 255 expands to 256 zeros and needs all
             // 256 pending codes.
             std::string s = Header(256) + Bytes({0x80, 0, 0});
             for (int c = 2; c <= 255; ++c) {
                 if (c == 2 || c == 129) s += Bytes({126});  // runs of 127 entries
                 s += Bytes({c - 1, 0});
             }
             return s + Bytes({1, 0, 255});
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        std::string out = Expand(c.bytes, &ok);
        auto reference = ReferenceExpand(c.bytes);
        EXPECT_TRUE(ok);
        ASSERT_TRUE(reference.has_value());
        EXPECT_EQ(out, *reference);
    }

    // Damaged streams: random bytes of real streams changed, each expanded both ways.
    std::string text;
    while (text.size() < 40000)
        text += "@@label\r\n\\cal,a=a+1\r\nsome text, and more text\r\n" + std::to_string(text.size());
    const std::string inputs[] = {text, RandomBytes(20000, 9), RandomBytes(20000, 10, 7)};
    // A fixed seed makes the damaged streams the same on every run.
    std::mt19937 rng(77);
    for (const std::string& input : inputs) {
        const std::string packed = Compression::BPECompressBytes(input.data(), input.size());
        ASSERT_EQ(ReferenceExpand(packed), input);
        // Each round changes one to three random bytes of a copy; the expander under test must
        // accept exactly the streams the reference accepts, and give the same bytes for them.
        for (int round = 0; round < 300; ++round) {
            std::string damaged = packed;
            for (int k = 0; k < 1 + round % 3; ++k)
                damaged[rng() % damaged.size()] = static_cast<char>(rng());
            bool ok = false;
            std::string out = Expand(damaged, &ok);
            auto reference = ReferenceExpand(damaged);
            ASSERT_EQ(ok, reference.has_value()) << round;
            if (ok) {
                ASSERT_EQ(out, *reference) << round;
            }
        }
    }
}

TEST(BytePairTest, PackStreamHandsOverTheSource) {
    auto source = Stream("hello hello hello hello");
    source->SetPosition(5);  // both directions start at 0
    // On success PackStream takes the source, leaving the pointer null, and returns a new stream
    // at position 0; false packs and true expands.
    auto packed = Compression::PackStream(source, false);
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(source, nullptr);
    EXPECT_EQ(packed->Position(), 0);
    packed->SetPosition(3);
    auto plain = Compression::PackStream(packed, true);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(packed, nullptr);
    EXPECT_EQ(plain->Position(), 0);
    EXPECT_EQ(plain->AsString(), "hello hello hello hello");
}

}  // namespace
