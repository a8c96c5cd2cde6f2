/*
 * Splits engine names with one byte scan that steps over Shift-JIS two-byte characters;
 * ExtensionOf and WithoutExtension cut the name at the split's extension position.
 */
#include "foundation/FileNames.h"

#include <algorithm>
#include <cstdint>

#include "foundation/ShiftJis.h"
#include "platform/ClassLib.h"

namespace FileNames {

TNameParts SplitName(std::string_view name, TFolderMarks marks) {
    const bool slash = marks == TFolderMarks::BackslashSlashColon;
    TNameParts p;
    size_t dot = std::string_view::npos;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<uint8_t>(name[i]);
        if (ShiftJis::IsSJISLeadByte(b)) {
            // Skipping the trail byte keeps a trail 0x5C from counting as a folder mark.
            ++i;
        } else if (b == '\\' || b == ':' || (slash && b == '/')) {
            p.Name = i + 1;
            // A folder mark forgets any earlier dot, so "a.b\c" has no extension and Extension
            // equals its size, 5.
            dot = std::string_view::npos;
        } else if (b == '.') {
            dot = i;
        }
    }
    // The last dot wins: "x\y.tar.gz" gives Extension 7, so the extension is ".gz".
    p.Extension = dot == std::string_view::npos ? name.size() : dot;
    return p;
}

std::string ExtensionOf(std::string_view name) {
    return ClassLib::LowerAscii(name.substr(SplitName(name).Extension));
}

std::string WithoutExtension(std::string_view name) {
    return std::string(name.substr(0, SplitName(name).Extension));
}

bool IsOneOf(std::string_view ext, std::span<const std::string_view> list) {
    return std::find(list.begin(), list.end(), ext) != list.end();
}

}  // namespace FileNames
