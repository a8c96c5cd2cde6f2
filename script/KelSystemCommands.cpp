/*
 * Carries out the words of five script object kinds: system settings and requests, game saves,
 * system data, extension hooks and TCP. Each handler reads its arguments through TArgs, where an
 * empty argument is never evaluated, and answers true for a word it knows or false for any other.
 * Settings go to the state block of the target script, which is the owner script when TargetParent
 * is set, while results are written to the calling script after ClearResults. Words that need the
 * host, such as exit, menu or the save screens, only store a request code and its argument on the
 * calling script.
 */
#include "script/KelSystemCommands.h"

#include <array>

#include "foundation/SystemConfigLib.h"
#include "foundation/TextValues.h"
#include "platform/Application.h"
#include "script/KelSaveData.h"
#include "script/KelScriptLib.h"

namespace {

constexpr uint32_t kAllGroups = 0xFFFFFF;  // "in" and "out" without a value
constexpr size_t kDescriptionCapacity = 63;
constexpr size_t kFileCapacity = 127;
constexpr uint32_t kDefaultLinesPerFrame = 2048;

// Gives the owner script when State.TargetParent is non-zero, else the script itself; state goes
// here, while results and requests stay on the calling script.
TKelScript& Target(TKelScript& s) {
    return s.State.TargetParent != 0 ? s.OwnerScript() : s;
}

// The arguments of a statement as these words read them: an empty argument is never evaluated and
// reads as 0 or an empty text.
class TArgs {
public:
    // Index 0 of the list is not read as an argument; arguments count from 1, and an index past
    // the end reads as an empty argument.
    TArgs(TKelScript& script, TStringList& args) : S(script), L(args) {}
    const std::string& Raw(int32_t i) const {
        static const std::string none;
        return i >= 1 && i < L.Count() ? L[i] : none;
    }
    bool Empty(int32_t i) const { return Raw(i).empty(); }
    int32_t Int(int32_t i) const { return Empty(i) ? 0 : S.Evaluate(Raw(i)).Value; }
    std::string Text(int32_t i) const { return Empty(i) ? std::string() : S.Evaluate(Raw(i)).Text; }
    // Unlike Int and Text, the raw text goes to GetLabelArgument even when it is empty.
    std::string Label(int32_t i) const { return S.GetLabelArgument(Raw(i)); }
    // An integer, or the value given for an empty argument.
    uint32_t MaskOr(int32_t i, uint32_t whenEmpty) const {
        // This tells an empty argument from an explicit 0: "in" alone gives kAllGroups, 0xFFFFFF,
        // while "in 0" evaluates to 0 and sets the mask to 0.
        return Empty(i) ? whenEmpty : static_cast<uint32_t>(Int(i));
    }

private:
    TKelScript& S;
    TStringList& L;
};

// Earlier results are cleared before slot 0 of the integer results is set.
void ResultInt(TKelScript& s, int32_t value) {
    s.ClearResults();
    s.SetResultInt("ResultInt", 0, value);
}

void ResultStr(TKelScript& s, const std::string& text) {
    s.ClearResults();
    s.SetResultStr("ResultStr", 0, text);
}

// Only records the request and its argument on the calling script; these handlers do nothing more
// for it.
void Request(TKelScript& s, TSystemRequest code, std::string argument) {
    s.Request = code;
    s.RequestArgument = std::move(argument);
}

// Keeps at most capacity bytes; shorter text comes back unchanged, so a 130-byte name cut to 127
// loses its last 3 bytes.
std::string Cut(std::string text, size_t capacity) {
    if (text.size() > capacity) text.resize(capacity);
    return text;
}

// The requests a label argument may turn into a run of the system script.
struct TLabelRequest {
    int32_t Code;
    TSystemRequest Request;
};
// Searched before the switch in DoSysCommand, so these codes never reach it; each passes its first
// argument as a label.
constexpr TLabelRequest kLabelRequests[] = {
    {Cmd("ee"), srExitConfirm}, {Cmd("m"), srMenu},          {Cmd("h"), srLog},    {Cmd("rr"), srResetConfirm},
    {Cmd("s"), srSave},         {Cmd("l"), srLoad},          {Cmd("c"), srConfig}, {Cmd("qs"), srQuickSave},
    {Cmd("ql"), srQuickLoad},   {Cmd("rsr"), srSceneReturn},
};

// The layout files of the system screens, by word.
std::string* ScreenFile(TScriptStateBlock& state, int32_t code) {
    switch (code) {
        case Cmd("lf"):
            return &state.LoadScreenFile;
        case Cmd("sf"):
            return &state.SaveScreenFile;
        case Cmd("mf"):
            return &state.MenuScreenFile;
        case Cmd("hf"):
            return &state.LogScreenFile;
        default:
            return nullptr;
    }
}

// "dat d" and "dat c" answer a name that reads as a number with that number, whatever happened;
// scripts that number their slots rely on it.
int32_t NumberOrOutcome(const std::string& name, bool done) {
    // For example "dat d" with the name "3" answers 3 whether or not the file was deleted, while a
    // name that is no number answers 1 for success and 0 for failure.
    int64_t number = 0;
    if (TextValues::TryStrToInt(name, 32, TextValues::THexPrefix::Dollar, number)) return static_cast<int32_t>(number);
    return done ? 1 : 0;
}

// ok is true only when a file root exists, the save file exists and loading it succeeds; the save
// object is returned either way, so callers must test ok before using its header.
TKelSaveData ReadHeader(const TKelScript& s, const std::string& name, bool& ok) {
    const TFileRoot* root = s.Links.Files;
    TKelSaveData save(s.Config().Config.CodeKey);
    ok = root && TKelScript::SaveFileExists(*root, name) &&
         save.LoadFromFile(*root, KelSaveData::SaveFilePath(name), false, false);
    return save;
}

// Replaces the four descriptions of a save file, keeping everything else of it.
bool ChangeDescriptions(const TKelScript& s, const std::string& name, const std::array<std::string, 4>& descriptions) {
    const TFileRoot* root = s.Links.Files;
    const std::string path = KelSaveData::SaveFilePath(name);
    TKelSaveData save(s.Config().Config.CodeKey);
    // An empty path, a missing file root or a failed load leaves the file untouched and answers
    // false.
    if (path.empty() || !root || !save.LoadFromFile(*root, path, true, true)) return false;
    for (size_t k = 0; k < 4; ++k)
        save.Header.Descriptions[k] = Cut(descriptions[k], kFileCapacity);
    // Written back with the scrambling and compression it was read with; each description here is
    // cut to 127 bytes, not the 63 used by the "n" word.
    return save.SaveToFile(*root, path, save.Header.Scrambled != 0, save.Header.Compressed != 0);
}

}  // namespace

