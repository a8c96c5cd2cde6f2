// What tests reach inside the engine core beyond its public face: the system screens, quick saves,
// presenter and save games, to put stand-ins in their place or look into them, and the count of
// frames in the mode, to open a chosen screen in the frame that follows at once.
#pragma once

#include <cstdint>
#include <memory>

#include "shell/KelSystemLib.h"

class TKelSystemTestAccess {
public:
    static std::unique_ptr<IKelScreen>& Menu(TKelSystem& engine) { return engine.Menu; }
    static std::unique_ptr<IKelScreen>& Log(TKelSystem& engine) { return engine.Log; }
    static std::unique_ptr<IKelScreen>& FileSelect(TKelSystem& engine) { return engine.FileSelect; }
    static std::unique_ptr<IKelQuickSaves>& QuickSaves(TKelSystem& engine) { return engine.QuickSaves; }
    static std::unique_ptr<IKelPresenter>& Presenter(TKelSystem& engine) { return engine.Presenter; }
    static std::unique_ptr<IKelGameState>& GameState(TKelSystem& engine) { return engine.GameStateValue; }
    static IKelConfigDialog* ConfigForm(TKelSystem& engine) { return engine.ConfigForm.get(); }
    static IKelDisplay* Display(TKelSystem& engine) { return engine.DirectXPack; }
    static int32_t& FramesInMode(TKelSystem& engine) { return engine.FramesInModeValue; }
};
