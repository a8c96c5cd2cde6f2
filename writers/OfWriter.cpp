/*
 * Turns a glyph set into the bytes of an .of file. It checks the cell size and each code, then
 * gives every distinct cell bitmap one slot, numbered from 1 because slot 0 means "no glyph". It
 * copies those cells onto pages of 16 × 16 cells. Last, it fills a fixed-size header with each
 * glyph's slot and advances, the palette and the page geometry, and appends the page pixels after
 * it. On failure, only error is set and out is left untouched.
 */
#include "writers/OfWriter.h"

#include <map>

#include "media/ARGB8888Font.h"
#include "platform/LittleEndian.h"

namespace OfWriter {

bool Write(const TGlyphSetFile& set, std::string& out, std::string& error) {
    using namespace LittleEndian;
    const int32_t cw = set.CellWidth, ch = set.CellHeight;
    // The page width and height are stored as 16 bits: 4095 × 16 = 65520 fits, 4096 × 16 = 65536
    // does not.
    if (cw < 1 || ch < 1 || cw * 16 > 0xFFFF || ch * 16 > 0xFFFF) {
        error = "the cell size must be 1 to 4095 pixels a side";
        return false;
    }
    // Cells first: each distinct one gets the next slot.
    std::map<std::string, int32_t> slotOf;
    std::vector<const std::string*> cells;
    std::vector<int32_t> slotOfGlyph;
    for (const TGlyph& glyph : set.Glyphs) {
        if (ARGB8888Font::GlyphIndex(glyph.Code) < 0) {
            error = "code " + std::to_string(glyph.Code) + " has no glyph index";
            return false;
        }
        if (glyph.Cell.size() != static_cast<size_t>(cw) * static_cast<size_t>(ch)) {
            error = "the glyph of code " + std::to_string(glyph.Code) + " is not one cell in size";
            return false;
        }
        // Keyed by the cell's bytes, so glyphs with identical bitmaps get the slot of the first
        // one. cells points at the map's keys, which stay put as the std::map grows.
        auto [it, added] = slotOf.try_emplace(std::string(glyph.Cell.begin(), glyph.Cell.end()),
                                              static_cast<int32_t>(cells.size()) + 1);
        if (added) cells.push_back(&it->first);
        slotOfGlyph.push_back(it->second);
    }
    const int64_t slots = static_cast<int64_t>(cells.size()) + 1;
    // slots counts the unused slot 0 as well. For example, 300 distinct cells make 301 slots,
    // which need 2 pages. A set with no glyphs makes 0 pages and no pixels.
    const int32_t pages = cells.empty() ? 0 : static_cast<int32_t>((slots + kCellsPerPage - 1) / kCellsPerPage);
    if (pages > kMaxPages) {
        error = "too many different glyphs: at most " + std::to_string(kMaxPages * kCellsPerPage - 1);
        return false;
    }
    // A single page is only as high as the rows it uses, so that small fonts stay small.
    const int32_t rows = pages == 1 ? static_cast<int32_t>((slots + 15) / 16) : 16;
    const size_t pageWidth = static_cast<size_t>(16 * cw), pageHeight = static_cast<size_t>(rows * ch);
    std::vector<uint8_t> header(static_cast<size_t>(ARGB8888Font::kOfHeaderSize), 0);
    std::vector<uint8_t> pixels(static_cast<size_t>(pages) * pageWidth * pageHeight);
    for (size_t c = 0; c < cells.size(); ++c) {
        const int32_t slot = static_cast<int32_t>(c) + 1;
        // Slot 257 lands on page 1, cell 1, which is column 1 of row 0.
        const size_t pageStart = static_cast<size_t>(slot / kCellsPerPage) * pageWidth * pageHeight;
        const int32_t cell = slot % kCellsPerPage;
        const size_t left = static_cast<size_t>((cell & 15) * cw), top = static_cast<size_t>((cell >> 4) * ch);
        const std::string& bytes = *cells[c];
        for (size_t y = 0; y < static_cast<size_t>(ch); ++y)
            for (size_t x = 0; x < static_cast<size_t>(cw); ++x)
                pixels[pageStart + (top + y) * pageWidth + left + x] =
                    static_cast<uint8_t>(bytes[y * static_cast<size_t>(cw) + x]);
    }
    for (size_t g = 0; g < set.Glyphs.size(); ++g) {
        const TGlyph& glyph = set.Glyphs[g];
        const auto k = static_cast<size_t>(ARGB8888Font::GlyphIndex(glyph.Code));
        const int32_t slot = slotOfGlyph[g];
        // The page goes in the high byte and the cell in the low byte, so slot 257 is stored as
        // 0x0101. The two advance tables are indexed by the same glyph index k.
        Put16(&header[0x40 + 2 * k], static_cast<uint16_t>((slot / kCellsPerPage) << 8 | (slot % kCellsPerPage)));
        header[0x8040 + k] = glyph.AdvanceX;
        header[0xC040 + k] = glyph.AdvanceY;
    }
    for (size_t i = 0; i < 256; ++i)
        Put32(&header[0x10040 + 4 * i], set.Palette[i]);
    Put16(&header[0x10440], static_cast<uint16_t>(cw));
    Put16(&header[0x10442], static_cast<uint16_t>(ch));
    header[0x10444] = static_cast<uint8_t>(pages);
    Put16(&header[0x10445], static_cast<uint16_t>(pageWidth));
    Put16(&header[0x10447], static_cast<uint16_t>(pageHeight));
    header[0x10449] = set.UseTextColor ? 1 : 0;
    // The header comes first, then the pages in order, one palette index byte per pixel.
    out.assign(header.begin(), header.end());
    out.append(pixels.begin(), pixels.end());
    return true;
}

}  // namespace OfWriter
