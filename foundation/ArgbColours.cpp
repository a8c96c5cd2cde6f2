/*
 * Per-channel arithmetic on packed 32-bit colours: each function splits its inputs into four bytes
 * with Channel, combines them byte by byte, and shifts each result back into place, so no channel
 * carries into its neighbour.
 */
#include "foundation/ArgbColours.h"

#include <algorithm>

namespace ArgbColours {

namespace {
uint32_t Channel(uint32_t c, int shift) {
    return (c >> shift) & 0xFF;
}
}  // namespace

uint32_t ARGBToPaletteRGB(uint32_t colour) {
    // For example, 0x11223344 becomes 0x02443322.
    return 0x02000000u | (Channel(colour, 0) << 16) | (Channel(colour, 8) << 8) | Channel(colour, 16);
}

uint32_t BlendARGB(uint32_t a, uint32_t b, int32_t t) {
    // A weight outside 0..255 would carry into the next channel; it is held to the nearer end.
    auto w = static_cast<uint32_t>(std::clamp(t, 0, 255));
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8)
        r |= ((Channel(a, shift) * (255 - w) + Channel(b, shift) * w) / 255) << shift;
    return r;
}

uint32_t MulARGB(uint32_t a, uint32_t b) {
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8)
        r |= (Channel(a, shift) * Channel(b, shift) / 255) << shift;
    return r;
}

uint32_t AddARGB(uint32_t a, uint32_t b) {
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8)
        r |= std::min<uint32_t>(Channel(a, shift) + Channel(b, shift), 255) << shift;
    return r;
}

}  // namespace ArgbColours
