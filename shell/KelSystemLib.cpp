/*
 * Runs the engine's game loop around two script interpreters: the game script, and a system script
 * set up with the game script as its parent. Setup wires the pack hooks, input, logs, plug-ins and
 * both interpreters, then builds the menu, log and file screens on the game script; Start resets
 * and jumps to the first label. Each Frame runs RunFrame under an exception guard. There the
 * limiter decides whether a frame is due, and RunMode dispatches on the current mode to the
 * scripts, the screens, the confirmations or the configuration dialog. Script requests pass
 * through DoRequest, and SetMode restarts the per-mode frame count that OpenScreen relies on.
 */
#include "shell/KelSystemLib.h"

#include <algorithm>
#include <exception>
#include <new>

#include "foundation/GameContext.h"
#include "foundation/PackLib.h"
#include "foundation/ShiftJis.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uDialogMisc.h"
#include "foundation/uInputDevice.h"
#include "foundation/uMisc_Math.h"
#include "media/MediaContext.h"
#include "media/uSoundLib.h"
#include "objects/KelLogdataLib.h"
#include "objects/KelObjectKinds.h"
#include "objects/ScriptObjectDLL.h"
#include "platform/Clock.h"
#include "platform/Encoding.h"
#include "platform/FileRoot.h"
#include "platform/FileSystem.h"
#include "script/KelScriptLib.h"
#include "script/uLabelLog.h"
#include "shell/EngineSaves.h"
#include "shell/FramePresenter.h"
#include "shell/KelFileSelect.h"
#include "shell/KelLogLib.h"
#include "shell/KelMenuLib.h"
#include "shell/KelQuickLoad.h"
#include "shell/SystemScreen.h"
#include "shell/VirtualFiles.h"

using namespace KelSystemLib;

namespace {

// The idle time a frame must have left for a step of readying the system screens.
constexpr int64_t kPrepareSlackMs = 4;

// The set-up's one-button dialogs, texts from the message table, over the main window.
class TScriptDialogLink final : public IScriptDialogs {
public:
    // Keeps references to the host and the message table, which must outlive it, and its own copy
    // of the dialog host.
    TScriptDialogLink(IKelHost& host, const TStringList& messages, const TDialogHost& dialogs)
        : Host(host), Messages(messages), Dialogs(dialogs) {}
    void ShowMessage(const std::string& messageKey, const std::string& buttonKey) override {
        // Both keys are looked up in the message table; the dialog gets an empty title and the
        // host's dialog owner.
        uDialogMisc::ShowDialog1(Dialogs, "", Messages.Values(messageKey), Messages.Values(buttonKey),
                                 Host.DialogOwner());
    }

private:
    IKelHost& Host;
    const TStringList& Messages;
    TDialogHost Dialogs;
};

std::string GoCommand(std::string_view label, std::string_view file) {
    // Builds one script statement: label "@@top" and file "StartUp.s" give
    // \go,"@@top","StartUp.s". Nothing is escaped, which is why callers check with GoFits first.
    return "\\go,\"" + std::string(label) + "\",\"" + std::string(file) + "\"";
}

// Whether a label and a file can go into GoCommand: between its quotes they must stay, or the
// rest of them would run as statements of their own. Labels and file names that a key binding, a
// button or a variable hands on may come from a save, which anyone can write. A warning says why
// a jump is not made.
bool GoFits(TErrorLog& log, std::string_view label, std::string_view file) {
    bool fits = KelScriptLib::CanBeLabel(label);
    for (char c : file)
        fits = fits && c != '"' && static_cast<uint8_t>(c) >= 0x20;
    if (!fits) log.WriteErrorLog("[WARNING]:ラベルかファイル名として使えない文字を含むため、ジャンプしません"_sj);
    return fits;
}

}  // namespace

// ---- limiter arithmetic and caption ----

