// The interpreter's frame step (declared with TKelScript in KelScriptLib.h): key actions and
// system buttons, pointer routing, the run modes, the countdown and end tests of the waits, the
// statement loop under the lines-per-frame budget, the permission tests, the scene return, the
// save-file routines and the two label-log feeds.
#include <cstdint>
#include <string>

#include "foundation/ErrorLogLib.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uInputDevice.h"
#include "platform/Clock.h"
#include "platform/FileRoot.h"
#include "script/KelCalculationLib.h"
#include "script/KelSaveData.h"
#include "script/KelScriptLib.h"
#include "script/uLabelLog.h"

namespace {

// System images and buttons always get pointer moves and presses; game objects join them only
// while the current routine waits for an event or a button (see MouseMoveObjects).
constexpr TCategorySet kSystemObjects = Categories({7, 8});   // system images and system buttons
constexpr TCategorySet kGameObjects = Categories({1, 2, 3});  // images, message windows, buttons and bars
constexpr TCategorySet kButtons = Categories({3});
constexpr TCategorySet kMessageWindows = Categories({2});
constexpr TCategorySet kSystemButtons = Categories({8});
// SelectSaveExists tests the file on disk only on every 40th call, or when forced; the calls
// between return the last answer.
constexpr int32_t kSelectSaveRecheck = 40;  // calls between two tests of the select-save file
// The button's update is advanced by this span and the clock then sleeps for the same span.
constexpr int32_t kPressedLookMs = 10;      // how long a pressed system button is shown
constexpr const char* kSelectSaveFile = "SelectSaveData.svd";

// The difference is taken in 64 bits and clamped to 0..INT32_MAX: value 5 with elapsed 16 gives 0,
// and value 100 with elapsed -20 gives 120 without overflowing.
int32_t Sub0(int32_t value, int32_t elapsed) {
    int64_t v = int64_t{value} - elapsed;
    return v < 0 ? 0 : static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v);
}

// 1000 times a playing time, wrapped to 32 bits as the result variables hold it.
int32_t Thousandfold(int32_t ms) {
    // 5000000 ms gives 5000000000, which wraps to 705032704.
    return static_cast<int32_t>(static_cast<uint32_t>(ms) * 1000u);
}

// Null when there is no object or its screen object does not carry user data.
IKelUserData* UserData(TKelObjectDataCustom* o) {
    return o ? dynamic_cast<IKelUserData*>(o->ScreenObject()) : nullptr;
}

// The tables below hold lower-case names, so the first user string is lower-cased before any
// match; no data gives an empty name, which matches none of them.
std::string ActionName(IKelUserData* data) {
    return data ? ClassLib::LowerAscii(data->UserString(0)) : std::string();
}

// The request and the lock bit of the key actions that ask the host for something.
struct TKeyRequest {
    int32_t Action;
    uint32_t Lock;
    uint8_t Request;
};
// KeyAction uses the first row with the action. Some rows share a lock bit: exit with reset,
// logskip with skip, the quick save and load with save and load. Actions without a row and without
// a case in KeyAction raise no request.
constexpr TKeyRequest kKeyRequests[] = {
    {kaMenu, lkMenu, srMenu},
    {kaLog, lkLog, srLog},
    {kaScreen, lkScreen, srFullScreen},
    {kaReset, lkReset, srResetConfirm},
    {kaExit, lkReset, srExitConfirm},
    {kaLoad, lkLoad, srLoad},
    {kaSave, lkSave, srSave},
    {kaView, lkView, srView},
    {kaConfig, lkConfig, srConfig},
    {kaMinimize, lkMinimize, srMinimize},
    {kaAuto, lkAuto, srAuto},
    {kaSkip, lkSkip, srSkip},
    {kaLogSkip, lkSkip, srSkipRead},
    {kaQuickSave, lkSave, srQuickSave},
    {kaQuickLoad, lkLoad, srQuickLoad},
    {kaSelectLoad, lkLoad, srSelectLoad},
    {kaSceneReturn, lkJump, srSceneReturn},
};

