/*
 * Builds pack archives in memory. Store converts each name to its stored form, optionally
 * BPE-compresses and then scrambles the bytes, and checksums the result. Pack lays out all entry
 * data first, in the given order. Next comes an index of scrambled names, each with its offset and
 * record fields. For V20, a hashed name table, a scrambled signature, the table's size and 1024
 * zero bytes follow. Every pack ends with a version text, the entry count and the index offset.
 * HashFile builds a name table on its own, with 512 buckets.
 */
#include "writers/PackWriter.h"

#include <cstring>

#include "foundation/Checksum.h"
#include "foundation/Compression.h"
#include "foundation/PackLib.h"
#include "foundation/Scramblers.h"
#include "foundation/ShiftJis.h"
#include "foundation/uHashTable.h"
#include "platform/ClassLib.h"
#include "platform/Encoding.h"

namespace PackWriter {
namespace {

// Little-endian: the lowest byte first.
void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>(v >> (8 * i)));
}

}  // namespace

std::string StoredName(const std::string& name) {
    std::string n = name;
    // Skipping the trail byte of each double-byte character keeps it from being treated as a
    // separator. Single-byte '/' becomes '\'.
    for (size_t i = 0; i < n.size(); ++i) {
        if (ShiftJis::IsSJISLeadByte(static_cast<uint8_t>(n[i])))
            ++i;
        else if (n[i] == '/')
            n[i] = '\\';
    }
    return ClassLib::LowerAscii(n);
}

bool HostEntryName(std::string_view prefixUtf8, std::string_view relUtf8, std::string& stored, std::string& reason) {
    std::string sjis;
    if (!Encoding::Utf8ToSjisStrict(std::string(prefixUtf8) + std::string(relUtf8), sjis)) {
        reason = "the name has no Shift-JIS (CP932) form";
        return false;
    }
    std::string name = StoredName(sjis);
    // A name that the engine's path normalising would change is refused, because a lookup under
    // the normalised form would not find it.
    const std::string asked = ClassLib::LowerAscii(PackLib::NormalizePath(name));
    if (asked != name) {
        reason = "the engine would ask for this name as " + Encoding::PrintableUtf8(Encoding::SjisToUtf8(asked));
        return false;
    }
    stored = std::move(name);
    return true;
}

TStored Store(const TEntry& e) {
    TStored s;
    s.Name = StoredName(e.Name);
    s.Bytes = e.Bytes;
    // Entries larger than kBPEMaxSize are always stored without compression.
    bool compress = e.Compress && e.Bytes.size() <= Compression::kBPEMaxSize;
    if (compress) {
        std::string packed = Compression::BPECompressBytes(e.Bytes.data(), e.Bytes.size());
        // With CompressOnlyWhenSmaller, a packed result that is not strictly smaller is discarded,
        // and the raw bytes are kept.
        if (e.CompressOnlyWhenSmaller && packed.size() >= e.Bytes.size())
            compress = false;
        else
            s.Bytes = std::move(packed);
    }
    if (e.Scramble) Scramblers::ScrambleBuffer(s.Bytes.data(), s.Bytes.size(), false, 0);
    s.Record.StoredSize = static_cast<uint32_t>(s.Bytes.size());
    // Reserved holds the original, unpacked size.
    s.Record.Reserved = static_cast<uint32_t>(e.Bytes.size());
    s.Record.Compressed = compress ? 1 : 0;
    s.Record.Scrambled = e.Scramble ? 1 : 0;
    // The checksum covers the bytes as stored, after compression and scrambling.
    s.Record.Checksum = Checksum::Checksum64(s.Bytes.data(), s.Bytes.size());
    return s;
}

std::string NameTable(const std::vector<std::string>& names, int32_t buckets) {
    THashTable table(buckets);
    for (size_t i = 0; i < names.size(); ++i) {
        // Each name maps to its position in the list, kept as a two-byte value.
        const auto number = static_cast<uint16_t>(i);
        table.Add(names[i], &number, 2);
    }
    TMemoryStream s;
    table.SaveToStream(&s);
    return s.AsString();
}

std::string Pack(const std::vector<TStored>& stored, TVersion version) {
    std::string out;
    std::vector<int64_t> offsets;
    for (const TStored& s : stored) {
        // Offsets count from the start of the pack, since entry data comes first.
        offsets.push_back(static_cast<int64_t>(out.size()));
        out += s.Bytes;
    }
    const auto indexOffset = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        const TStored& s = stored[i];
        const std::string scrambled = Scramblers::ScrambleString(s.Name, false, TFilePack::kNameKey);
        // Each index record is: a 16-bit name length, the scrambled name, the 64-bit offset as two
        // 32-bit halves (low half first), then five 32-bit record fields.
        const auto len = static_cast<uint16_t>(scrambled.size());
        out.push_back(static_cast<char>(len & 0xFF));
        out.push_back(static_cast<char>(len >> 8));
        out.append(scrambled, 0, len);
        const auto offset = static_cast<uint64_t>(offsets[i]);
        Put32(out, static_cast<uint32_t>(offset));
        Put32(out, static_cast<uint32_t>(offset >> 32));
        Put32(out, s.Record.StoredSize);
        Put32(out, s.Record.Reserved);
        Put32(out, s.Record.Compressed);
        Put32(out, s.Record.Scrambled);
        Put32(out, s.Record.Checksum);
    }
    // 16 bytes: 14 bytes of version text, followed by zeros.
    std::string versionText(16, '\0');
    if (version == TVersion::V20) {
        std::vector<std::string> names;
        for (const TStored& st : stored)
            names.push_back(st.Name);
        const std::string table = NameTable(names, TFilePack::kNameTableBuckets);
        out += table;
        std::string signature(TFilePack::kSignature, 32);
        Scramblers::ScrambleBuffer(signature.data(), 32, false, 0);
        out += signature;
        Put32(out, static_cast<uint32_t>(table.size()));
        out.append(1024, '\0');
        std::memcpy(versionText.data(), TFilePack::kVersion20, 14);
    } else {
        std::memcpy(versionText.data(), TFilePack::kVersion10, 14);
    }
    out += versionText;
    // The pack always ends with 28 bytes: the 16-byte version text, the entry count, the index
    // offset and a zero word.
    Put32(out, static_cast<uint32_t>(stored.size()));
    Put32(out, indexOffset);
    Put32(out, 0);
    return out;
}

// Keeps the order of the entries, which is also the order in the pack.
std::vector<TStored> StoreAll(const std::vector<TEntry>& entries) {
    std::vector<TStored> stored;
    stored.reserve(entries.size());
    for (const TEntry& e : entries)
        stored.push_back(Store(e));
    return stored;
}

std::string Pack(const std::vector<TEntry>& entries, TVersion version) {
    return Pack(StoreAll(entries), version);
}

// Stores the names in the same form as Store does, so the table matches the names inside the pack.
std::string HashFile(const std::vector<TEntry>& entries) {
    std::vector<std::string> names;
    for (const TEntry& e : entries)
        names.push_back(StoredName(e.Name));
    return NameTable(names, 512);
}

}  // namespace PackWriter