namespace KelSystemLib {

int32_t FramePeriod(int32_t fpsLimit, bool skipping) {
    // Milliseconds per frame, with limits below 10 counted as 10: 60 gives 16 and 5 gives 100.
    // Skipping gives 0, so a frame runs as soon as any millisecond has passed.
    return skipping ? 0 : 1000 / std::max(fpsLimit, 10);
}

// The clock is 32 bits wide and wraps after 49.7 days; the difference is taken modulo 2^32 so a
// wrap between two frames is one ordinary step, not a stop of all frames for the next 49 days.
int64_t ElapsedSince(int64_t lastFrameTime, int64_t now) {
    // With lastFrameTime 0xFFFFFFF0 and now 0x10 after the wrap, the result is 0x20, that is 32
    // ms.
    return static_cast<int64_t>(
        static_cast<uint32_t>(static_cast<uint64_t>(now) - static_cast<uint64_t>(lastFrameTime)));
}

int64_t Remaining(int32_t period, int64_t elapsed) {
    // Zero or positive means the frame is not yet due; negative means it is overdue by that many
    // milliseconds.
    return period - elapsed;
}

// Sleeping is coarse, so the final 4 ms before a frame is due are spent in idle calls that come
// back at once; that keeps the start of each frame near its time. The longest sleep is 97 ms.
uint32_t SleepFor(int64_t remaining) {
    // Traced: 20 ms left sleeps 17, 5 sleeps 2, and 4 or less sleeps 0. Anything above 100 is cut
    // to 100 and sleeps 97.
    remaining = std::min<int64_t>(remaining, 100);
    return remaining > 4 ? static_cast<uint32_t>(remaining - 3) : 0;
}

int32_t ClampDelta(int64_t elapsed) {
    // A reading of 0 ms still counts as 1, and a 10 s pause counts as 5000, so scripts never get a
    // zero or an unbounded step.
    return static_cast<int32_t>(std::clamp<int64_t>(elapsed, 1, 5000));
}

std::string BuildCaption(std::string_view format, int32_t fpsLimit, int32_t delta, int32_t busyAverage) {
    // The shown rate is capped at the limit: delta 20 with limit 60 shows 50, and delta 10 shows
    // 60.
    const int32_t fps = std::min(fpsLimit, 1000 / std::max(delta, 1));
    // 1000 div "FPSLimit" is 0 (or undefined) for limits outside -1000..1000 and for 0: the
    // figure is then 0.
    const int32_t period = fpsLimit == 0 ? 0 : 1000 / fpsLimit;
    // Busy share of the frame period in percent, capped at 100: busy 8 ms at limit 60 (period 16)
    // gives 50. The product is taken in 64 bits before dividing.
    const int32_t cpu = period == 0 ? 0 : std::min(static_cast<int32_t>(int64_t{busyAverage} * 100 / period), 100);
    std::string s = ShiftJis::ReplaceMarker(format, "%%%fps", std::to_string(fps));
    s = ShiftJis::ReplaceMarker(s, "%%%limit", std::to_string(fpsLimit));
    return ShiftJis::ReplaceMarker(s, "%%%cpu", std::to_string(cpu));
}

bool LoadGameData(TSystemConfig& config, const TPackSet& packs, TErrorLog* log) {
    // Only the system settings are required. Missing user defaults leave a warning when a log is
    // given, and the call still returns true.
    if (!config.LoadSystemSettings(packs)) return false;
    if (!config.LoadUserDefaults(packs) && log)
        log->WriteErrorLog("[WARNING]:設定ファイルを読めません："_sj + SystemConfigLib::kDefaultConfigFile);
    return true;
}

}  // namespace KelSystemLib

// ---- life cycle ----

TKelSystem::TKelSystem(TGameContext& context, TKelSystemLinks links)
    : Context(context),
      Links(std::move(links)),
      SoundValue(std::move(Links.Sound)),
      ConfigForm(std::move(Links.ConfigForm)),
      MovieValue(std::move(Links.Movie)),
      QuickSaves(std::move(Links.QuickSaves)) {}

TKelSystem::~TKelSystem() {
    // Sound is made inactive first. The screens go before the game interpreter they were built on.
    if (SoundValue) SoundValue->SetActive(false);
    Menu.reset();
    Log.reset();
    ConfigForm.reset();
    FileSelect.reset();
    // The system interpreter reads its system variables from the game interpreter's table; it is
    // let go of that table before the table goes.
    if (SystemScriptValue && SystemScriptValue->Variables) SystemScriptValue->Variables->UseSystemTableOf(nullptr);
    GameScriptValue.reset();
    SystemScriptValue.reset();
    LabelLogs[0].reset();
    LabelLogs[1].reset();
    MovieValue.reset();
    SoundValue.reset();
    Input.reset();
    LogDataValue.reset();
    // After the interpreters: their plug-in objects still call into the libraries when freed.
    DllObjects.reset();
    MovieState.reset();
    // The display's reset callbacks capture this object and are cleared before it goes.
    if (DirectXPack) DirectXPack->SetDisplayResetEvents(nullptr, nullptr);
    // Host is set only by Setup, which is also where the pack hooks capturing this object are
    // installed.
    if (Host) {
        Context.Packs.FileExistsHook = nullptr;
        Context.Packs.LoadFileHook = nullptr;
    }
}

bool TKelSystem::SetupScript(TKelScript& script, TKelScript* parent) {
    // Hands the interpreter every service the system owns. Input, ScriptDialogs, the label logs,
    // SaveFolder and DllObjects are read here, so any not yet made are passed as null. The system
    // interpreter gets the game interpreter as parent.
    script.Kinds = &Kinds;
    TScriptLinks links;
    links.Context = &Context;
    links.Media = Links.Media;
    links.DialogOwner = Host ? Host->DialogOwner() : nullptr;
    links.Forms = Links.ScriptForms;
    links.Input = Input.get();
    links.Dialogs = ScriptDialogs.get();
    links.ReadTextLog = LabelLogs[0].get();
    links.FileUseLog = LabelLogs[1].get();
    links.Movie = MovieValue ? MovieValue->Object() : nullptr;
    links.BackLog = LogDataValue.get();
    links.SaveData = SaveFolder.get();
    links.Clipboard = Host ? Host->Clipboard() : nullptr;
    links.Desktop = Host ? Host->Desktop() : nullptr;
    links.Files = Links.Files;
    links.Clock = Links.Clock;
    links.MessageForms = Links.MessageForms;
    links.Title = Links.Title;
    links.LineReplacer = Links.LineReplacer;
    links.RegExp = Links.RegExp;
    links.Plugins = DllObjects.get();
    if (SoundValue) {
        links.Sound = SoundValue->ScriptSound();
        links.SoundLibrary = SoundValue->Library();
    }
    if (!script.Setup(links, parent)) return false;
    return true;
}

