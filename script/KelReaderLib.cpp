/*
 * Loads a script from the packs into one line list, reads it back line by line and cuts each line
 * into statements. Include lines ("@@@name" always, "@@@!name" once) are loaded recursively in
 * place, comments are stripped, and each "@@" line goes into a label table that a hash index and a
 * small ring of recent lookups search. FetchLine hands out a line either straight from the list or
 * rebuilt with replace rules, an empty-line text and a line prefix; NextStatement cuts it at a
 * second backslash and caches cuts of unchanged lines. A save stores the position and rules;
 * loading keeps only rules and texts this run added or that a pack script spells out, then reloads
 * and jumps back.
 */
#include "script/KelReaderLib.h"

#include <array>
#include <atomic>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/ShiftJis.h"
#include "foundation/StreamStrings.h"
#include "foundation/TextValues.h"
#include "platform/Encoding.h"
#include "platform/LittleEndian.h"
#include "script/KelCalculationLib.h"
#include "script/KelScriptLib.h"
#include "script/KelTextCache.h"
#include "script/KelValueLib.h"

namespace {

// The line-replace library works in a buffer of this many bytes, terminator included.
constexpr size_t kLineReplaceBuffer = 1024;
// LoadFile refuses a file once more than this many names were gathered, and LoadScript reports an
// include loop once this many were, counting each load, repeats included.
constexpr int32_t kIncludeLoopLimit = 100;

// Callers use this to step over a two-byte character, so that its trail byte is never read as a
// quote, brace or slash.
bool IsLead(std::string_view s, size_t i) {
    return ShiftJis::IsSJISLeadByte(static_cast<uint8_t>(s[i]));
}

std::string Lower(std::string_view s) {
    return ClassLib::LowerAscii(s);
}

// What the statement cutter makes of each byte: most bytes only pass.
constexpr uint8_t kPlainByte = 0, kLeadByte = 1, kMarkByte = 2;
// Lead bytes are marked first and the four marks after, so CutStatement needs one table lookup per
// byte and only stops on a lead byte or a mark.
constexpr std::array<uint8_t, 256> kStatementByte = [] {
    std::array<uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        if (ShiftJis::IsSJISLeadByte(static_cast<uint8_t>(b))) t[static_cast<size_t>(b)] = kLeadByte;
    for (char c : {'{', '}', '"', '\\'})
        t[static_cast<uint8_t>(c)] = kMarkByte;
    return t;
}();

// Whether lowered equals Lower(text), without building it.
bool EqualsLowered(std::string_view lowered, std::string_view text) {
    if (lowered.size() != text.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<uint8_t>(text[i]);
        // A lead byte and its trail byte must match exactly, so a trail byte in the range 'A' to
        // 'Z' is never folded.
        if (ShiftJis::IsSJISLeadByte(b)) {
            // The trail byte stays as it is.
            if (lowered[i] != text[i] || (i + 1 < text.size() && lowered[i + 1] != text[i + 1])) return false;
            ++i;
            continue;
        }
        if (b >= 'A' && b <= 'Z') b = static_cast<uint8_t>(b + 32);
        if (static_cast<uint8_t>(lowered[i]) != b) return false;
    }
    return true;
}

// Keeps the first kShortCapacity bytes so that the text fits a fixed-size field of the position
// record.
std::string CutShort(std::string_view s) {
    return std::string(s.substr(0, static_cast<size_t>(TReaderPosition::kShortCapacity)));
}

// Without a log the message is dropped.
void LoadError(TErrorLog* log, std::string_view message) {
    if (log) log->ErrorLog("ScriptLoad:" + std::string(message));
}

// Every occurrence of from, ASCII letters compared without case, found at character starts only.
// A result past the text size limit is cut short there, still longer than the limit.
std::string ReplaceIgnoringCase(const std::string& line, const std::string& from, const std::string& to) {
    std::string lowFrom = Lower(from);
    std::string out;
    size_t i = 0;
    // Example: line "AbcABC", from "abc", to "x" gives "xx"; with from "bc", "abc" gives "ax". A
    // from longer than the rest of the line never matches there.
    while (i < line.size() && out.size() <= kMaxTextSize) {
        if (i + from.size() <= line.size() && Lower(std::string_view(line).substr(i, from.size())) == lowFrom) {
            out += to;
            i += from.size();
            continue;
        }
        // A lead byte with no byte after it is copied alone.
        size_t n = IsLead(line, i) && i + 1 < line.size() ? 2 : 1;
        out.append(line, i, n);
        i += n;
    }
    return out;
}

}  // namespace

