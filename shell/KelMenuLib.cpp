/*
 * Implements the system menu screen. A table maps each action name to the code the menu reports
 * and to the rule that locks its button. Loading builds the layout's buttons and pictures and
 * sends each button's click to ButtonAction, which records a code, runs statements or flips a
 * variable. PrepareMore can read the layout before the first opening; when that read fails or is
 * dropped, the opening reads it instead. Result holds the chosen code: ReadyItems sets it back to
 * mcNone, and Outcome turns it into open, left or chosen.
 */
#include "shell/KelMenuLib.h"

#include <algorithm>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/SplitString.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uInputDevice.h"
#include "media/ARGB8888CellDrawLib.h"
#include "media/MediaContext.h"
#include "media/uSoundLib.h"
#include "objects/KelGraphicLib.h"
#include "objects/KelScreenObjects.h"
#include "platform/Encoding.h"
#include "script/KelCalculationLib.h"
#include "script/KelScriptLib.h"
#include "shell/ScreenLayout.h"
#include "shell/SystemScreen.h"

using namespace KelMenuLib;

namespace {

// This is the mask handed to each button's Click in Input.
constexpr uint32_t kAllBits = 0xFFFFFFFF;

// What locks a button of the code table when the menu opens.
enum class TLock : uint8_t {
    Never,
    Bits,            // one of the interpreter's lock bits
    Skip,            // the interpreter does not allow skipping now
    Auto,            // nor the auto mode
    SceneLabelSkip,  // nor skipping to unread text
    SceneReturn,     // there is no scene to return to
    SceneSkip,       // scene skipping is off
    QuickLoad,       // the load lock, or no quick save in the save folder
    SelectLoad,      // the load lock, or no selection save
};

// One table row: the lower-case name that ActionName yields, the code reported, the lock rule, and
// the lock bits tested by the Bits, QuickLoad and SelectLoad rules.
struct TMenuAction {
    const char* Name;
    uint8_t Code;
    TLock Lock;
    uint32_t Bits;
};

// Every code here is nonzero, so a nonzero ActionCode means the name was found. Note that "exit"
// is locked by the reset bit.
constexpr TMenuAction kActions[] = {
    {"cancel", mcCancel, TLock::Never, 0},
    {"load", mcLoad, TLock::Bits, lkLoad},
    {"save", mcSave, TLock::Bits, lkSave},
    {"log", mcLog, TLock::Bits, lkLog},
    {"text", mcText, TLock::Never, 0},
    {"view", mcView, TLock::Bits, lkView},
    {"skip", mcSkip, TLock::Skip, 0},
    {"auto", mcAuto, TLock::Auto, 0},
    {"logskip", mcLogSkip, TLock::SceneLabelSkip, 0},
    {"screen", mcScreen, TLock::Bits, lkScreen},
    {"config", mcConfig, TLock::Bits, lkConfig},
    {"exit", mcExit, TLock::Bits, lkReset},
    {"reset", mcReset, TLock::Bits, lkReset},
    {"quicksave", mcQuickSave, TLock::Bits, lkSave},
    {"quickload", mcQuickLoad, TLock::QuickLoad, lkLoad},
    {"selectload", mcSelectLoad, TLock::SelectLoad, lkLoad},
    {"scenereturn", mcSceneReturn, TLock::SceneReturn, 0},
    {"sceneskipload", mcSceneSkipLoad, TLock::SceneSkip, 0},
    {"sceneskipnoload", mcSceneSkipNoLoad, TLock::SceneSkip, 0},
};

// A linear search with an exact, case-sensitive match. Callers pass names already lower-cased by
// ActionName.
const TMenuAction* FindAction(const std::string& name) {
    for (const auto& a : kActions)
        if (name == a.Name) return &a;
    return nullptr;
}

// An action text split at ":", quotes and brackets grouping as in every list of the engine.
std::vector<std::string> ActionParts(const std::string& action) {
    return SplitString::SplitString(":", action, false, false, 0)->Items;
}

// Only the name is lower-cased. For example, "Value:Flag" gives the name "value", while parts[1]
// stays "Flag".
std::string ActionName(const std::vector<std::string>& parts) {
    return parts.empty() ? std::string() : ClassLib::LowerAscii(parts[0]);
}

// Quick saves are the numbered files "QuickSaveData0.svd" .. up to the configured count.
bool AnyQuickSave(const TFileRoot* root, const TSystemData& config) {
    // Without a file root there is nothing to search, so quickload stays locked.
    if (!root) return false;
    // A QuickSaveCount of zero or less skips the loop and reports no quick save.
    for (int32_t i = 0; i < config.QuickSaveCount; ++i)
        if (TKelScript::SaveFileExists(*root, "QuickSaveData" + std::to_string(i) + ".svd")) return true;
    return false;
}

}  // namespace

