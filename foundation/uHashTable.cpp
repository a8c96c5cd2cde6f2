/*
 * Keeps named values in one growing byte block. Buckets of items, each holding a lower-cased name,
 * its value offset and a second hash, lead to the values, and a small cache of recent
 * name-to-offset results sits in front. Find consults the cache and then the bucket chosen by
 * BucketOf, and Add and Get build on Find. SaveToStream writes the buckets and the block,
 * compressed and scrambled, behind a 32-byte header, and LoadFromStream reverses that while
 * checking every count and offset.
 */
#include "foundation/uHashTable.h"

#include <cstring>

#include "foundation/Compression.h"
#include "foundation/Scramblers.h"
#include "foundation/StreamStrings.h"
#include "foundation/TextValues.h"
#include "platform/FileRoot.h"
#include "platform/LittleEndian.h"

namespace {
constexpr char kVersion13[] = "hashver1.3";
constexpr char kVersion12[] = "hashver1.2";
constexpr size_t kHeaderSize = 32;

using LittleEndian::Get32;
using LittleEndian::Get64;
using LittleEndian::Put32;
}  // namespace

THashTable::THashTable(int32_t bucketCount)
    : Buckets(static_cast<size_t>(bucketCount > 0 ? bucketCount : 1)), Cache(std::make_unique<TStringCache>(32)) {}

void THashTable::Clear() {
    for (auto& b : Buckets)
        b.clear();
    // The cache must be emptied too, because its offsets refer to the block being discarded.
    Cache->Clear();
    Data.Clear();
    ItemCountValue = 0;
}

uint16_t THashTable::BucketOf(std::string_view lowerName) const {
    const auto sum = static_cast<uint32_t>(TextValues::WeightedSum(lowerName));
    // With 10 buckets, "ab" sums to 293 and lands in bucket 3.
    return static_cast<uint16_t>((sum % static_cast<uint32_t>(Buckets.size())) & 0xFFFF);
}

uint32_t THashTable::SecondHash(std::string_view lowerName) {
    uint32_t h = 0;
    for (size_t i = 0; i < lowerName.size(); ++i)
        h += static_cast<uint32_t>(static_cast<uint8_t>(lowerName[i])) * (((i + 1) ^ 231) & 255);
    return h;
}

int64_t THashTable::Find(std::string_view name) {
    const std::string lower = ClassLib::LowerAscii(name);
    const int32_t slot = Cache->IndexOf(lower);
    // A cache hit skips the bucket scan.
    if (slot >= 0) return Cache->Slot(slot).Value;
    const uint32_t h2 = SecondHash(lower);
    for (const TItem& item : Buckets[BucketOf(lower)]) {
        // Items from 1.2 files carry kAnyHash and are matched by name alone.
        if ((item.SecondHash == h2 || item.SecondHash == kAnyHash) && item.Name == lower) {
            // Only offsets that fit 32 bits are cached; larger ones are found by scanning each
            // time.
            if (item.Offset <= INT32_MAX) Cache->Add(lower, static_cast<int32_t>(item.Offset));
            return item.Offset;
        }
    }
    return -1;
}

bool THashTable::Add(std::string_view name, const void* value, int32_t size) {
    if (name.size() > StreamStrings::kMaxStreamString) return false;
    const std::string lower = ClassLib::LowerAscii(name);
    if (size < 0) size = 0;
    const int64_t found = Find(lower);
    if (found >= 0) {
        // An overwrite must fit behind the existing offset. A longer value fails rather than being
        // moved.
        if (found + size > Data.Size()) return false;
        if (size > 0 && value) std::memcpy(Data.Memory() + found, value, static_cast<size_t>(size));
        return true;
    }
    if (ItemCountValue >= kMaxItems) return false;
    TItem item;
    item.Name = lower;
    // A new value goes at the end of the block, so existing offsets stay valid as the block grows.
    item.Offset = Data.Size();
    item.SecondHash = SecondHash(lower);
    if (item.Offset <= INT32_MAX) Cache->Add(lower, static_cast<int32_t>(item.Offset));
    // A null value with a positive size still reserves size bytes for the name.
    Data.Data.resize(static_cast<size_t>(item.Offset + size));
    if (size > 0 && value) std::memcpy(Data.Memory() + item.Offset, value, static_cast<size_t>(size));
    Data.Seek(0, TSeekOrigin::End);
    Buckets[BucketOf(lower)].push_back(std::move(item));
    ++ItemCountValue;
    return true;
}

bool THashTable::Get(std::string_view name, void* buffer, int32_t size) {
    const int64_t found = Find(name);
    if (found < 0) return false;
    // Without a buffer, or with no size, this is only an existence test.
    if (buffer && size > 0) {
        if (found + size > Data.Size()) return false;
        std::memcpy(buffer, Data.Memory() + found, static_cast<size_t>(size));
    }
    return true;
}

