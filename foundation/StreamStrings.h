// Strings in streams: a 16-bit little-endian length, then the bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/ClassLib.h"

namespace StreamStrings {

// ---- stream strings: a 16-bit little-endian length, then the bytes ----
// The longest string a stream string holds.
constexpr size_t kMaxStreamString = 0xFFFF;
// A longer string is never cut to fit: the write raises EStreamError, naming its size, and writes
// nothing, so that a record which would not come back as it was is not written at all. Whatever
// makes a text that is saved keeps it within kMaxStreamString; this only catches what slips past.
void WriteStreamString(TStream* stream, std::string_view s);
// False when the stream ended before the declared length; the string then holds the bytes that
// were actually read. A nil stream leaves the string as it was and returns false.
bool ReadStreamString(TStream* stream, std::string& s);

}  // namespace StreamStrings
