// Writes ".of" glyph sets, the bitmap-font files the engine reads (see media/ARGB8888Font.h). Used
// by the kelfont tool and by tests that make fonts in code.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace OfWriter {

struct TGlyph {
    uint32_t Code = 0;          // Shift-JIS character code (lead byte x 256 + trail byte)
    std::vector<uint8_t> Cell;  // CellWidth x CellHeight palette indices, rows top to bottom; 0 empty
    uint8_t AdvanceX = 128;     // 128ths of the cell width
    uint8_t AdvanceY = 128;     // 128ths of the cell height
};

struct TGlyphSetFile {
    int32_t CellWidth = 0;
    int32_t CellHeight = 0;
    std::array<uint32_t, 256> Palette{};  // 0xAARRGGBB
    bool UseTextColor = false;
    std::vector<TGlyph> Glyphs;
};

// A page holds 16 x 16 cells. The first cell of the first page is never used: its map entry would
// be 0, which means "no glyph". Glyphs whose cells are alike share one cell.
constexpr int32_t kCellsPerPage = 256;
constexpr int32_t kMaxPages = 255;

// The file's bytes; false with the reason when the set cannot be written (a code without a glyph
// index, a cell of the wrong size, too many glyphs or too large a cell for the page fields).
bool Write(const TGlyphSetFile& set, std::string& out, std::string& error);

}  // namespace OfWriter
