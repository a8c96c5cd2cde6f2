/*
 * Reads a packed archive. Open finds the trailer at the end of the file and takes the entry count
 * and index position from it: directly for version 1.0, and for 2.0 after checking a scrambled
 * signature and loading a name hash table. It then reads the index of names and records.
 * ReadByName and ReadByIndex fetch one entry, check its range and optionally its checksum, then
 * descramble and expand it. OpenFile opens the stream on demand, and it is dropped after each
 * operation unless KeepOpen is set.
 */
#include "foundation/uFilePack.h"

#include <cstring>

#include "foundation/Checksum.h"
#include "foundation/Compression.h"
#include "foundation/Scramblers.h"
#include "foundation/uHashTable.h"
#include "platform/LittleEndian.h"

namespace {
using LittleEndian::Get32;

// The text of a NUL-padded field, lower-cased.
std::string FieldText(const uint8_t* p, size_t size) {
    // Stops at the first NUL or after size bytes, whichever comes first.
    size_t n = 0;
    while (n < size && p[n])
        ++n;
    return ClassLib::LowerAscii(std::string(reinterpret_cast<const char*>(p), n));
}

// The smallest index entry: an empty name and a record.
constexpr int64_t kMinIndexEntry = 2 + TFilePackRecord::kSize;
}  // namespace

TFilePack::TFilePack(const TFileRoot& root, const std::string& fileName, bool keepOpen)
    : KeepOpen(keepOpen), Root(root) {
    // Open catches and records stream errors, so the constructor reports them through the opened
    // flag and FailureText rather than by throwing them.
    Open(fileName);
}

TFilePack::~TFilePack() = default;

bool TFilePack::OpenFile() {
    // An already open stream is reused, which lets KeepOpen serve every read with one handle.
    if (File) return true;
    try {
        File = std::make_unique<TFileStream>(Root, FileNameValue, TFileMode::OpenRead);
    } catch (const EStreamError& e) {
        FailureText = e.what();
        return false;
    }
    return true;
}

// Returns false so callers can record the reason and fail in one statement.
bool TFilePack::Fail(std::string why) {
    FailureText = std::move(why);
    return false;
}

void TFilePack::CloseUnlessKept() {
    if (!KeepOpen) File.reset();
}

bool TFilePack::Open(const std::string& fileName) {
    // Every field is reset first, so reopening an object never mixes the indexes of two files.
    FileNameValue = fileName;
    NameTable.reset();
    File.reset();
    Records.clear();
    Names.clear();
    CountValue = IndexOffset = ThirdValue = 0;
    InvalidFlag = false;
    FailureText.clear();
    bool ok = false;
    try {
        ok = OpenFile();
        if (ok) {
            BaseOffset = 0;
            EndOffset = File->Size();
            uint8_t trailer[kTrailer10Size];
            if (EndOffset < kTrailer10Size) {
                InvalidFlag = true;
                ok = Fail("file of " + std::to_string(EndOffset) + " bytes is too short for a trailer");
            } else {
                // The version text sits in the first 16 bytes of the last kTrailer10Size bytes. A
                // 2.0 file then reads its longer trailer itself.
                File->Seek(EndOffset - kTrailer10Size, TSeekOrigin::Beginning);
                File->ReadBuffer(trailer, kTrailer10Size);
                const std::string version = FieldText(trailer, 16);
                if (version == kVersion10)
                    ok = ReadTrailer10(trailer);
                else if (version == kVersion20)
                    ok = ReadTrailer20();
                else {
                    InvalidFlag = true;
                    ok = Fail("unknown trailer at offset " + std::to_string(EndOffset - kTrailer10Size));
                }
            }
        }
    } catch (const EStreamError& e) {
        ok = Fail(e.what());
    }
    // A failure partway through the index leaves no half-read entries, because counts, names,
    // records and the name table are all dropped.
    if (!ok) {
        Records.clear();
        Names.clear();
        CountValue = 0;
        NameTable.reset();
    }
    OpenedFlag = ok;
    // The stream is closed here even on success unless KeepOpen is set, and later reads reopen it.
    CloseUnlessKept();
    return ok;
}

