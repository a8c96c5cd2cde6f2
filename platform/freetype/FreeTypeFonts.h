#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/SystemFonts.h"

// The installed faces through fontconfig, rendered with FreeType: monochrome, hinted. The
// Japanese names that games use for the standard Windows faces are taken to the installed IPA
// faces; a name that leads to no installed face falls back to the gothic face, and a character
// the chosen face lacks is taken from the gothic face.
class TFreeTypeFonts final : public IFontProvider {
public:
    TFreeTypeFonts();
    ~TFreeTypeFonts() override;
    TFreeTypeFonts(const TFreeTypeFonts&) = delete;
    TFreeTypeFonts& operator=(const TFreeTypeFonts&) = delete;

    std::vector<TInstalledFace> JapaneseFaces() override;
    bool RenderGlyph(const TGlyphRequest& request, TGlyphCanvas& canvas, int32_t& extentX, int32_t& extentY) override;
    std::string ResolvedFamily(const std::string& face) override;

    // Why the library or the last face could not be opened; empty when all went well.
    const std::string& Error() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};
