/*
 * Answers the words of two object kinds, math and misc, each through a handler that wraps the
 * script's argument list in TKelCommandArgs. A math word computes one 32-bit integer and writes it
 * as result 0 after clearing the results; a word outside the math table returns false with the
 * results untouched, so the dispatcher can try it elsewhere. Misc words clear the results and
 * write result 0 as a text or a number, except "exct" and "ptof", which write nothing. The path
 * helpers split names with only "\" and ":" as folder marks.
 */
#include "objects/KelUtilityCommands.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "foundation/Checksum.h"
#include "foundation/ErrorLogLib.h"
#include "foundation/FileNames.h"
#include "foundation/GameContext.h"
#include "foundation/PackLib.h"
#include "foundation/Scramblers.h"
#include "foundation/TextValues.h"
#include "foundation/UniqueId.h"
#include "foundation/uDllSystemInfo.h"
#include "foundation/uMisc_Math.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/Encoding.h"
#include "platform/FileRoot.h"
#include "script/KelCommandArgs.h"
#include "script/KelScriptLib.h"

namespace {

// ---- math ----

// The nearest integer, ties to even, as a 64-bit integer cut to its low 32 bits; 0 for a value
// that is no number or that rounds to beyond the 64-bit range.
int32_t Nearest(long double x) {
    // Infinity and NaN (a negative square root, a zero base with a negative exponent) end here as
    // 0. Otherwise the wrap is taken through 64 bits: 3e9 becomes 3000000000, whose low 32 bits
    // read back as -1294967296, and 2.5 rounds to 2.
    if (!std::isfinite(x)) return 0;
    const long double r = std::nearbyint(x);
    constexpr long double kLimit = 9223372036854775808.0L;  // 2^63
    if (r >= kLimit || r < -kLimit) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(r))));
}

// Angles are written in thousandths of a radian, so 1571 stands for 1.571.
long double Radians(int32_t thousandths) {
    return static_cast<long double>(thousandths) / 1000.0L;
}

// The minimum or maximum of the arguments written, each evaluated once in order; 0 without any.
int32_t Extreme(TKelCommandArgs& a, bool largest) {
    // An optional rather than a 0 start, so that all-negative arguments still give their own
    // extreme: max of -5 and -2 is -2, not 0. Empty arguments are skipped but still take their
    // place in the count.
    std::optional<int32_t> kept;
    for (int32_t i = 1; i <= a.Count(); ++i) {
        if (a.Empty(i)) continue;
        const int32_t v = a.Int(i);
        if (!kept || (largest ? v > *kept : v < *kept)) kept = v;
    }
    return kept.value_or(0);
}

std::optional<int32_t> MathValue(TKelCommandArgs& a, int32_t code) {
    switch (code) {
        case Cmd("rnd"): {
            // With no argument the range is 0xFFFFFF. A negative argument is reinterpreted as
            // unsigned, so -1 asks for the range 0xFFFFFFFF.
            const uint32_t range = a.Empty(1) ? 0xFFFFFFu : static_cast<uint32_t>(a.Int(1));
            return static_cast<int32_t>(a.Script().Random().Random(range));
        }
        case Cmd("sin"):
            // The angle is narrowed to float for the table lookup, and the result is scaled by
            // 1000 and rounded to the nearest integer.
            return Nearest(1000.0L * uMisc_Math::TableSinRad(static_cast<float>(Radians(a.Int(1)))));
        case Cmd("cos"):
            return Nearest(1000.0L * uMisc_Math::TableNegCosRad(static_cast<float>(Radians(a.Int(1)))));
        case Cmd("tan"):
            // Unlike sin and cos, tan is computed in long double. Near a right angle the value is
            // large, and Nearest keeps only its low 32 bits.
            return Nearest(1000.0L * std::tan(Radians(a.Int(1))));
        case Cmd("atan"): {
            // The first argument is passed as the table's first operand and the second as its
            // second, in the order written. The angle comes back scaled to thousandths.
            const auto [x, y] = a.Ints<2>();
            return Nearest(1000.0L * uMisc_Math::TableAtan2Rad(x, y));
        }
        case Cmd("abs"): {
            const int32_t v = a.Int(1);
            // The negation is done in unsigned arithmetic, so it never overflows: -5 gives 5, and
            // -2147483648 comes back unchanged.
            return v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v;
        }
        case Cmd("sqr"): {
            const auto v = static_cast<uint32_t>(a.Int(1));
            // The square is taken in unsigned arithmetic and wraps modulo 2^32: -3 gives 9, and
            // 65536 gives 0.
            return static_cast<int32_t>(v * v);
        }
        case Cmd("sqrt"):
            return Nearest(std::sqrt(static_cast<long double>(a.Int(1))));
        case Cmd("pow"): {
            const auto [base, exponent] = a.Ints<2>();
            return Nearest(std::pow(static_cast<long double>(base), static_cast<long double>(exponent)));
        }
        case Cmd("min"):
            return Extreme(a, false);
        case Cmd("max"):
            return Extreme(a, true);
        default:
            return std::nullopt;
    }
}

