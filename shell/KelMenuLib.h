// The in-game system menu: buttons and pictures of a layout file over a still picture of the game
// screen taken when the menu opens. The engine core shows it in its menu mode, opens it in the
// first frame, updates and draws it every frame and, once the update reports a choice, acts on
// the code of MenuAction (a cancel is reported as the menu left).
//
// Layout file ("System\Menu\" + the script's menu file, else "System\Menu\Layout.dat"): key=value
// lines, the first line of a key counting, every value lower-cased. Lists are split at commas
// with blanks dropped and "//" ending them. Numbers are decimal, 0 when missing or malformed;
// "BlendColor" may also be "$" and hexadecimal digits.
//   ButtonCount, ImageCount           how many buttons and pictures
//   BlendColor                        0xAARRGGBB laid over the still picture; 0 for none
//   BeginMuteTime                     ms after opening before input is read
//   EndMuteTime                       ms from a cancel to the report of code 1
//   ClickMuteTime                     ms from a button's action to the report of its code
//   btn[i].Action                     the button's action text (table below)
//   btn[i].Filename                   picture, then first layer picture, under "System\Menu\"
//   btn[i].Position                   x, y, layer
//   btn[i].HitSize                    extra hit rectangle x1, y1, x2, y2 in the button's own space
//   img[i].Filename, .Position, .HitSize   the same for picture i
//
// An action text is split at ":"; its first part names the action. A button whose action the game
// forbids at opening is shown locked and takes no click.
//   cancel 1, load 2 (load lock), save 3 (save lock), log 4 (log lock), text 5, view 6 (view
//   lock), skip 7, auto 8, logskip 9 (each locked while the interpreter does not allow it),
//   screen 10 (screen lock), config 11 (config lock), exit 12 and reset 13 (both the reset lock),
//   quicksave 14 (save lock), quickload 15 (load lock, or no quick save in the save folder),
//   selectload 16 (load lock, or no "SelectSaveData.svd"), scenereturn 17 (no scene to return
//   to), sceneskipload 18 and sceneskipnoload 19 (scene skipping off)
//   script:TEXT   runs TEXT as statements on the game interpreter; the menu stays open
//   value:NAME    flips the integer variable NAME between 0 and 1 and shows it as the check;
//                 locked while no such variable exists
//
// A layout that cannot be read gives a menu without items, which the cancel keys still close; the
// error log gets a line about it (without stopping the script).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/ARGB8888Lib.h"
#include "objects/ButtonLib.h"
#include "shell/SystemScreen.h"

class TKelScript;

namespace KelMenuLib {

constexpr const char* kMenuFolder = "System\\Menu\\";
constexpr const char* kDefaultLayout = "System\\Menu\\Layout.dat";

// The codes the update reports.
enum TMenuCode : uint8_t {
    mcNone = 0,
    mcCancel = 1,
    mcLoad = 2,
    mcSave = 3,
    mcLog = 4,
    mcText = 5,
    mcView = 6,
    mcSkip = 7,
    mcAuto = 8,
    mcLogSkip = 9,
    mcScreen = 10,
    mcConfig = 11,
    mcExit = 12,
    mcReset = 13,
    mcQuickSave = 14,
    mcQuickLoad = 15,
    mcSelectLoad = 16,
    mcSceneReturn = 17,
    mcSceneSkipLoad = 18,
    mcSceneSkipNoLoad = 19,
};

// The code of an action name; mcNone for a name outside the table ("script" and "value" too).
uint8_t ActionCode(const std::string& name);

}  // namespace KelMenuLib

class TKelMenu final : public TItemScreen {
public:
    // Empty and closed; nothing is loaded before the first opening.
    explicit TKelMenu(TKelScript& owner);
    ~TKelMenu() override;
    TKelMenu(const TKelMenu&) = delete;
    TKelMenu& operator=(const TKelMenu&) = delete;

    void Reset() override {
        Clear();
        ReadAheadFailed = false;
        ResetReadying();
    }
    // The engine core leaves the menu without closing it: the next opening starts afresh.
    void Close() override {}
    // The code of the action chosen: mcCancel when the menu was left.
    KelMenuLib::TMenuCode MenuAction() override { return static_cast<KelMenuLib::TMenuCode>(Result); }

    // kClick: every button gets the click at the point; kCancel: the menu closes with code 1 once
    // the end mute time is over, while its items play their disable motions.
    void Input(int32_t kind, int32_t x, int32_t y) override;
    void ButtonAction(TButtonLib& button);
    void LoadLayout();

    // ---- fields (the owner, the still picture, the open flag, the mute time left and the
    // layout's name are the base's; the colour, the mute times and the items the item screen's) ----
    uint8_t Result = 0;

protected:
    // Loads the layout when its name changed.
    void LoadLayoutFor(int32_t) override { LoadLayout(); }
    // Unlocks, enables and checks every item as the game stands now.
    void ReadyItems(int32_t kind) override;
    // Left for mcCancel, Chosen for another code.
    TScreenResult Outcome() const override;
    // One cancel for any cancel key and for the menu's key action.
    int32_t Cancels(const TInput& input) override;
    std::vector<std::pair<std::string, std::string>> PicturesToPrepare() override;
    // Reads the layout and builds the items ahead of the first opening.
    bool PrepareMore() override;
    void DropReadied() override;

private:
    bool IsLocked(const std::string& action) const;
    // The variable a "value:" action names: whether it exists, and its integer value.
    bool FindValue(const std::string& name, int32_t& value) const;

    // The layout could not be read ahead: the opening reads it.
    bool ReadAheadFailed = false;
};