struct TNamedAction {
    const char* Name;
    int32_t Code;
};
// KeyActionCode compares the lower-cased binding name with these; any other name gives kaNone, so
// the key does nothing.
constexpr TNamedAction kKeyActionNames[] = {
    {"click", kaClick},
    {"keyclick", kaKeyClick},
    {"skipclick", kaSkipClick},
    {"menu", kaMenu},
    {"log", kaLog},
    {"screen", kaScreen},
    {"reset", kaReset},
    {"exit", kaExit},
    {"load", kaLoad},
    {"save", kaSave},
    {"view", kaView},
    {"config", kaConfig},
    {"minimize", kaMinimize},
    {"auto", kaAuto},
    {"skip", kaSkip},
    {"logskip", kaLogSkip},
    {"sceneskipload", kaSceneSkipLoad},
    {"sceneskipnoload", kaSceneSkipNoLoad},
    {"quicksave", kaQuickSave},
    {"quickload", kaQuickLoad},
    {"selectload", kaSelectLoad},
    {"scenereturn", kaSceneReturn},
    {"selectleft", kaSelectLeft},
    {"selectright", kaSelectRight},
    {"selectup", kaSelectUp},
    {"selectdown", kaSelectDown},
    {"custom", kaCustom},
};

// System buttons that ask the host directly, by their lower-cased action name.
struct TButtonRequest {
    const char* Name;
    uint8_t Request;
};
// SystemButtonAction tries these before the mode buttons; a name found here raises its request at
// once, with the button's second user string as the argument.
constexpr TButtonRequest kButtonRequests[] = {
    {"custom", srEnterSystem},
    {"screen", srFullScreen},
    {"log", srLog},
    {"config", srConfig},
    {"configvolume", srVolumePage},
    {"configvoice", srVoicePage},
    {"menu", srMenu},
    {"save", srSave},
    {"load", srLoad},
    {"reset", srResetConfirm},
    {"exit", srExitConfirm},
    {"minimize", srMinimize},
    {"quicksave", srQuickSave},
    {"quickload", srQuickLoad},
    {"selectload", srSelectLoad},
    {"scenereturn", srSceneReturn},
};

// System buttons that show a run mode: pressed again while checked, they end it.
struct TModeButton {
    const char* Name;
    uint8_t Request;
    TRunMode Mode;
};
constexpr TModeButton kModeButtons[] = {
    {"view", srView, TRunMode::View},
    {"auto", srAuto, TRunMode::Auto},
    {"skip", srSkip, TRunMode::Skip},
    {"logskip", srSkipRead, TRunMode::SkipRead},
};

// System buttons that are locked exactly while their bit is set.
struct TLockedButton {
    const char* Name;
    uint32_t Lock;
};
// For these names UpdateSystemButtons shows the button locked while the bit is set and never
// checked; "custom" and "selectload" are handled before this table.
constexpr TLockedButton kLockedButtons[] = {
    {"screen", lkScreen},     {"log", lkLog},        {"config", lkConfig},  {"menu", lkMenu},
    {"save", lkSave},         {"load", lkLoad},      {"reset", lkReset},    {"exit", lkReset},
    {"minimize", lkMinimize}, {"quicksave", lkSave}, {"quickload", lkLoad},
};

}  // namespace

// ---- frame step ----

