// What the system screens drawn in the game window (the menu, the back-log, the save and load
// screens) have in common: a layout file in the screen's folder, a still picture of the game
// screen taken at opening with a colour laid over it, a mute time during which input is ignored,
// the keys that cancel, and every frame drawn over the still picture into the game interpreter's
// cell draw. Each screen supplies its layout's keys, its items and what its input does.
//
// Opening stays within one frame: the still picture keeps its bitmap for the life of the game
// (the game screen never changes size), and the layout's pictures are loaded when the layout is
// read, not at each opening.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/ARGB8888Lib.h"
#include "shell/KelSystemSeams.h"

class TARGB8888CellDraw;
class TInput;
class TKelGraphic;
class TKelScript;
class TStringList;

namespace SystemScreen {

// The layer the still picture is drawn on, under every item.
constexpr int32_t kSnapshotLayer = -1000;
// The highest layer drawn.
constexpr int32_t kTopLayer = 0xFFFF;

// The mute time left after a frame of elapsed ms: never below 0, and held in range whatever the
// layout gave (a mute time may be any 32-bit number, the most negative one too).
int32_t CountDown(int32_t left, int32_t elapsed);

// Whether the input holds one of the keys that leave every system screen: the right button let
// go, Esc, Backspace or Enter pressed.
bool CancelKeyPressed(const TInput& input);

}  // namespace SystemScreen

class TSystemScreen : public IKelScreen {
public:
    ~TSystemScreen() override;
    TSystemScreen(const TSystemScreen&) = delete;
    TSystemScreen& operator=(const TSystemScreen&) = delete;

    // Records the still picture and the screen's items into the game interpreter's cell draw and
    // renders it, while the screen is open.
    void Draw() override;

    // ---- fields ----
    TKelScript& Owner;
    // The game screen as it was at opening, with the screen's colour laid over it; none before the
    // first opening.
    std::unique_ptr<TARGB8888> Snapshot;
    bool Opened = false;
    int32_t MuteLeft = 0;
    // The layout file now loaded; empty after a clear, so that the next opening reads it again.
    std::string LayoutName;

protected:
    explicit TSystemScreen(TKelScript& owner);

    // The layout's name: the folder and the script's name when the packs hold that file, else the
    // default.
    std::string ChooseLayout(const std::string& folder, const std::string& scriptName,
                             const std::string& defaultName) const;
    // The layout file's lines; false, with a warning in the error log, when the file cannot be had.
    bool ReadLayout(const std::string& name, TStringList& lines) const;
    // One warning line about the layout now loaded: what is wrong, and where a key is at fault,
    // which keys.
    void WarnLayout(const std::string& what, const std::vector<std::string>& keys = {}) const;

    // Draws the game without cursors into the still picture, lays the colour over it (0: none) and
    // makes it opaque.
    void TakeSnapshot(uint32_t blendColor);
    // Only the game screen's part of the still picture is drawn (the cell draw's frame may be
    // wider).
    virtual void DrawItems(TARGB8888CellDraw& cells) = 0;

    TKelGraphic* Graphic() const;
    TARGB8888CellDraw* Cells() const;
};
