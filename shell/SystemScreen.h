// What the system screens drawn in the game window (the menu, the back-log, the save and load
// screens) have in common: a layout file in the screen's folder, a still picture of the game
// screen taken at opening with a colour laid over it, a mute time during which input is ignored,
// the keys that cancel, and every frame drawn over the still picture into the game interpreter's
// cell draw. The base runs the opening and every frame in one order; each screen supplies its
// layout's keys, whether the opening clears the cell draw, the colour, what its input does and
// what its items do. The menu and the save and load screens share the layout's families of
// buttons ("btn[i]") and pictures ("img[i]") through TItemScreen.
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
#include "objects/ButtonLib.h"
#include "objects/ImageLib.h"
#include "platform/Dialogs.h"
#include "shell/KelSystemSeams.h"

class TARGB8888CellDraw;
class TInput;
class TKelGraphic;
class TKelScript;
class TScreenLayout;
class TStringList;

namespace SystemScreen {

// The layer the still picture is drawn on, under every item.
constexpr int32_t kSnapshotLayer = -1000;
// The highest layer drawn.
constexpr int32_t kTopLayer = 0xFFFF;

// The mute time left after a frame of elapsed ms: never below 0, and held in range whatever the
// layout gave (a mute time may be any 32-bit number, the most negative one too).
int32_t CountDown(int32_t left, int32_t elapsed);

// How many of the keys that leave every system screen the input holds: the right button let go,
// Esc, Backspace and Enter pressed.
int32_t CancelKeys(const TInput& input);

// Lets these screens use one still picture (those without one leave it alone).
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

    // Clears the cell draw where the screen asks for it, loads the layout (the kind's), takes the
    // still picture with the screen's colour and readies the items; the mute time starts.
    void Open(int32_t kind) override;
    // Counts the mute time down; once it is over, reports what the player chose, else reads the
    // input. The items move on in every frame.
    TScreenResult Update(int32_t elapsed) override;
    // Records the still picture and the screen's items into the game interpreter's cell draw and
    // renders it, while the screen is open.
    void Draw() override;
    // Frees what the layout made: the next opening reads it again.
    virtual void Clear();

    // Does one small piece of what the first opening would otherwise do, silently (warnings wait
    // for the opening); false once nothing is left, or once the readying stopped on something the
    // opening has to report.
    bool Prepare() override;
    void ShareSnapshot(const std::shared_ptr<TARGB8888>& snapshot) override { Snapshot = snapshot; }
    // Whether the readying stopped on something the opening has to report (until a reset).
    bool ReadyingStopped() const { return Stopped; }
    // The bytes of the picture cache this screen holds ready.
    int64_t HeldPictureBytes() const { return HeldBytes; }

    // ---- fields ----
    TKelScript& Owner;
    // The game screen as it was at the last opening, with the screen's colour laid over it. The
    // readying gives it the game screen's size ahead of the first opening; it holds no picture
    // until then. Shared with the other system screens.
    std::shared_ptr<TARGB8888> Snapshot;
    bool Opened = false;
    int32_t MuteLeft = 0;
    // The layout file now loaded; empty after a clear, so that the next opening reads it again.
    std::string LayoutName;

protected:
    explicit TSystemScreen(TKelScript& owner);

    // ---- what each screen supplies to the opening and the frames ----
    // Whether the opening clears the game interpreter's cell draw first.
    virtual bool ClearsCells() const { return true; }
    // Loads the layout of the screen of that kind, unless it is the one loaded.
    virtual void LoadLayoutFor(int32_t /*kind*/) {}
    // The colour laid over the still picture (0: none) and the mute time after opening.
    virtual uint32_t SnapshotColor() const { return 0; }
    virtual int32_t OpeningMute() const { return 0; }
    // Readies the items for this opening, after the still picture is taken.
    virtual void ReadyItems(int32_t /*kind*/) {}
    // What the player chose, asked once the mute time is over: Open while nothing was.
    virtual TScreenResult Outcome() const { return TScreenResult::Open; }
    // Reads the frame's input, once the mute time is over and nothing was chosen.
    virtual void ReadInput(const TInput& /*input*/) {}
    // Moves the items on by the elapsed ms.
    virtual void UpdateItems(int32_t /*elapsed*/) {}

