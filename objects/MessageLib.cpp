/*
 * Typesets script text into a bitmap for message windows and runs the windows around it.
 * TMessageText holds the page text, MainText, and a queue of inserted text, InsertString, and
 * reveals them one token at a time through Step. A plain character passes the width limit,
 * line-break and page-full tests before it is drawn into TextBitmap at the pen; a bracketed
 * command is split at commas and changes the pen, the size, the colour, the pitch, the ruby style
 * or the wait. ClearText empties the page and types the current style back in as commands, so
 * replaying MainText from a cleared page rebuilds both pixels and pen; saving writes a fixed
 * record and the texts, and loading replays the text up to the saved position. TMessageLib adds
 * the image frame, the fading text alpha, the reveal clock driven by Update, voice playback
 * through IMessageVoice, and back-log entries.
 */
#include "objects/MessageLib.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/ShiftJis.h"
#include "foundation/SplitString.h"
#include "foundation/StreamStrings.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/TextValues.h"
#include "media/ARGB8888CellDrawLib.h"
#include "media/uSoundLib.h"
#include "objects/KelLogdataLib.h"
#include "platform/ClassLib.h"
#include "platform/Encoding.h"
#include "platform/LittleEndian.h"
#include "script/KelCalculationLib.h"

using namespace MessageLib;

namespace {

// Scripts can ask for any size, pitch or position; sums of them are taken in 64 bits and held to
// 32 bits, so that no combination wraps.
int32_t Sat(int64_t v) {
    // For example, a sum of 3000000000 is held at 2147483647.
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The key of a command word, packed as TextValues::StrToKey4 packs it, for the case labels.
constexpr int32_t Word(std::string_view w) {
    // The low 7 bits of up to four characters, the first character in the lowest byte. A word of
    // five or more characters therefore shares its key with its first four.
    uint32_t key = 0;
    for (size_t i = 0; i < w.size() && i < 4; ++i)
        key |= (static_cast<uint32_t>(w[i]) & 0x7F) << (8 * i);
    return static_cast<int32_t>(key);
}

size_t CharLength(std::string_view text, size_t i) {
    // A lead byte in the last position counts as one byte, so the length never reaches past the
    // end of the text.
    return ShiftJis::IsSJISLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

// "$" or "0x" after optional blanks and a sign.
bool IsHexNumber(std::string_view text) {
    // Only spaces count as leading blanks.
    size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return false;
    if (text[i] == '+' || text[i] == '-') ++i;
    return text.substr(i, 1) == "$" || text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X";
}

// Argument i as a 32-bit integer, or def when it is missing or not a number. A decimal number
// outside 32 bits is not one; a hexadecimal one of up to 8 digits is the bit pattern.
int32_t IntArg(const TStringList& items, int i, int32_t def) {
    // For example, "$FFFFFFFF" becomes -1, while the decimal "4294967295" is outside 32 bits and
    // gives def.
    if (i >= items.Count()) return def;
    int64_t v = 0;
    if (!KelCalculationLib::TryStrToInt64(items[i], v)) return def;
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
        return static_cast<int32_t>(v);
    if (IsHexNumber(items[i]) && v >= 0 && v <= 0xFFFFFFFFll) return static_cast<int32_t>(static_cast<uint32_t>(v));
    return def;
}

// A colour may have more than 8 hexadecimal digits (or any 64-bit decimal); only its low 32 bits
// count.
uint32_t ColorArg(const TStringList& items, int i, uint32_t def) {
    if (i >= items.Count()) return def;
    int64_t v = 0;
    if (!KelCalculationLib::TryStrToInt64(items[i], v)) return def;
    // Negative decimals keep their two's-complement bits: -1 gives 0xFFFFFFFF.
    return static_cast<uint32_t>(static_cast<uint64_t>(v));
}

// Blanks trimmed; then, for more than 2 bytes, the brackets (first and last byte) taken off.
std::string CommandBody(std::string_view token) {
    // "[c,$FF]" gives "c,$FF" and "[x]" gives "x". A two-byte "[]" is kept as it stands and later
    // counts as an unknown word.
    std::string_view body = KelCalculationLib::Trim(token);
    if (body.size() > 2) body = body.substr(1, body.size() - 2);
    return std::string(body);
}

// 64 bytes hold the longest format used here, "rpi," followed by two 11-character integers.
std::string Format(const char* format, int32_t a) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a);
    return buffer;
}

std::string Format(const char* format, int32_t a, int32_t b) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

// Always eight hexadecimal digits, zeros in front. Padding the field with blanks instead would
// not read back as a number: a colour with alpha below 0x10 would come back white after a clear.
std::string ColorCommand(const char* word, uint32_t color) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s,$%08X", word, color);
    return buffer;
}

}  // namespace

TMessageText::TMessageText() {
    // ClearText types the default style as commands and runs them. ResetTypesetting then sets the
    // defaults and empties the texts, so a new object starts with no text at all.
    TextBitmap.SetSize(8, 8);
    TMessageText::ClearText();
    ResetTypesetting();
}

// ---- Tokens and measures

size_t TMessageText::TokenLength(std::string_view text, size_t pos, bool& closed) {
    // A plain character is one token of one or two bytes. A "[" scans to the bracket that closes
    // it, counting nesting, and steps over double-byte characters so their trail bytes are never
    // taken for brackets: "[c,[x]]ab" gives 7. An unclosed command runs to the end of the text
    // with closed left false.
    closed = false;
    if (pos >= text.size()) return 0;
    if (text[pos] != '[') return CharLength(text, pos);
    int64_t depth = 0;
    for (size_t i = pos; i < text.size(); i += CharLength(text, i)) {
        if (text[i] == '[') {
            ++depth;
        } else if (text[i] == ']' && --depth == 0) {
            closed = true;
            return i + 1 - pos;
        }
    }
    return text.size() - pos;
}

std::string TMessageText::ReadToken() {
    bool closed = false;
    // The token is consumed from MainText, which moves MainPos past it.
    const size_t n = TokenLength(MainText, static_cast<size_t>(MainPos), closed);
    std::string token = MainText.substr(static_cast<size_t>(MainPos), n);
    MainPos += static_cast<int32_t>(n);
    return token;
}

std::string TMessageText::ReadInsertToken() {
    bool closed = false;
    const size_t n = TokenLength(InsertString, static_cast<size_t>(InsertPos), closed);
    std::string token = InsertString.substr(static_cast<size_t>(InsertPos), n);
    InsertPos += static_cast<int32_t>(n);
    return token;
}

// True as soon as one token is a plain character or a command holds a double-byte character, such
// as ruby text. "[n][c,1]" alone gives false.
bool TMessageText::HasPrintableText(std::string_view text) {
    bool closed = false;
    for (size_t i = 0; i < text.size();) {
        const size_t n = TokenLength(text, i, closed);
        if (text[i] != '[') return true;
        for (size_t k = i; k < i + n; k += CharLength(text, k))
            if (CharLength(text, k) == 2) return true;
        i += n;
    }
    return false;
}

int32_t TMessageText::StringWidth(std::string_view text, int32_t size, int32_t pitch) {
    // A single-byte character counts half the size, and the pitch is counted once more than the
    // characters: "ab" at size 32 and pitch 2 gives 16 + 16 + 3 * 2 = 38.
    if (text.empty()) return 0;
    int64_t width = 0, count = 0;
    for (size_t i = 0; i < text.size(); i += CharLength(text, i), ++count)
        width += CharLength(text, i) == 2 ? size : size / 2;
    return Sat(width + (count + 1) * pitch);
}

int32_t TMessageText::TextWidth(std::string_view text) const {
    // The current size and one pitch per character are used: "ab" at size 32 and pitch 2 gives 36.
    // This is the measure "pc" and "pr" use.
    int64_t width = 0;
    for (size_t i = 0; i < text.size(); i += CharLength(text, i))
        width += int64_t{CharLength(text, i) == 2 ? SizeW : SizeW / 2} + PitchX;
    return Sat(width);
}

// ---- Area

int32_t TMessageText::AreaWidth() const {
    // Both measures are 0 when either side is empty or inverted, so a 0 in one means the whole
    // area is empty. Each side is capped at kMaxTextSide.
    const int64_t w = int64_t{AreaRight} - AreaLeft, h = int64_t{AreaBottom} - AreaTop;
    return w <= 0 || h <= 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(w, kMaxTextSide));
}

