/*
 * Tests the per-channel ARGB helpers: conversion to the palette form, weighted blending whose
 * weight is held to 0..255, multiplication scaled by 255, and addition that stops at 255 in each
 * channel.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/ArgbColours.h"

namespace {

TEST(uMiscColours, ChannelArithmetic) {
    // Alpha is dropped, red and blue trade places, and the top byte is set to 0x02; the black case
    // shows that 0x02 comes from no channel.
    EXPECT_EQ(ArgbColours::ARGBToPaletteRGB(0xFF112233u), 0x02332211u);
    EXPECT_EQ(ArgbColours::ARGBToPaletteRGB(0x00000000u), 0x02000000u);

    const uint32_t a = 0xFF00FF10u, b = 0x00FF0080u;
    EXPECT_EQ(ArgbColours::BlendARGB(a, b, 0), a);
    EXPECT_EQ(ArgbColours::BlendARGB(a, b, 255), b);
    // 255 * 127 / 255 = 127, 255 * 128 / 255 = 128, (16 * 127 + 128 * 128) / 255 = 72.
    EXPECT_EQ(ArgbColours::BlendARGB(a, b, 128), 0x7F807F48u);
    EXPECT_EQ(ArgbColours::BlendARGB(a, b, -40), a);  // weights outside 0..255 never leak across channels
    EXPECT_EQ(ArgbColours::BlendARGB(a, b, 1000), b);

    // All channels at 255 multiply as 1, so the other colour comes back unchanged.
    EXPECT_EQ(ArgbColours::MulARGB(0xFFFFFFFFu, 0x12345678u), 0x12345678u);
    EXPECT_EQ(ArgbColours::MulARGB(0x80808080u, 0x80FF0001u), 0x40800000u);  // 128 * 128 / 255 = 64
    EXPECT_EQ(ArgbColours::AddARGB(0x01020304u, 0x10203040u), 0x11223344u);
    EXPECT_EQ(ArgbColours::AddARGB(0xF0F0F0F0u, 0x20102001u), 0xFFFFFFF1u);  // each channel stops at 255
}

}  // namespace
