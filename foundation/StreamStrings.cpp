/*
 * Writes and reads stream strings: a write checks the length before any byte goes out, then puts
 * the 16-bit length and the bytes; a read takes the length, then as many bytes as the stream still
 * gives.
 */
#include "foundation/StreamStrings.h"

#include <string>

#include "platform/LittleEndian.h"

namespace StreamStrings {

// ---- stream strings ----

void WriteStreamString(TStream* stream, std::string_view s) {
    if (!stream) return;
    if (s.size() > kMaxStreamString)
        throw EStreamError("a text of " + std::to_string(s.size()) + " bytes is longer than the " +
                           std::to_string(kMaxStreamString) + " bytes a stream string holds");
    const auto n = static_cast<uint16_t>(s.size());
    LittleEndian::Write16(*stream, n);
    if (n) stream->WriteBuffer(s.data(), n);
}

bool ReadStreamString(TStream* stream, std::string& s) {
    if (!stream) return false;
    uint16_t n = 0;
    if (!LittleEndian::Read16(*stream, n)) {
        s.clear();
        return false;
    }
    s.assign(n, '\0');
    int64_t read = n ? stream->Read(s.data(), static_cast<int64_t>(n)) : 0;
    if (read < static_cast<int64_t>(n)) {
        // A short read keeps only the bytes that arrived; a negative count from Read keeps none.
        s.resize(static_cast<size_t>(read < 0 ? 0 : read));
        return false;
    }
    return true;
}

}  // namespace StreamStrings