bool TKelSystem::Setup(IKelHost& host, IKelDisplay* display) {
    Host = &host;
    // The hooks go in before the reads below go through the packs.
    Context.Packs.FileExistsHook = [this](const std::string& name) { return VirtualFileExists(name); };
    Context.Packs.LoadFileHook = [this](const std::string& name) { return VirtualFileOpen(name); };
    DirectXPack = display;

    Context.Random.LoadRandomTable(Context.Packs);
    Context.Config.LoadSpeakerLists(Context.Packs);
    Context.Config.LoadFontCandidateLists(Context.Packs);

    // A plug-in library that cannot be bound raises here and ends the set-up.
    DllObjects = std::make_unique<TKelDLLCustomObject>(
        Context.Config.Config, Links.Files ? Links.Files->Folder() : FileSystem::CurrentFolder());
    LogDataValue = std::make_unique<TKelLogData>();
    // Links.Clock is dereferenced unchecked here and in every frame, so a clock must be supplied.
    Input = std::make_unique<TInput>(host.InputSource(), *Links.Clock);
    ScriptDialogs = std::make_unique<TScriptDialogLink>(host, Context.Config.MessageTable, DialogHost());
    LabelLogs[0] = std::make_unique<TLabelLog>();
    LabelLogs[1] = std::make_unique<TLabelLog>();

    // Every object kind and word both interpreters know; save games and permission tests go through
    // the interpreters' own routines.
    KelObjectKinds::RegisterAll(Kinds);
    SaveFolder = std::make_unique<TKelSaveLink>(*this);
    GameStateValue = std::make_unique<TKelGameState>();
    Presenter = std::make_unique<TKelGraphicPresenter>(display, Links.Media ? &Links.Media->Interlace : nullptr);

    GameScriptValue = std::make_unique<TKelScript>();
    // The game interpreter is set up first, because the system one is set up with it as parent.
    if (!SetupScript(*GameScriptValue, nullptr)) return false;
    SystemScriptValue = std::make_unique<TKelScript>();
    if (!SetupScript(*SystemScriptValue, GameScriptValue.get())) return false;

    if (ConfigForm) {
        // Fonts, volumes, message alpha, cache sizes and the CRC check are applied to the new
        // interpreter once here; Start calls ApplyConfig later.
        ConfigForm->Init(GameScriptValue.get(), SoundValue.get());
        ConfigForm->ApplyFonts();
        ConfigForm->ApplyVolumes();
        ConfigForm->ApplyMessageAlpha();
        ConfigForm->ApplyCacheSizes();
        ConfigForm->ApplyCrcCheck();
    }
    // Screens already present are kept; only missing ones are built on the game interpreter.
    if (!Menu) Menu = std::make_unique<TKelMenu>(*GameScriptValue);
    if (!Log) Log = std::make_unique<TKelLog>(*GameScriptValue);
    if (!FileSelect)
        FileSelect = std::make_unique<TKelFileselect>(*GameScriptValue, [this] { return QuickSaves.get(); });
    SystemScreen::ShareSnapshot({Menu.get(), Log.get(), FileSelect.get()});
    // Without forms to show the quick-load window on, nothing is chosen from it.
    if (!QuickSaves && Links.Files)
        QuickSaves = std::make_unique<TKelQuickSaves>(*Links.Files, Context.Config.Config, Context.Packs, nullptr,
                                                      host.DialogOwner(), &Context.Log);
    if (DirectXPack)
        DirectXPack->SetDisplayResetEvents([this] { BeforeDisplayReset(); }, [this] { AfterDisplayReset(); });

    // Setup ends idle, active, and with the caption and busy figures restarted; no script runs
    // until Reset in Start sets the game mode.
    SetMode(kmIdle, 0);
    ActiveValue = true;
    CaptionElapsed = 0;
    BusyAverage = 0;
    return true;
}

void TKelSystem::Start() {
    if (ConfigForm) ConfigForm->ApplyConfig();
    CursorAutoHideOff();
    // What the start-up found wrong with the game's files stays at the head of the run's error
    // log; resetting empties only what the scripts logged.
    Context.Log.KeepStartUpLines();
    // Reset puts the system in game-script mode and clears the error state before the jump below
    // replaces its own.
    Reset("", "");
    // A jump runs no lines, so the first frame begins at "@@top"; later resets begin at "@@reset".
    GameScriptValue->ExecuteCommandString(GoCommand("@@top", "StartUp.s"));
}

void TKelSystem::SetActive(bool active) {
    // Unchanged activity is ignored, so the sound is told only of real changes.
    if (active == ActiveValue) return;
    if (SoundValue) SoundValue->SetActive(active);
    ActiveValue = active;
}

TKelScript* TKelSystem::CurrentScript() {
    // Every mode but kmSystemScript, screens and dialogs included, runs and draws through the game
    // interpreter.
    return ModeValue == kmSystemScript ? SystemScriptValue.get() : GameScriptValue.get();
}

void TKelSystem::SetMode(uint8_t mode, int32_t parameter) {
    ModeValue = mode;
    ModeParameterValue = parameter;
    // RunFrame raises this after each run frame. So when the mode changes during a frame, the
    // count is 1 in the first frame run in the new mode, the only frame in which OpenScreen opens
    // its screen.
    FramesInModeValue = 0;
}