// ---- position record ----

void TReaderPosition::Write(TStream& s) const {
    // Fields go in a fixed order into a record of kRecordSize bytes; Read takes them back in the
    // same order.
    TRecordWriter w(kRecordSize);
    w.Short(FileName, kShortCapacity);
    w.Short(LabelName, kShortCapacity);
    w.I32(LineOffset);
    w.I32(Column);
    w.U8(ReplaceEnabled);
    w.Short(TextLinePrefix, kShortCapacity);
    w.Short(EmptyLineText, kShortCapacity);
    w.WriteTo(s);
}

// Returns false only when a whole record cannot be read, and then no field has changed.
bool TReaderPosition::Read(TStream& s) {
    std::vector<uint8_t> bytes;
    if (!ReadRecordBytes(s, kRecordSize, bytes)) return false;
    TRecordReader r(bytes);
    FileName = r.Short(kShortCapacity);
    LabelName = r.Short(kShortCapacity);
    LineOffset = r.I32();
    Column = r.I32();
    ReplaceEnabled = r.U8();
    TextLinePrefix = r.Short(kShortCapacity);
    EmptyLineText = r.Short(kShortCapacity);
    return true;
}

// ---- reader ----

TKelReader::TKelReader() {
    // ClearReplace leaves replacing enabled with no rules and no prefix or empty-line text.
    Reset();
    ClearReplace();
}

TKelReader::~TKelReader() {
    Reset();
}

void TKelReader::Reset() {
    LineList.reset();
    DropCuts();
    CurrentLineText.clear();
    LineIsScriptText = false;
    Position.FileName.clear();
    Position.LabelName.clear();
    Position.LineOffset = 0;
    Position.Column = 0;
    Position.TextLinePrefix.clear();
    Position.EmptyLineText.clear();
    LineIndex = -1;
    Column = 0;
    LabelIndex = -1;
}

// The same file name, compared without ASCII case, is not loaded again unless force is set.
bool TKelReader::LoadScript(const std::string& name, bool force) {
    if (!force && ClassLib::SameTextAscii(name, Position.FileName)) return true;
    // Loaded beside the current script, which stays readable when the file is missing.
    auto lines = std::make_unique<TStringList>();
    std::vector<TLabelEntry> labels;
    TStringList includes;
    bool ok = LoadFile(name, includes, *lines, labels);
    if (ok) {
        // The current line stays as it is, though the list that holds it goes.
        if (LineIsScriptText) CurrentLineText = Line();
        LineIsScriptText = false;
        LineList = std::move(lines);
        LabelTable = std::move(labels);
        // The hash index and the recent-label ring hold indexes into the old table and must be
        // rebuilt.
        IndexLabels();
        // Cached cuts point into the old lines; a new generation also makes older places invalid.
        DropCuts();
        LineIsScriptText = false;
        // -1 makes the next traced fetch rebuild the line key from the new table.
        LineKeyLabel = -1;
        LabelIndex = -1;
    }
    // includes counts every file LoadFile tried; at the limit the loop is reported even when the
    // load succeeded, and the file name is then not recorded.
    if (includes.Count() < kIncludeLoopLimit) {
        if (ok)
            Position.FileName = CutShort(name);
        else
            LoadError(Log, "ファイル読み込みに失敗しました。"_sj);
    } else {
        LoadError(Log, "インクルードファイルの無限循環エラーです。"_sj);
    }
    return ok;
}

