#include "platform/ZeroedBuffer.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace {

// From this size on a block is mapped: below it, a whole page of the mapping would be mostly
// waste and calloc's clearing costs next to nothing.
constexpr size_t kMapFrom = 64 * 1024;

}  // namespace

TZeroedBuffer::TZeroedBuffer(size_t size) : Size(size) {
    if (size == 0) return;
    if (size >= kMapFrom) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        Bytes = static_cast<uint8_t*>(p);
        Mapped = true;
        return;
    }
    Bytes = static_cast<uint8_t*>(std::calloc(size, 1));
    if (!Bytes) throw std::bad_alloc();
}

TZeroedBuffer::~TZeroedBuffer() {
    if (Mapped)
        munmap(Bytes, Size);
    else
        std::free(Bytes);
}