namespace {
VirtualFiles::TImportReach ImportReach(const TPackSet& packs) {
    // Names that came from a save reach only the game folder; otherwise any path is allowed.
    return packs.NamesFromSave() ? VirtualFiles::TImportReach::GameFolder : VirtualFiles::TImportReach::AnyPath;
}
}  // namespace

bool TKelSystem::VirtualFileExists(const std::string& name) {
    return VirtualFiles::Exists(Links.Files, name, ImportReach(Context.Packs));
}

std::unique_ptr<TMemoryStream> TKelSystem::VirtualFileOpen(const std::string& name) {
    return VirtualFiles::Open(Links.Files, Context.Config.Config.CodeKey, name, GameScriptValue.get(),
                              SystemScriptValue.get(), ImportReach(Context.Packs));
}

// ---- the frame ----

uint8_t TKelSystem::Frame() {
    uint8_t result = 0;
    // RunFrame's value is returned only when it finished without an exception.
    if (RunGuarded([&] { result = RunFrame(); })) return result;
    // The first failure stops the script as an error does; one while the error screen is up ends
    // the game.
    if (ErrorStateValue == 0) return ModeValue;
    SetMode(kmExit);
    return kmExit;
}

bool TKelSystem::RunGuarded(const std::function<void()>& step) {
    // bad_alloc is caught ahead of the general case so the fixed out-of-memory message is logged
    // instead of its what() text. Exceptions not derived from std::exception pass through.
    try {
        step();
        return true;
    } catch (const std::bad_alloc&) {
        LogFailure(nullptr);
    } catch (const std::exception& e) {
        LogFailure(e.what());
    }
    return false;
}

// Logging allocates as well, and may fail again while memory is short: the flag is raised all
// the same, so that the script stays stopped.
void TKelSystem::LogFailure(const char* what) {
    try {
        Context.Log.ErrorLog(what ? "内部エラー："_sj + what : "メモリが足りません。"_sj);
    } catch (...) {
        Context.Log.ErrorFlag = true;
    }
}

uint8_t TKelSystem::RunFrame() {
    uint8_t result = 0;
    // The clock is read once, and this reading becomes the frame's start time if a frame runs.
    const int64_t now = Links.Clock->NowMs();
    const int32_t period = FramePeriod(Context.Config.Config.FPSLimit, Context.Config.Config.Skipping);
    const int64_t elapsed = ElapsedSince(LastFrameTimeValue, now);
    const int64_t remaining = Remaining(period, elapsed);
    // Not due yet. With period 16 and 10 ms elapsed, 6 ms remain: a preparation step may run, then
    // SleepFor(6) sleeps 3 ms, and 0 is returned without a frame. Elapsed equal to the period
    // still waits; the frame runs once elapsed exceeds it.
    if (remaining >= 0) {
        // Idle time once the game shows its frames readies the system screens, a step a frame;
        // the sleep takes what is left.
        const bool playing = (ModeValue == kmGameScript || ModeValue == kmSystemScript) && FramesInModeValue > 1;
        int64_t left = remaining;
        if (playing && ActiveValue && !ErrorStateValue && remaining >= kPrepareSlackMs &&
            SystemScreen::PrepareStep({Menu.get(), Log.get(), FileSelect.get()}))
            left = Remaining(period, ElapsedSince(LastFrameTimeValue, Links.Clock->NowMs()));
        if (left < 0) return 0;
        if (uint32_t ms = SleepFor(left)) Links.Clock->SleepMs(ms);
        return 0;
    }
    const int32_t delta = ClampDelta(elapsed);
    // The frame start moves to this reading, so periods are measured start to start and the
    // scripts' step is the clamped time between starts.
    LastFrameTimeValue = now;
    const int64_t frameStart = now;
    // A stream that failed to decode on the mixer's thread is reported here, in the frame after.
    if (TSound* library = SoundValue ? SoundValue->Library() : nullptr) library->LogDecodeErrors();

    // A raised error flag switches the error state on. DrawErrorScreen later lowers the flag, but
    // the state stays on until Reset.
    if (Context.Log.ErrorFlag) ErrorStateValue = kErrorStateOn;
    // The configuration dialog and the error screen wait while the window is inactive, and an
    // inactive system runs no frame. Both return before the frame counter and caption are touched.
    if ((ModeValue == kmConfigDialog || ErrorStateValue) && Host && !Host->IsActiveWindow()) return 0;
    if (!ActiveValue) return 0;

    if (Presenter) Presenter->ToggleInterlaceField();
    RunMode(delta);
    // RunScript returns at once in the error state; this draws the script and the error list over
    // it.
    if (ErrorStateValue) DrawErrorScreen();

    result = ModeValue;
    // Counts run frames in the current mode; a SetMode made inside RunMode has reset it just
    // before this raise.
    ++FramesInModeValue;

    const int32_t busy = static_cast<int32_t>(ElapsedSince(frameStart, Links.Clock->NowMs()));
    // Running average that weights the newest frame by half: a previous 10 ms and 4 ms this frame
    // give 7.
    BusyAverage = (BusyAverage + busy) / 2;
    CaptionElapsed += delta;
    // Once more than 1000 ms of frame steps have added up, the caption is rebuilt and the average
    // restarts from this frame's busy time.
    if (CaptionElapsed > 1000) {
        const int32_t fps = Context.Config.Config.FPSLimit;
        if (Host) Host->SetCaption(BuildCaption(Context.Config.Config.FormCaption, fps, delta, BusyAverage));
        CaptionElapsed = 0;
        BusyAverage = busy;
    }
    return result;
}