// The name is added to includes before the file is opened, so missing files count toward the limit
// too.
bool TKelReader::LoadFile(const std::string& name, TStringList& includes, TStringList& lines,
                          std::vector<TLabelEntry>& labels) {
    if (includes.Count() > kIncludeLoopLimit) return false;
    includes.Add(name);
    // A virtual name, or no packs, leaves no stream and is reported as not found.
    std::unique_ptr<TMemoryStream> stream = Packs && !PackLib::IsVirtualName(name) ? Packs->LoadFile(name) : nullptr;
    if (!stream) {
        LoadError(Log, "指定されたファイルが見つかりません:"_sj + name);
        return false;
    }
    TStringList fileLines;
    fileLines.SetText(stream->AsString());
    stream.reset();
    bool inComment = false;
    for (int32_t n = 0; n < fileLines.Count(); ++n) {
        // Line comments are removed first, respecting quotes and braces; block comments may span
        // lines through inComment. The stored line keeps its spaces; only the tests below use the
        // trimmed text.
        std::string stored = StripBlockComment(StripLineComment(fileLines[n]), inComment);
        std::string_view trimmed = KelCalculationLib::Trim(stored);
        // "@@@" alone is too short to be an include and falls through to the label test below.
        // Example: "@@@!sub.s" loads sub.s unless it is already in includes, while "@@@sub.s"
        // loads it every time.
        bool includeOnce = trimmed.size() >= 4 && trimmed.substr(0, 4) == "@@@!";
        bool include = !includeOnce && trimmed.size() >= 4 && trimmed.substr(0, 3) == "@@@";
        if (include || includeOnce) {
            std::string target(trimmed.substr(includeOnce ? 4 : 3));
            if (ClassLib::SameTextAscii(target, name))
                LoadError(Log, "自分のファイルをインクルードしようとしました:"_sj + target);
            else if (include || includes.IndexOf(target) < 0)
                LoadFile(target, includes, lines, labels);
            // Include lines are not stored, so later lines of the file shift down in the combined
            // list.
            continue;
        }
        // The label gets the index the line is about to take in the combined list and n, its line
        // in its own file; the label line itself is stored too.
        if (trimmed.size() >= 2 && trimmed.substr(0, 2) == "@@") AddLabel(labels, trimmed, lines.Count(), n, name);
        lines.Add(std::move(stored));
    }
    return true;
}

// "//" ends the line only outside quotes and at brace depth 0; tabs are dropped anywhere except as
// a trail byte. Quotes toggle inside braces as well, and a "}" never takes the depth below 0.
// Example: `\a "x//y"` stays whole, `\a //note` becomes "\a ".
std::string TKelReader::StripLineComment(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    bool quoted = false;
    int32_t depth = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (IsLead(line, i)) {
            out.push_back(c);
            if (i + 1 < line.size()) out.push_back(line[++i]);
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else if (c == '{')
            ++depth;
        else if (c == '}')
            depth = depth > 0 ? depth - 1 : 0;
        else if (!quoted && depth == 0 && c == '/' && i + 1 < line.size() && line[i + 1] == '/')
            break;
        if (c != '\t') out.push_back(c);
    }
    return out;
}

std::string TKelReader::StripBlockComment(std::string_view line, bool& inComment) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (i + 1 < line.size() && line[i] == '/' && line[i + 1] == '*') {
            inComment = true;
            ++i;
        } else if (i + 1 < line.size() && line[i] == '*' && line[i + 1] == '/') {
            inComment = false;
            ++i;
        } else if (!inComment) {
            out.push_back(line[i]);
        }
    }
    return out;
}

// Text and file are stored lowered. A third character '!' (as in "@@!name") marks the label
// NoTrace, so FetchLine neither reports nor replaces its lines.
void TKelReader::AddLabel(std::vector<TLabelEntry>& labels, std::string_view text, int32_t lineIndex,
                          int32_t lineInFile, const std::string& file) {
    TLabelEntry e;
    e.Text = Lower(text);
    e.Hash = TextValues::WeightedSum(e.Text);
    e.LineIndex = lineIndex;
    e.File = Lower(file);
    e.LineInFile = lineInFile;
    e.NoTrace = text.size() >= 3 && text[2] == '!' ? 1 : 0;
    labels.push_back(std::move(e));
}

// FNV-1a of the text with ASCII letters lower-cased, never a trail byte: the same for every spelling
// of a label.
uint64_t TKelReader::LabelHash(std::string_view text) {
    uint64_t h = 0xCBF29CE484222325ull;
    bool trail = false;
    for (char ch : text) {
        auto b = static_cast<uint8_t>(ch);
        if (trail)
            trail = false;
        else if (ShiftJis::IsSJISLeadByte(b))
            trail = true;
        else if (b >= 'A' && b <= 'Z')
            b = static_cast<uint8_t>(b + 32);
        h = (h ^ b) * 0x100000001B3ull;
    }
    return h;
}

// emplace keeps the earliest label for each hash, so a repeated label resolves to its first
// occurrence. The recent-lookup ring is cleared because it holds indexes into the old table.
void TKelReader::IndexLabels() {
    RecentLabelCount = RecentLabelNext = 0;
    LabelIndexByHash.clear();
    LabelIndexByHash.reserve(LabelTable.size());
    for (size_t i = 0; i < LabelTable.size(); ++i)
        LabelIndexByHash.emplace(LabelHash(LabelTable[i].Text), static_cast<int32_t>(i));  // the first stays
}