void TKelScript::Execute(int32_t elapsed, bool inputAllowed) {
    // Only a request raised during this frame reaches the host.
    Request = srNone;
    RequestArgument.clear();
    // In view mode no pointer or key input reaches the objects, but a bound key still ends the
    // mode below.
    const bool inputOn = inputAllowed && State.RunMode != TRunMode::View;

    if (Links.Compositor && Links.WindowColor) {
        uint32_t bg = Links.Compositor->BackgroundColor();
        // The low and the third byte of the background change places: 0x00112233 becomes
        // 0x02332211.
        uint32_t color = 0x02000000u | ((bg & 0xFFu) << 16) | (bg & 0xFF00u) | ((bg >> 16) & 0xFFu);
        if (Links.WindowColor->Color() != color) Links.WindowColor->SetColor(color);
    }
    if (Links.Input) {
        Links.Input->SetCursorVisible(State.CursorVisible != 0);
        Links.Input->SetCursorHideTime(static_cast<int32_t>(State.CursorHideTime));
    }
    if (Objects) Objects->SetCursorWeights(State.CursorWeightX, State.CursorWeightY);

    // Skipping follows the run mode each frame; a skip-click can set it again for this frame only.
    Config().Config.Skipping = State.RunMode == TRunMode::Skip || State.RunMode == TRunMode::SkipRead;
    // Set to 4 by Click, it counts down one per frame.
    if (RecentClickFrames > 0) --RecentClickFrames;

    // Any bound key ends auto, skip and view; in view mode that is all the key does.
    int32_t number = 0;
    // A recognised binding also puts its label into RequestArgument.
    const int32_t action = ReadKeyAction(number);
    if (State.RunMode != TRunMode::Normal && action != kaNone) StopRunMode();

    if (inputOn && Links.Input) {
        const int32_t px = Links.Input->MouseX, py = Links.Input->MouseY;
        MouseMoveObjects(px, py);
        // Presses are passed on before the click action, so the objects see the press first.
        if (Links.Input->Check(1)) MouseDownObjects(px, py);  // left button pressed in this frame
        switch (action) {
            case kaClick:
                // Only this case passes the pointer, so only a real click can hit a system button;
                // the key clicks use kNoPoint, which Click routes straight to the wait.
                Click(px, py, false);
                break;
            case kaKeyClick:
                Click(kNoPoint, kNoPoint, false);
                break;
            case kaSkipClick:
                Click(kNoPoint, kNoPoint, false);
                Config().Config.Skipping = true;
                break;
            default:
                KeyAction(action, number);
        }
    }

    switch (State.RunMode) {
        case TRunMode::Auto:
            if (State.Locks & lkAuto) {
                StopRunMode();
            } else if (AutoModeWait() == 0) {
                TScriptRoutine* r = CurrentRoutine();
                // A WaitTime below 1 covers both an unlimited click wait (-1) and one that has run
                // out; a playing voice holds the page until it ends.
                if (r && (r->WaitState == wsClick || r->WaitState == wsMessagePage) && r->WaitTime < 1 &&
                    !VoicePlaying())
                    Click(kNoPoint, kNoPoint, true);
            }
            break;
        case TRunMode::Skip:
        case TRunMode::SkipRead:
            if (State.Locks & lkSkip) {
                StopRunMode();
            } else if (TScriptRoutine* r = CurrentRoutine(); r && r->WaitState > wsEvent) {
                Click(kNoPoint, kNoPoint, true);
            }
            break;
        default:
            break;
    }

    // Negative elapsed counts as 0, and the sum is taken in 64 bits so it stops at the cap instead
    // of wrapping.
    uint64_t clock = uint64_t{State.ScriptClock} + static_cast<uint32_t>(elapsed < 0 ? 0 : elapsed);
    State.ScriptClock =
        static_cast<uint32_t>(clock > TScriptStateBlock::kAllLocks ? TScriptStateBlock::kAllLocks : clock);
    // While this is above 0 the statement loop below does not run.
    if (FrameDelay > 0) --FrameDelay;
    // HoldFrames of 2 becomes 1 and this frame's time is dropped; on the next frame it becomes 0
    // and the time passes.
    if (HoldFrames > 0 && --HoldFrames > 0) elapsed = 0;
    // Time handed on by an ended stop or click wait is added after the hold, so it is never
    // dropped.
    elapsed += ExtraElapsed;
    ExtraElapsed = 0;

    // A wait without a limit holds -1 and keeps it. The clock wait holds a point on the script
    // clock, not a span: counting it down too would end the wait halfway there.
    if (TScriptRoutine* r = CurrentRoutine(); r && r->WaitTime > 0 && r->WaitState != wsClock) {
        r->WaitTime = Sub0(r->WaitTime, elapsed);
        r->WaitTime2 = Sub0(r->WaitTime2, elapsed);
    }

    // Buttons, camera, cursors, objects and the transition move only when time has passed.
    if (elapsed > 0) {
        UpdateSystemButtons();
        if (Links.Camera) Links.Camera->Advance(elapsed);
        // The cursor's motion is chosen from this frame's wait before the cursor advances; a label
        // set for the system cursor is applied after it.
        UpdateCursorLabel();
        if (Links.Cursor) Links.Cursor->Update(State.UpdateMask, elapsed);
        ApplyPendingCursorLabel();
        if (Links.SystemCursor) Links.SystemCursor->Update(State.UpdateMask, elapsed);
        if (Objects) {
            if (Links.Camera) Objects->SetCamera(Links.Camera->OffsetX(), Links.Camera->OffsetY());
            Objects->Update(State.UpdateMask, elapsed, CategoryRange(1, 11));
        }
        if (Links.Compositor) Links.Compositor->UpdateTransition(elapsed);
    }
    // Counted down with the same elapsed time, including carried time.
    AutoModeWait() = Sub0(AutoModeWait(), elapsed);

    if (Reader) {
        // A LinesPerFrame of 0 still runs one pass.
        const uint32_t budget = State.LinesPerFrame < 1 ? 1 : State.LinesPerFrame;
        int32_t place = -1;
        // A raised request or a set frame delay ends the frame's work, so the host sees the
        // request before more statements run.
        for (uint32_t pass = 0; pass < budget && FrameDelay <= 0 && Request == srNone; ++pass) {
            TScriptRoutine* r = CurrentRoutine();
            if (!r) break;
            if (r->WaitState == wsNone) {
                const std::string_view statement = Reader->NextStatement(place);
                ExecuteStatement(statement, place);
            } else {
                RunWaitTest(*r);
            }
            r = CurrentRoutine();
            // A wait state up to wsStop lets the loop go on and test it in the next pass of the
            // same frame; a higher one, no routine or a logged error ends the frame.
            if (!r || r->WaitState > wsStop || Log().ErrorFlag) break;
        }
    }
    // While skipping, the auto wait never holds.
    if (Config().Config.Skipping) AutoModeWait() = 0;
}