void TKelSystem::RunMode(int32_t elapsed) {
    // Modes not listed, idle among them, do nothing in a frame.
    switch (ModeValue) {
        case kmConfirmExit:
            ConfirmExit();
            break;
        case kmExit:
            DoExit();
            break;
        case kmConfirmReset:
            ConfirmReset();
            break;
        case kmGameScript:
        case kmSystemScript:
            RunScript(elapsed);
            break;
        case kmMenu:
            RunMenu(elapsed);
            break;
        case kmLogScreen:
            RunLogScreen(elapsed);
            break;
        case kmSaveScreen:
            RunFileScreen(elapsed, false);
            break;
        case kmLoadScreen:
            RunFileScreen(elapsed, true);
            break;
        case kmConfigDialog:
            RunConfigDialog();
            break;
        default:
            break;
    }
}

void TKelSystem::DrawErrorScreen() {
    // Input keeps being polled while the error screen is up.
    if (Input) Input->Update();
    // Restarts the frame timing from this moment, after the mode's work for the frame.
    LastFrameTimeValue = Links.Clock->NowMs();
    if (TKelScript* s = CurrentScript()) s->Draw(Context.Config.Config.Interlace == 1 ? 1 : 0, true, 0xFFFF);
    Redraw(false);
    // The flag is lowered so only new errors raise it again; the error state itself stays on.
    Context.Log.ErrorFlag = false;
    if (!Host) return;
    TCanvasText t;
    t.FontName = "ＭＳ ゴシック"_sj;
    t.FontHeight = 12;
    t.Color = 0x0288FFFF;  // red 255, green 255, blue 136
    t.BrushColor = 0x02000000;
    t.X = 20;
    t.Y = 100;
    t.Text = "■スクリプトエラー"_sj;
    Host->CanvasText(t);
    const TStringList& errors = Context.Log.ErrorList;
    // At most 31 error lines, from y 150 in 12-pixel steps, so the last is at y 510.
    for (int i = 0; i < errors.Count() && i < 31; ++i) {
        t.Y = 150 + 12 * i;
        t.Text = errors[i];
        Host->CanvasText(t);
    }
}

void TKelSystem::Redraw(bool full) {
    // Nothing is presented until the display reports ready and the presenter accepts the current
    // interpreter.
    if (!DirectXPack || !DirectXPack->Ready()) return;
    TKelScript* script = CurrentScript();
    if (!script || !Presenter || !Presenter->CanPresent(*script)) return;
    const bool interlaced = Context.Config.Config.Interlace == 1;
    if (MovieValue && MovieValue->GetState() == 2) return;
    // A lost back buffer is rebuilt only while the window is active. If rebuilding fails, the
    // player is told and the host is terminated.
    if (!DirectXPack->TestBackBuffer()) {
        if (Host && !Host->IsActiveWindow()) return;
        if (!DirectXPack->Reinitialize()) {
            const TStringList& m = Context.Config.MessageTable;
            uDialogMisc::ShowDialog1(DialogHost(), "", m.Values("BackBufferResetERROR"), m.Values("OK"),
                                     Host ? Host->DialogOwner() : nullptr);
            if (Host) Host->Terminate();
            return;
        }
    }
    // Modes numbered from kmMenu to kmLoadScreen present through the cell path, and others present
    // whole. The interlaced form is used only for partial redraws.
    if (ModeValue >= kmMenu && ModeValue <= kmLoadScreen)
        Presenter->PresentCellDraw(*script, full, interlaced && !full);
    else
        Presenter->Present(*script, full, interlaced && !full);
}

// ---- script modes and requests ----

void TKelSystem::RunScript(int32_t elapsed) {
    // No script runs in the error state.
    if (ErrorStateValue) return;
    if (Input) Input->Update();
    TKelScript* script = CurrentScript();
    script->Execute(elapsed, true);
    script->Draw(Context.Config.Config.Interlace == 1 ? 1 : 0, true, 0xFFFF);
    // Request 0 means none and the frame is presented. Any other request is handled instead of
    // presenting this frame.
    const uint8_t request = script->Request;
    if (request == 0) {
        Redraw(false);
        return;
    }
    DoRequest(request, script->RequestArgument);
}

bool TKelSystem::CallSystemScript(const std::string& label) {
    // An empty or unfitting label returns false, so DoRequest falls back to the request's own
    // action.
    if (label.empty() || !GoFits(Context.Log, label, "SysStartUp.s")) return false;
    if (TKelScript* s = CurrentScript()) s->StopRunMode();
    SetMode(kmSystemScript);
    SystemScriptValue->Reset();
    SystemScriptValue->ExecuteCommandString(GoCommand(label, "SysStartUp.s"));
    // Marks the system interpreter's picture for a full redraw.
    InvalidateAll(SystemScriptValue.get());
    return true;
}

