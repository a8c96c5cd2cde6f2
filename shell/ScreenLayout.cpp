/*
 * Answers typed questions about a layout held as key=value lines. Text looks a key up and notes
 * that some value was found; Value lower-cases it and List splits it. The number, colour and count
 * readers build on those, adding any key whose value does not read to a fault list that keeps each
 * key once, in order. These are const readers, but they update Found and FaultKeys through mutable
 * members, so one layout object gathers faults across all its reads. The back-log readers work on
 * raw text instead: Pieces splits it, and NumberOr and ColorOr trim each piece and fall back to a
 * default.
 */
#include "shell/ScreenLayout.h"

#include <algorithm>

#include "foundation/SplitString.h"
#include "foundation/TextValues.h"
#include "objects/ImageLib.h"

std::string TScreenLayout::Text(const std::string& key) const {
    std::string text = Lines.Values(key);
    // Any non-empty answer, through any reader, marks the layout as having content.
    if (!text.empty()) Found = true;
    return text;
}

std::string TScreenLayout::Value(const std::string& key) const {
    return ClassLib::LowerAscii(Text(key));
}

std::vector<std::string> TScreenLayout::List(const std::string& key) const {
    return SplitString::SplitString(",", Value(key), true, true, 8)->Items;
}

bool TScreenLayout::Reads(const std::string& text) {
    int64_t v = 0;
    // A "$" anywhere rules the text out, so "$1F" is not a number for these readers even though
    // the parser would accept it.
    return text.find('$') == std::string::npos && TextValues::TryStrToInt(text, 32, TextValues::THexPrefix::Dollar, v);
}

int32_t TScreenLayout::Number(const std::string& text) {
    int64_t v = 0;
    if (text.find('$') != std::string::npos || !TextValues::TryStrToInt(text, 32, TextValues::THexPrefix::Dollar, v))
        return 0;
    return static_cast<int32_t>(v);
}

int32_t TScreenLayout::Number(const std::string& key, int index) const {
    // List gives at least 8 items, so an index from 0 to 7 is in range; an empty item reads as 0
    // without a fault.
    const std::string item = List(key)[static_cast<size_t>(index)];
    if (!item.empty() && !Reads(item)) Fault(key);
    return Number(item);
}

int32_t TScreenLayout::Int(const std::string& key) const {
    const std::string text = Value(key);
    if (!text.empty() && !Reads(text)) Fault(key);
    return Number(text);
}

uint32_t TScreenLayout::Color(const std::string& key) const {
    const std::string text = Value(key);
    int64_t v = 0;
    // Unlike Number, this accepts "$" hex; an empty value is 0 without a fault.
    if (TextValues::TryStrToInt(text, 32, TextValues::THexPrefix::Dollar, v)) return static_cast<uint32_t>(v);
    if (!text.empty()) Fault(key);
    return 0;
}

int32_t TScreenLayout::Count(const std::string& key) const {
    const int32_t count = Int(key);
    // Example: a count of 50 in a 20-line file is a fault and gives 20; a count of -3 is a fault
    // and gives 0.
    if (count < 0 || count > Lines.Count()) Fault(key);
    return std::clamp(count, 0, Lines.Count());
}

void TScreenLayout::Fault(const std::string& key) const {
    // A linear search keeps each key once, in the order of its first fault.
    if (std::find(FaultKeys.begin(), FaultKeys.end(), key) == FaultKeys.end()) FaultKeys.push_back(key);
}

std::string_view TScreenLayout::Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::vector<std::string> TScreenLayout::Pieces(const std::string& key) const {
    const std::string value = Text(key);
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t comma = value.find(',', start);
        // Pieces are neither trimmed nor lower-cased: "1,,2, " gives "1", "2" and " ", then five
        // empty strings to make 8.
        const std::string_view piece =
            std::string_view(value).substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!piece.empty()) pieces.emplace_back(piece);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (pieces.size() < 8) pieces.resize(8);
    return pieces;
}

int32_t TScreenLayout::NumberOr(std::string_view text, int32_t def, const std::string& key) const {
    text = Trim(text);
    int64_t v = 0;
    if (text.empty()) return def;
    // After trimming, only a leading "$" is checked here.
    if (text.front() == '$' || !TextValues::TryStrToInt(text, 32, TextValues::THexPrefix::Dollar, v)) {
        Fault(key);
        return def;
    }
    return static_cast<int32_t>(v);
}

bool TScreenLayout::ReadColor(std::string_view text, uint32_t& value) {
    int64_t v = 0;
    if (!TextValues::TryStrToInt(Trim(text), 32, TextValues::THexPrefix::Dollar, v)) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

uint32_t TScreenLayout::ColorOr(std::string_view text, uint32_t def, const std::string& key) const {
    uint32_t value = def;
    // Blank text keeps def without a fault; ReadColor leaves value at def when it fails.
    if (!ReadColor(text, value) && !Trim(text).empty()) Fault(key);
    return value;
}

std::string TScreenLayout::Key(const char* family, size_t i, const char* field) {
    // Key("btn", 2, "Position") gives "btn[2].Position".
    return std::string(family) + "[" + std::to_string(i) + "]." + field;
}

void TScreenLayout::Place(TImageLib& item, const std::string& folder, const char* family, size_t i) const {
    const std::vector<std::string> files = List(Key(family, i, "Filename"));
    // The first two Filename items are joined to the folder; an empty item stays an empty name
    // rather than becoming the bare folder.
    auto file = [&](size_t k) { return files[k].empty() ? std::string() : folder + files[k]; };
    if (!item.LoadImages(file(0), file(1), "", "", "", false, false)) Fault(Key(family, i, "Filename"));
    const std::string position = Key(family, i, "Position"), hit = Key(family, i, "HitSize");
    // Position supplies three numbers and HitSize four; any missing item reads 0.
    item.MoveTo(Number(position, 0), Number(position, 1), Number(position, 2), 0);
    item.SetHitRect(Number(hit, 0), Number(hit, 1), Number(hit, 2), Number(hit, 3));
}