// The end test of a wait, run by one pass of the line loop; it sets the state to 0 when the wait
// is over. True when the pass ended the wait.
bool TKelScript::RunWaitTest(TScriptRoutine& r) {
    bool done = false;
    switch (r.WaitState) {
        case wsStop:
            // The stop's remaining time goes into the result; its second time is carried into the
            // next frame's elapsed.
            SetResultInt("ResultStopInt", 0, r.WaitTime);
            r.WaitTime = 0;
            ExtraElapsed += r.WaitTime2;
            r.WaitTime2 = 0;
            done = true;
            break;
        case wsEvent:
            // The event label runs as a subroutine on every pass until the wait runs out; its
            // statements count against the budget.
            if (r.WaitTime == 0)
                done = true;
            else
                CallSubroutineByLabel(r.EventLabel, r.EventArgument);
            break;
        case wsTimer:
        case wsClick:  // a limit of -1 never runs out
            done = r.WaitTime == 0;
            break;
        case wsClock:
            // Compared in 64 bits, so a negative WaitTime ends the wait at once against the
            // unsigned clock.
            done = int64_t{r.WaitTime} <= int64_t{State.ScriptClock};
            break;
        case wsSoundPosition: {
            // Without a sound service the state is 0, which ends the wait.
            const int32_t state = Links.Sound ? Links.Sound->StreamState(r.SoundChannel) : 0;
            // The playing time in ms, times 1000, against the wait time.
            done = state < 2 || (Links.Sound && int64_t{Links.Sound->StreamPlayingTimeMs(r.SoundChannel)} * 1000 >=
                                                    int64_t{r.WaitTime});
            break;
        }
        case wsMessageTyping:
        case wsMessagePage:
            // The state is taken again from the message windows: a full page, typing, or wsNone,
            // which ends the wait.
            r.WaitState = MessageWaitState();
            return r.WaitState == wsNone;
        case wsButton:
            if (r.WaitTime == 0) {
                // A button wait that runs out leaves an empty button name, 0 and an empty string
                // in the results.
                SetResultObj("ResultBtn", 0, "");
                SetResultInt("ResultBtnInt", 0, 0);
                SetResultStr("ResultBtnStr", 0, "");
                done = true;
            }
            break;
        case wsSoundEnd: {
            const int32_t state = Links.Sound ? Links.Sound->StreamState(r.SoundChannel) : 0;
            // Any state other than 2 or 3, including a missing sound service, ends the wait.
            done = state != 2 && state != 3;
            break;
        }
        default:
            // A state from a damaged save game: nothing can end it but a click or a jump.
            break;
    }
    if (done) r.WaitState = wsNone;
    return done;
}

TWaitState TKelScript::MessageWaitState() const {
    bool typing = false;
    // The first full page found is returned at once; typing counts only when no window has a full
    // page.
    for (int32_t i = 0; Objects && i < Objects->Count(); ++i) {
        if (Objects->KindAt(i) != TObjectKind::Message) continue;
        TKelObjectDataCustom* o = Objects->Item(i);
        auto* progress = dynamic_cast<IKelMessageProgress*>(o->ScreenObject());
        if (!progress) continue;
        if (progress->PageFull()) return wsMessagePage;
        typing = typing || progress->Typing();
    }
    return typing ? wsMessageTyping : wsNone;
}