void TKelSystem::DoRequest(uint8_t request, const std::string& argument) {
    // Every request but these first tries its argument as a label of the system script.
    if (request >= srExit && request <= srMinimize && request != srResetLabel && request != srEnterSystem &&
        request != srLeaveSystem && CallSystemScript(argument))
        return;
    switch (request) {
        case srExit:
            SetMode(kmExit);
            break;
        case srExitConfirm:
            SetMode(kmConfirmExit);
            break;
        case srMenu:
            SetMode(kmMenu);
            break;
        case srLog:
            SetMode(kmLogScreen);
            break;
        case srFullScreen:
            if (DirectXPack) DirectXPack->ToggleFullScreen();
            break;
        case srApplyConfig:
            if (ConfigForm) ConfigForm->ApplyConfig();
            break;
        case srResetConfirm:
            SetMode(kmConfirmReset);
            break;
        case srResetLabel:
            ResetToLabel(argument);
            break;
        case srSave:
            SetMode(kmSaveScreen);
            break;
        case srLoad:
            SetMode(kmLoadScreen);
            break;
        case srConfig:
            // The parameter reaches SelectPage through RunConfigDialog: -1 here, 1 and 2 for the
            // volume and voice requests.
            SetMode(kmConfigDialog, -1);
            break;
        case srView:
            SetMode(kmGameScript);
            SetGameRunMode(TRunMode::View);
            break;
        case srAuto:
            SetMode(kmGameScript);
            SetGameRunMode(TRunMode::Auto);
            break;
        case srSkip:
            SetMode(kmGameScript);
            SetGameRunMode(TRunMode::Skip);
            break;
        case srSkipRead:
            SetMode(kmGameScript);
            SetGameRunMode(TRunMode::SkipRead);
            break;
        case srQuickSave:
            QuickSave();
            break;
        case srQuickLoad:
            QuickLoad();
            break;
        case srSelectLoad:
            SelectLoad();
            break;
        case srVolumePage:
            SetMode(kmConfigDialog, 1);
            break;
        case srVoicePage:
            SetMode(kmConfigDialog, 2);
            break;
        case srSceneReturn:
            SceneReturn();
            break;
        case srEnterSystem:
            if (TKelScript* s = CurrentScript()) s->StopRunMode();
            SetMode(kmSystemScript);
            SystemScriptValue->Reset();
            SystemScriptValue->ExecuteCommandString(
                GoCommand(GoFits(Context.Log, argument, "SysStartUp.s") ? argument : "", "SysStartUp.s"));
            InvalidateAll(SystemScriptValue.get());
            break;
        case srLeaveSystem:
            // The system interpreter is reset before the mode changes, so CurrentScript below
            // still answers for the mode that was running.
            SystemScriptValue->Reset();
            if (TKelScript* s = CurrentScript()) s->StopRunMode();
            SetMode(kmGameScript);
            InvalidateAll(GameScriptValue.get());
            break;
        case srMinimize:
            Minimize();
            break;
        default:
            break;
    }
}

void TKelSystem::ResetToLabel(const std::string& argument) {
    // Exactly one comma splits label from file: "*a,b.s" gives label "*a" and file "b.s". No
    // comma, or two or more, restarts at the default.
    const size_t comma = argument.find(',');
    if (comma != std::string::npos && argument.find(',', comma + 1) == std::string::npos)
        Reset(argument.substr(0, comma), argument.substr(comma + 1));
    else
        Reset("", "");
}

void TKelSystem::Minimize() {
    // Full screen is left before the window is minimized.
    if (DirectXPack && DirectXPack->IsFullScreen()) DirectXPack->ToggleFullScreen();
    if (Host) Host->Minimize();
}

void TKelSystem::Reset(const std::string& label, const std::string& file) {
    SetActive(true);
    // The error log is cleared before the jump, so a warning GoFits writes below stays in it.
    Context.Log.ClearErrorLog();
    SystemScriptValue->Reset();
    GameScriptValue->Reset();
    if (LogDataValue) LogDataValue->Clear();
    if (Menu) Menu->Reset();
    if (FileSelect) FileSelect->Reset();
    if (Log) Log->Reset();
    if (SoundValue) SoundValue->StopAll();
    if (MovieValue) MovieValue->Close();
    SetMode(kmGameScript);
    // A label or file that is empty or does not fit falls back to "@@reset" in "startup.s".
    if (label.empty() || file.empty() || !GoFits(Context.Log, label, file))
        GameScriptValue->ExecuteCommandString(GoCommand("@@reset", "startup.s"));
    else
        GameScriptValue->ExecuteCommandString(GoCommand(label, file));
    ErrorStateValue = 0;
}

// ---- confirmations, exit, configuration ----

// A two-button question over the main window, its texts from the message table by key.
int32_t TKelSystem::Confirm(const char* text, const char* yes, const char* no) {
    const TStringList& m = Context.Config.MessageTable;
    // Callers take 1 as the yes button.
    return uDialogMisc::ShowDialog2(DialogHost(), "", m.Values(text), m.Values(yes), m.Values(no),
                                    Host ? Host->DialogOwner() : nullptr);
}

void TKelSystem::ConfirmExit() {
    CursorAutoHideOff();
    // A full redraw before the blocking dialog leaves the screen behind it complete.
    Redraw(true);
    // Any answer but yes returns to the game script.
    SetMode(Confirm("EXIT_Text", "EXIT_Yes", "EXIT_no") == 1 ? kmExit : kmGameScript);
}