int32_t TMessageText::AreaHeight() const {
    const int64_t w = int64_t{AreaRight} - AreaLeft, h = int64_t{AreaBottom} - AreaTop;
    return w <= 0 || h <= 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(h, kMaxTextSide));
}

void TMessageText::SetTextRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // Setting the same rectangle keeps the page. Any change clears the text, and the bitmap is
    // resized to at least 4x4 even for an empty area.
    if (left == AreaLeft && top == AreaTop && right == AreaRight && bottom == AreaBottom) return;
    ClearText();
    AreaLeft = left, AreaTop = top, AreaRight = right, AreaBottom = bottom;
    const int64_t w = int64_t{right} - left, h = int64_t{bottom} - top;
    if (WarningLog && ((w > kMaxTextSide && h > 0) || (h > kMaxTextSide && w > 0)))
        WarningLog->WriteErrorLog("[WARNING]:メッセージの表示領域が大きすぎるため"_sj + std::to_string(kMaxTextSide) +
                                  "ドットに制限しました："_sj + std::to_string(w) + "x" + std::to_string(h));
    TextBitmap.SetSize(std::max(AreaWidth(), 4), std::max(AreaHeight(), 4), kEmptyColor);
    // The freshly sized bitmap counts as already empty, so the next clear skips the fill.
    MarkEmpty();
}

void TMessageText::SetVertical(bool vertical) {
    // The pen start and the line direction both depend on the writing direction, so the page is
    // cleared and the style typed again.
    Vertical = vertical ? 1 : 0;
    ClearText();
}

// ---- Text in

bool TMessageText::AppendText(std::string_view text) {
    // A text that does not fit is refused whole, and nothing is appended. LogCopy grows in step
    // with MainText, so the back log gets exactly what was added since its last clear.
    if (!HasRoomFor(text.size())) return false;
    MainText += text;
    LogCopy += text;
    State = TMessageState::Printing;
    return true;
}

bool TMessageText::AddCommand(std::string_view command) {
    // The command is lowercased and put in brackets: SetPos(3, 4) appends "[p,3,4]". Style changes
    // thereby become part of MainText, count against its room and run again on a replay.
    std::string text(1, '[');
    text += ClassLib::LowerAscii(command);
    text += ']';
    return AppendText(text);
}

void TMessageText::InsertText(std::string_view text) {
    // Inserted text goes into neither MainText nor LogCopy. It comes from "pc", "pr" and "rb",
    // which a replay runs again, so it is never saved.
    InsertString += text;
}