bool TKelScript::VoicePlaying() const {
    if (!Links.Sound) return false;
    const int32_t n = Links.Sound->StreamChannelCount();
    for (int32_t ch = 0; ch < n; ++ch)
        if (Links.Sound->StreamGroup(ch) == 1 && Links.Sound->StreamState(ch) >= 2) return true;
    return false;
}

// ---- clicks ----

void TKelScript::Click(int32_t x, int32_t y, bool automatic) {
    // Frames in which the click counts as recent; a click taken by a system button clears it
    // again.
    RecentClickFrames = 4;
    AutoModeWait() = 0;
    // A click by the player ends auto and skip; the clicks that auto and skip make themselves keep
    // them going.
    if (!automatic) StopRunMode();
    // A click without a point never tests system buttons; one that hits a system button is used up
    // by it.
    if (!(x == kNoPoint && y == kNoPoint) && SystemButtonAction(x, y)) {
        RecentClickFrames = 0;
        return;
    }
    if (TScriptRoutine* r = CurrentRoutine()) ClickWait(*r, x, y);
}

void TKelScript::ClickWait(TScriptRoutine& r, int32_t x, int32_t y) {
    switch (r.WaitState) {
        case wsEvent:
            // A click on a game button clears the recent-click count, so the click is not also
            // taken as a plain click.
            if (Objects && Objects->HitTest(State.UpdateMask, x, y, kButtons)) RecentClickFrames = 0;
            break;
        case wsClick:
            // Time left in the second span is carried into the next frame, as at the stop wait.
            if (r.WaitTime2 > 0) ExtraElapsed += r.WaitTime2;
            // The remaining wait time is the result; an unlimited wait gives -1.
            SetResultInt("ResultClkInt", 0, r.WaitTime);
            r.WaitTime = 0;
            r.WaitTime2 = 0;
            r.WaitState = wsNone;
            break;
        case wsClock:
        case wsSoundPosition: {
            int32_t at = static_cast<int32_t>(State.ScriptClock);
            if (r.WaitState == wsSoundPosition)
                at = Thousandfold(Links.Sound ? Links.Sound->StreamPlayingTimeMs(r.SoundChannel) : 0);
            SetResultInt("ResultClkInt", 0, at);
            // Without a click label the click only sets the result and the wait goes on.
            if (!r.ClickLabel.empty()) {
                std::string label = r.ClickLabel;
                r.WaitState = wsNone;
                ExecuteLine("\\jmp," + label);
            }
            break;
        }
        case wsMessageTyping:
        case wsMessagePage:
            // The all-bits mask tests message windows whatever the update mask holds.
            if (Objects) Objects->HitTest(0xFFFFFFFFu, x, y, kMessageWindows);
            break;
        case wsButton: {
            if (State.RunMode != TRunMode::Normal) StopRunMode();
            // A button wait ends only on a hit button; a click elsewhere leaves it waiting.
            TKelObjectDataCustom* hit = Objects ? Objects->HitTest(State.UpdateMask, x, y, kButtons) : nullptr;
            if (!hit) break;
            std::string name = hit->Name();
            IKelUserData* data = UserData(hit);
            int32_t ints[4] = {0, 0, 0, 0};
            std::string strs[4];
            // The user values are copied before the routine is looked up again.
            for (int32_t i = 0; data && i < 4; ++i) {
                ints[i] = data->UserInt(i);
                strs[i] = data->UserString(i);
            }
            // The button's click event may have run script: the routine is looked up again.
            TScriptRoutine* now = CurrentRoutine();
            if (!now || now->WaitState != wsButton) break;
            now->WaitState = wsNone;
            now->WaitTime = 0;
            SetResultObj("ResultBtn", 0, name);
            for (int32_t i = 0; i < 4; ++i) {
                SetResultInt("ResultBtnInt", i, ints[i]);
                SetResultStr("ResultBtnStr", i, strs[i]);
            }
            break;
        }
        case wsSoundEnd:
            r.WaitState = wsNone;
            break;
        default:
            break;
    }
}

// ---- key actions ----

int32_t TKelScript::KeyActionCode(std::string_view actionName) {
    std::string low = ClassLib::LowerAscii(actionName);
    for (const auto& a : kKeyActionNames)
        if (low == a.Name) return a.Code;
    return kaNone;
}

