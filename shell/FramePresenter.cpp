/*
 * Finds the interpreter's graphic through KelGraphicLib::GraphicOf and draws its frame, or its
 * cell draw, to the display's current component. Each script method does nothing, or answers
 * false, when the interpreter has no graphic.
 */
#include "shell/FramePresenter.h"

#include "media/ARGB8888Lib.h"
#include "objects/KelGraphicLib.h"

namespace {

TDDDD7* ComponentOf(IKelDisplay* display) {
    // A null display gives a null component, which is passed on to the graphic's present.
    return display ? display->DisplayComponent() : nullptr;
}

}  // namespace

void TKelGraphicPresenter::Present(TKelScript& script, bool full, bool interlaced) {
    if (TKelGraphic* graphic = KelGraphicLib::GraphicOf(script))
        graphic->Present(ComponentOf(Display), full, interlaced);
}

void TKelGraphicPresenter::PresentCellDraw(TKelScript& script, bool full, bool interlaced) {
    if (TKelGraphic* graphic = KelGraphicLib::GraphicOf(script))
        graphic->CellDraw()->PresentToSurface(ComponentOf(Display), full, interlaced);
}

bool TKelGraphicPresenter::CanPresent(TKelScript& script) {
    TKelGraphic* graphic = KelGraphicLib::GraphicOf(script);
    // This is true only when the graphic also has a cell draw, the one PresentCellDraw draws from.
    return graphic && graphic->CellDraw();
}

void TKelGraphicPresenter::InvalidateAll(TKelScript& script) {
    if (TKelGraphic* graphic = KelGraphicLib::GraphicOf(script)) graphic->InvalidateAll();
}

void TKelGraphicPresenter::ToggleInterlaceField() {
    if (Field) Field->ToggleField();
}