// ---- misc ----

// The key of the pack entry names scrambles the texts of "code".
constexpr uint32_t kCodeKey = 0xE5;

std::string Code(TKelCommandArgs& a) {
    // Int(2) is read before Text(1), so arguments that have effects when evaluated run direction
    // first.
    const bool decode = a.Int(2) != 0;  // the direction is evaluated first
    const std::string text = a.Text(1);
    // To encode, the text is scrambled and then turned to hex. Decoding reverses both steps in the
    // opposite order, with the same key.
    if (!decode) return TextValues::HexString(Scramblers::ScrambleString(text, false, kCodeKey), false);
    return Scramblers::ScrambleString(TextValues::HexString(text, true), true, kCodeKey);
}

std::string CurrentFolder() {
    std::string buf(4096, '\0');
    // When getcwd fails, for example on a path longer than the 4096-byte buffer, the answer is a
    // lone backslash.
    if (!getcwd(buf.data(), buf.size())) return "\\";
    // The buffer is cut at the terminating NUL that getcwd wrote.
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    return Encoding::Utf8ToSjis(buf) + "\\";
}

// "ptof": a data file, found through the target's search folders, written out to the disk.
void PackToFile(TKelCommandArgs& a) {
    const std::string name = a.Text(1);
    const std::string diskFile = a.Text(2);
    // An empty resolution means the name was not found, so the pack loader is not asked.
    const std::string found = a.ResolveTargetFile(name);
    std::unique_ptr<TMemoryStream> stream = found.empty() ? nullptr : a.Script().Packs().LoadFile(found);
    if (!stream) {
        // A missing file only writes the log entry. The word still counts as handled, and no
        // result is set.
        a.Script().Log().ErrorLog("\\fout:指定されたファイルが見つかりません"_sj);
        return;
    }
    // A failed write is not reported.
    if (const TFileRoot* files = a.Script().Links.Files) stream->SaveToFile(*files, diskFile);
}

bool MiscWord(TKelCommandArgs& a, int32_t code) {
    // Each answer clears all results first, so values left by an earlier word never sit beside the
    // new result 0.
    auto text = [&](std::string s) {
        a.ClearResults();
        a.SetStr(0, s);
    };
    auto number = [&](int32_t v) {
        a.ClearResults();
        a.SetInt(0, v);
    };
    switch (code) {
        case Cmd("crc"): {
            const std::string s = a.Text(1);
            text(Checksum::CRC16Hex(s.data(), s.size()));
            return true;
        }
        case Cmd("code"):
            text(Code(a));
            return true;
        case Cmd("id"):
            text(UniqueId::CreateUniqueID());
            return true;
        case Cmd("tgt"):
            // The clock's milliseconds are cut to 32 bits; without a clock the answer is 0.
            number(static_cast<int32_t>(a.Script().Links.Clock ? a.Script().Links.Clock->NowMs() : 0));
            return true;
        case Cmd("gcd"):
            text(CurrentFolder());
            return true;
        case Cmd("efn"):
            text(KelUtilityCommands::FileNamePart(a.Text(1)));
            return true;
        case Cmd("efe"):
            text(KelUtilityCommands::ExtensionPart(a.Text(1)));
            return true;
        case Cmd("exp"):
            text(KelUtilityCommands::FolderPart(a.Text(1)));
            return true;
        case Cmd("cfe"): {
            const std::string path = a.Text(1);
            // The path is read before the new extension, so the two arguments are evaluated in the
            // order written.
            text(KelUtilityCommands::ChangeExtension(path, a.Text(2)));
            return true;
        }
        case Cmd("gsf"):
            // The folder number goes to the desktop service unchanged. Its answer is converted to
            // Shift JIS and given a trailing backslash.
            text(Encoding::Utf8ToSjis(Desktop::SpecialFolder(a.Int(1))) + "\\");
            return true;
        case Cmd("gfe"):
            // Without a file root every name reports 0.
            number(a.Script().Links.Files && a.Script().Links.Files->FileExists(a.Text(1)) ? 1 : 0);
            return true;
        case Cmd("exct"): {
            const std::string file = a.Text(1);
            const std::string parameters = a.Text(2);
            // Nothing is written to the results, and they are not cleared either. Without a
            // desktop service the word does nothing but still counts as handled.
            if (IDesktop* desktop = a.Script().Links.Desktop) desktop->Open(file, parameters);
            return true;
        }
        case Cmd("ptof"):
            PackToFile(a);
            return true;
        case Cmd("info"):
            text(KelUtilityCommands::SystemInfo(
                a.Script().Links.Context ? a.Script().Links.Context->SystemInfo.get() : nullptr, a.Text(1)));
            return true;
        case Cmd("glpk"):
            number(a.Script().Packs().PackExists(a.Int(1)) ? 1 : 0);
            return true;
        default:
            return false;
    }
}