int32_t TKelScript::ReadKeyAction(int32_t& number) {
    number = 0;
    TSystemKeyData* key = SystemKeys ? SystemKeys->GetPressed() : nullptr;
    if (!key) return kaNone;
    const int32_t code = KeyActionCode(key->ActionName);
    if (code == kaNone) return kaNone;
    RequestArgument = key->Label;
    int64_t v = 0;
    // A number that does not parse or lies outside 32 bits leaves 0: "4294967296" gives 0.
    if (KelCalculationLib::TryStrToInt64(key->NumberText, v) && v >= INT32_MIN && v <= INT32_MAX)
        number = static_cast<int32_t>(v);
    return code;
}

void TKelScript::KeyAction(int32_t action, int32_t number) {
    switch (action) {
        case kaSelectLeft:
            SelectLeft();
            return;
        case kaSelectRight:
            SelectRight();
            return;
        case kaSelectUp:
            SelectUp();
            return;
        case kaSelectDown:
            SelectDown();
            return;
        case kaCustom:
            // The number is a mask on the custom locks: 4 against locks 6 shares a bit, so no
            // request is raised.
            if ((State.CustomLocks & static_cast<uint32_t>(number)) == 0) Request = srEnterSystem;
            return;
        default:
            break;
    }
    for (const auto& k : kKeyRequests)
        if (k.Action == action) {
            // A locked action raises nothing, and later rows are never tried.
            if ((State.Locks & k.Lock) == 0) Request = k.Request;
            return;
        }
}

void TKelScript::StopRunMode() {
    State.RunMode = TRunMode::Normal;
    Config().Config.Skipping = false;
}

// ---- pointer ----

void TKelScript::MouseMoveObjects(int32_t x, int32_t y) {
    if (!Objects) return;
    TScriptRoutine* r = CurrentRoutine();
    const bool waitsForObjects = r && (r->WaitState == wsEvent || r->WaitState == wsButton);
    // Outside event and button waits only system objects react, so game buttons stay inert during
    // text.
    Objects->MouseMove(State.UpdateMask, x, y, waitsForObjects ? kSystemObjects | kGameObjects : kSystemObjects);
}

void TKelScript::MouseDownObjects(int32_t x, int32_t y) {
    if (!Objects) return;
    TScriptRoutine* r = CurrentRoutine();
    const bool waitsForObjects = r && (r->WaitState == wsEvent || r->WaitState == wsButton);
    Objects->MouseDown(State.UpdateMask, x, y, waitsForObjects ? kSystemObjects | kGameObjects : kSystemObjects);
}

void TKelScript::MoveFocus(int32_t vStep, int32_t hStep) {
    if (!Objects || !Links.Input) return;
    // The focus moves by the given steps among the objects and the mouse is put on the new point.
    TKelPoint p = Objects->MoveCursor(Links.Input->MouseX, Links.Input->MouseY, State.UpdateMask,
                                      Config().Config.ScreenWidth, Config().Config.ScreenHeight, vStep, hStep);
    Links.Input->SetMousePos(p.X, p.Y);
}

// ---- system buttons ----

void TKelScript::UpdateSystemButtons() {
    for (int32_t i = 0; Objects && i < Objects->Count(); ++i) {
        if (Objects->KindAt(i) != TObjectKind::SysButton) continue;
        TKelObjectDataCustom* o = Objects->Item(i);
        IKelUserData* data = UserData(o);
        auto* button = dynamic_cast<IKelButtonState*>(o->ScreenObject());
        const std::string name = ActionName(data);
        if (!button || name.empty()) continue;
        auto show = [button](bool locked, bool checked) {
            button->SetLocked(locked);
            button->SetChecked(checked);
        };
        if (name == "custom") {
            // The first user int is the lock mask and the second the checked mask, both tested
            // against the custom bits.
            if (State.CustomLocks & static_cast<uint32_t>(data->UserInt(0)))
                show(true, false);
            else
                show(false, (State.CustomStates & static_cast<uint32_t>(data->UserInt(1))) != 0);
            continue;
        }
        if (name == "selectload") {
            // Called each frame, so the file is tested about every 40th frame.
            show((State.Locks & lkLoad) != 0 || !SelectSaveExists(false), false);
            continue;
        }
        for (const auto& b : kLockedButtons)
            if (name == b.Name) show((State.Locks & b.Lock) != 0, false);
        for (const auto& m : kModeButtons) {
            if (name != m.Name) continue;
            bool allowed = m.Mode == TRunMode::View   ? IsViewAllowed()
                           : m.Mode == TRunMode::Auto ? IsAutoAllowed()
                           : m.Mode == TRunMode::Skip ? IsSkipAllowed()
                                                      : IsSceneLabelSkipAllowed();
            // A mode button is checked exactly while its mode runs, and shown locked while the
            // mode is not allowed.
            if (allowed)
                show(false, State.RunMode == m.Mode);
            else
                show(true, false);
        }
    }
}

