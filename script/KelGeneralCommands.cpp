/*
 * Handles the engine's general script words: declaring and reaching variables, string functions,
 * and routine waits. Handle pads the argument list to nine entries, then offers the word code to
 * the variable, string and wait groups in that order. Each group's switch returns false for codes
 * it does not know, so the first group that claims a code ends the search. Results go to the
 * script's ResultInt, ResultStr, ResultObj and ResultClkInt slots, and most string words clear all
 * slots first. Wait words only set fields on a routine and return; no waiting happens in this
 * code.
 */
#include "script/KelGeneralCommands.h"

#include <algorithm>

#include "foundation/ErrorLogLib.h"
#include "foundation/ShiftJis.h"
#include "foundation/SplitString.h"
#include "foundation/SystemConfigLib.h"
#include "platform/Encoding.h"
#include "script/KelCalculationLib.h"
#include "script/KelFormat.h"
#include "script/KelScriptLib.h"
#include "script/KelValueLib.h"

namespace {

// At most this many texts from a split or match reach ResultStr slots 0..15. Further pieces are
// dropped, though ResultInt still counts them.
constexpr int32_t kResultTexts = 16;
// The number of scope names a routine holds; "scp" reads arguments 1..16 into them.
constexpr int32_t kScopeSlots = 16;

// Byte length of the character that starts at i: 2 for a Shift-JIS lead byte that has a byte after
// it, else 1. Scans step by this, so a match never starts on a trail byte. A lead byte in the last
// position counts as 1.
size_t CharLen(std::string_view s, size_t i) {
    return ShiftJis::IsSJISLeadByte(static_cast<uint8_t>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// The words "var", "gvar", "svar", "del", "init", "vexs", "fobj", "fexs" and "lexs" act on the
// owner script while the target flag is set.
TKelScript& Target(TKelScript& s) {
    return s.TargetScript();
}

// An empty argument is the error value; it is not handed to the evaluator.
TCalcValue Value(TKelScript& s, const std::string& argument) {
    return argument.empty() ? TCalcValue::ErrorValue() : s.Evaluate(argument);
}

// A label argument: "@@..." is taken literally, anything else is evaluated.
std::string LabelArgument(TKelScript& s, const std::string& argument) {
    // Example: an argument written as "@@top" is returned unchanged, while any other text goes
    // through the evaluator and its Text is used.
    if (argument.size() >= 2 && argument[0] == '@' && argument[1] == '@') return argument;
    return Value(s, argument).Text;
}

// A variable name written with an optional index list: the name and the indexes, evaluated at the
// script's depth, the last one written being index 0.
std::string Locate(TKelScript& s, std::string_view name, TVariableIndexes& idx) {
    // Example: "A,1,2" gives parts ["A","1","2"], so idx.I[0] comes from "2" and idx.I[1] from
    // "1". Only four indexes are read, counting from the end, so with five the first one written
    // is ignored.
    TStringList parts = KelCalculationLib::IndexList(name, ',');
    if (parts.Count() == 0) return {};
    int32_t k = 0;
    for (int32_t i = parts.Count() - 1; i >= 1 && k < 4; --i, ++k)
        idx.I[k] = s.Evaluate(parts[i]).Value;
    return parts[0];
}

// Only the name part is returned; index expressions are not evaluated, so none of their side
// effects run.
std::string BareName(std::string_view name) {
    TStringList parts = KelCalculationLib::IndexList(name, ',');
    return parts.Count() > 0 ? parts[0] : std::string();
}

// Finds the variable at the script's depth and writes value to the element the indexes select. An
// unknown name is logged and returns false without writing anything.
bool SetVariable(TKelScript& s, std::string_view name, const TCalcValue& value) {
    TVariableIndexes idx;
    std::string bare = Locate(s, name, idx);
    TVariableScope scope = s.Variables->FindVariable(bare, s.Depth());
    if (scope == TVariableScope::None) {
        s.Log().ErrorLog("未定義の変数："_sj + bare);
        return false;
    }
    return s.Variables->WriteElement(scope, bare, idx, s.Depth(), value, false);
}

// One variable operand; the error value when it cannot be read.
TCalcValue GetVariable(TKelScript& s, std::string_view name) {
    // Unlike SetVariable, the error message shows the name with its index text as written.
    TVariableIndexes idx;
    std::string bare = Locate(s, name, idx);
    TVariableScope scope = s.Variables->FindVariable(bare, s.Depth());
    if (scope == TVariableScope::None) {
        s.Log().ErrorLog("未定義の変数："_sj + std::string(name));
        return TCalcValue::ErrorValue();
    }
    TCalcValue v{TCalcValueType::Integer, 0, ""};  // what an index outside the array gives
    s.Variables->ReadElement(scope, bare, idx, s.Depth(), v, false);
    return v;
}

// Callers clear the results first, so slots past the last text do not keep text from an earlier
// word.
void SetTexts(TKelScript& s, const TStringList& texts) {
    for (int32_t i = 0; i < texts.Count() && i < kResultTexts; ++i)
        s.SetResultStr("ResultStr", i, texts[i]);
}

// Both helpers clear every result slot before writing slot 0, so results left by earlier words do
// not survive.
void ResultInt(TKelScript& s, int32_t value) {
    s.ClearResults();
    s.SetResultInt("ResultInt", 0, value);
}

void ResultStr(TKelScript& s, std::string text) {
    s.ClearResults();
    static const std::string kResultStr = "ResultStr";
    s.SetResultStr(kResultStr, 0, std::move(text));
}

// The sum is widened to 64 bits and then clamped. For example, INT32_MAX - 10 plus 100 gives
// INT32_MAX instead of wrapping to a negative value.
int32_t SaturatingAdd(int32_t a, int32_t b) {
    int64_t v = int64_t{a} + b;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// ---- variables ----

void DeclareWord(TKelScript& s, TStringList& args, TVariableScope scope) {
    // args[1] is the type word, and args[2] onward are names that may carry sizes. "int" and "str"
    // pick integer and string elements, "obj" a reference, and any other word an object array; the
    // type text itself is passed on as written. A name already visible at the target's depth is
    // skipped without any message.
    TKelScript& t = Target(s);
    const std::string type = ClassLib::LowerAscii(args[1]);
    TCalcValueType valueType = TCalcValueType::Object;
    uint16_t flags = 0xFF;
    bool reference = false;
    if (type == "int") {
        valueType = TCalcValueType::Integer;
    } else if (type == "str") {
        valueType = TCalcValueType::String;
    } else if (type == "obj") {
        reference = true;
    } else {
        flags = 0xFD;  // an owning array of script objects: its elements are not written by scripts
    }
    const int32_t level = t.Depth();
    for (int32_t i = 2; i < args.Count(); ++i) {
        if (args[i].empty()) continue;
        TStringList parts = KelCalculationLib::IndexList(args[i], ',');
        if (parts.Count() == 0 || parts[0].empty()) continue;
        if (t.Variables->FindVariable(parts[0], level) != TVariableScope::None) continue;
        // At most four dimensions; the last one written is d0.
        if (parts.Count() - 1 > 4) {
            s.Log().ErrorLog(KelValueLib::TooManyIndexesMessage() + parts[0]);
            continue;
        }
        // Sizes below 1 become 1, and dimensions not written stay 1. Example: "a,3,0" gives dims
        // {1,3,1,1}: "0" is d0, raised to 1, and "3" is d1.
        int32_t dims[4] = {1, 1, 1, 1};
        int32_t k = 0;
        for (int32_t j = parts.Count() - 1; j >= 1; --j, ++k) {
            // Sizes are evaluated in the target script, while errors are logged on this script.
            int32_t d = t.Evaluate(parts[j]).Value;
            dims[k] = d < 1 ? 1 : d;
        }
        // Only locals record the declaring depth; game and system variables are declared at level
        // 0.
        t.Variables->Declare(scope, parts[0], type, dims, scope == TVariableScope::Local ? level : 0, valueType, flags,
                             reference);
    }
}

void DeleteWord(TKelScript& s, TStringList& args) {
    TKelScript& t = Target(s);
    // Every name from args[1] on is deleted at the target's depth, and empty arguments are
    // skipped.
    for (int32_t i = 1; i < args.Count(); ++i) {
        std::string name = BareName(args[i]);
        if (name.empty()) continue;
        t.Variables->DeleteVariable(name, t.Depth());
    }
}

void InitWord(TKelScript& s, TStringList& args) {
    TKelScript& t = Target(s);
    for (int32_t i = 1; i < args.Count(); ++i) {
        std::string name = BareName(args[i]);
        if (name.empty()) continue;
        // An undeclared name is logged on this script and the remaining names are still reset.
        TVariableScope scope = t.Variables->FindVariable(name, t.Depth());
        if (scope == TVariableScope::None)
            s.Log().ErrorLog("変数が宣言されていません:"_sj + name);
        else
            t.Variables->InitVariable(scope, name, t.Depth(), false);
    }
}

void CalculateWord(TKelScript& s, TStringList& args) {
    // Each non-empty argument is evaluated only for its side effects, and the value is thrown
    // away.
    for (int32_t i = 1; i < args.Count(); ++i) {
        if (args[i].empty()) continue;
        // A text refused as too long has its own message, which says all.
        const uint32_t refusals = s.TextRefusalCount();
        if (s.Evaluate(args[i]).IsError() && s.TextRefusalCount() == refusals)
            s.Log().ErrorLog("計算に失敗しました："_sj + args[i]);
    }
}

void SwapWord(TKelScript& s, TStringList& args) {
    // Both operands are read before either write, so the second write still uses the first
    // variable's old value. Nothing is written if either read fails or the types differ.
    TCalcValue a = GetVariable(s, args[1]);
    if (a.IsError()) return;
    TCalcValue b = GetVariable(s, args[2]);
    if (b.IsError()) return;
    if (a.Type != b.Type) {
        s.Log().ErrorLog("型が異なります:"_sj + args[1]);
        return;
    }
    if (a.Type == TCalcValueType::Object) {
        // Object variables are not rewritten here; the script swaps the two objects by their names
        // instead.
        if (!s.SwapObjects(a.Text, b.Text))
            s.Log().ErrorLog("オブジェクトのスワップに失敗しました:"_sj + args[1] + "/" + args[2]);
        return;
    }
    SetVariable(s, args[1], b);
    SetVariable(s, args[2], a);
}

void ScopeWord(TKelScript& s, TStringList& args) {
    std::string names[kScopeSlots];
    // Each argument from 1 to 16 must evaluate to a string or an object name. Any other value is
    // logged and its slot stays empty.
    for (int32_t k = 1; k <= kScopeSlots && k < args.Count(); ++k) {
        if (args[k].empty()) continue;
        TCalcValue v = s.Evaluate(args[k]);
        if (v.Type == TCalcValueType::String || v.Type == TCalcValueType::Object)
            names[k - 1] = v.Text;
        else
            s.Log().ErrorLog("オブジェクト型以外の変数はスコープ出来ません："_sj + args[k]);
    }
    // All sixteen of the current routine's scope names are replaced, so slots not given are
    // cleared. With no current routine, nothing is stored.
    if (TScriptRoutine* r = s.CurrentRoutine())
        for (int32_t i = 0; i < kScopeSlots; ++i)
            r->ScopeNames[i] = names[i];
}

// ---- strings ----

void FormatWord(TKelScript& s, TStringList& args) {
    // Arguments come in format/value pairs starting at args[1], and at least four pairs are tried.
    // Each pair is formatted on its own with one argument, and the pieces are joined. A pair whose
    // format argument or format text is empty is skipped, and a missing value is passed as the
    // error value.
    const int32_t pairs = std::max((args.Count() - 1) / 2, 4);
    std::string result, piece;
    TCalcValue format, v;
    for (int32_t p = 0; p < pairs; ++p) {
        int32_t i = 1 + 2 * p;
        if (i >= args.Count() || args[i].empty()) continue;
        format = TCalcValue::ErrorValue();
        s.Evaluate(args[i], format);
        if (format.Text.empty()) continue;
        v = TCalcValue::ErrorValue();
        if (i + 1 < args.Count() && !args[i + 1].empty()) s.Evaluate(args[i + 1], v);
        KelFormat::TFormatArg arg;
        arg.IsInteger = v.Type == TCalcValueType::Integer;
        arg.Integer = v.Value;
        arg.Text = v.Text;
        // A failed Format drops only that pair's piece.
        if (KelFormat::Format(format.Text, &arg, 1, piece)) result += piece;
        if (result.size() > kMaxTextSize) break;  // refused as a result; the rest need not be made
    }
    ResultStr(s, std::move(result));
}

void DivideWord(TKelScript& s, TStringList& args) {
    std::string delimiter = Value(s, args[1]).Text;
    std::string text = Value(s, args[2]).Text;
    // Only the value 1 in args[3] turns stripping on. ResultInt is the full piece count even when
    // more than sixteen pieces exist.
    bool strip = Value(s, args[3]).Value == 1;
    std::unique_ptr<TStringList> items = SplitString::SplitString(delimiter, text, strip, true, 0);
    s.ClearResults();
    s.SetResultInt("ResultInt", 0, items->Count());
    SetTexts(s, *items);
}

void RegExpMatchWord(TKelScript& s, TStringList& args) {
    // The pattern is read through GetTextArgument, not evaluated like the text. With no regular
    // expression link, found stays empty and ResultInt is 0.
    std::string pattern = s.GetTextArgument(args[1]);
    std::string text = Value(s, args[2]).Text;
    TStringList found;
    if (s.Links.RegExp) found.Items = s.Links.RegExp->Match(pattern, text);
    s.ClearResults();
    s.SetResultInt("ResultInt", 0, found.Count());
    SetTexts(s, found);
}

// ---- waits ----

// The innermost routine that is stopped or waits for events.
TScriptRoutine* StoppedRoutine(TKelScript& s) {
    for (int32_t i = s.Thread->Count() - 1; i >= 0; --i) {
        TScriptRoutine* r = s.Thread->Routine(i);
        if (r->WaitState == wsStop || r->WaitState == wsEvent) return r;
    }
    return nullptr;
}

int32_t StreamCount(TKelScript& s) {
    // With no sound link there are no stream channels, so every channel is out of range.
    return s.Links.Sound ? s.Links.Sound->StreamChannelCount() : 0;
}

// A channel outside the sound tables waits as a timer that has run out: the wait ends at its next
// test and no channel is read.
void EndAtNextTest(TScriptRoutine& r) {
    r.WaitTime = 0;
    r.WaitState = wsTimer;
}

bool WaitWord(TKelScript& s, int32_t code, TStringList& args) {
    // Arguments are evaluated before the routine check, so their side effects run even when there
    // is no current routine. The words "wait", "clk", "time" and "sndt" also zero ResultClkInt.
    TScriptRoutine* r = s.CurrentRoutine();
    switch (code) {
        case Cmd("wait"): {
            int32_t ms = Value(s, args[1]).Value;
            s.SetResultInt("ResultClkInt", 0, 0);
            if (!r) return true;
            r->WaitTime = ms;
            // A wait of zero or less stores the time but leaves the wait state unchanged.
            if (ms > 0) r->WaitState = wsTimer;
            return true;
        }
        case Cmd("clk"): {
            int32_t ms = Value(s, args[1]).Value;
            int32_t ms2 = Value(s, args[2]).Value;
            std::string label = LabelArgument(s, args[3]);
            s.SetResultInt("ResultClkInt", 0, 0);
            if (!r) return true;
            r->WaitState = wsClick;
            r->WaitTime = ms;
            // A click time of 0 is stored as -1. The configured auto-play click time is then added
            // to the script's auto mode wait, clamped so it cannot overflow.
            if (ms == 0) {
                r->WaitTime = -1;
                s.AutoModeWait() = SaturatingAdd(s.AutoModeWait(), s.Config().Config.AutoPlayClickTime);
            }
            // The second time applies only when args[2] is given; otherwise it copies the first,
            // so a 0 also becomes -1 here.
            r->WaitTime2 = args[2].empty() ? r->WaitTime : ms2;
            r->ClickLabel = label;
            return true;
        }
        case Cmd("time"): {
            int32_t clock = Value(s, args[1]).Value;
            std::string label = LabelArgument(s, args[3]);
            s.SetResultInt("ResultClkInt", 0, 0);
            if (!r) return true;
            r->WaitTime = clock;
            r->WaitState = wsClock;
            r->ClickLabel = label;
            return true;
        }
        case Cmd("sndt"): {
            int32_t channel = Value(s, args[1]).Value;
            int32_t ms = Value(s, args[2]).Value;
            std::string label = LabelArgument(s, args[3]);
            s.SetResultInt("ResultClkInt", 0, 0);
            if (!r) return true;
            // Channels at or above the stream count are lowered to the last channel, not rejected.
            // Only a negative result ends the wait at once, and that includes any channel when
            // there are no streams. Example: channel 9 with 4 streams waits on channel 3.
            channel = std::min(channel, StreamCount(s) - 1);
            r->SoundChannel = channel;
            r->ClickLabel = label;
            if (channel < 0) {
                EndAtNextTest(*r);
                return true;
            }
            r->WaitTime = ms;
            r->WaitState = wsSoundPosition;
            return true;
        }
        case Cmd("wav"): {
            int32_t channel = Value(s, args[1]).Value;
            if (!r) return true;
            r->SoundChannel = channel;
            // Unlike "sndt", "wav" rejects channels at or above the count instead of lowering
            // them.
            if (channel < 0 || channel >= StreamCount(s))
                EndAtNextTest(*r);
            else
                r->WaitState = wsSoundEnd;
            return true;
        }
        case Cmd("msg"):
            if (r) r->WaitState = wsMessageTyping;
            return true;
        case Cmd("btn"): {
            int32_t ms = Value(s, args[1]).Value;
            if (!r) return true;
            r->WaitState = wsButton;
            // A button wait of 0 is stored as -1.
            r->WaitTime = ms == 0 ? -1 : ms;
            return true;
        }
        case Cmd("stop"): {
            // With no label, "stop" and "play" switch the routine that StoppedRoutine finds
            // between wsEvent and wsStop. With a label, the current routine waits for events.
            if (args[1].empty()) {
                if (TScriptRoutine* stopped = StoppedRoutine(s)) stopped->WaitState = wsEvent;
                return true;
            }
            std::string label = LabelArgument(s, args[1]);
            int32_t ms = Value(s, args[2]).Value;
            int32_t ms2 = Value(s, args[3]).Value;
            if (!r) return true;
            r->EventLabel = label;
            r->WaitTime = ms == 0 ? -1 : ms;
            // The same rule as "clk": without args[3] the second time copies the first, including
            // the -1.
            r->WaitTime2 = args[3].empty() ? r->WaitTime : ms2;
            r->WaitState = wsEvent;
            return true;
        }
        case Cmd("play"):
            if (TScriptRoutine* stopped = StoppedRoutine(s)) stopped->WaitState = wsStop;
            return true;
        default:
            return false;
    }
}

bool StringWord(TKelScript& s, int32_t code, TStringList& args) {
    // "hlen", "hpos" and "hcpy" count bytes, and "hpos" and "hcpy" use 1-based positions. "len",
    // "pos" and "copy" leave the counting to the ShiftJis functions.
    auto text = [&](int32_t i) { return Value(s, args[i]).Text; };
    auto integer = [&](int32_t i) { return Value(s, args[i]).Value; };
    switch (code) {
        case Cmd("len"):
            ResultInt(s, ShiftJis::SJISLength(text(1)));
            return true;
        case Cmd("hlen"):
            ResultInt(s, static_cast<int32_t>(text(1).size()));
            return true;
        case Cmd("pos"): {
            std::string sub = text(1), in = text(2);
            // Both texts are lower-cased first, so ASCII letters match whatever their case.
            ResultInt(s, ShiftJis::SJISPos(ClassLib::LowerAscii(sub), ClassLib::LowerAscii(in)));
            return true;
        }
        case Cmd("hpos"): {
            std::string sub = text(1), in = text(2);
            ResultInt(s, KelGeneralCommands::BytePos(sub, in));
            return true;
        }
        case Cmd("cpy"):
        case Cmd("copy"): {
            std::string in = text(1);
            int32_t start = integer(2), count = integer(3);
            ResultStr(s, ShiftJis::SJISCopy(in, start, count));
            return true;
        }
        case Cmd("hcpy"): {
            std::string in = text(1);
            // Example: "abcdef" with start 2 and count 3 gives "bcd". A start below 1 counts as 1,
            // a count past the end stops at the end, and a start past the length gives empty text.
            int32_t start = std::max(integer(2), 1), count = integer(3);
            std::string out;
            if (count > 0 && static_cast<size_t>(start) <= in.size())
                out = in.substr(static_cast<size_t>(start) - 1, static_cast<size_t>(count));
            ResultStr(s, out);
            return true;
        }
        case Cmd("div"):
            DivideWord(s, args);
            return true;
        case Cmd("rep"): {
            std::string in = text(1), from = text(2), to = text(3);
            ResultStr(s, KelGeneralCommands::ReplaceText(in, from, to));
            return true;
        }
        case Cmd("lowc"):
            ResultStr(s, ClassLib::LowerAscii(text(1)));
            return true;
        case Cmd("upc"):
            ResultStr(s, KelGeneralCommands::UpperAscii(text(1)));
            return true;
        case Cmd("zenc"):
            ResultStr(s, ShiftJis::ToFullWidth(text(1)));
            return true;
        case Cmd("hanc"):
            ResultStr(s, ShiftJis::ToHalfWidth(text(1)));
            return true;
        case Cmd("trim"):
            ResultStr(s, std::string(KelCalculationLib::Trim(text(1))));
            return true;
        case Cmd("fmt"):
            FormatWord(s, args);
            return true;
        case Cmd("bmat"):
        case Cmd("bspl"):  // matches like "bmat": scripts rely on its results
            RegExpMatchWord(s, args);
            return true;
        case Cmd("bsub"): {
            std::string pattern = s.GetTextArgument(args[1]), in = text(2);
            // With no regular expression link, "bsub" and "btra" return the text unchanged.
            ResultStr(s, s.Links.RegExp ? s.Links.RegExp->Substitute(pattern, in) : in);
            return true;
        }
        case Cmd("btra"): {
            std::string pattern = s.GetTextArgument(args[1]), in = text(2);
            ResultStr(s, s.Links.RegExp ? s.Links.RegExp->Translate(pattern, in) : in);
            return true;
        }
        default:
            return false;
    }
}

bool VariableWord(TKelScript& s, int32_t code, TStringList& args) {
    switch (code) {
        case Cmd("var"):
            DeclareWord(s, args, TVariableScope::Local);
            return true;
        case Cmd("gvar"):
            DeclareWord(s, args, TVariableScope::Game);
            return true;
        case Cmd("svar"):
            DeclareWord(s, args, TVariableScope::System);
            return true;
        case Cmd("del"):
            DeleteWord(s, args);
            return true;
        case Cmd("init"):
            InitWord(s, args);
            return true;
        case Cmd("cal"):
            CalculateWord(s, args);
            return true;
        case Cmd("vexs"): {
            TKelScript& t = Target(s);
            auto scope = t.Variables->FindVariable(BareName(args[1]), t.Depth());
            // ResultInt is the numeric value of the scope found, including that of None for an
            // unknown name.
            ResultInt(s, static_cast<int32_t>(scope));
            return true;
        }
        case Cmd("fexs"): {
            TKelScript& t = Target(s);
            std::string name = Value(s, args[1]).Text;
            std::string found;
            // The resolved path is discarded; only whether Resolve succeeded is reported.
            bool exists = t.Path->Resolve(name, false, found);
            ResultInt(s, exists ? 1 : 0);
            return true;
        }
        case Cmd("lexs"): {
            TKelScript& t = Target(s);
            std::string label = LabelArgument(s, args[1]);
            // With no reader the result is 0.
            ResultInt(s, t.Reader && t.Reader->IndexOfLabel(label) >= 0 ? 1 : 0);
            return true;
        }
        case Cmd("vget"): {
            // "vget" evaluates args[2] in the owner script and writes the value into args[1] here.
            // "vset" evaluates here and writes into the owner script.
            TCalcValue v = Value(s.OwnerScript(), args[2]);
            SetVariable(s, args[1], v);
            return true;
        }
        case Cmd("vset"): {
            TCalcValue v = Value(s, args[2]);
            SetVariable(s.OwnerScript(), args[1], v);
            return true;
        }
        case Cmd("fobj"): {
            TKelScript& t = Target(s);
            std::string name = Value(s, args[1]).Text;
            // The name is evaluated in this script but looked up in the target. Only an object
            // value sets ResultObj; otherwise the results are just cleared.
            TCalcValue v = GetVariable(t, name);
            s.ClearResults();
            if (v.Type == TCalcValueType::Object) s.SetResultObj("ResultObj", 0, v.Text);
            return true;
        }
        case Cmd("swap"):
            SwapWord(s, args);
            return true;
        case Cmd("scp"):
            ScopeWord(s, args);
            return true;
        case Cmd("srct"):
            // The value is stored as unsigned, so a negative value wraps.
            s.State.TargetParent = static_cast<uint32_t>(Value(s, args[1]).Value);
            return true;
        case Cmd("draw"):
            s.DelayFrames();
            return true;
        case Cmd("thrd"): {
            int32_t which = Value(s, args[1]).Value;
            std::string label = LabelArgument(s, args[2]);
            // Values other than 0 and 1 leave Request unchanged, but the label is stored in every
            // case.
            if (which == 1)
                s.Request = srEnterSystem;
            else if (which == 0)
                s.Request = srLeaveSystem;
            s.RequestArgument = label;
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

bool TKelGeneralCommands::Handle(TKelScript& script, int32_t code, TStringList& args) {
    // Every word reads its arguments by position; missing ones are empty.
    KelScriptLib::PadArguments(args, 9);
    switch (code) {
        // "dout", "ddlg" and "dbrk" are accepted and do nothing.
        case Cmd("dout"):
        case Cmd("ddlg"):
        case Cmd("dbrk"):
            return true;
        default:
            // Returns false only when none of the three groups knows the code.
            return VariableWord(script, code, args) || StringWord(script, code, args) || WaitWord(script, code, args);
    }
}

namespace KelGeneralCommands {

IScriptWordHandler& Handler() {
    // A single handler that is built on first use and shared by every caller.
    static TKelGeneralCommands handler;
    return handler;
}

// Case-blind byte position of the first match, 1-based, and 0 for no match or empty input. The
// scan steps by whole characters. Example: "B" in "aab" gives 3.
int32_t BytePos(std::string_view sub, std::string_view text) {
    if (sub.empty() || text.empty()) return 0;
    std::string lowSub = ClassLib::LowerAscii(sub), lowText = ClassLib::LowerAscii(text);
    for (size_t i = 0; i < lowText.size(); i += CharLen(lowText, i))
        if (lowText.compare(i, lowSub.size(), lowSub) == 0) return static_cast<int32_t>(i + 1);
    return 0;
}

// Replaces every case-blind match and copies all other text in its own case, scanning by
// characters. Copying stops once out grows past kMaxTextSize. Example: "AbAB" with "ab" replaced
// by "x" gives "xx".
std::string ReplaceText(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string lowText = ClassLib::LowerAscii(text), lowFrom = ClassLib::LowerAscii(from);
    std::string out;
    for (size_t i = 0; i < text.size() && out.size() <= kMaxTextSize;) {
        if (lowText.compare(i, lowFrom.size(), lowFrom) == 0) {
            out.append(to);
            i += from.size();
            continue;
        }
        size_t n = CharLen(text, i);
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

// Only bytes that start a character are changed, so a Shift-JIS trail byte in the range a..z is
// left alone.
std::string UpperAscii(std::string_view text) {
    std::string r(text);
    for (size_t i = 0; i < r.size(); i += CharLen(r, i))
        if (r[i] >= 'a' && r[i] <= 'z') r[i] = static_cast<char>(r[i] - 32);
    return r;
}

}  // namespace KelGeneralCommands
