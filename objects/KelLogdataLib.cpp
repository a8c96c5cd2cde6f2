/*
 * Keeps the back-log as a ring of 256 parallel slot arrays. Add writes at Head and moves it on
 * modulo 256, SlotOf maps an age (0 is the newest) back to a slot, and each getter gives an empty
 * or zero value outside Count. GetPlainText takes the inline bracket commands out of a stored
 * text, stepping over Shift-JIS pairs so that a trail byte is never read as a bracket. Saving and
 * loading cover every slot in slot order; a load is built in a temporary store first. The
 * namespace functions find a speaker's voice channel through the configuration's actor lists.
 */
#include "objects/KelLogdataLib.h"

#include <algorithm>

#include "foundation/ShiftJis.h"
#include "foundation/SplitString.h"
#include "foundation/StreamStrings.h"
#include "foundation/SystemConfigLib.h"
#include "platform/ClassLib.h"
#include "platform/LittleEndian.h"
#include "script/KelCalculationLib.h"

namespace {

// A lead byte counts as two bytes only when a byte follows it, so a lead byte at the very end is
// one byte and no caller reads past the text.
size_t CharLength(std::string_view text, size_t i) {
    return ShiftJis::IsSJISLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

}  // namespace

void TKelLogData::Clear() {
    for (int32_t i = 0; i < kEntryCount; ++i) {
        const auto k = static_cast<size_t>(i);
        Speakers[k].clear();
        Texts[k].clear();
        Voices[k].clear();
        VoiceStarts[k] = 0;
        SkipLevels[k] = 0;
        Volumes[k] = 255;
        AutoGains[k] = 0;
        VoicesFromSave[k] = false;
    }
    Count = 0;
}

void TKelLogData::Add(std::string_view text, std::string_view speaker, std::string_view voice, int32_t voiceStart,
                      int32_t skipLevel, int32_t volume, int32_t autoGain, bool voiceFromSave) {
    // An empty text leaves Head and Count as they were.
    if (text.empty()) return;
    const auto k = static_cast<size_t>(Head);
    Texts[k] = StripTrailingNewLines(std::string(text));
    Speakers[k] = speaker;
    Voices[k] = voice;
    VoiceStarts[k] = voiceStart;
    SkipLevels[k] = skipLevel;
    Volumes[k] = volume;
    AutoGains[k] = autoGain;
    VoicesFromSave[k] = voiceFromSave;
    // After 300 adds Head is 300 % 256 = 44 and Count stays 256; slot 44 then holds the oldest
    // entry, which the next Add overwrites.
    Head = (Head + 1) % kEntryCount;
    Count = std::min(Count + 1, kEntryCount);
}

int32_t TKelLogData::SlotOf(int32_t i) const {
    if (i < 0 || i >= Count) return -1;
    // Head 3, i 0 gives slot 2; with a full ring, Head 3, i 5 gives -3, wrapped to slot 253.
    const int32_t slot = Head - i - 1;
    return slot < 0 ? slot + kEntryCount : slot;
}

std::string TKelLogData::GetText(int32_t i) const {
    const int32_t slot = SlotOf(i);
    return slot < 0 ? std::string() : Texts[static_cast<size_t>(slot)];
}

std::string TKelLogData::GetName(int32_t i) const {
    const int32_t slot = SlotOf(i);
    return slot < 0 ? std::string() : Speakers[static_cast<size_t>(slot)];
}

std::string TKelLogData::GetVoice(int32_t i) const {
    const int32_t slot = SlotOf(i);
    return slot < 0 ? std::string() : Voices[static_cast<size_t>(slot)];
}

bool TKelLogData::IsVoiceFromSave(int32_t i) const {
    const int32_t slot = SlotOf(i);
    return slot >= 0 && VoicesFromSave[static_cast<size_t>(slot)];
}

int32_t TKelLogData::GetValue1(int32_t i) const {
    const int32_t slot = SlotOf(i);
    return slot < 0 ? 0 : VoiceStarts[static_cast<size_t>(slot)];
}

int32_t TKelLogData::GetValue2(int32_t i) const {
    const int32_t slot = SlotOf(i);
    return slot < 0 ? 0 : SkipLevels[static_cast<size_t>(slot)];
}

int32_t TKelLogData::GetVolume(int32_t i) const {
    const int32_t slot = SlotOf(i);
    return slot < 0 ? 0 : Volumes[static_cast<size_t>(slot)];
}

int32_t TKelLogData::GetValue4(int32_t i) const {
    const int32_t slot = SlotOf(i);
    return slot < 0 ? 0 : AutoGains[static_cast<size_t>(slot)];
}

std::string TKelLogData::StripTrailingNewLines(std::string text) {
    // Each pass removes one trailing command: "abc[n][np,1]" loses "[np,1]" and then "[n]",
    // leaving "abc".
    while (text.size() >= 2 && text.back() == ']') {
        // The nearest "[" before the closing bracket, byte by byte.
        size_t open = std::string::npos;
        for (size_t i = text.size() - 2; i-- > 0;)
            if (text[i] == '[') {
                open = i;
                break;
            }
        // Only the first letter after "[" is tested, so "[n]", "[nn]" and "[np,2]" all go. A "]"
        // with no "[" before it, or a last command not beginning with "n", ends the stripping.
        if (open == std::string::npos || text[open + 1] != 'n') break;
        text.resize(open);
    }
    return text;
}

std::string TKelLogData::GetPlainText(int32_t i) const {
    const std::string text = GetText(i);
    std::string plain;
    // Text outside a command is copied a whole character at a time.
    for (size_t pos = 0; pos < text.size();) {
        if (text[pos] != '[') {
            const size_t n = CharLength(text, pos);
            plain.append(text, pos, n);
            pos += n;
            continue;
        }
        // Here a command ends at the first "]" (no nesting); one never closed shows nothing.
        size_t end = pos + 1;
        while (end < text.size() && text[end] != ']')
            end += CharLength(text, end);
        // A command never closed drops the rest of the text.
        if (end >= text.size()) break;
        // The arguments are lower-cased together with the command word, so the text that "pc",
        // "pr" and "rb" show comes out in lower case for ASCII letters.
        const std::string command = ClassLib::LowerAscii(std::string_view(text).substr(pos + 1, end - pos - 1));
        pos = end + 1;
        const auto items = SplitString::SplitString(",", command, false, false, 0);
        const int32_t count = items->Count();
        const std::string word = count > 0 ? (*items)[0] : std::string();
        // "[lim,n,text]" shows SJISCopy of the text from position 1 with length n. An n that does
        // not parse counts as 0, and any n is held to 0..INT32_MAX.
        if (word == "lim" && count == 3) {
            int64_t n = 0;
            if (!KelCalculationLib::TryStrToInt64((*items)[1], n)) n = 0;
            plain += ShiftJis::SJISCopy((*items)[2], 1, static_cast<int32_t>(std::clamp<int64_t>(n, 0, INT32_MAX)));
        } else if ((word == "pc" || word == "pr") && count == 2) {
            plain += (*items)[1];
        } else if (word == "rb" && count == 3) {
            plain += (*items)[1];
        }
    }
    return plain;
}

void TKelLogData::SaveToStream(TStream& stream) const {
    // All 256 slots are written whatever Count is. The skip level comes before the voice start,
    // the reverse of Add's argument order.
    LittleEndian::Write32(stream, static_cast<uint32_t>(Count));
    LittleEndian::Write32(stream, static_cast<uint32_t>(Head));
    for (size_t k = 0; k < static_cast<size_t>(kEntryCount); ++k) {
        StreamStrings::WriteStreamString(&stream, Speakers[k]);
        StreamStrings::WriteStreamString(&stream, Texts[k]);
        StreamStrings::WriteStreamString(&stream, Voices[k]);
        LittleEndian::Write32(stream, static_cast<uint32_t>(SkipLevels[k]));
        LittleEndian::Write32(stream, static_cast<uint32_t>(VoiceStarts[k]));
        LittleEndian::Write32(stream, static_cast<uint32_t>(Volumes[k]));
        LittleEndian::Write32(stream, static_cast<uint32_t>(AutoGains[k]));
    }
}

bool TKelLogData::LoadFromStream(TStream& stream) {
    // The entries are read into a temporary, so a stream that ends early returns false with this
    // store untouched.
    TKelLogData loaded;
    uint32_t count = 0, head = 0;
    if (!LittleEndian::Read32(stream, count) || !LittleEndian::Read32(stream, head)) return false;
    for (size_t k = 0; k < static_cast<size_t>(kEntryCount); ++k) {
        uint32_t values[4];
        if (!StreamStrings::ReadStreamString(&stream, loaded.Speakers[k]) ||
            !StreamStrings::ReadStreamString(&stream, loaded.Texts[k]) ||
            !StreamStrings::ReadStreamString(&stream, loaded.Voices[k]))
            return false;
        for (uint32_t& v : values)
            if (!LittleEndian::Read32(stream, v)) return false;
        loaded.SkipLevels[k] = static_cast<int32_t>(values[0]);
        loaded.VoiceStarts[k] = static_cast<int32_t>(values[1]);
        loaded.Volumes[k] = static_cast<int32_t>(values[2]);
        loaded.AutoGains[k] = static_cast<int32_t>(values[3]);
    }
    Speakers = std::move(loaded.Speakers);
    Texts = std::move(loaded.Texts);
    Voices = std::move(loaded.Voices);
    VoiceStarts = loaded.VoiceStarts;
    SkipLevels = loaded.SkipLevels;
    Volumes = loaded.Volumes;
    AutoGains = loaded.AutoGains;
    // Every loaded slot is marked as holding a voice name from a save game.
    VoicesFromSave.fill(true);
    // A saved count of 300 is held to 256, and a head of 260 becomes slot 4.
    Count = std::clamp(static_cast<int32_t>(count), 0, kEntryCount);
    Head = static_cast<int32_t>(head % static_cast<uint32_t>(kEntryCount));
    return true;
}

namespace KelLogdataLib {

int32_t FindVoiceName(const TSystemData& config, std::string_view name) {
    const auto& lists = config.ActorLists;
    // Channels are tried in list order, so the first list holding the name or "*" wins.
    for (int32_t channel = 0; channel < static_cast<int32_t>(lists.size()); ++channel)
        for (const std::string& item : lists[static_cast<size_t>(channel)].Items)
            if (item == "*" || ClassLib::SameTextAscii(item, name)) return channel;
    return -1;
}

int32_t VoiceChannelOfName(const TSystemData& config, std::string_view name) {
    const int32_t channel = FindVoiceName(config, name);
    // A name no list holds falls back to the last channel.
    return channel >= 0 ? channel : kVoiceChannelCount - 1;
}

}  // namespace KelLogdataLib
