/*
 * Turns a BPE buffer that has a 12-byte header into a headerless form, and writes a hash table in
 * a fixed little-endian layout, using the foundation's own packer and scrambler. ToHeaderlessBPE
 * walks the blocks that SplitBPEBlocks cuts out. It keeps each pair table as it is and widens each
 * block's 2-byte length to 4 bytes. WriteHashTable12 packs and scrambles the buckets and the data
 * block, then puts a 16-byte version text and four counts in front of them.
 */
#include "tests/support/LegacyFormats.h"

#include <cstring>
#include <memory>

#include "foundation/Compression.h"
#include "foundation/Scramblers.h"
#include "foundation/StreamStrings.h"
#include "foundation/uHashTable.h"
#include "platform/LittleEndian.h"

namespace LegacyFormats {
namespace {
uint32_t Get32(std::string_view s, size_t pos) {
    return LittleEndian::Get32(reinterpret_cast<const uint8_t*>(s.data() + pos));
}
void Put32(std::string& s, uint32_t v) {
    LittleEndian::Append32(s, v);
}
}  // namespace

std::vector<TBPEBlock> SplitBPEBlocks(std::string_view s) {
    std::vector<TBPEBlock> blocks;
    // A buffer under 12 bytes, or one without the magic in its first 4 bytes, gives no blocks.
    if (s.size() < 12 || Get32(s, 0) != Compression::kBPEMagic) return {};
    size_t pos = 12;
    while (pos < s.size()) {
        const size_t start = pos;
        int c = 0;
        // A pair table runs until the code counter reaches 256. A count byte above 127 skips count
        // - 127 codes and then gives one entry: 0x81 skips 2 codes, so c lands on 2. A lower count
        // gives count + 1 entries. An entry whose left byte is not its own code also carries a
        // right byte. at() throws on a truncated table.
        for (;;) {
            int count = static_cast<uint8_t>(s.at(pos++));
            if (count > 127) {
                c += count - 127;
                count = 0;
                if (c >= 256) break;
            }
            for (int i = 0; i <= count; ++i, ++c) {
                const int left = static_cast<uint8_t>(s.at(pos++));
                if (left != c) ++pos;
            }
            if (c >= 256) break;
        }
        TBPEBlock b;
        b.Table = std::string(s.substr(start, pos - start));
        const size_t length =
            static_cast<uint8_t>(s.at(pos)) | (static_cast<size_t>(static_cast<uint8_t>(s.at(pos + 1))) << 8);
        pos += 2;
        b.Packed = std::string(s.substr(pos, length));
        pos += length;
        blocks.push_back(std::move(b));
    }
    return blocks;
}

std::string ToHeaderlessBPE(std::string_view headerForm) {
    std::string out;
    // The output starts with the 32-bit value at offset 8 of the header; the magic and the rest of
    // the header are dropped.
    Put32(out, Get32(headerForm, 8));
    for (const TBPEBlock& b : SplitBPEBlocks(headerForm)) {
        out += b.Table;
        Put32(out, static_cast<uint32_t>(b.Packed.size()));
        out += b.Packed;
    }
    return out;
}

std::string WriteHashTable12(const THashTable& table, std::string_view versionText) {
    auto body = std::make_unique<TMemoryStream>();
    for (int32_t i = 0; i < table.BucketCount(); ++i) {
        const auto& bucket = table.Bucket(i);
        const auto count = static_cast<uint16_t>(bucket.size());
        const uint8_t countBytes[2] = {static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)};
        body->WriteBuffer(countBytes, 2);
        for (const auto& item : bucket) {
            StreamStrings::WriteStreamString(body.get(), item.Name);
            std::string offset;
            Put32(offset, static_cast<uint32_t>(item.Offset));
            // Each offset takes 8 bytes, low 32 bits first.
            Put32(offset, static_cast<uint32_t>(static_cast<uint64_t>(item.Offset) >> 32));
            body->WriteBuffer(offset.data(), 8);
        }
    }
    const TMemoryStream& data = table.DataBlock();
    body->WriteBuffer(data.Memory(), static_cast<int64_t>(data.Data.size()));
    auto packed = Compression::PackStream(body, false);
    Scramblers::ScrambleBuffer(packed->Memory(), packed->Data.size(), false, THashTable::kScrambleKey);

    // The version text fills exactly 16 bytes, cut at 16 or padded with zeros. The third count is
    // the size of the unpacked data block, not of the whole body.
    std::string out(16, '\0');
    std::memcpy(out.data(), versionText.data(), versionText.size() < 16 ? versionText.size() : 16);
    Put32(out, static_cast<uint32_t>(table.BucketCount()));
    Put32(out, static_cast<uint32_t>(table.ItemCount()));
    Put32(out, static_cast<uint32_t>(data.Data.size()));
    Put32(out, static_cast<uint32_t>(packed->Data.size()));
    out.append(reinterpret_cast<const char*>(packed->Memory()), packed->Data.size());
    return out;
}

}  // namespace LegacyFormats