std::string TMessageText::CrLfToTags(std::string_view text) {
    // Only bytes at character starts are tested, so the trail bytes of double-byte characters pass
    // through. A CR and the byte after it become one "[n]"; a lone LF is copied unchanged.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t n = CharLength(text, i);
        if (n == 1 && text[i] == '\r') {
            out += "[n]";
            i += std::min<size_t>(2, text.size() - i);
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

void TMessageText::SetPos(int32_t x, int32_t y) {
    AddCommand(Format("p,%d,%d", x, y));
}
void TMessageText::SetSize(int32_t w, int32_t h) {
    AddCommand(Format("s,%d,%d", w, h));
}
void TMessageText::SetColor(uint32_t color) {
    AddCommand(ColorCommand("c", color));
}
void TMessageText::SetPitch(int32_t x, int32_t y) {
    AddCommand(Format("pi,%d,%d", x, y));
}
void TMessageText::SetFont(int32_t font) {
    AddCommand(Format("f,%d", font));
}
void TMessageText::SetSpeed(int32_t ms) {
    AddCommand(Format("spd,%d", ms));
}
void TMessageText::SetRubyColor(uint32_t color) {
    AddCommand(ColorCommand("rc", color));
}
void TMessageText::SetRubyFont(int32_t font) {
    AddCommand(Format("rf,%d", font));
}
void TMessageText::SetRubyPitch(int32_t x, int32_t y) {
    AddCommand(Format("rpi,%d,%d", x, y));
}
void TMessageText::SetRubySize(int32_t w, int32_t h) {
    AddCommand(Format("rs,%d,%d", w, h));
}
void TMessageText::SetRubyPos(int32_t x, int32_t y) {
    AddCommand(Format("rp,%d,%d", x, y));
}
// In instant mode no wait is added, and the call reports success.
bool TMessageText::Wait(int32_t ms) {
    return Instant || AddCommand(Format("w,%d", ms));
}

// ---- Steps

bool TMessageText::Step(bool flush) {
    // True only when both texts are used up; "done" is noted once, on the change into Done. A
    // running wait stalls the step unless flush is set, in which case the wait is dropped.
    if (!HasInsertText() && !HasMainText()) {
        if (State != TMessageState::Done) Note("done");
        State = TMessageState::Done;
        return true;
    }
    State = TMessageState::Printing;
    if (WaitLeft > 0) {
        if (!flush) return false;
        WaitLeft = 0;
    }
    for (;;) {
        // A replay reads nothing past the position it restores.
        if (!HasInsertText() && ReplayStop >= 0 && MainPos >= ReplayStop) return false;
        // Positions are saved so that a character which cannot be placed yet can be put back and
        // read again on the next step.
        const int32_t savedMain = MainPos, savedInsert = InsertPos;
        // Inserted text is read before the rest of MainText.
        std::string& source = HasInsertText() ? InsertString : MainText;
        int32_t& position = HasInsertText() ? InsertPos : MainPos;
        bool closed = false;
        const size_t n = TokenLength(source, static_cast<size_t>(position), closed);
        if (n == 0) return false;
        const std::string token = source.substr(static_cast<size_t>(position), n);
        position += static_cast<int32_t>(n);

        // Commands run one after another within a single step, and a step ends after at most one
        // character, so each reveal tick shows at most one glyph.
        if (token[0] != '[') {
            ApplyLineIndent(token);
            // False from DrawGlyph (a wait, a line break or a full page) puts the token back to be
            // read again.
            if (!DrawGlyph(token)) MainPos = savedMain, InsertPos = savedInsert;
            return false;
        }
        // A command that the text never closes is dropped whole, not run on what it holds.
        if (!closed) {
            Note("skipped unclosed " + token);
            continue;
        }
        const auto items = SplitString::SplitString(",", CommandBody(token), false, false, 0);
        // Only the first four characters of the command word count, lowercased.
        const int32_t key = items->Count() > 0 ? TextValues::StrToKey4(ClassLib::LowerAscii((*items)[0])) : 0;
        // A "[rb,base,ruby]" with ruby not ignored ends the step like a character. With fewer
        // items or an ignored ruby it goes to RunCommand, which notes it and does nothing.
        if (key == Word("rb") && items->Count() >= 3 && !(IgnoreMask & kIgnoreRuby)) {
            Note("command " + token);
            if (!DrawRuby((*items)[1], (*items)[2])) MainPos = savedMain, InsertPos = savedInsert;
            return false;
        }
        RunCommand(*items, token);
    }
}

void TMessageText::Flush() {
    // Instant mode makes waits no-ops and makes full pages scroll instead of stopping. The step
    // cap keeps the loop bounded when the page never reaches Done, and the caller's instant
    // setting is restored afterwards.
    const uint8_t saved = Instant;
    Instant = 1;
    int32_t steps = 0;
    do {
        WaitLeft = 0;
        Step(true);
    } while (State != TMessageState::Done && ++steps < kFlushSteps);
    Instant = saved;
}

void TMessageText::ClearText() {
    // The flush first runs any pending commands, so the style fields are current before they are
    // typed again below.
    Flush();
    FillEmpty();
    TextBitmap.Changed();
    MarkEmpty();
    MainText.clear();
    LogCopy.clear();
    MainPos = 0;
    InsertString.clear();
    InsertPos = 0;
    WidthLimit = AdvanceSinceLimit = TallestOnLine = 0;
    LineNumber = 0;
    LineHasGlyph = false;
    PendingHang = TGlyphHang::None;
    Note("clear");

    // The ignore mask is lifted while the style is typed, so every group is restored, even those
    // that scripts have ignored.
    const uint32_t savedMask = IgnoreMask;
    IgnoreMask = 0;
    // A vertical page starts at the right edge, less the glyph size and the pitch, so area width
    // 640, SizeH 32 and PitchY 4 place the pen at x 604.
    if (Vertical)
        SetPos(Sat(int64_t{AreaWidth()} - SizeH - PitchY), Margin);
    else
        SetPos(Margin, std::max(0, PitchY));
    SetSpeed(Speed);
    SetFont(Font);
    SetColor(Color);
    // The size before the pitch: in vertical writing a pitch keeps the first column clear of the
    // right edge by the glyph size, and a replay must find the size of the page, not whatever the
    // window had before.
    SetSize(SizeW, SizeH);
    SetPitch(PitchX, PitchY);
    SetRubyFont(RubyFont);
    SetRubyColor(RubyColor);
    SetRubyPitch(RubyPitchX, RubyPitchY);
    SetRubySize(RubySizeW, RubySizeH);
    SetRubyPos(RubyOffsetX, RubyOffsetY);
    Flush();
    IgnoreMask = savedMask;

    // Minimum above maximum marks the ink box empty, so the first glyph sets both edges.
    InkMinX = InkMinY = 1000;
    InkMaxX = InkMaxY = 0;
    GlyphsOnLine = HangCount = 0;
}

void TMessageText::ReplayText(const std::string& text, int32_t position) {
    // The cleared page's style commands are replaced by the saved text, which carries its own.
    // ReplayStop keeps Step from reading past the target, and the step cap (316 steps for a text
    // of 100 bytes) bounds the loop when the page cannot advance. The loop also runs on while
    // inserted text remains, so a "pc" or "rb" just before the target is finished.
    ClearText();
    MainText = text;
    MainPos = 0;
    const size_t target = static_cast<size_t>(std::clamp<int64_t>(position, 0, static_cast<int64_t>(text.size())));
    const uint8_t saved = Instant;
    Instant = 1;
    ReplayStop = static_cast<int64_t>(target);
    const int64_t cap = 3 * static_cast<int64_t>(text.size()) + 16;
    for (int64_t n = 0; n < cap && (static_cast<size_t>(MainPos) < target || HasInsertText()); ++n) {
        WaitLeft = 0;
        if (Step(true)) break;
    }
    ReplayStop = -1;
    Instant = saved;
}

void TMessageText::ResetTypesetting() {
    State = TMessageState::Printing;
    Vertical = 0;
    PenX = PenY = 0;
    SizeW = SizeH = PrevSizeW = PrevSizeH = 32;
    Color = PrevColor = 0xFFFFFFFFu;
    Font = PrevFont = 0;
    PitchX = PitchY = 0;  // the previous pitch is kept
    WaitLeft = 0;
    AutoScroll = 0;
    Margin = 0;
    HangingSet = kDefaultHangingSet;
    RubySizeW = RubySizeH = 12;
    RubyColor = PrevRubyColor = 0xFFFFFFFFu;
    RubyFont = 7;
    RubyPitchX = RubyPitchY = 0;
    RubyOffsetX = 0;
    RubyOffsetY = -8;
    Speed = -1;
    MainText.clear();
    LogCopy.clear();
    InsertString.clear();
    MainPos = InsertPos = 0;
    AreaLeft = AreaTop = AreaRight = AreaBottom = 0;
}

// ---- Commands

void TMessageText::RunCommand(const TStringList& items, const std::string& token) {
    // The first switch decides whether the word is known and which ignore group it belongs to, and
    // it notes and skips unknown or masked words. The second switch applies the command.
    const int32_t count = items.Count();
    const int32_t key = count > 0 ? TextValues::StrToKey4(ClassLib::LowerAscii(items[0])) : 0;
    uint32_t group = 0;
    switch (key) {
        case Word("n"):
        case Word("np"):
            group = kIgnoreNewLine;
            break;
        case Word("nn"):
        case Word("nnp"):
            group = kIgnoreNewLineColumn0;
            break;
        case Word("pi"):
        case Word("pip"):
            group = kIgnorePitch;
            break;
        case Word("c"):
            group = kIgnoreColor;
            break;
        case Word("s"):
        case Word("sp"):
            group = kIgnoreSize;
            break;
        case Word("p"):
        case Word("pp"):
            group = kIgnorePosition;
            break;
        case Word("f"):
            group = kIgnoreFont;
            break;
        case Word("w"):
            group = kIgnoreWait;
            break;
        case Word("spd"):
            group = kIgnoreSpeed;
            break;
        case Word("rpi"):
            group = kIgnoreRubyPitch;
            break;
        case Word("rs"):
            group = kIgnoreRubySize;
            break;
        case Word("rb"):
            group = kIgnoreRuby;
            break;
        case Word("rp"):
            group = kIgnoreRubyPosition;
            break;
        case Word("rf"):
            group = kIgnoreRubyFont;
            break;
        case Word("rc"):
            group = kIgnoreRubyColor;
            break;
        case Word("i"):
        case Word("ip"):
            group = kIgnoreIndent;
            break;
        case Word("pc"):
            group = kIgnoreCentre;
            break;
        case Word("pr"):
            group = kIgnoreRight;
            break;
        case Word("lim"):
            group = kIgnoreLimit;
            break;
        default:
            Note("skipped unknown " + token);
            return;
    }
    if (IgnoreMask & group) {
        Note("skipped ignored " + token);
        return;
    }
    Note("command " + token);
    // Long forms need the command word and one or two arguments; with fewer, the short form runs.
    const bool one = count >= 2, two = count >= 3;
    const bool horizontal = Vertical == 0;
    // Percentages of 64-bit values are truncated and then saturated: "[np,50]" with SizeH 32 and
    // PitchY 4 gives 18.
    const auto percent = [](int64_t value, int32_t pct) { return Sat(value * pct / 100); };
    // The pen is clamped into the area, so a position outside it lands on the nearest edge.
    const auto setPen = [&](int64_t x, int64_t y) {
        PenX = static_cast<int32_t>(std::clamp<int64_t>(x, 0, AreaWidth()));
        PenY = static_cast<int32_t>(std::clamp<int64_t>(y, 0, AreaHeight()));
    };
    switch (key) {
        case Word("n"):
            // A missing or zero step lets NewLine use the tallest glyph on the line plus the line
            // pitch.
            NewLine(one ? IntArg(items, 1, 0) : 0);
            break;
        case Word("np"):
            NewLine(one ? percent(int64_t{SizeH} + PitchY, IntArg(items, 1, 100)) : 0);
            break;
        case Word("nn"):
            NewLineToColumn0(one ? IntArg(items, 1, 0) : 0);
            break;
        case Word("nnp"):
            NewLineToColumn0(one ? percent(int64_t{SizeH} + PitchY, IntArg(items, 1, 0)) : 0);
            break;
        case Word("pi"):
            // Without both values the previous pitch comes back; a value that is not a number
            // becomes 32.
            if (two)
                ApplyPitch(IntArg(items, 1, 32), IntArg(items, 2, 32));
            else
                ApplyPitch(PrevPitchX, PrevPitchY);
            break;
        case Word("pip"):
            if (two)
                ApplyPitch(percent(PitchX, IntArg(items, 1, 32)), percent(PitchY, IntArg(items, 2, 32)));
            else
                ApplyPitch(PrevPitchX, PrevPitchY);
            break;
        case Word("c"): {
            // Without an argument, the colour and the previous colour swap: from colour A, "[c,B]"
            // then "[c]" leaves A current and B previous.
            const uint32_t next = one ? ColorArg(items, 1, 0xFFFFFFFFu) : PrevColor;
            PrevColor = Color;
            Color = next;
            break;
        }
        case Word("s"):
        case Word("sp"): {
            int32_t w = PrevSizeW, h = PrevSizeH;
            // "s" takes sizes outright, while "sp" takes percentages of the current size. With
            // fewer than two values, both words swap back to the previous size, as "c" does.
            if (two && key == Word("s")) {
                w = IntArg(items, 1, 32);
                h = IntArg(items, 2, 32);
            } else if (two) {
                w = percent(SizeW, IntArg(items, 1, 100));
                h = percent(SizeH, IntArg(items, 2, 100));
            }
            PrevSizeW = SizeW, PrevSizeH = SizeH;
            SizeW = w, SizeH = h;
            break;
        }
        case Word("p"):
            if (two)
                setPen(IntArg(items, 1, 0), IntArg(items, 2, 0)), HangCount = 0;
            else
                setPen(0, 0);
            break;
        case Word("pp"):
            if (two)
                setPen(percent(AreaWidth(), IntArg(items, 1, 0)), percent(AreaHeight(), IntArg(items, 2, 0)));
            else
                setPen(0, 0);
            break;
        case Word("f"): {
            const int32_t next = one ? IntArg(items, 1, 0) : PrevFont;
            // Only fonts 0 to 7 are taken; any other value leaves both the font and the previous
            // font unchanged.
            if (next >= 0 && next <= 7) PrevFont = Font, Font = next;
            break;
        }
        case Word("w"):
            // Instant mode ignores waits. Otherwise a wait with no argument lasts 100 ms and holds
            // the reveal until Update counts it down.
            if (!Instant) {
                State = TMessageState::Printing;
                WaitLeft = one ? IntArg(items, 1, 100) : 100;
                Note("wait " + std::to_string(WaitLeft));
            }
            break;
        case Word("spd"):
            // -1 hands the speed back to GetEffectiveSpeed's fallbacks.
            Speed = one ? IntArg(items, 1, -1) : -1;
            break;
        case Word("rpi"):
            // The short forms of the ruby words reset to fixed values rather than to previous
            // ones. Only "rc" keeps a previous colour, and nothing in RunCommand reads it back.
            RubyPitchX = two ? IntArg(items, 1, 0) : 0;
            RubyPitchY = two ? IntArg(items, 2, 0) : 0;
            break;
        case Word("rs"):
            RubySizeW = two ? IntArg(items, 1, 32) : 12;
            RubySizeH = two ? IntArg(items, 2, 32) : 12;
            break;
        case Word("rp"):
            RubyOffsetX = two ? IntArg(items, 1, 0) : 0;
            RubyOffsetY = two ? IntArg(items, 2, 0) : -12;
            break;
        case Word("rf"):
            RubyFont = one ? IntArg(items, 1, 0) : 7;
            break;
        case Word("rc"):
            PrevRubyColor = RubyColor;
            RubyColor = one ? ColorArg(items, 1, 0xFFFFFFFFu) : 0xFFFFFFFFu;
            break;
        case Word("i"):
        case Word("ip"):
            if (one) {
                // "i" moves the pen by dots, "ip" by a percentage of one character step: 50 with
                // SizeW 32 and PitchX 0 moves 16. The pen never goes below 0.
                const int32_t by =
                    key == Word("i") ? IntArg(items, 1, 0) : percent(int64_t{SizeW} + PitchX, IntArg(items, 1, 100));
                if (horizontal)
                    PenX = Sat(int64_t{PenX} + by);
                else
                    PenY = Sat(int64_t{PenY} + by);
                PenX = std::max(PenX, 0);
                PenY = std::max(PenY, 0);
            }
            break;
        case Word("pc"):
        case Word("pr"):
            if (one) {
                // The text is measured with TextWidth. "pc" centres it in the line, and "pr" ends
                // it one glyph size before the edge: extent 640 and width 64 give 288, or 544 with
                // SizeW 32. The text is then queued to be typed from there.
                const int64_t extent = horizontal ? AreaWidth() : AreaHeight();
                const int64_t width = TextWidth(items[1]);
                const int32_t at =
                    Sat(std::max<int64_t>(0, key == Word("pc") ? (extent - width) / 2 : extent - width - SizeW));
                (horizontal ? PenX : PenY) = at;
                InsertText(items[1]);
            }
            break;
        case Word("lim"):
            if (one) {
                // Resetting the counted advance starts the budget from the next character.
                WidthLimit = IntArg(items, 1, 0);
                AdvanceSinceLimit = 0;
            }
            break;
        default:
            break;  // "rb" with too few items
    }
}

// ---- Layout

void TMessageText::ApplyLineIndent(std::string_view character) {
    // Only the first character of a line is tested. When it is in the hanging set, the line start
    // moves back by the margin, never below 0, so the character hangs into it.
    if (GlyphsOnLine != 0 || ShiftJis::SJISPos(character, HangingSet) == 0) return;
    ++GlyphsOnLine;
    int32_t& lineStart = Vertical ? PenY : PenX;
    lineStart = std::max(0, Sat(int64_t{lineStart} - Margin));
    PendingHang = TGlyphHang::IntoMargin;
}

bool TMessageText::DrawGlyph(const std::string& character) {
    // True means the character is used up, false that it must be read again. On an empty area
    // characters are used up without drawing.
    if (AreaEmpty()) return true;
    // The limit drops a character once the advance so far plus one and a half character steps
    // would pass it: with limit 100 and a step of 32, characters go once more than 52 dots have
    // been used.
    if (WidthLimit != 0 && WidthLimit < int64_t{AdvanceSinceLimit} + (int64_t{SizeW} + PitchX) * 3 / 2) {
        Note("dropped past the limit " + character);
        return true;
    }
    if (WaitLeft > 0) return false;
    if (CheckLineBreak(character) || CheckPageFull()) return false;

    const int32_t cellW = Vertical ? SizeH : SizeW, cellH = Vertical ? SizeW : SizeH;
    int32_t ew = 0, eh = 0;
    if (Fonts) TextBitmap.TextOut(*Fonts, PenX, PenY, character, cellW, cellH, Color, Font, Vertical != 0, ew, eh);
    GrowInk(PenX, PenY, ew, eh);
    PageWritten();
    if (Observer) Observer->GlyphPlaced(Placed(character, PenX, PenY, ew, eh, Font, cellW, cellH, Color, false));
    PendingHang = TGlyphHang::None;
    LineHasGlyph = true;
    ++GlyphsOnLine;
    // The pen moves by the drawn extent rather than the nominal size, plus PitchX in either
    // direction.
    const int64_t advance = int64_t{Vertical ? eh : ew} + PitchX;
    (Vertical ? PenY : PenX) = Sat((Vertical ? PenY : PenX) + advance);
    AdvanceSinceLimit = Sat(AdvanceSinceLimit + advance);
    TallestOnLine = std::max(TallestOnLine, SizeH);
    OnCharacterDrawn();
    return true;
}

bool TMessageText::CheckLineBreak(std::string_view text) {
    // True when a new line was started, so the caller puts the character back.
    if (text.empty() || AreaEmpty()) return false;
    // Nothing on the line yet: breaking would only move the same character to another empty line.
    if (!LineHasGlyph) return false;
    const int64_t extent = Vertical ? AreaHeight() : AreaWidth();
    const int64_t pos = Vertical ? PenY : PenX;
    const int64_t unit = int64_t{SizeW} + PitchX;
    // limit = (L + 2) / 2 units past the pen, rounded half to even.
    const int64_t twice = (static_cast<int64_t>(text.size()) + 2) * unit + 2 * pos;
    int64_t limit = twice >= 0 ? twice / 2 : -((-twice + 1) / 2);  // floor
    if ((twice & 1) && (limit & 1)) ++limit;
    // A character that may not end a line goes to the next one as soon as it would reach the edge.
    if (extent <= limit && ShiftJis::IsLineEndForbidden(text)) {
        NewLine(0);
        return true;
    }
    if (extent > limit) return false;
    const bool space = text == " " || text == "\x81\x40";
    // Spaces and characters that may not start a line may hang once past the edge; a second one on
    // the same line breaks the line.
    if (!space && (!ShiftJis::IsLineStartForbidden(text) || HangCount > 0)) {
        NewLine(0);
        return true;
    }
    ++HangCount;
    PendingHang = TGlyphHang::PastLineEnd;
    return false;
}

bool TMessageText::CheckPageFull() {
    // Without PageCheck, or on an empty area, a page is never full.
    if (!PageCheck || AreaEmpty()) return false;
    // Horizontal lines stack downwards: full when the line would pass the bottom. Vertical
    // columns stack leftwards: full when the column would pass the left edge.
    const bool full = Vertical ? PenX < 0 : int64_t{AreaHeight()} < int64_t{PenY} + SizeH;
    if (!full) return false;
    // Instant or auto-scrolling pages move one line and retry the character. Otherwise the window
    // stops in PageFull until Advance scrolls it.
    if (Instant || AutoScroll) {
        State = TMessageState::Printing;
        ScrollLine();
        return true;
    }
    State = TMessageState::PageFull;
    Note("page full");
    OnPageFull();
    return true;
}

void TMessageText::NewLine(int32_t step) {
    // The current size counts even if nothing was drawn, so an empty line still steps: SizeH 32
    // and PitchY 4 move the pen by 36.
    TallestOnLine = std::max(TallestOnLine, SizeH);
    const int64_t by = step >= 1 ? step : int64_t{TallestOnLine} + PitchY;
    if (Vertical) {
        PenX = Sat(PenX - by);
        PenY = Margin;
    } else {
        PenX = Margin;
        PenY = Sat(PenY + by);
    }
    GlyphsOnLine = TallestOnLine = HangCount = 0;
    LineHasGlyph = false;
    PendingHang = TGlyphHang::None;
    ++LineNumber;
    Note("new line " + std::to_string(PenX) + "," + std::to_string(PenY));
}

void TMessageText::NewLineToColumn0(int32_t step) {
    // The new line starts at 0, ignoring the margin.
    NewLine(step);
    (Vertical ? PenY : PenX) = 0;
}

void TMessageText::ScrollLine() {
    // A line's step is at least a pixel, so that repeated scrolls always make room.
    const int64_t line = std::max<int64_t>(1, int64_t{SizeH} + PitchY);
    // A pen more than a page past the edge (a huge "[n,...]" step) would take one scroll per line
    // to come back, thousands of blank pages. Beyond a page every row is cleared anyway, so it
    // moves by the whole lines it needs at once and lands where single scrolls would leave it.
    const auto lines = [&](int64_t over, int64_t extent) {
        // For example, a 480-dot page with a step of 36 and the pen at 460 (12 past the last line
        // start at 448) moves one line, to 424. A pen at 2000 is 1552 past, so it moves 44 whole
        // lines at once, to 416.
        return over > extent ? (over + line - 1) / line * line : line;
    };
    int64_t shift = 0;  // towards the top (horizontal) or the right (vertical)
    if (Vertical) {
        const int64_t extent = AreaWidth(), last = extent - SizeH;
        // A vertical column past the left edge moves the page right. A pen beyond the last column
        // moves it back left.
        if (PenX < 0)
            shift = lines(-int64_t{PenX}, extent);
        else if (PenX > last)
            shift = -lines(PenX - last, extent);
        PenY = Margin;
        PenX = Sat(PenX + shift);
    } else {
        const int64_t extent = AreaHeight(), last = extent - SizeH;
        if (PenY > last)
            shift = lines(PenY - last, extent);
        else if (PenY < 0)
            shift = -lines(-int64_t{PenY}, extent);
        PenX = Margin;
        PenY = Sat(PenY - shift);
    }
    if (shift != 0) {
        // Without a bitmap nothing is copied, but the pen has already moved. The loops use the
        // bitmap's own size, which may be larger than the area, down to the 4x4 minimum.
        TBitmap32* bitmap = TextBitmap.Active;
        const int64_t w = bitmap ? bitmap->Width : 0, h = bitmap ? bitmap->Height : 0;
        if (Vertical) {
            // Columns move right by the shift; the columns uncovered on the left become empty.
            for (int64_t y = 0; y < h; ++y) {
                uint32_t* row = bitmap->ScanLine(static_cast<int32_t>(y));
                // A shift of a whole row or more leaves no pixels to keep, so the row is emptied.
                if (shift >= w || -shift >= w) {
                    std::fill(row, row + w, kEmptyColor);
                } else if (shift > 0) {
                    std::copy_backward(row, row + w - shift, row + w);
                    std::fill(row, row + shift, kEmptyColor);
                } else {
                    std::copy(row - shift, row + w, row);
                    std::fill(row + w + shift, row + w, kEmptyColor);
                }
            }
            // The ink box moves with the pixels and is clamped to the area.
            InkMinX = Sat(std::max<int64_t>(0, InkMinX + shift));
            InkMaxX = Sat(std::min<int64_t>(AreaWidth(), InkMaxX + shift));
        } else {
            // Rows move up by the shift; the rows uncovered at the bottom become empty.
            for (int64_t y = 0; y < h; ++y) {
                const int64_t from = shift > 0 ? y : h - 1 - y;  // never read a row already written
                const int64_t source = from + shift;
                uint32_t* row = bitmap->ScanLine(static_cast<int32_t>(from));
                if (source >= 0 && source < h)
                    std::copy_n(bitmap->ScanLine(static_cast<int32_t>(source)), w, row);
                else
                    std::fill(row, row + w, kEmptyColor);
            }
            InkMinY = Sat(std::max<int64_t>(0, InkMinY - shift));
            InkMaxY = Sat(std::min<int64_t>(AreaHeight(), InkMaxY - shift));
        }
        PageWritten();
    }
    State = TMessageState::Printing;
    Note("scroll " + std::to_string(shift) + " to " + std::to_string(PenX) + "," + std::to_string(PenY));
}

// The previous pitch is kept for the short form of "pi".
void TMessageText::ApplyPitch(int32_t x, int32_t y) {
    PrevPitchX = PitchX, PrevPitchY = PitchY;
    PitchX = x, PitchY = y;
    if (!Vertical) {
        // Room for the line pitch stays above the first line.
        if (y > PenY) PenY = y;
    } else {
        // The first column keeps its size and the line pitch from the right edge.
        const int32_t first = Sat(int64_t{AreaWidth()} - SizeH - y);
        if (PenX > first) PenX = first;
    }
}

bool TMessageText::DrawRuby(const std::string& base, const std::string& ruby) {
    // The ruby is drawn at once, and the base is queued to be typed in the following steps. An
    // empty area, or an empty base or ruby, skips the drawing but still queues the base.
    if (AreaEmpty()) return true;
    if (!base.empty() && !ruby.empty()) {
        // Unlike DrawGlyph, the limit test here adds only one glyph size.
        if (WidthLimit != 0 && WidthLimit < int64_t{AdvanceSinceLimit} + SizeW) {
            Note("dropped past the limit " + base);
            return true;
        }
        int64_t x = 0, y = 0, gap = RubyPitchX;
        if (!Vertical) {
            x = int64_t{PenX} + RubyOffsetX;
            y = int64_t{PenY} + RubyOffsetY;
            const int64_t bw = StringWidth(base, SizeW, PitchX), rw = StringWidth(ruby, RubySizeW, RubyPitchX);
            if (rw > bw) {
                // Example of the spread below: a base of two double-byte characters at size 32 and
                // pitch 0 is 64 wide, and four ruby characters at size 12 are 48. They are spread
                // with gaps of (64 - 48) / 5 = 3.
                x += (bw - rw) / 2;  // centred over the base
            } else {
                // Spread evenly over the base.
                const int64_t n = ShiftJis::SJISLength(ruby);
                gap = (bw - int64_t{RubySizeW} * n) / (n + 1);
                x += gap;
            }
            x = std::max<int64_t>(0, x);
        } else {
            x = int64_t{PenX} + RubyOffsetY;
            // Vertical placement uses byte counts, half a step per byte, rather than character
            // widths.
            const int64_t baseRun = static_cast<int64_t>(base.size()) * (int64_t{SizeW} + PitchX) / 2;
            const int64_t rubyRun = (static_cast<int64_t>(ruby.size()) - 1) * (int64_t{RubySizeW} + RubyPitchX) / 2;
            y = std::max<int64_t>(0, int64_t{PenY} + RubyOffsetX + (baseRun - rubyRun) / 2);
        }
        // The break test is made on the base, so that ruby and base land on the same line. When it
        // fails, the positions worked out above are dropped and are worked out again from the new
        // pen on the retry.
        if (CheckLineBreak(base) || CheckPageFull()) return false;
        const int32_t cellW = Vertical ? RubySizeH : RubySizeW, cellH = Vertical ? RubySizeW : RubySizeH;
        for (size_t i = 0; i < ruby.size();) {
            const size_t n = CharLength(ruby, i);
            const std::string character = ruby.substr(i, n);
            i += n;
            int32_t ew = 0, eh = 0;
            if (Fonts)
                TextBitmap.TextOut(*Fonts, Sat(x), Sat(y), character, cellW, cellH, RubyColor, RubyFont, Vertical != 0,
                                   ew, eh);
            GrowInk(x, y, ew, eh);
            if (Observer)
                Observer->GlyphPlaced(
                    Placed(character, Sat(x), Sat(y), ew, eh, RubyFont, cellW, cellH, RubyColor, true));
            if (Vertical)
                y = std::clamp<int64_t>(y + eh + gap, INT32_MIN, INT32_MAX);
            else
                x = std::clamp<int64_t>(x + ew + gap, INT32_MIN, INT32_MAX);
        }
        PageWritten();
    }
    InsertText(base);
    return true;
}

TPlacedGlyph TMessageText::Placed(const std::string& character, int32_t x, int32_t y, int32_t ew, int32_t eh,
                                  int32_t font, int32_t w, int32_t h, uint32_t color, bool ruby) const {
    TPlacedGlyph g;
    g.Text = character;
    g.X = x, g.Y = y;
    g.ExtentWidth = ew, g.ExtentHeight = eh;
    g.Font = font;
    g.Width = w, g.Height = h;
    g.Color = color;
    g.Line = LineNumber;
    // Ruby glyphs never report a hang.
    g.Hang = ruby ? TGlyphHang::None : PendingHang;
    g.Ruby = ruby;
    return g;
}

void TMessageText::GrowInk(int64_t x, int64_t y, int64_t w, int64_t h) {
    // The box reaches two dots past each extent and is held inside the area. A glyph 20x32 at (10,
    // 0) grows the box to at least (10, 0) to (32, 34).
    InkMinX = Sat(std::max<int64_t>(0, std::min<int64_t>(InkMinX, x)));
    InkMinY = Sat(std::max<int64_t>(0, std::min<int64_t>(InkMinY, y)));
    InkMaxX = Sat(std::min<int64_t>(AreaWidth(), std::max<int64_t>(InkMaxX, x + w + 2)));
    InkMaxY = Sat(std::min<int64_t>(AreaHeight(), std::max<int64_t>(InkMaxY, y + h + 2)));
}

void TMessageText::FillEmpty() {
    TBitmap32* page = TextBitmap.Active;
    if (!page) return;
    // A page that is still as it was emptied (the same bitmap, not written by us and not declared
    // changed by anyone since) is not filled again: a window whose area was just set is cleared
    // for its first line without another pass over every pixel.
    if (Empty.Page == page && Empty.Serial == TextBitmap.Serial && !Empty.Written) return;
    std::fill(page->Pixels.begin(), page->Pixels.end(), kEmptyColor);
}

void TMessageText::MarkEmpty() {
    // The serial is recorded so that a change declared by anyone else makes the next fill run.
    Empty = {TextBitmap.Active, TextBitmap.Serial, false};
}

void TMessageText::PageWritten() {
    Empty.Written = true;
    TextBitmap.Changed();
}

// ---- Saved texts

void TMessageText::WriteTexts(TStream& stream) const {
    // ReadTexts reads the same two strings in this order. It fails if either read fails.
    StreamStrings::WriteStreamString(&stream, MainText);
    StreamStrings::WriteStreamString(&stream, LogCopy);
}

bool TMessageText::ReadTexts(TStream& stream, std::string& mainText, std::string& logCopy) {
    return StreamStrings::ReadStreamString(&stream, mainText) && StreamStrings::ReadStreamString(&stream, logCopy);
}

// ---- The window

namespace {

// Forwards each voice call to the sound's streams; PlayOnce plays without looping.
class TStreamVoices final : public IMessageVoice {
public:
    explicit TStreamVoices(TSSound& streams) : Streams(streams) {}
    void Stop(int32_t stream) override { Streams.Stop(stream); }
    bool LoadVoice(int32_t stream, const std::string& file, uint32_t speakerChannel) override {
        return Streams.LoadVoice(stream, file, speakerChannel);
    }
    void SetVolume(int32_t stream, int32_t volume, int32_t fadeMs) override {
        Streams.SetVolume(stream, volume, fadeMs);
    }
    void SeekMs(int32_t stream, int32_t ms) override { Streams.SeekMs(stream, ms); }
    void SkipSilence(int32_t stream, int32_t level) override { Streams.SkipSilence(stream, level); }
    void SetAutoGain(int32_t stream, int32_t level) override { Streams.SetAutoGain(stream, level); }
    void PlayOnce(int32_t stream) override { Streams.Play(stream, false); }
    void FadeOutVoices(uint32_t speakerChannel, int32_t fadeMs) override {
        Streams.FadeOutVoices(speakerChannel, fadeMs);
    }

private:
    TSSound& Streams;
};

int32_t TextAlphaOf(int64_t alpha) {
    // The alpha is held between 0 and kOpaqueText.
    return static_cast<int32_t>(std::clamp<int64_t>(alpha, 0, kOpaqueText));
}

std::string CutName(std::string_view text) {
    // Cut to kNameCapacity bytes, the size of the record's fixed text fields.
    return std::string(text.substr(0, static_cast<size_t>(TMessageRecord::kNameCapacity)));
}

void AddToAutoModeWait(int32_t* wait, int64_t ms) {
    // The wait saturates, and a missing counter is ignored.
    if (wait) *wait = Sat(int64_t{*wait} + ms);
}

int32_t VoiceChannelOf(const TSystemData* config, std::string_view speaker) {
    // Without the system data every speaker uses the last voice channel.
    return config ? KelLogdataLib::VoiceChannelOfName(*config, speaker) : kVoiceChannelCount - 1;
}

}  // namespace

std::unique_ptr<IMessageVoice> MessageLib::StreamVoices(TSound* sound) {
    // Null when there is no sound or no stream player; PlayVoice then only records the file name.
    if (!sound || !sound->SSound) return nullptr;
    return std::make_unique<TStreamVoices>(*sound->SSound);
}

void TMessageRecord::Write(TRecordWriter& w) const {
    // Field order and sizes must match Read exactly; the reserved zeros fill the record out to
    // kSize.
    w.U8(State);
    w.U8(Vertical);
    for (int32_t v : {Font, PrevFont, AreaLeft, AreaTop, AreaRight, AreaBottom, PenX, PenY, PitchX, PitchY, PrevPitchX,
                      PrevPitchY, SizeW, SizeH, PrevSizeW, PrevSizeH, MainPos})
        w.I32(v);
    w.U32(Color);
    w.U32(PrevColor);
    w.I32(RubySizeW);
    w.I32(RubySizeH);
    w.U32(RubyColor);
    w.U32(PrevRubyColor);
    for (int32_t v : {RubyFont, RubyPitchX, RubyPitchY, RubyOffsetX, RubyOffsetY, WaitLeft})
        w.I32(v);
    w.Short(SpeakerName, kNameCapacity);
    w.Short(VoiceFile, kNameCapacity);
    for (int32_t v :
         {VoiceVolume, VoiceSkipLevel, VoiceStart, VoiceAutoGain, TextAlpha, FadeRate, FadeMagnitude, Margin})
        w.I32(v);
    w.Short(HangingSet, kNameCapacity);
    w.I32(Speed);
    w.U8(AutoScroll);
    w.U8(AutoWait);
    w.Zero(kReservedSize);
}

void TMessageRecord::Read(TRecordReader& r) {
    State = r.U8();
    Vertical = r.U8();
    for (int32_t* v : {&Font, &PrevFont, &AreaLeft, &AreaTop, &AreaRight, &AreaBottom, &PenX, &PenY, &PitchX, &PitchY,
                       &PrevPitchX, &PrevPitchY, &SizeW, &SizeH, &PrevSizeW, &PrevSizeH, &MainPos})
        *v = r.I32();
    Color = r.U32();
    PrevColor = r.U32();
    RubySizeW = r.I32();
    RubySizeH = r.I32();
    RubyColor = r.U32();
    PrevRubyColor = r.U32();
    for (int32_t* v : {&RubyFont, &RubyPitchX, &RubyPitchY, &RubyOffsetX, &RubyOffsetY, &WaitLeft})
        *v = r.I32();
    SpeakerName = r.Short(kNameCapacity);
    VoiceFile = r.Short(kNameCapacity);
    for (int32_t* v :
         {&VoiceVolume, &VoiceSkipLevel, &VoiceStart, &VoiceAutoGain, &TextAlpha, &FadeRate, &FadeMagnitude, &Margin})
        *v = r.I32();
    HangingSet = r.Short(kNameCapacity);
    Speed = r.I32();
    AutoScroll = r.U8();
    AutoWait = r.U8();
    r.Skip(kReservedSize);
}

TMessageLib::TMessageLib(const TPackSet& packs, IAnimationSound* sound, std::unique_ptr<IMessageVoice> voices,
                         TKelLogData* log)
    : TImageLib(packs, sound), Log(log), Voices(std::move(voices)) {
    // The window's frame shows the text bitmap wherever it has a "*messurface" layer.
    Animation->SetMessageSurface(&TextBitmap);
    Animation->MessageSurfaceOn = true;
}

TMessageLib::~TMessageLib() = default;

// ---- The screen object's operations

void TMessageLib::Clear() {
    // The text is cleared before the image, and the typesetting defaults follow. Hide leaves the
    // text alpha at 0.
    ClearText();
    TImageLib::Clear();
    ResetTypesetting();
    AutoWait = 0;
    SpeakerName.clear();
    VoiceFile.clear();
    VoiceFromSave = false;
    VoiceVolume = 255;
    VoiceSkipLevel = VoiceStart = 0;
    RevealClock = 0;
    Hide();
}

void TMessageLib::Update(uint32_t /*mask*/, int32_t elapsed) {
    // The image part is updated with mask 0 whatever mask is passed.
    TImageLib::Update(0, elapsed);
    const int32_t ms = std::max(elapsed, 0);
    // FadeRate is in alpha units per second, and a frame counts at most one second: rate 200 over
    // 50 ms adds 10.
    FadeBy(int64_t{std::min(ms, 1000)} * FadeRate / 1000);
    switch (State) {
        case TMessageState::Done:
            // Text appended without a state change is noticed here.
            Step(false);
            break;
        case TMessageState::Printing:
            // A running wait holds the clock, and the frame in which it ends reveals nothing.
            if (WaitLeft > 0) {
                WaitLeft = std::max(0, WaitLeft - ms);
                break;
            }
            RevealClock = Sat(int64_t{RevealClock} + ms);
            // Each step costs the effective speed in milliseconds, up to kStepsPerUpdate steps a
            // frame. At speed 30, 100 ms gives three steps and keeps 10 ms for the next frame; at
            // speed 0 every frame runs the full number of steps.
            for (int32_t i = 0; i < kStepsPerUpdate; ++i) {
                const int32_t speed = GetEffectiveSpeed();
                if (speed > RevealClock) break;
                RevealClock -= speed;
                Step(false);
                // Leaving Printing (a wait, a full page, the end) drops the spare time, so it does
                // not reveal a burst later.
                if (State != TMessageState::Printing) {
                    RevealClock = 0;
                    break;
                }
            }
            break;
        case TMessageState::PageFull:
            break;
    }
    // The scroll motion starts while the page is full, and once the page moves on, a running
    // "*OnScroll" is replaced by "*OffScroll".
    if (State == TMessageState::PageFull)
        SetMotion("*OnScroll", false);
    else if (ClassLib::LowerAscii(GetCurrentMotionName()) == "*onscroll")
        SetMotion("*OffScroll", true);
}

void TMessageLib::Draw(TARGB8888CellDraw* target, uint32_t mask, int32_t dx, int32_t dy) {
    TImageLib::Draw(target, mask, dx, dy);
    // A window with a picture shows its text through the picture's message layers.
    if (!target || (Record.DrawMask & mask) == 0 || !Record.Files[0].empty() || TextAlpha <= 0 || InkEmpty()) return;
    // Only the inked part of the bitmap is drawn, placed by the frame position, the area and the
    // ink offset, at depth Z + 10. The alpha is scaled to 0-255: half of kOpaqueText draws at
    // about 127.
    const auto x = static_cast<float>(int64_t{Record.X} + AreaLeft + InkMinX + dx);
    const auto y = static_cast<float>(int64_t{Record.Y} + AreaTop + InkMinY + dy);
    target->AddDraw(&TextBitmap, 0, x, y, static_cast<float>(InkMinX), static_cast<float>(InkMinY),
                    static_cast<float>(InkMaxX), static_cast<float>(InkMaxY),
                    static_cast<float>(int64_t{Record.Z} + 10), 0, static_cast<uint32_t>(TextAlpha * 255 / kOpaqueText),
                    0, 0xFFFFFF, bmBlend);
}

void TMessageLib::Show() {
    // Showing makes the text fully visible at once and sets it fading in; hiding makes it
    // invisible at once.
    TImageLib::Show();
    FadeRate = FadeMagnitude;
    TextAlpha = kOpaqueText;
}

void TMessageLib::Hide() {
    TImageLib::Hide();
    FadeRate = -FadeMagnitude;
    TextAlpha = 0;
}

void TMessageLib::Enable() {
    // Enabling moves the alpha by one millisecond's worth of fade straight away.
    FadeRate = FadeMagnitude;
    FadeBy(FadeMagnitude / 1000);
    TImageLib::Enable();
}

void TMessageLib::Disable() {
    TImageLib::Disable();
    FadeRate = -FadeMagnitude;
    FadeBy(FadeRate / 1000);
}

void TMessageLib::FadeBy(int64_t units) {
    TextAlpha = TextAlphaOf(TextAlpha + units);
}

bool TMessageLib::SaveToStream(TStream* stream) {
    // The image part comes first, then the fixed-size record, then the two texts. LoadFromStream
    // reads them back in the same order.
    if (!TImageLib::SaveToStream(stream)) return false;
    TRecordWriter w(TMessageRecord::kSize);
    MakeRecord().Write(w);
    w.WriteTo(*stream);
    WriteTexts(*stream);
    return true;
}

bool TMessageLib::LoadFromStream(TStream* stream) {
    if (!stream) return false;
    // Nothing of the page being replaced is typed by the clears on the way, and no voice fades.
    SuppressVoiceStop = 1;
    // The texts are emptied before the image part loads.
    MainText.clear();
    LogCopy.clear();
    bool ok = TImageLib::LoadFromStream(stream);
    std::vector<uint8_t> bytes;
    TMessageRecord saved;
    std::string mainText, logCopy;
    if (ok) ok = ReadRecordBytes(*stream, TMessageRecord::kSize, bytes);
    if (ok) {
        TRecordReader reader(bytes);
        saved.Read(reader);
        ok = ReadTexts(*stream, mainText, logCopy);
    }
    // Any failed read leaves a cleared window rather than a half-loaded one.
    if (ok)
        ApplyLoaded(saved, mainText, logCopy);
    else
        Clear();
    SuppressVoiceStop = 0;
    // A one-millisecond update lets the loaded state set its motion and, when Done, picks up any
    // text.
    if (ok) Update(0xFFFFFFFFu, 1);
    return ok;
}

void TMessageLib::ApplyLoaded(const TMessageRecord& saved, const std::string& mainText, const std::string& logCopy) {
    // The style, the pen and the pixels come back by typing the page again; only what the text
    // does not say is taken from the record. The hanging set goes in before the replay, so that
    // the page breaks where it broke.
    SetTextRect(saved.AreaLeft, saved.AreaTop, saved.AreaRight, saved.AreaBottom);
    Margin = saved.Margin;
    Vertical = saved.Vertical ? 1 : 0;
    HangingSet = saved.HangingSet;
    AutoScroll = saved.AutoScroll ? 1 : 0;
    ReplayText(mainText, saved.MainPos);
    // A page was found full by steps that read nothing (the line break before the character that
    // did not fit, then the test of the page); taking them again puts the pen where it stood.
    if (saved.State == static_cast<uint8_t>(TMessageState::PageFull))
        for (int i = 0; i < 2 && State != TMessageState::PageFull; ++i)
            Step(false);
    // What the text cannot say: the values the short forms of "f", "s", "c", "pi" and "rc" go
    // back to, and a wait that was running.
    PrevFont = saved.PrevFont;
    PrevSizeW = saved.PrevSizeW, PrevSizeH = saved.PrevSizeH;
    PrevColor = saved.PrevColor;
    PrevPitchX = saved.PrevPitchX, PrevPitchY = saved.PrevPitchY;
    PrevRubyColor = saved.PrevRubyColor;
    WaitLeft = std::max(saved.WaitLeft, 0);

    SpeakerName = saved.SpeakerName;
    VoiceFile = saved.VoiceFile;
    VoiceFromSave = true;
    // VoiceFromSave marks the voice as restored, and AddToLog hands that mark to the back log.
    SetVoiceVolume(saved.VoiceVolume);
    VoiceSkipLevel = saved.VoiceSkipLevel;
    VoiceStart = saved.VoiceStart;
    VoiceAutoGain = saved.VoiceAutoGain;
    AutoWait = saved.AutoWait ? 1 : 0;
    LogCopy = logCopy;
    // The fade magnitude is held to 0 to kInstantFadeRate. A saved state outside the three known
    // states becomes Printing.
    FadeMagnitude = std::clamp(saved.FadeMagnitude, 0, kInstantFadeRate);
    FadeRate = saved.FadeRate;
    TextAlpha = TextAlphaOf(saved.TextAlpha);
    State = saved.State <= static_cast<uint8_t>(TMessageState::PageFull) ? static_cast<TMessageState>(saved.State)
                                                                         : TMessageState::Printing;
}

TMessageRecord TMessageLib::MakeRecord() const {
    TMessageRecord r;
    r.State = static_cast<uint8_t>(State);
    r.Vertical = Vertical;
    r.Font = Font, r.PrevFont = PrevFont;
    r.AreaLeft = AreaLeft, r.AreaTop = AreaTop, r.AreaRight = AreaRight, r.AreaBottom = AreaBottom;
    r.PenX = PenX, r.PenY = PenY;
    r.PitchX = PitchX, r.PitchY = PitchY, r.PrevPitchX = PrevPitchX, r.PrevPitchY = PrevPitchY;
    r.SizeW = SizeW, r.SizeH = SizeH, r.PrevSizeW = PrevSizeW, r.PrevSizeH = PrevSizeH;
    r.MainPos = MainPos;
    r.Color = Color, r.PrevColor = PrevColor;
    r.RubySizeW = RubySizeW, r.RubySizeH = RubySizeH;
    r.RubyColor = RubyColor, r.PrevRubyColor = PrevRubyColor;
    r.RubyFont = RubyFont;
    r.RubyPitchX = RubyPitchX, r.RubyPitchY = RubyPitchY;
    r.RubyOffsetX = RubyOffsetX, r.RubyOffsetY = RubyOffsetY;
    r.WaitLeft = WaitLeft;
    // The names and the hanging set are cut to the record's field size, so longer values come back
    // shortened after a load.
    r.SpeakerName = CutName(SpeakerName);
    r.VoiceFile = CutName(VoiceFile);
    r.VoiceVolume = VoiceVolume, r.VoiceSkipLevel = VoiceSkipLevel, r.VoiceStart = VoiceStart;
    r.VoiceAutoGain = VoiceAutoGain;
    r.TextAlpha = TextAlpha, r.FadeRate = FadeRate, r.FadeMagnitude = FadeMagnitude;
    r.Margin = Margin;
    r.HangingSet = CutName(HangingSet);
    r.Speed = Speed;
    r.AutoScroll = AutoScroll;
    r.AutoWait = AutoWait;
    return r;
}

// ---- Text

bool TMessageLib::AddText(std::string_view text) {
    // Room is tested on the tagged text, which can be longer than the original: "a\r\nb" (4 bytes)
    // becomes "a[n]b" (5 bytes).
    const std::string tagged = CrLfToTags(text);
    if (!HasRoomFor(tagged.size())) return false;
    // Opened again, so that a text faded out by a close comes back with the new words.
    if (IsEnabled()) Enable();
    AppendText(tagged);
    // At speed 0 the whole text is typed at once.
    if (GetEffectiveSpeed() == 0) Flush();
    return true;
}

void TMessageLib::ClearText() {
    // After the base clear, the voice is forgotten and the speaker's channel fades out, except
    // during a load. The text alpha drops to 0 and starts fading out.
    TMessageText::ClearText();
    VoiceFile.clear();
    VoiceFromSave = false;
    if (!SuppressVoiceStop && Voices)
        Voices->FadeOutVoices(static_cast<uint32_t>(VoiceChannelOf(Config, SpeakerName)), kVoiceFadeMs);
    TextAlpha = 0;
    FadeRate = -FadeMagnitude;
}

void TMessageLib::Flush() {
    TMessageText::Flush();
    // The reveal clock is reset so that time left before the flush does not reveal extra
    // characters afterwards.
    RevealClock = 0;
}

void TMessageLib::Advance(uint32_t mask) {
    // Only inputs in the frame's input mask act. A printing page is finished and shown fully, a
    // full page scrolls one line and prints on, and a finished page is left alone.
    if ((Record.InputMask & mask) == 0) return;
    if (State == TMessageState::Printing) {
        Flush();
        FadeRate = FadeMagnitude;
        TextAlpha = kOpaqueText;
    } else if (State == TMessageState::PageFull) {
        ScrollLine();
    }
}

int32_t TMessageLib::GetEffectiveSpeed() const {
    // An explicit "spd" speed wins; otherwise the system data speed is used when configured, else
    // the window's own speed. Negative speeds count as 0.
    const int32_t speed = Speed >= 0 ? Speed : UseConfigSpeed && Config ? Config->MessageSpeed : OwnSpeed;
    return std::max(speed, 0);
}

void TMessageLib::AddToLog() {
    // An entry is added only when text is pending, but the copy is emptied either way.
    if (Log && HasPendingText())
        Log->Add(LogCopy, SpeakerName, VoiceFile, VoiceStart, VoiceSkipLevel, VoiceVolume, VoiceAutoGain,
                 VoiceFromSave);
    LogCopy.clear();
}

// ---- Options

void TMessageLib::SetFadeTime(int32_t ms) {
    // Zero or a negative time fades instantly. Otherwise the rate is kInstantFadeRate divided by
    // the time, so doubling the time halves the rate.
    FadeMagnitude = ms < 1 ? kInstantFadeRate : kInstantFadeRate / ms;
}

void TMessageLib::SetHangingSet(std::string_view characters) {
    HangingSet = CutName(characters);
}

void TMessageLib::SetSpeakerName(std::string_view name) {
    SpeakerName = CutName(name);
}

// ---- Voice

bool TMessageLib::PlayVoice(const std::string& file, bool play) {
    VoiceFromSave = false;
    // An empty name clears the voice and counts as success.
    if (file.empty()) {
        VoiceFile.clear();
        return true;
    }
    const std::string resolved = Packs().ResolveFileName(file);
    if (resolved.empty()) {
        // A name that cannot be found is still kept, cut to size, and the call reports failure.
        VoiceFile = CutName(file);
        return false;
    }
    VoiceFile = CutName(resolved);
    if (!Voices) return true;
    const int32_t channel = VoiceChannelOf(Config, SpeakerName);
    const int32_t stream = Record.SoundChannel;
    // The window's sound channel is stopped before anything new is loaded, even when nothing then
    // plays.
    Voices->Stop(stream);
    const auto k = static_cast<size_t>(channel);
    // A muted speaker, skipping or play false keeps the file name for the log without playing it,
    // and still reports success.
    if ((Config && (Config->ActorMute[k] == 1 || Config->Skipping)) || !play) return true;
    if (!Voices->LoadVoice(stream, resolved, static_cast<uint32_t>(channel))) return false;
    const int64_t actorVolume = Config ? Config->ActorVolume[k] : 255;
    // The speaker's volume scales the voice's volume on a 255 scale: 200 and 128 give 100.
    Voices->SetVolume(stream, Sat(actorVolume * VoiceVolume / 255), 0);
    if (VoiceStart > 0) Voices->SeekMs(stream, VoiceStart);
    if (VoiceSkipLevel > 0) Voices->SkipSilence(stream, VoiceSkipLevel);
    Voices->SetAutoGain(stream, VoiceAutoGain);
    Voices->PlayOnce(stream);
    return true;
}

// ---- Auto mode

void TMessageLib::OnCharacterDrawn() {
    // In auto mode each drawn character adds the larger of the auto-play wait and the message
    // speed.
    if (AutoWait && Config) AddToAutoModeWait(AutoModeWait, std::max(Config->AutoPlayWaitTime, Config->MessageSpeed));
}

void TMessageLib::OnPageFull() {
    // In auto mode a full page adds the auto-play click time.
    if (AutoWait && Config) AddToAutoModeWait(AutoModeWait, Config->AutoPlayClickTime);
}