void TKelSystem::ConfirmReset() {
    CursorAutoHideOff();
    Redraw(true);
    // The mode goes back to the game script whether or not the reset ran.
    if (Confirm("RESET_Text", "RESET_Yes", "RESET_no") == 1) Reset("", "");
    SetMode(kmGameScript);
}

void TKelSystem::DoExit() {
    CursorAutoHideOff();
    // Stops the game's run mode and settles in idle, where RunMode does nothing.
    StopGameRunMode();
    SetMode(kmIdle);
}

void TKelSystem::RunConfigDialog() {
    CursorAutoHideOff();
    Redraw(true);
    StopGameRunMode();
    if (ConfigForm) {
        // ModeParameterValue carries the page from the request. Afterwards the mode returns to the
        // game script with a full redraw.
        ConfigForm->SelectPage(ModeParameterValue);
        ConfigForm->ShowModal();
    }
    SetMode(kmGameScript);
    Redraw(true);
}

// ---- screens ----

bool TKelSystem::OpenScreen(IKelScreen* screen, int32_t kind) {
    CursorAutoHideOff();
    if (Input) Input->Update();
    // Only the first frame run in the mode opens the screen; later frames return false and just
    // keep the input polled.
    if (FramesInModeValue != 1) return false;
    StopGameRunMode();
    if (screen) screen->Open(kind);
    // The frame start moves past the time the opening took.
    LastFrameTimeValue = Links.Clock->NowMs();
    return true;
}

// A screen whose unit is missing answers as if it was left at once.
void TKelSystem::RunMenu(int32_t elapsed) {
    OpenScreen(Menu.get(), 0);
    using namespace KelMenuLib;
    // A missing menu counts as Left, which maps to mcCancel below, so MenuAction is never called
    // on a null menu.
    const TScreenResult result = Menu ? Menu->Update(elapsed) : TScreenResult::Left;
    if (result == TScreenResult::Open) {
        Menu->Draw();
        Redraw(false);
        return;
    }
    // Without save games and permission tests every run mode is allowed.
    auto allowed = [this](bool (IKelGameState::*test)(TKelScript&)) {
        return !GameStateValue || (GameStateValue.get()->*test)(*GameScriptValue);
    };
    switch (result == TScreenResult::Chosen ? Menu->MenuAction() : mcCancel) {
        case mcCancel:
            SetMode(kmGameScript);
            break;
        case mcLoad:
            SetMode(kmLoadScreen);
            break;
        case mcSave:
            SetMode(kmSaveScreen);
            break;
        case mcLog:
            SetMode(kmLogScreen);
            break;
        case mcText:
            SetMode(kmGameScript);
            HoldGameFrames();
            break;
        case mcView:
            if (allowed(&IKelGameState::IsViewAllowed)) SetGameRunMode(TRunMode::View);
            SetMode(kmGameScript);
            break;
        case mcSkip:
            if (allowed(&IKelGameState::IsSkipAllowed)) SetGameRunMode(TRunMode::Skip);
            SetMode(kmGameScript);
            break;
        case mcAuto:
            if (allowed(&IKelGameState::IsAutoAllowed)) SetGameRunMode(TRunMode::Auto);
            SetMode(kmGameScript);
            break;
        case mcLogSkip:
            if (allowed(&IKelGameState::IsSceneLabelSkipAllowed)) SetGameRunMode(TRunMode::SkipRead);
            SetMode(kmGameScript);
            break;
        case mcScreen:
            if (DirectXPack) DirectXPack->ToggleFullScreen();
            SetMode(kmGameScript);
            break;
        case mcConfig:
            SetMode(kmConfigDialog, -1);
            break;
        case mcExit:
            SetMode(kmConfirmExit);
            break;
        case mcReset:
            SetMode(kmConfirmReset);
            break;
        case mcQuickSave:
            QuickSave();
            SetMode(kmGameScript);
            break;
        case mcQuickLoad:
            QuickLoad();
            SetMode(kmGameScript);
            break;
        case mcSelectLoad:
            SelectLoad();
            SetMode(kmGameScript);
            break;
        case mcSceneReturn:
            if (GameStateValue && GameStateValue->CanSceneReturn(*GameScriptValue)) SceneReturn();
            SetMode(kmGameScript);
            break;
        case mcSceneSkipLoad:  // the scene-skip actions have no action of their own here
        case mcSceneSkipNoLoad:
        default:
            SetMode(kmGameScript);
            HoldGameFrames();
            break;
    }
}

void TKelSystem::RunLogScreen(int32_t elapsed) {
    OpenScreen(Log.get(), 0);
    // Any answer but Open, including a missing log screen, leaves the screen: game mode, a full
    // redraw, then the screen is closed.
    if ((Log ? Log->Update(elapsed) : TScreenResult::Left) == TScreenResult::Open) {
        Log->Draw();
        Redraw(false);
        return;
    }
    SetMode(kmGameScript);
    Redraw(true);
    if (Log) Log->Close();
    HoldGameFrames();
}