// The ring compares bytes exactly, so "@@A" and "@@a" take separate slots yet give the same index.
// Misses are cached as -1 too; when the ring is full, RecentLabelNext overwrites the oldest slot.
int32_t TKelReader::IndexOfLabel(std::string_view text) const {
    for (size_t i = 0; i < RecentLabelCount; ++i) {
        const TRecentLabel& r = RecentLabels[i];
        if (r.Text.size() == text.size() && EqualBytes(r.Text.data(), text.data(), text.size())) return r.Index;
    }
    const int32_t index = FindLabel(text);
    TRecentLabel& r = RecentLabels[RecentLabelNext];
    r.Text.assign(text);
    r.Index = index;
    RecentLabelNext = (RecentLabelNext + 1) % kRecentLabels;
    if (RecentLabelCount < kRecentLabels) ++RecentLabelCount;
    return index;
}

// A hash miss returns -1 at once; only a hash hit whose label text differs falls back to the
// linear search.
int32_t TKelReader::FindLabel(std::string_view text) const {
    auto it = LabelIndexByHash.find(LabelHash(text));
    if (it == LabelIndexByHash.end()) return -1;
    if (EqualsLowered(LabelTable[static_cast<size_t>(it->second)].Text, text)) return it->second;
    // Another label's text has the same 64-bit hash: the table is searched as it stands.
    for (size_t i = 0; i < LabelTable.size(); ++i)
        if (EqualsLowered(LabelTable[i].Text, text)) return static_cast<int32_t>(i);
    return -1;
}

// The current line is cleared first, so a refused index leaves no line text while LineIndex keeps
// its old value.
bool TKelReader::FetchLine(int32_t index, int32_t column) {
    CurrentLineText.clear();
    LineIsScriptText = false;
    if (!LineList || index < 0 || index >= LineList->Count()) return false;
    bool validLabel = LabelIndex >= 0 && LabelIndex < static_cast<int32_t>(LabelTable.size());
    // Lines are traced when there is no valid label or the label is not NoTrace.
    bool traced = !(validLabel && LabelTable[static_cast<size_t>(LabelIndex)].NoTrace);
    if (traced && validLabel && OnLineRead) {
        // The key of the last label is kept: most lines are fetched under the label of the last.
        if (LineKeyLabel != LabelIndex) {
            const TLabelEntry& e = LabelTable[static_cast<size_t>(LabelIndex)];
            LineKey.assign(e.File).append(e.Text);
            LineKeyLabel = LabelIndex;
        }
        // The callback gets the line offset counted since the last label, before the new line is
        // set.
        OnLineRead(LineKey, LineOffsetValue);
    }
    LineIndex = index;
    Column = column;
    const std::string& raw = (*LineList)[index];
    // Lines too long for the library's buffer pass unchanged.
    const bool replacer =
        traced && Position.ReplaceEnabled && LineReplacer && raw.size() < kLineReplaceBuffer && LineReplacer->Active();
    const bool rules = traced && Position.ReplaceEnabled && !ReplaceRules.empty();
    if (!replacer && !rules) {
        // Without replacing, a line changes only by the empty-line text or the prefix; most lines
        // get neither and are read where the line list keeps them.
        const bool prefixed =
            !raw.empty() && raw[0] != '\\' && raw[0] != ' ' && raw[0] != '\t' && raw[0] != '/' && raw[0] != '@';
        // The line is read in place when it is untraced, or empty with no empty-line text, or
        // non-empty and either unprefixed or the prefix is empty.
        if (!traced || (raw.empty() ? Position.EmptyLineText.empty() : !prefixed || Position.TextLinePrefix.empty())) {
            LineIsScriptText = true;
            return true;
        }
    }
    // The line is built in the buffer of the last one; the current line stays empty meanwhile.
    std::string line;
    line.swap(CurrentLineText);
    line.assign(raw);
    if (replacer) line = LineReplacer->Replace(line);
    if (rules) line = ApplyReplace(std::move(line));
    // An empty result, including the one ApplyReplace gives for an oversized line, becomes the
    // empty-line text, which then gets the prefix by the same rule.
    if (line.empty()) line = Position.EmptyLineText;
    if (!line.empty()) {
        char c = line[0];
        if (c != '\\' && c != ' ' && c != '\t' && c != '/' && c != '@') line = Position.TextLinePrefix + line;
    }
    CurrentLineText = std::move(line);
    return true;
}