bool THashTable::SaveToStream(TStream* stream) {
    if (!stream) return false;
    auto body = std::make_unique<TMemoryStream>();
    for (const auto& bucket : Buckets) {
        const auto count = static_cast<uint16_t>(bucket.size());
        const uint8_t countBytes[2] = {static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)};
        body->WriteBuffer(countBytes, 2);
        for (const TItem& item : bucket) {
            StreamStrings::WriteStreamString(body.get(), item.Name);
            uint8_t fields[12];
            // The 64-bit offset is written as two little-endian halves, which Get64 reads back as
            // one value.
            Put32(fields, static_cast<uint32_t>(static_cast<uint64_t>(item.Offset)));
            Put32(fields + 4, static_cast<uint32_t>(static_cast<uint64_t>(item.Offset) >> 32));
            Put32(fields + 8, item.SecondHash);
            body->WriteBuffer(fields, 12);
        }
    }
    body->WriteBuffer(Data.Memory(), Data.Size());
    // The body is compressed first and then scrambled; LoadBody undoes the steps in reverse.
    auto packed = Compression::PackStream(body, false);
    Scramblers::ScrambleBuffer(packed->Memory(), packed->Data.size(), false, kScrambleKey);

    uint8_t header[kHeaderSize] = {};
    // The version is written mixed-case, and the reader compares it lower-cased, so it matches
    // kVersion13.
    std::memcpy(header, "HashVer1.3", 10);
    Put32(header + 16, static_cast<uint32_t>(Buckets.size()));
    Put32(header + 20, static_cast<uint32_t>(ItemCountValue));
    Put32(header + 24, static_cast<uint32_t>(Data.Size()));
    Put32(header + 28, static_cast<uint32_t>(packed->Size()));
    stream->WriteBuffer(header, kHeaderSize);
    stream->WriteBuffer(packed->Memory(), packed->Size());
    return true;
}

bool THashTable::LoadFromStream(TStream* stream) {
    if (!stream) return false;
    // Clearing first means items from the old content never survive a load.
    Clear();
    bool ok = false;
    try {
        ok = LoadBody(*stream);
    } catch (const EStreamError&) {
        ok = false;
    }
    // A load that fails partway leaves an empty table, not a partial one.
    if (!ok) Clear();
    return ok;
}

bool THashTable::LoadBody(TStream& stream) {
    uint8_t header[kHeaderSize];
    if (stream.Read(header, kHeaderSize) != static_cast<int64_t>(kHeaderSize)) return false;
    const std::string version = ClassLib::LowerAscii(
        std::string(reinterpret_cast<const char*>(header), strnlen(reinterpret_cast<const char*>(header), 16)));
    const bool v13 = version == kVersion13;
    if (!v13 && version != kVersion12) return false;
    // Items were placed by BucketOf with the saving bucket count, so any other count would look
    // names up in the wrong bucket.
    if (Get32(header + 16) != static_cast<uint32_t>(Buckets.size())) return false;
    const uint32_t itemCount = Get32(header + 20);
    const uint32_t dataSize = Get32(header + 24);
    const uint32_t bodySize = Get32(header + 28);
    if (itemCount > static_cast<uint32_t>(kMaxItems)) return false;
    // The body size is checked against what the stream still holds before anything is allocated.
    if (bodySize > static_cast<uint64_t>(stream.Remaining())) return false;

    auto body = std::make_unique<TMemoryStream>();
    body->Data.resize(bodySize);
    stream.ReadBuffer(body->Memory(), bodySize);
    Scramblers::ScrambleBuffer(body->Memory(), bodySize, true, kScrambleKey);
    auto expanded = Compression::PackStream(body, true);
    if (!expanded) return false;

    const uint8_t* p = expanded->Memory();
    const size_t n = expanded->Data.size();
    size_t pos = 0;
    // The smallest 1.3 item is a 2-byte name length, an 8-byte offset and a 4-byte hash, 14 bytes
    // in all, so 1000 items need at least 14000 body bytes.
    const size_t minItem = 2 + 8 + (v13 ? 4 : 0);
    if (static_cast<uint64_t>(itemCount) * minItem > n) return false;
    uint64_t total = 0;
    for (auto& bucket : Buckets) {
        if (n - pos < 2) return false;
        const uint32_t count = p[pos] | (static_cast<uint32_t>(p[pos + 1]) << 8);
        pos += 2;
        total += count;
        // The running total stops buckets from claiming more items than the header states.
        if (total > itemCount || static_cast<uint64_t>(count) * minItem > n - pos) return false;
        bucket.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            TItem item;
            if (n - pos < 2) return false;
            const size_t len = p[pos] | (static_cast<size_t>(p[pos + 1]) << 8);
            pos += 2;
            if (n - pos < len + 8 + (v13 ? 4 : 0)) return false;
            item.Name.assign(reinterpret_cast<const char*>(p + pos), len);
            pos += len;
            item.Offset = static_cast<int64_t>(Get64(p + pos));
            pos += 8;
            if (v13) {
                item.SecondHash = Get32(p + pos);
                pos += 4;
            } else {
                item.SecondHash = kAnyHash;
            }
            // With dataSize 100 and ValueSize 2, the highest accepted offset is 98.
            if (item.Offset < 0 || item.Offset > static_cast<int64_t>(dataSize) - (ValueSize > 0 ? ValueSize : 0))
                return false;
            bucket.push_back(std::move(item));
        }
    }
    // Fewer items across the buckets than the header states also fails.
    if (total != itemCount) return false;
    if (dataSize > n - pos) return false;
    // The data block follows the last bucket, and any bytes past dataSize are ignored.
    Data.Data.assign(p + pos, p + pos + dataSize);
    Data.Seek(0, TSeekOrigin::End);
    ItemCountValue = static_cast<int32_t>(itemCount);
    return true;
}

bool THashTable::LoadFromFile(const TFileRoot& root, const std::string& fileName) {
    if (!root.FileExists(fileName)) return false;
    TMemoryStream s;
    if (!s.LoadFromFile(root, fileName)) return false;
    return LoadFromStream(&s);
}
