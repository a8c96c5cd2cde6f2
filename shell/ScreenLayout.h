// The layout file of a system screen drawn in the game window (menu, back-log, save and load):
// key=value lines read as written, values compared lower-cased, lists split at commas, numbers in
// decimal or with a "$" hex prefix where the screen allows one.
//
// The back-log reads its values another way (the "...Or" readers): as written, blanks around a
// number dropped, lists split at every comma with the empty pieces dropped, and a default for a
// number that is missing or malformed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ClassLib.h"

class TImageLib;

class TScreenLayout {
public:
    explicit TScreenLayout(const TStringList& lines) : Lines(lines) {}
    // The value as written.
    std::string Text(const std::string& key) const;
    std::string Value(const std::string& key) const;
    // The comma-separated items of a value, at least 8 of them.
    std::vector<std::string> List(const std::string& key) const;
    // A decimal number; anything else, a "$" number among it, is 0.
    static int32_t Number(const std::string& text);
    // Item index of a list of numbers; an item that is there but does not read is 0 and a fault.
    int32_t Number(const std::string& key, int index) const;
    int32_t Int(const std::string& key) const;
    // A colour, also with the "$" prefix; 0 when it does not read.
    uint32_t Color(const std::string& key) const;
    // A count of items: a layout describes at most one item a line, so a larger count adds only
    // items that would show nothing; they are not made (and the key is at fault).
    int32_t Count(const std::string& key) const;
    // A key whose value is unusable; what the screen made of it stands.
    void Fault(const std::string& key) const;

    // Whether any key asked for had a value: a file without one is empty or not a layout.
    bool AnyValue() const { return Found; }
    // The keys whose values could not be used, each once, in the order met.
    const std::vector<std::string>& Faults() const { return FaultKeys; }

    // ---- the back-log's readers ----
    // Spaces and tabs at both ends dropped.
    static std::string_view Trim(std::string_view text);
    // The pieces of a value split at every comma, the empty ones dropped, at least 8 of them. A
    // comma is never the second byte of a two-byte character, so every comma byte splits.
    std::vector<std::string> Pieces(const std::string& key) const;
    // A decimal number, blanks around it dropped: def when the text is empty, and def with key at
    // fault when it does not read ("$" numbers do not).
    int32_t NumberOr(std::string_view text, int32_t def, const std::string& key) const;
    // A colour, also with the "$" prefix, blanks around it dropped: def when the text is empty, and
    // def with key at fault when it does not read.
    uint32_t ColorOr(std::string_view text, uint32_t def, const std::string& key) const;
    // The same colour reading with nothing to note faults in: false, value left alone, when the
    // text does not read.
    static bool ReadColor(std::string_view text, uint32_t& value);

    // "Family[i].Field".
    static std::string Key(const char* family, size_t i, const char* field);

    // Loads item i of a family ("btn", "img") from its "Filename" pictures in the screen's folder
    // and places it at its "Position" with its "HitSize". A picture that cannot be had puts its
    // key among the faults.
    void Place(TImageLib& item, const std::string& folder, const char* family, size_t i) const;

private:
    static bool Reads(const std::string& text);

    const TStringList& Lines;
    mutable bool Found = false;
    mutable std::vector<std::string> FaultKeys;
};