    // The layout's name: the folder and the script's name when the packs hold that file, else the
    // default.
    std::string ChooseLayout(const std::string& folder, const std::string& scriptName,
                             const std::string& defaultName) const;
    // The layout file's lines; false, with a warning in the error log, when the file cannot be had.
    bool ReadLayout(const std::string& name, TStringList& lines) const;
    // One warning line about the layout now loaded: what is wrong, and where a key is at fault,
    // which keys.
    void WarnLayout(const std::string& what, const std::vector<std::string>& keys = {}) const;

    // The warning about a layout read: a file without settings (read tells whether it could be
    // read at all), or the keys that did not read.
    void WarnFaults(const TScreenLayout& layout, bool read) const;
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
    // Exchanges the warnings held with those of a layout read ahead and put aside.
    void SwapWarnings(std::vector<std::string>& other) { HeldWarnings.swap(other); }
    // A silent read of a layout file's lines, for readying; false when it cannot be had.
    bool ReadLayoutQuietly(const std::string& name, TStringList& lines) const;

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

    // The warnings held, of the layout now loaded.
    mutable std::vector<std::string> HeldWarnings;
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

// A system screen whose items are the layout's buttons ("btn[i]") and pictures ("img[i]") in the
// screen's folder, under a layout that also gives the colour and the three mute times. The pointer
// reaches the items as the screen says: kClick clicks, kCancel cancels.
class TItemScreen : public TSystemScreen {
public:
    // Pointer kinds of Input.
    static constexpr int32_t kClick = 0;
    static constexpr int32_t kCancel = 1;

    // Frees the items; the next opening reads the layout again.
    void Clear() override;
    virtual void Input(int32_t kind, int32_t x, int32_t y) = 0;
    // Hands the pointer to every button, and to every picture when the pictures take it.
    void MouseMove(int32_t x, int32_t y);
    // Disables every item, so that their "*Disable" motions play out.
    virtual void DisableItems();

    // ---- fields ----
    uint32_t BlendColor = 0;
    int32_t BeginMuteTime = 0;
    int32_t EndMuteTime = 0;
    int32_t ClickMuteTime = 0;
    std::vector<ImageLib::TPtr<TButtonLib>> Buttons;
    std::vector<ImageLib::TPtr<TImageLib>> Images;

protected:
    // How the pictures meet the pointer and the buttons.
    enum class TPictures : uint8_t {
        UnderButtonsAndDeaf,      // drawn first, and the pointer passes them by
        OverButtonsAndListening,  // drawn after the buttons, and told where the pointer is
    };
    TItemScreen(TKelScript& owner, const char* folder, TPictures pictures);

    // Reads the layout named unless it is the one loaded: the screen is cleared, the file read and
    // the screen built from it by build; then the error log hears of a file without settings or of
    // the keys that did not read. False when the layout was loaded already.
    bool LoadLayoutFile(const std::string& name, const std::function<void(const TScreenLayout&)>& build);
    // "BlendColor", "BeginMuteTime", "EndMuteTime" and "ClickMuteTime".
    void ReadTimes(const TScreenLayout& layout);
    // Makes every button and then every picture the layout counts: each is linked to the game,
    // takes its action text, is placed, plays its sounds on the last effect channel at full volume
    // and shows. A button is handed to readyButton (with its index) before it shows.
    void MakeItems(const TScreenLayout& layout, int32_t buttons, int32_t images,
                   const std::function<void(TButtonLib&, size_t)>& readyButton);
    // Gives an item the last effect channel of the sound library and full volume.
    void SetSound(TImageLib& item) const;
    // The pictures of both families of the layout named, and of the further keys.
    std::vector<std::pair<std::string, std::string>> ItemPictures(const std::string& layoutName,
                                                                  const std::vector<std::string>& keys = {}) const;
    // How many times the frame's input cancels.
    virtual int32_t Cancels(const TInput& input) = 0;

    uint32_t SnapshotColor() const override { return BlendColor; }
    int32_t OpeningMute() const override { return BeginMuteTime; }
    // The pointer moves, the left button clicks, and then each cancel counts.
    void ReadInput(const TInput& input) override;
    void UpdateItems(int32_t elapsed) override;
    void DrawItems(TARGB8888CellDraw& cells) override;

    const char* const Folder;

private:
    const TPictures Pictures;
};