namespace KelMenuLib {

// mcNone is 0, so callers can test the result as a found/not-found flag.
uint8_t ActionCode(const std::string& name) {
    const TMenuAction* a = FindAction(name);
    return a ? a->Code : static_cast<uint8_t>(mcNone);
}

}  // namespace KelMenuLib

TKelMenu::TKelMenu(TKelScript& owner) : TItemScreen(owner, kMenuFolder, TPictures::UnderButtonsAndDeaf) {}

TKelMenu::~TKelMenu() {
    Clear();
}

// Either the script's menu file or the default layout is chosen. The callback reads the mute times
// and then builds the counted buttons and pictures.
void TKelMenu::LoadLayout() {
    LoadLayoutFile(ChooseLayout(kMenuFolder, Owner.State.MenuScreenFile, kDefaultLayout),
                   [this](const TScreenLayout& layout) {
                       ReadTimes(layout);
                       const int32_t buttons = layout.Count("ButtonCount"), images = layout.Count("ImageCount");
                       MakeItems(layout, buttons, images, [this](TButtonLib& button, size_t) {
                           button.OnClick = [this](TButtonLib& b) { ButtonAction(b); };
                       });
                   });
}

std::vector<std::pair<std::string, std::string>> TKelMenu::PicturesToPrepare() {
    return ItemPictures(ChooseLayout(kMenuFolder, Owner.State.MenuScreenFile, kDefaultLayout));
}

// Returns false when there is nothing left to do: the menu is open, a layout is already loaded, or
// an earlier read failed. Otherwise it makes one attempt and returns true; a failure is
// remembered, and Clear undoes a partial load.
bool TKelMenu::PrepareMore() {
    if (Opened || !LayoutName.empty() || ReadAheadFailed) return false;
    if (!ReadAhead([this] { LoadLayout(); }, [this] { Clear(); })) ReadAheadFailed = true;
    return true;
}

void TKelMenu::DropReadied() {
    // A layout an opening loaded stays.
    if (!Opened) Clear();
    // Set even after clearing, so that PrepareMore makes no further attempts until Reset lowers
    // the flag.
    ReadAheadFailed = true;
}

bool TKelMenu::FindValue(const std::string& name, int32_t& value) const {
    auto* calculation = dynamic_cast<TKelCalculation*>(Owner.Calculation.get());
    if (!calculation || !Owner.Variables) return false;
    // A negative depth is read as level 0.
    const int32_t level = std::max(Owner.Depth(), 0);
    // The existence check uses the name without its index, while the read uses the whole name. For
    // example, "flag[3]" is checked as "flag" and then read as "flag[3]". A name that starts with
    // '[' leaves bare empty and fails.
    const std::string bare = name.substr(0, name.find('['));
    if (bare.empty() || Owner.Variables->FindVariable(bare, level) == TVariableScope::None) return false;
    value = calculation->GetValue(name, level).Value;
    return true;
}

