// A pack holds at most 65535 entries: its name tables map names to 16-bit numbers.
// Writes pack files and their ".hash" name tables: the format the engine reads (see
// foundation/uFilePack.h). Used by the kelpack tool and by tests that build fixture packs in code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/uFilePack.h"

namespace PackWriter {

enum class TVersion { V10, V20 };

struct TEntry {
    std::string Name;   // as requested by the engine; stored normalised to "\" and lower-cased
    std::string Bytes;  // the file's contents
    bool Compress = true;
    bool Scramble = true;
    // Compression is kept only when it makes the entry smaller: pictures and sounds that are
    // compressed already then cost the engine no expansion.
    bool CompressOnlyWhenSmaller = false;
};

// The stored form of one entry and its index record.
struct TStored {
    std::string Name;
    std::string Bytes;
    TFilePackRecord Record;
};

// The entry name as stored: backslashes, lower-cased ASCII.
std::string StoredName(const std::string& name);

// The stored name of a host file: the prefix and the file's path relative to the packed folder
// (both UTF-8, "/" or "\" between folders) in CP932, "\"-separated and lower-cased. False, with
// the reason, when the name has no exact CP932 form (a lenient conversion would make "?" of it,
// and different files would share one name) or is not the name the engine asks for (it would
// normalise the name to another one before looking it up).
bool HostEntryName(std::string_view prefixUtf8, std::string_view relUtf8, std::string& stored, std::string& reason);

// Compression first, then scrambling; the checksum covers the bytes as they lie in the file. An
// entry whose size exceeds what the expander accepts is stored uncompressed.
TStored Store(const TEntry& e);

// A name table mapping each entry name to its 16-bit entry number, as a hash-table file.
std::string NameTable(const std::vector<std::string>& names, int32_t buckets);

std::string Pack(const std::vector<TStored>& stored, TVersion version);

std::vector<TStored> StoreAll(const std::vector<TEntry>& entries);

std::string Pack(const std::vector<TEntry>& entries, TVersion version);

// The ".hash" file that goes beside a pack of these entries (512 buckets).
std::string HashFile(const std::vector<TEntry>& entries);

}  // namespace PackWriter
