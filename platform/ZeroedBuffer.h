// A block of bytes of a size fixed at creation that starts out all zero. A large block is mapped
// straight from the system as fresh pages, which are zeroed only when they are first touched: a
// buffer that may never be used (the buffers of a sound stream that never plays) then costs
// neither the time to clear it nor the memory until it is. (calloc cannot promise that: once the
// heap has grown, it clears a large block byte by byte.) A small block comes from calloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

class TZeroedBuffer {
public:
    TZeroedBuffer() = default;
    // Raises std::bad_alloc when the memory cannot be had, as a vector of that size would.
    explicit TZeroedBuffer(size_t size);
    ~TZeroedBuffer();
    TZeroedBuffer(const TZeroedBuffer&) = delete;
    TZeroedBuffer& operator=(const TZeroedBuffer&) = delete;
    TZeroedBuffer(TZeroedBuffer&& other) noexcept { Swap(other); }
    TZeroedBuffer& operator=(TZeroedBuffer&& other) noexcept {
        TZeroedBuffer gone(std::move(*this));
        Swap(other);
        return *this;
    }

    uint8_t* data() { return Bytes; }
    const uint8_t* data() const { return Bytes; }
    size_t size() const { return Size; }
    bool empty() const { return Size == 0; }
    uint8_t* begin() { return Bytes; }
    uint8_t* end() { return Bytes + Size; }
    const uint8_t* begin() const { return Bytes; }
    const uint8_t* end() const { return Bytes + Size; }

private:
    void Swap(TZeroedBuffer& other) noexcept {
        std::swap(Bytes, other.Bytes);
        std::swap(Size, other.Size);
        std::swap(Mapped, other.Mapped);
    }

    uint8_t* Bytes = nullptr;
    size_t Size = 0;
    bool Mapped = false;  // from mmap, else from calloc
};
