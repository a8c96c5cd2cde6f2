// Channel arithmetic on 0xAARRGGBB colours (blue in the low byte), one byte per channel.
#pragma once

#include <cstdint>

namespace ArgbColours {

// 0x02BBGGRR: red and blue exchanged, alpha dropped, 0x02 in the top byte.
uint32_t ARGBToPaletteRGB(uint32_t colour);
// Each channel (a * (255 - t) + b * t) div 255; t is held to 0..255.
uint32_t BlendARGB(uint32_t a, uint32_t b, int32_t t);
uint32_t MulARGB(uint32_t a, uint32_t b);  // each channel a * b div 255
uint32_t AddARGB(uint32_t a, uint32_t b);  // each channel Min(a + b, 255)

}  // namespace ArgbColours