bool TKelMenu::IsLocked(const std::string& action) const {
    const std::vector<std::string> parts = ActionParts(action);
    const std::string name = ActionName(parts);
    int32_t value = 0;
    // A "script" action with no text after the colon gets no click.
    if (name == "script") return parts.size() < 2 || parts[1].empty();
    if (name == "value") return parts.size() < 2 || !FindValue(parts[1], value);
    const TMenuAction* a = FindAction(name);
    // An unknown action name is never locked; a click on it just sets the click mute time.
    if (!a) return false;
    // Computed once here and used by the Bits, QuickLoad and SelectLoad rules.
    const bool bits = (Owner.State.Locks & a->Bits) != 0;
    switch (a->Lock) {
        case TLock::Never:
            return false;
        case TLock::Bits:
            return bits;
        case TLock::Skip:
            return !Owner.IsSkipAllowed();
        case TLock::Auto:
            return !Owner.IsAutoAllowed();
        case TLock::SceneLabelSkip:
            return !Owner.IsSceneLabelSkipAllowed();
        case TLock::SceneReturn:
            return !Owner.CanSceneReturn();
        case TLock::SceneSkip:
            return !Owner.IsSceneSkipEnabled();
        case TLock::QuickLoad:
            return bits || !AnyQuickSave(Owner.Links.Files, Owner.Config().Config);
        case TLock::SelectLoad:
            return bits || !Owner.Links.Files || !TKelScript::SaveFileExists(*Owner.Links.Files, "SelectSaveData.svd");
    }
    return false;
}

void TKelMenu::ReadyItems(int32_t) {
    // Every button first drops the lock, check and disabled state that an earlier opening may have
    // left, and then the current game state sets them again.
    for (auto& button : Buttons) {
        button->SetLocked(false);
        button->SetChecked(false);
        button->Enable();
        button->SetMotion("*enable", true);
        const std::string action = button->UserString(0);
        if (IsLocked(action)) button->SetLocked(true);
        const std::vector<std::string> parts = ActionParts(action);
        int32_t value = 0;
        if (ActionName(parts) == "value" && parts.size() >= 2 && FindValue(parts[1], value))
            button->SetChecked(value != 0);
    }
    for (auto& image : Images) {
        image->Enable();
        image->SetMotion("*enable", true);
    }
    // With Result back at mcNone, Outcome reports the menu open until a new choice is made.
    Result = mcNone;
}

TScreenResult TKelMenu::Outcome() const {
    if (Result == mcNone) return TScreenResult::Open;
    return Result == mcCancel ? TScreenResult::Left : TScreenResult::Chosen;
}

int32_t TKelMenu::Cancels(const TInput& input) {
    // The key action is read in every frame, so that it does not wait for a later one.
    int32_t number = 0;
    const bool menuKey = Owner.ReadKeyAction(number) == kaMenu;
    // Any number of cancel keys together with the menu key still count as one cancel.
    return SystemScreen::CancelKeys(input) > 0 || menuKey ? 1 : 0;
}

void TKelMenu::Input(int32_t kind, int32_t x, int32_t y) {
    if (kind == kClick) {
        // An action may run statements; the buttons stay as they are meanwhile.
        for (size_t i = 0; i < Buttons.size(); ++i)
            Buttons[i]->Click(kAllBits, x, y);
    } else if (kind == kCancel && Opened) {
        Result = mcCancel;
        MuteLeft = EndMuteTime;
        DisableItems();
    }
}

void TKelMenu::ButtonAction(TButtonLib& button) {
    // Only an action split into exactly two parts runs "script" or "value"; any other form does
    // nothing but set the mute time.
    const std::vector<std::string> parts = ActionParts(button.UserString(0));
    const std::string name = ActionName(parts);
    if (const uint8_t code = ActionCode(name)) {
        Result = code;
    } else if (name == "script" && parts.size() == 2) {
        Owner.ExecuteCommandString(parts[1]);
    } else if (name == "value" && parts.size() == 2) {
        int32_t value = 0;
        auto* calculation = dynamic_cast<TKelCalculation*>(Owner.Calculation.get());
        if (calculation && FindValue(parts[1], value)) {
            // Any nonzero value is written as 0 and 0 is written as 1; for example, 5 becomes 0.
            calculation->SetVariableInteger(parts[1], std::max(Owner.Depth(), 0), value == 0 ? 1 : 0);
            // The check shows what the variable holds now, also when it could not be written.
            if (FindValue(parts[1], value)) button.SetChecked(value != 0);
        }
    }
    // Every click restarts this wait, including one that matched no action.
    MuteLeft = ClickMuteTime;
}