// Rules run in list order, each on the result of the one before. A rule with an empty From, or a
// kind outside 0 to 4, is skipped.
std::string TKelReader::ApplyReplace(std::string line) const {
    if (!Position.ReplaceEnabled || ReplaceRules.empty()) return line;
    bool anyPattern = false;
    for (const auto& r : ReplaceRules)
        anyPattern |= r.Kind > 0;
    // When any rule has a kind above 0, pattern rules see a CRLF line end; it is removed
    // afterwards, along with any CRLF the rules produced.
    if (anyPattern) line += "\r\n";
    for (const auto& r : ReplaceRules) {
        if (r.From.empty() || r.Kind < 0 || r.Kind > 4) continue;
        switch (static_cast<TReplaceKind>(r.Kind)) {
            case TReplaceKind::Plain:
                line = ReplaceIgnoringCase(line, r.From, r.To);
                break;
            case TReplaceKind::Match:
                // The To text is put before the line when the pattern matches.
                if (RegExp && !RegExp->Match(r.From, line).empty()) line = r.To + line;
                break;
            case TReplaceKind::Substitute:
                if (RegExp) line = RegExp->Substitute(r.From, line);
                break;
            case TReplaceKind::Split:
                if (RegExp) {
                    // The line is split into at most 32 pieces and rejoined with To before each
                    // piece.
                    std::vector<std::string> pieces = RegExp->Split(r.From, line, 32);
                    if (!pieces.empty()) {
                        std::string joined;
                        for (const auto& p : pieces)
                            joined += r.To + p;
                        line = std::move(joined);
                    }
                }
                break;
            case TReplaceKind::Translate:
                if (RegExp) line = RegExp->Translate(r.From, line);
                break;
        }
        // Rules that each lengthen the line could together make it grow without end.
        if (!KelCalculationLib::TextFits(line.size(), Log, nullptr)) return std::string();
    }
    if (anyPattern) line = ReplaceIgnoringCase(line, "\r\n", "");
    return line;
}

bool TKelReader::NextLine() {
    // LineOffsetValue counts lines fetched since the last label jump and is what OnLineRead
    // receives.
    ++LineOffsetValue;
    return FetchLine(LineIndex + 1, 0);
}

// An unknown label returns false with the position untouched. LabelIndex is set before the fetch
// so the callback sees the new label; the target is the label's line plus lineOffset.
bool TKelReader::JumpLabel(const std::string& label, int32_t lineOffset, int32_t column) {
    int32_t i = IndexOfLabel(label);
    if (i < 0) return false;
    LabelIndex = i;
    LineOffsetValue = lineOffset;
    return FetchLine(LabelTable[static_cast<size_t>(i)].LineIndex + lineOffset, column);
}

bool TKelReader::JumpFile(const std::string& file, const std::string& label) {
    // "self", in any ASCII case, stays in the current script; any other name is loaded again even
    // when it is the current file.
    if (!ClassLib::SameTextAscii(file, "self") && !LoadScript(file, true)) return false;
    return JumpLabel(label, 0, 0);
}

// The statement is copied because the view from NextStatement points into a line or a buffer that
// later reads change.
std::string TKelReader::GetStatement() {
    std::string statement;
    GetStatement(statement);
    return statement;
}

void TKelReader::GetStatement(std::string& statement) {
    int32_t place;
    statement.assign(NextStatement(place));
}

// Braces nest, quotes toggle only at depth 0, and backslashes are counted only at depth 0 outside
// quotes; the second one ends the statement, so the statement's own leading backslash stays inside
// it. Example: in `\a 1\b 2` from column 0, the text is "\a 1" and next is 4; from 4, the text is
// "\b 2" and next is the line end.
void TKelReader::CutStatement(std::string_view line, size_t column, size_t& textStart, size_t& textSize, size_t& next) {
    const size_t start = column;
    size_t i = start;
    int32_t depth = 0, backslashes = 0;
    bool quoted = false, stopped = false;
    while (i < line.size()) {
        char c = line[i];
        const uint8_t kind = kStatementByte[static_cast<uint8_t>(c)];
        if (kind == kPlainByte) {
            ++i;
            continue;
        }
        if (kind == kLeadByte) {
            i += 2;  // may step one past the end when the line ends in a lead byte
            continue;
        }
        if (c == '{')
            ++depth;
        else if (c == '}')
            --depth;
        else if (depth == 0 && c == '"')
            quoted = !quoted;
        else if (depth == 0 && !quoted && c == '\\' && ++backslashes == 2) {
            stopped = true;
            break;
        }
        ++i;
    }
    next = i;
    size_t end = stopped ? i : line.size();
    const std::string_view text = KelCalculationLib::Trim(line.substr(start, end - start));
    // textStart is recovered as the offset of the trimmed view within the line.
    textStart = static_cast<size_t>(text.data() - line.data());
    textSize = text.size();
}