bool TKelScript::SystemButtonAction(int32_t x, int32_t y) {
    if (!Objects) return false;
    TKelObjectDataCustom* hit = Objects->HitTest(State.UpdateMask, x, y, kSystemButtons);
    if (!hit) return false;
    const std::string objectName = hit->Name();
    IKelUserData* data = UserData(hit);
    const std::string name = ActionName(data);
    // The second user string becomes the request argument of either table.
    const std::string label = data ? data->UserString(1) : std::string();
    // The pressed look is shown before the host acts.
    Objects->Update(State.UpdateMask, kPressedLookMs, kSystemButtons);
    if (Links.Clock) Links.Clock->SleepMs(kPressedLookMs);

    for (const auto& b : kButtonRequests)
        if (name == b.Name) {
            RequestArgument = label;
            Request = b.Request;
            // Forced, so the file is tested at once rather than from the count.
            if (b.Request == srSelectLoad) SelectSaveExists(true);
            return true;
        }
    for (const auto& m : kModeButtons)
        if (name == m.Name) {
            RequestArgument = label;
            // The button is looked up again by name after the update and the sleep.
            TKelObjectDataCustom* still = Objects->Find(objectName);
            auto* button = still ? dynamic_cast<IKelButtonState*>(still->ScreenObject()) : nullptr;
            // Pressing a checked mode button ends the mode and raises no request.
            if (button && button->Checked()) {
                StopRunMode();
                button->SetChecked(false);
            } else {
                Request = m.Request;
                if (button) button->SetChecked(true);
            }
            return true;
        }
    return false;
}

// ---- cursors ----

void TKelScript::UpdateCursorLabel() {
    if (!Links.Cursor) return;
    const TScriptRoutine* r = CurrentRoutine();
    const TRunMode mode = State.RunMode;
    const char* name = "*Default";
    switch (r ? r->WaitState : wsNone) {
        case wsTimer:
            if (mode == TRunMode::Normal) name = "*OnWait";
            break;
        case wsClick:
            // The idle click motions are shown only for unlimited click waits; a timed one keeps
            // the default.
            if (r->WaitTime < 0 && mode == TRunMode::Normal)
                name = "*OnClick";
            else if (r->WaitTime < 0 && mode == TRunMode::Auto)
                name = "*OnAuto";
            break;
        case wsMessageTyping:
            if (mode == TRunMode::Normal) name = "*OnMessage";
            break;
        case wsMessagePage:
            if (mode == TRunMode::Normal)
                name = "*OnScroll";
            else if (mode == TRunMode::Auto)
                name = "*OnAuto";
            break;
        case wsButton:
            name = "*OnButton";
            break;
        case wsSoundEnd:
            if (mode == TRunMode::Normal) name = "*OnWave";
            break;
        default:
            break;
    }
    std::string motion = name;
    // A motion the cursor lacks falls back to "*Default".
    if (!Links.Cursor->HasMotion(motion)) motion = "*Default";
    Links.Cursor->SetMotion(motion, false);
}

void TKelScript::ApplyPendingCursorLabel() {
    // The label is applied once and then cleared.
    if (!Links.SystemCursor || PendingCursorLabel.empty()) return;
    Links.SystemCursor->SetMotion(PendingCursorLabel, true);
    PendingCursorLabel.clear();
}

// ---- permissions and the scene return ----

namespace {
bool InButtonWait(const TKelScript& s) {
    // The top routine of the thread is tested here, where the frame code tests the current
    // routine.
    const TScriptRoutine* r = s.Thread ? s.Thread->TopRoutine() : nullptr;
    return r && r->WaitState == wsButton;
}
}  // namespace

bool TKelScript::IsViewAllowed() const {
    return (State.Locks & lkView) == 0;
}