void TKelSystem::RunFileScreen(int32_t elapsed, bool load) {
    OpenScreen(FileSelect.get(), load ? 1 : 0);
    // Three outcomes: still open, left, or a file chosen. A missing screen counts as left, so the
    // chosen branch always has a screen.
    const TScreenResult result = FileSelect ? FileSelect->Update(elapsed) : TScreenResult::Left;
    if (result == TScreenResult::Open) {
        FileSelect->Draw();
        Redraw(false);
    } else if (result == TScreenResult::Left) {
        SetMode(kmGameScript);
        Redraw(true);
        if (FileSelect) FileSelect->Close();
        HoldGameFrames();
    } else {
        const std::string name = FileSelect->FileName();
        if (GameStateValue) {
            if (!load) {
                // The screen's event label is queued only when the save succeeded; a load first
                // needs the file to exist.
                if (SaveInto(name)) GameScriptValue->PendingCursorLabel = FileSelect->EventLabel();
            } else if (GameStateValue->SaveFileExists(*GameScriptValue, name)) {
                GameStateValue->LoadGame(*GameScriptValue, name);
                GameScriptValue->PendingCursorLabel = FileSelect->EventLabel();
            }
        }
        // Without a game state nothing is saved or loaded, but play still returns to the game
        // script.
        SetMode(kmGameScript);
        HoldGameFrames();
    }
}

// ---- quick save, loads, scene return ----

void TKelSystem::QuickSave() {
    // No slot, or no quick-save service, means no save; the *OnQuickSave label is set all the
    // same.
    const std::string file = QuickSaves ? QuickSaves->NextQuickSaveFile() : std::string();
    if (!file.empty()) SaveInto(file);
    GameScriptValue->PendingCursorLabel = "*OnQuickSave";
    SetMode(kmGameScript);
    HoldGameFrames();
}

// The save replaces the file only once the new one is complete: a failed save leaves the old
// file whole, and the player is told.
bool TKelSystem::SaveInto(const std::string& name) {
    if (!GameStateValue) return false;
    if (GameStateValue->SaveGame(*GameScriptValue, name, true)) return true;
    // An empty name fails silently; any other failure shows the write-error dialog.
    if (!name.empty()) {
        const TStringList& m = Context.Config.MessageTable;
        uDialogMisc::ShowDialog1(DialogHost(), "%%%app", m.Values("WriteSaveFileError"), m.Values("OK"),
                                 Host ? Host->DialogOwner() : nullptr);
    }
    return false;
}

void TKelSystem::QuickLoad() {
    const std::string file = QuickSaves ? QuickSaves->ChooseQuickLoadFile() : std::string();
    // The *OnQuickLoad label is set only when a file was chosen; a cancel just returns to the game
    // script.
    if (!file.empty()) {
        if (GameStateValue) GameStateValue->LoadGame(*GameScriptValue, file);
        GameScriptValue->PendingCursorLabel = "*OnQuickLoad";
    }
    SetMode(kmGameScript);
    HoldGameFrames();
}

void TKelSystem::SelectLoad() {
    const std::string file = "SelectSaveData.svd";
    // A missing select save or a declined question returns without changing the mode, so the
    // caller decides where play continues.
    if (!GameStateValue || !GameStateValue->SaveFileExists(*GameScriptValue, file)) return;
    if (Confirm("SelectLoad_Text", "SelectLoad_Yes", "SelectLoad_no") != 1) return;
    GameStateValue->LoadGame(*GameScriptValue, file);
    SetMode(kmGameScript);
    HoldGameFrames();
    GameScriptValue->PendingCursorLabel = "*OnSelectLoad";
}

void TKelSystem::SceneReturn() {
    // The check here covers both callers; DoRequest calls this without testing first.
    if (!GameStateValue || !GameStateValue->CanSceneReturn(*GameScriptValue)) return;
    GameStateValue->SceneReturn(*GameScriptValue);
    SetMode(kmGameScript);
    HoldGameFrames();
    GameScriptValue->PendingCursorLabel = "*OnSceneReturn";
}

// ---- display-mode change ----

void TKelSystem::BeforeDisplayReset() {
    // A state left from an earlier reset is dropped first; without a movie nothing is kept.
    MovieState.reset();
    if (!MovieValue) return;
    MovieState = std::make_unique<TMemoryStream>();
    // The movie's state is written to memory and the movie is closed for the duration of the
    // reset.
    MovieValue->SaveToStream(*MovieState);
    MovieValue->Close();
}

void TKelSystem::AfterDisplayReset() {
    if (!MovieState) return;
    // Rewound so the load reads the saved state from its start.
    MovieState->SetPosition(0);
    if (MovieValue) {
        MovieValue->Close();
        MovieValue->LoadFromStream(*MovieState);
    }
    // The saved state is freed once it has been used, so a later reset starts from a new one.
    MovieState.reset();
}

// ---- helpers ----

void TKelSystem::StopGameRunMode() {
    if (GameScriptValue) GameScriptValue->StopRunMode();
}

void TKelSystem::SetGameRunMode(TRunMode runMode) {
    // Writes the run mode straight into the interpreter's state; callers set the game-script mode
    // themselves.
    GameScriptValue->State.RunMode = runMode;
}

void TKelSystem::HoldGameFrames() {
    GameScriptValue->HoldFrameSteps();
}

void TKelSystem::InvalidateAll(TKelScript* script) {
    if (script && Presenter) Presenter->InvalidateAll(*script);
}

void TKelSystem::CursorAutoHideOff() {
    // Called ahead of the confirmations, the configuration dialog and the screens; sets the
    // input's cursor-hide time to 0.
    if (Input) Input->SetCursorHideTime(0);
}