// The words' paths end their folders only at "\" and ":", and keep the case of the extension.
FileNames::TNameParts Parts(std::string_view path) {
    // The name and extension offsets returned here are positions in the given path, which the
    // public helpers below cut with substr.
    return FileNames::SplitName(path, FileNames::TFolderMarks::BackslashColon);
}

}  // namespace

namespace KelUtilityCommands {

std::string FileNamePart(std::string_view path) {
    // Everything from the start of the name to the end, extension included: "a\b.txt" gives
    // "b.txt".
    return std::string(path.substr(Parts(path).Name));
}

std::string ExtensionPart(std::string_view path) {
    return std::string(path.substr(Parts(path).Extension));
}

std::string FolderPart(std::string_view path) {
    // Everything before the name, trailing separator included: "a\b.txt" gives "a\".
    return std::string(path.substr(0, Parts(path).Name));
}

std::string ChangeExtension(std::string_view path, std::string_view extension) {
    // The text before the extension offset is kept and the new extension is appended exactly as
    // passed, without any separator added.
    std::string out(path.substr(0, Parts(path).Extension));
    out.append(extension);
    return out;
}

std::string SystemInfo(const TDllSystemInfo* library, const std::string& key) {
    // Without a library the answer is empty. For keys that name a memory or drive size, checked
    // case-blind as substrings, an answer made only of decimal digits is turned from bytes into
    // whole megabytes: "8589934592" gives "8192". Hex or signed answers pass through unchanged.
    std::string answer = library ? library->GetInfo(key) : std::string();
    const std::string low = ClassLib::LowerAscii(key);
    bool size = false;
    for (const char* k : {"mem,avail", "mem,total", "drive,avail", "drive,total"})
        size = size || low.find(k) != std::string::npos;
    int64_t bytes = 0;
    if (size && TextValues::TryStrToInt(answer, 64, TextValues::THexPrefix::Dollar, bytes) && bytes >= 0 &&
        answer.find_first_not_of("0123456789") == std::string::npos)
        answer = std::to_string(bytes / 1024 / 1024);
    return answer;
}

bool DoMathCommand(TKelScript& script, int32_t code, TStringList& args, TKelObjectDataCustom&) {
    TKelCommandArgs a(script, args);
    // An unknown word returns false with the results untouched, so the dispatcher can look for it
    // elsewhere.
    const std::optional<int32_t> v = MathValue(a, code);
    if (!v) return false;
    a.ClearResults();
    a.SetInt(0, *v);
    return true;
}

bool DoMiscCommand(TKelScript& script, int32_t code, TStringList& args, TKelObjectDataCustom&) {
    TKelCommandArgs a(script, args);
    return MiscWord(a, code);
}

void Register(TObjectKindRegistry& registry) {
    registry.RegisterHandler(TObjectKind::Math, DoMathCommand);
    registry.RegisterHandler(TObjectKind::Misc, DoMiscCommand);
}

}  // namespace KelUtilityCommands
