// What the system screens drawn in the game window (the menu, the back-log, the save and load
// screens) have in common: a layout file in the screen's folder, a still picture of the game
// screen taken at opening with a colour laid over it, a mute time during which input is ignored,
// the keys that cancel, and every frame drawn over the still picture into the game interpreter's
// cell draw. Each screen supplies its layout's keys, its items and what its input does.
//
// Opening stays within one frame: the still picture keeps its bitmap for the life of the game
// (the game screen never changes size, and the screens share one bitmap, as only one of them is
// open at a time), and the layout's pictures are loaded when the layout is read, not at each
// opening. Before the first opening, the idle time between game frames readies each screen a step
// at a time (Prepare): the still picture's bitmap, the layout's pictures decoded into the picture
// cache and held there, and then the screen's items built from its layout, so that the opening
// finds them ready. What reading the layout ahead has to warn of waits for the opening, so the
// error log reads as if the layout had been read there.
//
// Reading ahead never acts on the game: a damaged pack entry and a picture the decoder refuses are
// only noted while it runs (the pack set's error event and the picture cache's message forms are
// quiet stand-ins then), and so is a failed allocation. Any of them stops the screen's readying
// and throws away what it read ahead, so that its opening reads everything itself and the player
// meets the message, or the end of a damaged game, there, as without readying. A reset starts the
// readying afresh.
//
// The pictures a screen holds ready count against the picture cache's capacity, the player's
// cache size: the cache keeps fewer unused pictures for them, and a picture that would take the
// screens past the capacity is not held (its opening decodes it again if the cache let it go).
// A reset lets them go.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "media/ARGB8888Lib.h"
#include "objects/ImageLib.h"
#include "platform/Dialogs.h"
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

// Lets the system screens among these use one still picture; others are left alone.
void ShareSnapshot(const std::vector<IKelScreen*>& screens);

// One step of readying the first of these screens that still has something to do, in the idle
// time between game frames; false when every one is ready.
bool PrepareStep(const std::vector<IKelScreen*>& screens);

}  // namespace SystemScreen

class TSystemScreen : public IKelScreen {
public:
    ~TSystemScreen() override;
    TSystemScreen(const TSystemScreen&) = delete;
    TSystemScreen& operator=(const TSystemScreen&) = delete;

    // Records the still picture and the screen's items into the game interpreter's cell draw and
    // renders it, while the screen is open.
    void Draw() override;

    // Does one small piece of what the first opening would otherwise do, silently (warnings wait
    // for the opening); false once nothing is left, or once the readying stopped on something the
    // opening has to report.
    bool Prepare();
    // Whether the readying stopped on something the opening has to report (until a reset).
    bool ReadyingStopped() const { return Stopped; }
    // The bytes of the picture cache this screen holds ready.
    int64_t HeldPictureBytes() const { return HeldBytes; }

    // ---- fields ----
    TKelScript& Owner;
    // The game screen as it was at opening, with the screen's colour laid over it; empty before
    // the first opening. Shared with the other system screens.
    std::shared_ptr<TARGB8888> Snapshot;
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

    // A warning line for the error log; held while the layout is read ahead.
    void Warn(const std::string& line) const;
    // Writes the warnings held since the layout was read ahead: the screen opens with it.
    void ReleaseWarnings();
    // Runs build (reading the layout ahead) with its warnings held. When it throws, undo puts the
    // screen back as it was and the opening reads the layout itself (reporting what went wrong);
    // false then.
    bool ReadAhead(const std::function<void()>& build, const std::function<void()>& undo);
    // Whether the layout is being read ahead (nothing may be shown to the player then).
    bool ReadingAhead() const { return HoldWarnings; }
    // The message forms a picture read now may tell the player through: quiet stand-ins while the
    // screen readies itself, which only note that something wanted showing.
    TDialogHost Notices() const;
    // For the screens' Reset: what was readied and held goes, and the readying starts again.
    void ResetReadying();
    // The warnings held, of the layout now loaded.
    mutable std::vector<std::string> HeldWarnings;

    // Draws the game without cursors into the still picture, lays the colour over it (0: none) and
    // makes it opaque.
    void TakeSnapshot(uint32_t blendColor);
    // Only the game screen's part of the still picture is drawn (the cell draw's frame may be
    // wider).
    virtual void DrawItems(TARGB8888CellDraw& cells) = 0;

    // The picture files ("folder\\name", first and second picture) of the layout file that the
    // next opening would read; none when it cannot be had.
    virtual std::vector<std::pair<std::string, std::string>> PicturesToPrepare() { return {}; }
    // One step of the screen's own readying after its pictures; false when nothing is left.
    virtual bool PrepareMore() { return false; }
    // Throws away what the screen read ahead (not what an opening loaded), after the readying met
    // something the opening has to report.
    virtual void DropReadied() {}
    // The picture files of a layout file, read silently: of every item of the families (a count's
    // key and the family, as {"ButtonCount", "btn"}) and of the further keys.
    using TFamily = std::pair<const char*, const char*>;
    std::vector<std::pair<std::string, std::string>> LayoutPictures(const std::string& layoutName,
                                                                    const std::string& folder,
                                                                    const std::vector<TFamily>& families,
                                                                    const std::vector<std::string>& keys = {}) const;

    TKelGraphic* Graphic() const;
    TARGB8888CellDraw* Cells() const;

private:
    // Message forms that show nothing: asked for one, they note it and abandon what asked, so that
    // nothing it left half done (a picture the cache would keep empty) stands in for the opening's
    // own reading.
    class TQuietForms final : public IDialogs {
    public:
        int ShowModal(const TDialogRequest&) override {
            Asked = true;
            throw std::runtime_error("a message waits for the opening");
        }
        bool Asked = false;
    };

    // One step of Prepare, with the quiet stand-ins in place.
    bool PrepareQuietly();
    // Loads one picture into the picture cache and holds it when the cache's capacity allows.
    void HoldPicture(const std::string& first, const std::string& second);
    // Sizes the still picture for the game screen (its pages touched once); false when it was.
    bool PrepareSnapshot();
    // Gives the still picture the frame's size, keeping its bitmap when it has it; whether it had
    // to be sized.
    bool FitSnapshot(const TARGB8888& frame);

    mutable bool HoldWarnings = false;
    bool PicturesListed = false;
    std::vector<std::pair<std::string, std::string>> PendingPictures;
    // The prepared pictures, held so that the cache keeps them for the openings, and the bytes
    // they added to the cache's held ones (reserved in the cache).
    std::vector<ImageLib::TPtr<TImageLib>> HeldPictures;
    int64_t HeldBytes = 0;
    // Quiet while a step of readying runs; Asked tells that it met something to report.
    mutable TQuietForms QuietForms;
    bool Quiet = false;
    bool Stopped = false;
};