bool TFilePack::ReadTrailer10(const uint8_t* trailer) {
    CountValue = Get32(trailer + 16);
    IndexOffset = Get32(trailer + 20);
    ThirdValue = Get32(trailer + 24);
    // The index ends where the 1.0 trailer starts.
    return ReadIndex(EndOffset - kTrailer10Size);
}

bool TFilePack::ReadTrailer20() {
    if (EndOffset < kTrailer20Size) {
        InvalidFlag = true;
        return Fail("file of " + std::to_string(EndOffset) + " bytes is too short for a 2.0 trailer");
    }
    std::vector<uint8_t> trailer(kTrailer20Size);
    const int64_t trailerStart = EndOffset - kTrailer20Size;
    File->Seek(trailerStart, TSeekOrigin::Beginning);
    File->ReadBuffer(trailer.data(), kTrailer20Size);
    // Only the first 32 bytes, the signature, are descrambled. The sizes at 32 and at 1076 to 1084
    // are read as stored.
    Scramblers::ScrambleBuffer(trailer.data(), 32, true, SignatureKey);
    if (FieldText(trailer.data(), 32) != kSignature) {
        InvalidFlag = true;
        return Fail("wrong signature at offset " + std::to_string(trailerStart));
    }
    const uint32_t tableSize = Get32(trailer.data() + 32);
    CountValue = Get32(trailer.data() + 1076);
    IndexOffset = Get32(trailer.data() + 1080);
    ThirdValue = Get32(trailer.data() + 1084);

    // A name table that does not load leaves an empty one: look-ups then search the index.
    NameTable = std::make_unique<THashTable>(kNameTableBuckets);
    // A value size of 2 makes loading reject any entry whose 16-bit record number would lie
    // outside the data block.
    NameTable->ValueSize = 2;
    // A table size larger than the space before the trailer skips the table, and the index then
    // ends at the trailer.
    if (tableSize > trailerStart) return ReadIndex(trailerStart);
    const int64_t tableStart = trailerStart - tableSize;
    TMemoryStream table;
    table.Data.resize(tableSize);
    File->Seek(BaseOffset + tableStart, TSeekOrigin::Beginning);
    File->ReadBuffer(table.Memory(), tableSize);
    NameTable->LoadFromStream(&table);
    // Here the index ends where the name table begins.
    return ReadIndex(tableStart);
}

// The index lies between the index offset and indexEnd (the name table or the trailer); its
// entries are checked against that range before anything is allocated. A record whose bytes lie
// outside the file is kept: only reading that entry fails.
bool TFilePack::ReadIndex(int64_t indexEnd) {
    if (IndexOffset > indexEnd)
        return Fail("index offset " + std::to_string(IndexOffset) + " lies past the index end " +
                    std::to_string(indexEnd));
    const int64_t indexSize = indexEnd - IndexOffset;
    // Each entry needs at least kMinIndexEntry bytes, a 2-byte length plus a record. A count
    // larger than indexSize / kMinIndexEntry is therefore rejected before any vector is sized by
    // it.
    if (static_cast<int64_t>(CountValue) > indexSize / kMinIndexEntry)
        return Fail(std::to_string(CountValue) + " entries do not fit the index of " + std::to_string(indexSize) +
                    " bytes at offset " + std::to_string(IndexOffset));

    std::vector<uint8_t> index(static_cast<size_t>(indexSize));
    File->Seek(BaseOffset + IndexOffset, TSeekOrigin::Beginning);
    if (indexSize > 0) File->ReadBuffer(index.data(), indexSize);
    Names.reserve(CountValue);
    Records.reserve(CountValue);
    size_t pos = 0;
    auto runsPast = [&](uint32_t i) {
        return Fail("index entry " + std::to_string(i) + " runs past the index end " + std::to_string(indexEnd));
    };
    for (uint32_t i = 0; i < CountValue; ++i) {
        // pos never exceeds index.size(), so these subtractions cannot wrap.
        if (index.size() - pos < 2) return runsPast(i);
        const size_t len = LittleEndian::Get16(index.data() + pos);
        pos += 2;
        if (index.size() - pos < len + TFilePackRecord::kSize) return runsPast(i);
        // Names are descrambled with kNameKey as they are read. IndexOf and ReadByName compare
        // them directly with lower-cased names.
        Names.push_back(Scramblers::ScrambleString(
            std::string_view(reinterpret_cast<const char*>(index.data() + pos), len), true, kNameKey));
        pos += len;
        const uint8_t* r = index.data() + pos;
        TFilePackRecord rec;
        // Record layout: the offset in 8 bytes at 0, then 32-bit fields at 8, 12, 16, 20 and 24.
        rec.Offset = static_cast<int64_t>(LittleEndian::Get64(r));
        rec.StoredSize = Get32(r + 8);
        rec.Reserved = Get32(r + 12);
        rec.Compressed = Get32(r + 16);
        rec.Scrambled = Get32(r + 20);
        rec.Checksum = Get32(r + 24);
        pos += TFilePackRecord::kSize;
        Records.push_back(rec);
    }
    return true;
}