std::string_view TKelReader::NextStatement(int32_t& place) {
    place = -1;
    if (!LineList) return {};
    // Past the end of the line, the reader moves to the next line at column 0.
    if (Column >= static_cast<int32_t>(Line().size())) NextLine();
    const std::string& line = Line();
    if (line.empty()) return {};
    size_t textStart = 0, textSize = 0, next = 0;
    // Lines built in CurrentLineText may differ between fetches, so they and negative columns are
    // cut afresh each time, with place left at -1.
    if (!LineIsScriptText || Column < 0) {
        CutStatement(line, static_cast<size_t>(Column), textStart, textSize, next);
        Column = static_cast<int32_t>(next);
        StatementText.assign(line, textStart, textSize);
        if (StatementText.size() >= 2 && StatementText[0] == '@' && StatementText[1] == '@') {
            LabelIndex = IndexOfLabel(StatementText);
            LineOffsetValue = 0;
        }
        return StatementText;
    }
    if (FirstCutOfLine.empty()) FirstCutOfLine.assign(static_cast<size_t>(LineList->Count()), 0);
    int32_t& first = FirstCutOfLine[static_cast<size_t>(LineIndex)];
    int32_t k = first;
    while (k != 0 && Cuts[static_cast<size_t>(k - 1)].Column != Column)
        k = Cuts[static_cast<size_t>(k - 1)].NextInLine;
    if (k == 0) {
        TCut cut;
        cut.Column = Column;
        CutStatement(line, static_cast<size_t>(Column), textStart, textSize, next);
        cut.NextColumn = static_cast<int32_t>(next);
        cut.TextStart = static_cast<int32_t>(textStart);
        cut.TextSize = static_cast<int32_t>(textSize);
        const std::string_view text(line.data() + textStart, textSize);
        // A label statement is looked up once, when its cut is made, and the index is kept in the
        // cut.
        if (text.size() >= 2 && text[0] == '@' && text[1] == '@') cut.Label = IndexOfLabel(text);
        cut.NextInLine = first;
        Cuts.push_back(cut);
        k = first = static_cast<int32_t>(Cuts.size());
    }
    const TCut& cut = Cuts[static_cast<size_t>(k - 1)];
    // place is the index of the cut, which means something only within the current
    // PlaceGeneration.
    place = k - 1;
    Column = cut.NextColumn;
    if (cut.Label != kNoLabelCut) {
        LabelIndex = cut.Label;
        LineOffsetValue = 0;
    }
    return std::string_view(line).substr(static_cast<size_t>(cut.TextStart), static_cast<size_t>(cut.TextSize));
}

void TKelReader::DropCuts() {
    Cuts.clear();
    FirstCutOfLine.clear();
    // Unique among all readers, so that no one mistakes the places of another reader or load.
    static std::atomic<uint32_t> generations{0};
    // The counter is shared by all readers, and each drop takes a new value.
    PlaceGenerationValue = ++generations;
}

std::string TKelReader::GetLabelName() const {
    if (LabelIndex < 0 || LabelIndex >= static_cast<int32_t>(LabelTable.size())) return {};
    return LabelTable[static_cast<size_t>(LabelIndex)].Text;
}

int32_t TKelReader::GetLineInLabel() const {
    if (LabelIndex < 0 || LabelIndex >= static_cast<int32_t>(LabelTable.size())) return 0;
    return LineIndex - LabelTable[static_cast<size_t>(LabelIndex)].LineIndex;
}

const std::string& TKelReader::CurrentLabelFile() const {
    // A static empty string is returned so that the reference stays valid for the caller.
    static const std::string kNone;
    if (LabelIndex < 0 || LabelIndex >= static_cast<int32_t>(LabelTable.size())) return kNone;
    return LabelTable[static_cast<size_t>(LabelIndex)].File;
}

std::string TKelReader::GetLabelFile(std::string_view label) const {
    int32_t i = IndexOfLabel(label);
    return i < 0 ? std::string() : LabelTable[static_cast<size_t>(i)].File;
}

std::string TKelReader::FormatPosition(int32_t label, int32_t lineInLabel, int32_t column) const {
    if (label < 0 || label >= static_cast<int32_t>(LabelTable.size())) return "EOF";
    const TLabelEntry& e = LabelTable[static_cast<size_t>(label)];
    return e.File + " " + e.Text + "(" + std::to_string(e.LineInFile + lineInLabel + 1) + "行,"_sj +
           std::to_string(column) + "桁)"_sj;
}

std::string TKelReader::GetPositionText() const {
    return FormatPosition(LabelIndex, GetLineInLabel(), Column);
}

