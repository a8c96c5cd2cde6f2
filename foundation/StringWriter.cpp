/*
 * Builds text in a std::string whose size is the capacity, with only the first LengthValue bytes
 * meaningful; every growth goes through SetCapacity, which rounds with CapacityFor so the capacity
 * stays strictly above the length.
 */
#include "foundation/StringWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {
constexpr int32_t kWriterStep = 128;

// Capacity for n characters: the next multiple of 128 strictly above n (at least 128).
int32_t CapacityFor(int64_t n) {
    if (n < 0) n = 0;
    // For n = 127 this gives 128 and for n = 128 it gives 256, so there is always at least one
    // spare byte.
    int64_t cap = (n / kWriterStep + 1) * kWriterStep;
    if (cap > std::numeric_limits<int32_t>::max()) throw std::length_error("TStringWriter: text too long");
    return static_cast<int32_t>(cap);
}
}  // namespace

TStringWriter::TStringWriter() : Buffer(static_cast<size_t>(kWriterStep), '\0') {}

void TStringWriter::Append(std::string_view s) {
    if (s.empty()) return;
    int64_t need = static_cast<int64_t>(LengthValue) + static_cast<int64_t>(s.size());
    // Equal also grows, keeping the capacity above the length; a need beyond INT32_MAX is clamped
    // so CapacityFor raises length_error rather than the cast overflowing.
    if (need >= CapacityValue)
        SetCapacity(static_cast<int32_t>(std::min<int64_t>(need, std::numeric_limits<int32_t>::max())));
    std::memcpy(Buffer.data() + LengthValue, s.data(), s.size());
    LengthValue = static_cast<int32_t>(need);
}

void TStringWriter::Append(char c) {
    if (LengthValue + 1 >= CapacityValue) SetCapacity(LengthValue + 1);
    Buffer[static_cast<size_t>(LengthValue++)] = c;
}

void TStringWriter::AppendPChar(const char* s) {
    if (s) Append(std::string_view(s));
}

std::string TStringWriter::GetString() const {
    return Buffer.substr(0, static_cast<size_t>(LengthValue));
}

void TStringWriter::Clear() {
    // The grown buffer is given back, not kept for the next item.
    Buffer.assign(static_cast<size_t>(kWriterStep), '\0');
    Buffer.shrink_to_fit();
    CapacityValue = kWriterStep;
    LengthValue = 0;
}

void TStringWriter::SetCapacity(int32_t n) {
    // The capacity never drops to or below the length: the text already written is kept.
    int32_t cap = CapacityFor(std::max(n, LengthValue));
    if (cap == CapacityValue) return;
    Buffer.resize(static_cast<size_t>(cap));
    if (cap < CapacityValue) Buffer.shrink_to_fit();
    CapacityValue = cap;
}