bool TKelScript::IsAutoAllowed() const {
    return !InButtonWait(*this) && (State.Locks & lkAuto) == 0;
}

bool TKelScript::IsSkipAllowed() const {
    return !InButtonWait(*this) && (State.Locks & lkSkip) == 0;
}

bool TKelScript::IsSceneLabelSkipAllowed() const {
    // Scene skipping also needs the current scene line to be in the read-text log already.
    return !InButtonWait(*this) && (State.Locks & lkSkip) == 0 && IsReadPosition();
}

bool TKelScript::IsReadPosition() const {
    if (!Links.ReadTextLog || !Reader) return false;
    // The scene: the current label when it is a scene label, else the innermost routine that
    // returns into one.
    std::string key;
    int32_t line = 0;
    const std::string label = Reader->GetLabelName();
    if (KelScriptLib::IsSceneLabel(label)) {
        key = Reader->GetFileName() + label;
        line = Reader->GetLineInLabel();
    } else {
        const TScriptBlock* root = nullptr;
        // Routines are scanned from the last one back, and the first whose root block is a scene
        // label wins.
        for (int32_t i = Thread ? Thread->Count() - 1 : -1; i >= 0 && !root; --i) {
            const TScriptBlock* b = Thread->Routine(i)->Block(0);
            if (b && KelScriptLib::IsSceneLabel(b->LabelName)) root = b;
        }
        if (!root) return false;
        key = root->FileName + root->LabelName;
        line = root->LineInLabel;
    }
    // Read when the log has more lines for the scene than the current offset: a count of 12 covers
    // offsets 0 to 11.
    return Links.ReadTextLog->GetCount(key) > line;
}

bool TKelScript::IsSceneSkipEnabled() const {
    return (State.Locks & lkJump) == 0 && State.SceneSkipEnabled != 0;
}

bool TKelScript::CanSceneReturn() const {
    // The label is run as part of a statement: a text that would end it and start others is none.
    return (State.Locks & lkJump) == 0 && Reader && Thread && KelScriptLib::CanBeLabel(State.SceneReturnLabel) &&
           !ClassLib::SameTextAscii(Reader->GetLabelName(), State.SceneReturnLabel) &&
           Thread->FindRoutineByLabel(State.SceneReturnLabel) >= 0;
}

bool TKelScript::SceneReturn() {
    if (!CanSceneReturn()) return false;
    ExecuteCommandString("\\ret," + State.SceneReturnLabel);
    // The routine returned to starts without a wait, so the next pass runs its next statement.
    if (TScriptRoutine* r = CurrentRoutine()) {
        r->WaitState = wsNone;
        r->WaitTime = 0;
        r->WaitTime2 = 0;
    }
    return true;
}

// ---- save files ----

bool TKelScript::CheckSaveDirectory(const TFileRoot& root, const std::string& folder) {
    // A missing folder is created; false only when that fails.
    return root.DirectoryExists(folder) || root.ForceDirectories(folder);
}

bool TKelScript::SaveFileExists(const TFileRoot& root, const std::string& name) {
    const std::string path = KelSaveData::SaveFilePath(name);
    return !path.empty() && root.FileExists(path);
}

bool TKelScript::DeleteSaveFile(const TFileRoot& root, const std::string& name) {
    const std::string path = KelSaveData::SaveFilePath(name);
    return !path.empty() && root.DeleteFile(path);
}

bool TKelScript::SelectSaveExists(bool force) {
    // With a count of 38, the next call makes it 39 and returns the known answer; the call after
    // that reaches 40, tests the file and resets the count.
    if (++SelectSaveCheckCount < kSelectSaveRecheck && !force) return SelectSaveKnown != 0;
    SelectSaveKnown = Links.Files && SaveFileExists(*Links.Files, kSelectSaveFile) ? 1 : 0;
    SelectSaveCheckCount = 0;
    return SelectSaveKnown != 0;
}

// ---- label-log feeds ----

void TKelScript::OnPathFileFound(const std::string& name) {
    uLabelLog::FileUseFeed(Links.FileUseLog, FileLogSuspended != 0, FileLogPatterns, name);
}

void TKelScript::OnReaderLine(const std::string& key, int32_t lineOffset) {
    // When the feed reports true, any auto or skip mode ends.
    if (uLabelLog::ReadTextFeed(Links.ReadTextLog, ReadLogSuspended != 0, key, lineOffset, State.RunMode))
        StopRunMode();
}