// Rules and line texts already known to ScriptRules and ScriptLineTexts stay known.
void TKelReader::ClearReplace() {
    ReplaceRules.clear();
    Position.TextLinePrefix.clear();
    Position.EmptyLineText.clear();
    Position.ReplaceEnabled = 1;
}

// The pair is recorded as known, so a later LoadFromStream keeps it. A rule whose From matches an
// existing one, without ASCII case, replaces it in place; a new rule is appended and then
// reordered. Always true.
bool TKelReader::AddReplace(const std::string& from, const std::string& to, int32_t kind) {
    ScriptRules.emplace(from, to);
    for (auto& r : ReplaceRules) {
        if (ClassLib::SameTextAscii(r.From, from)) {
            r = {from, to, kind};
            return true;
        }
    }
    ReplaceRules.push_back({from, to, kind});
    SortReplace();
    return true;
}

// The text is recorded as known, so a save holding it keeps it on load.
void TKelReader::SetTextLinePrefix(std::string text) {
    ScriptLineTexts.insert(text);
    Position.TextLinePrefix = std::move(text);
}

void TKelReader::SetEmptyLineText(std::string text) {
    ScriptLineTexts.insert(text);
    Position.EmptyLineText = std::move(text);
}

// Only the first rule with a matching From goes; its pair stays known.
bool TKelReader::DeleteReplace(std::string_view from) {
    for (size_t i = 0; i < ReplaceRules.size(); ++i) {
        if (ClassLib::SameTextAscii(ReplaceRules[i].From, from)) {
            ReplaceRules.erase(ReplaceRules.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

// Each position's rule is swapped with the first later rule whose From is longer, at most one swap
// per position.
void TKelReader::SortReplace() {
    for (size_t i = 0; i < ReplaceRules.size(); ++i) {
        for (size_t j = i + 1; j < ReplaceRules.size(); ++j) {
            if (ReplaceRules[j].From.size() > ReplaceRules[i].From.size()) {
                std::swap(ReplaceRules[i], ReplaceRules[j]);
                break;
            }
        }
    }
}

// Writes the position record, then the current line, a rule count, and From, To and kind for each
// rule; LoadFromStream reads them back in this order. The stored offset is the line within the
// label.
void TKelReader::SaveToStream(TStream* stream) {
    if (!stream) return;
    Position.LabelName = CutShort(GetLabelName());
    Position.LineOffset = GetLineInLabel();
    Position.Column = Column;
    Position.Write(*stream);
    StreamStrings::WriteStreamString(stream, Line());
    TRecordWriter w(4);
    w.U32(static_cast<uint32_t>(ReplaceRules.size()));
    w.WriteTo(*stream);
    for (const auto& r : ReplaceRules) {
        StreamStrings::WriteStreamString(stream, r.From);
        StreamStrings::WriteStreamString(stream, r.To);
        TRecordWriter k(4);
        k.U32(static_cast<uint32_t>(r.Kind));
        k.WriteTo(*stream);
    }
}

bool TKelReader::LoadFromStream(TStream* stream) {
    if (!stream) return false;
    TReaderPosition pos;
    if (!pos.Read(*stream)) return false;
    std::string line;  // never used: the jump below reads the line again from the script
    if (!StreamStrings::ReadStreamString(stream, line)) return false;
    std::vector<uint8_t> bytes;
    if (!ReadRecordBytes(*stream, 4, bytes)) return false;
    // Checking the count against the bytes left keeps a corrupt count from sizing the rule vector
    // beyond what the stream could hold.
    uint32_t count = TRecordReader(bytes).U32();
    // A rule takes at least 8 bytes: two empty stream strings and the kind.
    if (static_cast<uint64_t>(count) * 8 > static_cast<uint64_t>(stream->Remaining())) return false;
    std::vector<TReplaceRule> rules(count);
    for (auto& r : rules) {
        if (!StreamStrings::ReadStreamString(stream, r.From) || !StreamStrings::ReadStreamString(stream, r.To))
            return false;
        if (!ReadRecordBytes(*stream, 4, bytes)) return false;
        r.Kind = TRecordReader(bytes).I32();
    }
    // Nothing of the reader changes until every part has been read.
    KeepScriptTexts(rules, pos);
    Position = pos;
    CurrentLineText.clear();
    LineIsScriptText = false;
    ReplaceRules = std::move(rules);
    // The load and the jump are not checked: a missing file or label still returns true.
    LoadScript(Position.FileName, true);
    JumpLabel(Position.LabelName, Position.LineOffset, Position.Column);
    return true;
}

// ---- what a save may bring back ----

namespace {

// The text a literal argument gives: a braced text as written between its braces, a quoted one
// as the evaluator reads it, anything else as written.
std::string LiteralText(std::string_view argument) {
    // The first character picks the reading: '{' for a braced text, '"' for a quoted one.
    if (!argument.empty() && argument[0] == '{') return KelScriptLib::BracketText(argument);
    if (!argument.empty() && argument[0] == '"') return KelCalculationLib::QuotedText(argument);
    return std::string(argument);
}

}  // namespace

// A rule or text from a save is kept only when this run added it or a pack script spells it out;
// unknown ones are searched for once, all together. RefusedTextCount counts dropped rules plus
// cleared texts; e.g. one unfound rule and an unfound prefix give 2.
void TKelReader::KeepScriptTexts(std::vector<TReplaceRule>& rules, TReaderPosition& position) {
    std::vector<std::pair<std::string, std::string>> unknownRules;
    for (const TReplaceRule& r : rules)
        if (!ScriptRules.contains({r.From, r.To})) unknownRules.emplace_back(r.From, r.To);
    std::vector<std::string> unknownTexts;
    for (const std::string* text : {&position.TextLinePrefix, &position.EmptyLineText})
        if (!text->empty() && !ScriptLineTexts.contains(*text)) unknownTexts.push_back(*text);
    if (!unknownRules.empty() || !unknownTexts.empty()) FindInScripts(std::move(unknownRules), std::move(unknownTexts));

    const size_t before = rules.size();
    std::erase_if(rules, [this](const TReplaceRule& r) { return !ScriptRules.contains({r.From, r.To}); });
    RefusedTextCount = static_cast<int32_t>(before - rules.size());
    for (std::string* text : {&position.TextLinePrefix, &position.EmptyLineText}) {
        if (text->empty() || ScriptLineTexts.contains(*text)) continue;
        text->clear();
        ++RefusedTextCount;
    }
}

void TKelReader::FindInScripts(std::vector<std::pair<std::string, std::string>> rules, std::vector<std::string> texts) {
    if (!Packs) return;
    std::set<std::string> scripts;
    // Script names are gathered from every pack slot into a set, so each name is read once, in
    // sorted order.
    for (int k = 0; k < PackLib::kPackSlots; ++k) {
        const THashFilePack* pack = Packs->Pack(k);
        const TFilePack* entries = pack ? pack->Pack() : nullptr;
        for (uint32_t i = 0; entries && i < entries->Count(); ++i)
            if (entries->EntryName(i).ends_with(".s")) scripts.insert(entries->EntryName(i));
    }
    // What a statement's arguments spell out is remembered and no longer looked for.
    auto found = [&](const std::vector<std::string>& literals) {
        for (size_t i = 0; i < literals.size(); ++i) {
            // A rule matches when its From equals one argument and its To the next, or the empty
            // text for the last argument. Example: literals [a, b] match the rules (a, b) and (b,
            // "") and the texts a and b.
            const std::string& next = i + 1 < literals.size() ? literals[i + 1] : std::string();
            std::erase_if(rules, [&](const std::pair<std::string, std::string>& r) {
                if (r.first != literals[i] || r.second != next) return false;
                ScriptRules.insert(r);
                return true;
            });
            std::erase_if(texts, [&](const std::string& t) {
                if (t != literals[i]) return false;
                ScriptLineTexts.insert(t);
                return true;
            });
        }
    };
    for (const std::string& name : scripts) {
        // Scripts stop being read once everything has been found.
        if (rules.empty() && texts.empty()) break;
        std::unique_ptr<TMemoryStream> stream = Packs->LoadFile(name);
        if (!stream) continue;
        TStringList lines;
        lines.SetText(stream->AsString());
        bool inComment = false;
        for (int32_t n = 0; n < lines.Count(); ++n) {
            // Comments are stripped as in LoadFile, so a statement inside a comment does not
            // count; includes are not followed.
            const std::string line = StripBlockComment(StripLineComment(lines[n]), inComment);
            for (size_t column = 0, start = 0, size = 0; column < line.size();) {
                CutStatement(line, column, start, size, column);
                const std::string_view statement = std::string_view(line).substr(start, size);
                // Only statements starting with a backslash are looked at; the first argument is
                // skipped and the rest are read as literal texts.
                if (statement.empty() || statement[0] != '\\') continue;
                TStringList args = KelCalculationLib::SplitParameters(statement, ',', 0);
                std::vector<std::string> literals;
                for (int32_t i = 1; i < args.Count(); ++i)
                    literals.push_back(LiteralText(args[i]));
                found(literals);
            }
        }
    }
}