bool TFilePack::Contains(std::string_view name) const {
    return IndexOf(ClassLib::LowerAscii(name)) >= 0;
}

int32_t TFilePack::IndexOf(std::string_view lowerName) const {
    for (size_t i = 0; i < Names.size(); ++i)
        if (Names[i] == lowerName) return static_cast<int32_t>(i);
    return -1;
}

void TFilePack::Unscramble(TMemoryStream& s) {
    Scramblers::ScrambleBuffer(s.Memory(), s.Data.size(), true, 0);
}

std::unique_ptr<TMemoryStream> TFilePack::Expand(std::unique_ptr<TMemoryStream>& s) {
    return Compression::PackStream(s, true);
}

std::unique_ptr<TMemoryStream> TFilePack::ReadByIndex(int64_t n) {
    if (n < 0 || n >= static_cast<int64_t>(Records.size())) return nullptr;
    const TFilePackRecord& rec = Records[static_cast<size_t>(n)];
    // Comparing StoredSize with EndOffset - Offset, rather than adding the two, keeps the range
    // test from overflowing. An entry beyond the file fails here without touching the stream.
    if (rec.Offset < 0 || rec.Offset > EndOffset || rec.StoredSize > EndOffset - rec.Offset) return nullptr;
    std::unique_ptr<TMemoryStream> s;
    try {
        if (!OpenFile()) return nullptr;
        s = std::make_unique<TMemoryStream>();
        s->Data.resize(rec.StoredSize);
        File->Seek(BaseOffset + rec.Offset, TSeekOrigin::Beginning);
        // An entry of zero bytes skips the read.
        if (rec.StoredSize) File->ReadBuffer(s->Memory(), rec.StoredSize);
    } catch (const EStreamError&) {
        CloseUnlessKept();
        return nullptr;
    }
    // The stream is released before the checks, so a failing entry leaves no handle open when
    // KeepOpen is false.
    CloseUnlessKept();
    // The checksum covers the bytes as stored, before descrambling and expansion. Entries of
    // kVerifyLimit bytes or more are never checked.
    if (Verify && rec.StoredSize < kVerifyLimit && Checksum::Checksum64(s->Memory(), s->Data.size()) != rec.Checksum) {
        if (ErrorProc) ErrorProc(Names[static_cast<size_t>(n)]);
        return nullptr;
    }
    // Descrambling comes before expansion, undoing the packing steps in reverse order.
    if (rec.Scrambled) Unscramble(*s);
    if (rec.Compressed) {
        s = Expand(s);
        if (!s) return nullptr;
    }
    s->SetPosition(0);
    return s;
}

std::unique_ptr<TMemoryStream> TFilePack::ReadByName(std::string_view name) {
    const std::string lower = ClassLib::LowerAscii(name);
    int64_t n = -1;
    if (NameTable) {
        uint16_t number = 0;
        // A number from the name table is used only when it indexes a record whose name equals the
        // looked-up one. Otherwise the linear search below decides.
        if (NameTable->Get(lower, &number, 2) && number < Names.size() && Names[number] == lower) n = number;
    }
    if (n < 0) n = IndexOf(lower);
    return ReadByIndex(n);
}
