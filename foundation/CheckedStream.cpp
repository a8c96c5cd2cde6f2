/*
 * Frames a memory stream behind a 12-byte little-endian header (magic, Checksum64 of the body,
 * body size), so the reader can refuse foreign or damaged data; both directions work from the
 * stream's current position.
 */
#include "foundation/CheckedStream.h"

#include "foundation/Checksum.h"
#include "platform/LittleEndian.h"

namespace CheckedStream {

// ---- checked streams ----

namespace {
using LittleEndian::Get32;
using LittleEndian::Put32;
}  // namespace

bool WriteCheckedStream(TMemoryStream* source, TStream* destination) {
    if (!source || !destination) return false;
    const auto size = static_cast<uint32_t>(source->Data.size());
    uint8_t header[12];
    Put32(header, kCheckedMagic);
    Put32(header + 4, Checksum::Checksum64(source->Memory(), source->Data.size()));
    Put32(header + 8, size);
    destination->WriteBuffer(header, sizeof header);
    destination->WriteBuffer(source->Memory(), static_cast<int64_t>(size));
    return true;
}

std::unique_ptr<TMemoryStream> ReadCheckedStream(TStream* stream) {
    if (!stream) return nullptr;
    uint8_t magic[4] = {};
    // Read is checked for a short count here, so a stream too short for the magic gives nullptr.
    if (stream->Read(magic, 4) != 4 || Get32(magic) != kCheckedMagic) return nullptr;
    uint8_t fields[8];
    stream->ReadBuffer(fields, sizeof fields);
    const uint32_t checksum = Get32(fields), size = Get32(fields + 4);
    // Checking the size against what remains, before resizing, keeps a corrupt size from forcing a
    // huge allocation.
    if (size > static_cast<uint64_t>(stream->Remaining())) throw EStreamError("stream read error");
    auto body = std::make_unique<TMemoryStream>();
    body->Data.resize(size);
    if (size) stream->ReadBuffer(body->Memory(), size);
    if (Checksum::Checksum64(body->Memory(), size) != checksum) return nullptr;
    // Rewinds so the caller reads the body from its start.
    body->SetPosition(0);
    return body;
}

}  // namespace CheckedStream