namespace KelSystemCommands {

bool DoSysCommand(TKelScript& s, int32_t code, TStringList& args, TKelObjectDataCustom&) {
    TArgs a(s, args);
    TKelScript& t = Target(s);
    TScriptStateBlock& state = t.State;
    // The label-request words are tried first, then the screen-file words, then the switch; a code
    // that matches none answers false.
    for (const TLabelRequest& r : kLabelRequests)
        if (r.Code == code) {
            Request(s, r.Request, a.Label(1));
            return true;
        }
    if (std::string* file = ScreenFile(state, code)) {
        *file = Cut(a.Text(1), kFileCapacity);
        return true;
    }
    switch (code) {
        case Cmd("e"):
            Request(s, srExit, "");
            return true;
        case Cmd("fm"):
            Request(s, srMinimize, "");
            return true;
        case Cmd("r"): {
            std::string label = a.Label(1);
            // The argument joins the label and the second argument's text with a comma: label
            // "start" and text "2" give "start,2".
            Request(s, srResetLabel, label + "," + a.Text(2));
            return true;
        }
        case Cmd("sr"):
        case Cmd("sret"):
            // Both spellings set the same label, cut to 127 bytes.
            state.SceneReturnLabel = Cut(a.Label(1), kFileCapacity);
            return true;
        case Cmd("?sr"):
            ResultStr(s, state.SceneReturnLabel);
            return true;
        case Cmd("p"): {
            const int32_t mode = a.Int(1);
            // Mode 0 stops the target's run mode; 1 to 4 are stored as run modes; any other value
            // changes nothing.
            if (mode == 0)
                t.StopRunMode();
            else if (mode >= 1 && mode <= 4)
                state.RunMode = static_cast<TRunMode>(mode);
            return true;
        }
        case Cmd("?p"):
            ResultInt(s, static_cast<int32_t>(state.RunMode));
            return true;
        case Cmd("skp"):
            // Reads the configuration of the calling script, not of the target.
            ResultInt(s, s.Config().Config.Skipping ? 1 : 0);
            return true;
        case Cmd("in"):
            state.UpdateMask = a.MaskOr(1, kAllGroups);
            return true;
        case Cmd("?in"):
            ResultInt(s, static_cast<int32_t>(state.UpdateMask));
            return true;
        case Cmd("out"):
            state.DrawMask = a.MaskOr(1, kAllGroups);
            return true;
        case Cmd("?out"):
            ResultInt(s, static_cast<int32_t>(state.DrawMask));
            return true;
        case Cmd("n"):
            for (int32_t k = 0; k < 4; ++k) {
                const std::string text = a.Text(k + 1);
                // An empty argument empties the description; any other passes through
                // StripBracketed and is cut to 63 bytes.
                state.SaveDescriptions[k] =
                    text.empty() ? std::string() : Cut(TKelScript::StripBracketed(text), kDescriptionCapacity);
            }
            return true;
        case Cmd("?n"):
            s.ClearResults();
            for (int32_t k = 0; k < 4; ++k)
                s.SetResultStr("ResultStr", k, state.SaveDescriptions[k]);
            return true;
        case Cmd("lk"):
            // An empty argument sets the mask to kAllLocks; an explicit 0 clears every lock.
            state.Locks = a.MaskOr(1, TScriptStateBlock::kAllLocks);
            return true;
        case Cmd("?lk"):
            ResultInt(s, static_cast<int32_t>(state.Locks));
            return true;
        case Cmd("lkc"):
            state.CustomLocks = static_cast<uint32_t>(a.Int(1));
            return true;
        case Cmd("?lkc"):
            ResultInt(s, static_cast<int32_t>(state.CustomLocks));
            return true;
        case Cmd("ckc"):
            state.CustomStates = static_cast<uint32_t>(a.Int(1));
            return true;
        case Cmd("?ckc"):
            ResultInt(s, static_cast<int32_t>(state.CustomStates));
            return true;
        case Cmd("run"): {
            const int32_t lines = a.Int(1);
            // A count below 1, such as 0 or -5, restores the default of 2048 lines per frame.
            state.LinesPerFrame = lines < 1 ? kDefaultLinesPerFrame : static_cast<uint32_t>(lines);
            return true;
        }
        case Cmd("?run"):
            ResultInt(s, static_cast<int32_t>(state.LinesPerFrame));
            return true;
        case Cmd("ss"):
            state.SceneSkipEnabled = a.Int(1) != 0 ? 1 : 0;
            return true;
        case Cmd("?ss"):
            s.ClearResults();
            // When scene skip is off the results stay cleared and no integer result is set.
            if (state.SceneSkipEnabled) s.SetResultInt("ResultInt", 0, 1);
            return true;
        case Cmd("v"):
            t.VersionText = a.Text(1);
            return true;
        case Cmd("?v"):
            ResultStr(s, t.VersionText);
            return true;
        case Cmd("ap"):
            // AutoModeWait returns a reference, so this assigns through it.
            s.AutoModeWait() = a.Int(1);
            return true;
        case Cmd("?ap"):
            ResultInt(s, s.AutoModeWait());
            return true;
        case Cmd("fc"):
            s.Config().Config.FormCaption = a.Text(1);
            return true;
        case Cmd("?fc"):
            ResultStr(s, s.Config().Config.FormCaption);
            return true;
        case Cmd("tc"):
            // Without a title link the word is ignored, and "?tc" then answers
            // Application::kUntitled.
            if (s.Links.Title) *s.Links.Title = a.Text(1);
            return true;
        case Cmd("?tc"):
            ResultStr(s, s.Links.Title ? *s.Links.Title : std::string(Application::kUntitled));
            return true;
        default:
            return false;
    }
}

// Loads and saves go through the target script, deletes and header reads through the calling
// script's file root; every word answers an integer except "gd", which answers a date and
// descriptions.
bool DoDatCommand(TKelScript& s, int32_t code, TStringList& args, TKelObjectDataCustom&) {
    TArgs a(s, args);
    switch (code) {
        case Cmd("l"): {
            const std::string name = a.Text(1);
            const bool loaded = Target(s).LoadGame(name);
            ResultInt(s, loaded ? 1 : 0);
            return true;
        }
        case Cmd("s"): {
            const std::string name = a.Text(1);
            const bool saved = Target(s).SaveGame(name, true);
            ResultInt(s, saved ? 1 : 0);
            return true;
        }
        case Cmd("g"): {
            const std::string name = a.Text(1);
            bool ok = false;
            // Only tests that the header can be read; the loaded save is dropped.
            ReadHeader(s, name, ok);
            ResultInt(s, ok ? 1 : 0);
            return true;
        }
        case Cmd("d"): {
            const std::string name = a.Text(1);
            const bool deleted = s.Links.Files && TKelScript::DeleteSaveFile(*s.Links.Files, name);
            ResultInt(s, NumberOrOutcome(name, deleted));
            return true;
        }
        case Cmd("c"): {
            const std::string name = a.Text(1);
            std::array<std::string, 4> descriptions;
            for (int32_t k = 0; k < 4; ++k)
                descriptions[static_cast<size_t>(k)] = a.Text(k + 2);
            const bool written = ChangeDescriptions(s, name, descriptions);
            ResultInt(s, NumberOrOutcome(name, written));
            return true;
        }
        case Cmd("gd"): {
            const std::string name = a.Text(1);
            s.ClearResults();
            bool ok = false;
            const TKelSaveData save = ReadHeader(s, name, ok);
            // An unreadable file leaves the results cleared.
            if (!ok) return true;
            std::array<int32_t, 6> date{};
            // The stored date is split into six integers, which fill integer results 0 to 5; the
            // descriptions then fill string results 0 to 3.
            KelSaveData::DecodeDate(save.Header.Date, date);
            for (int32_t k = 0; k < 6; ++k)
                s.SetResultInt("ResultInt", k, date[static_cast<size_t>(k)]);
            for (int32_t k = 0; k < 4; ++k)
                s.SetResultStr("ResultStr", k, save.Header.Descriptions[static_cast<size_t>(k)]);
            return true;
        }
        default:
            return false;
    }
}

bool DoSysDatCommand(TKelScript& s, int32_t code, TStringList& args, TKelObjectDataCustom&) {
    TArgs a(s, args);
    switch (code) {
        case Cmd("l"):
            // Neither loading nor saving answers a result, so the script does not learn the
            // outcome here.
            Target(s).LoadSystemData(a.Text(1));
            return true;
        case Cmd("s"):
            Target(s).SaveSystemData(a.Text(1));
            return true;
        case Cmd("i"):
            // Empties the system scope of the target's variables.
            Target(s).Variables->Clear(TVariableScope::System);
            return true;
        default:
            return false;
    }
}

bool DoExtendCommand(TKelScript& s, int32_t code, TStringList& args, TKelObjectDataCustom&) {
    TArgs a(s, args);
    switch (code) {
        case Cmd("s"):
            // The text argument reaches hook 0 through RequestArgument.
            s.RequestArgument = a.Text(1);
            if (s.ExtensionHooks[0]) s.ExtensionHooks[0](s);
            // Frames are delayed even when no hook is set.
            s.DelayFrames();
            return true;
        case Cmd("i"):
            if (s.ExtensionHooks[1]) s.ExtensionHooks[1](s);
            s.DelayFrames();
            return true;
        default:
            return false;
    }
}

bool DoTCPCommand(TKelScript&, int32_t, TStringList&, TKelObjectDataCustom&) {
    return true;
}

// Binds each object kind to its handler.
void Register(TObjectKindRegistry& registry) {
    registry.RegisterHandler(TObjectKind::System, DoSysCommand);
    registry.RegisterHandler(TObjectKind::GameData, DoDatCommand);
    registry.RegisterHandler(TObjectKind::SystemData, DoSysDatCommand);
    registry.RegisterHandler(TObjectKind::Extend, DoExtendCommand);
    registry.RegisterHandler(TObjectKind::TCP, DoTCPCommand);
}

}  // namespace KelSystemCommands
