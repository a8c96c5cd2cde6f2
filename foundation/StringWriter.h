// The string builder the text scanners append to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A growable string builder: the capacity grows in steps of 128 bytes and is always greater than
// the length, so a one-byte append is a single store.
class TStringWriter {
public:
    TStringWriter();
    void Append(std::string_view s);
    void Append(char c);
    void AppendPChar(const char* s);
    std::string GetString() const;
    void Clear();  // length 0, capacity back to 128
    // Capacity := the smallest multiple of 128 greater than n (n <= 0 counts as 0). It never drops
    // to the length or below, so the text already written is kept.
    void SetCapacity(int32_t n);
    int32_t Capacity() const { return CapacityValue; }
    int32_t Length() const { return LengthValue; }

private:
    std::string Buffer;
    int32_t CapacityValue = 128;
    int32_t LengthValue = 0;
};
