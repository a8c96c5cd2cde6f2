// File names as the engine spells them: Shift-JIS text whose folders end in "\" (or "/", or the
// ":" after a drive letter), and whose last segment may end in an extension, from its last "."
// on. A two-byte character is stepped over whole: its second byte can be 0x5C and look like "\",
// but it is never a dot. Host paths (UTF-8, from the command line or a folder listing) are not
// engine names: a UTF-8 byte may look like a Shift-JIS lead byte, so they go through
// std::filesystem::path instead.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace FileNames {

// The bytes that end a folder. The pack layer, the media loaders and the system screens take all
// three; the script's file-name words ("efn", "efe", "exp", "cfe") take "\" and ":" only.
enum class TFolderMarks { BackslashSlashColon, BackslashColon };

// Where the last segment starts (just after the last folder mark, 0 without one) and where its
// extension starts (its last "."; the name's size when the segment has no dot).
struct TNameParts {
    size_t Name = 0;
    size_t Extension = 0;
};
TNameParts SplitName(std::string_view name, TFolderMarks marks = TFolderMarks::BackslashSlashColon);

// The extension with its dot, ASCII lower-cased; "" without one.
std::string ExtensionOf(std::string_view name);
// The name up to its extension, the folder kept.
std::string WithoutExtension(std::string_view name);

// The pictures the image loader decodes, by lower-cased extension. The ".argb" container is among
// them where the caller says so: the picture cache, the animations and kelmovie's frames take it,
// the system screens' own pictures (no-data thumbnail, back-log faces, speaker pictures) do not.
inline constexpr std::string_view kPictureExtensionsWithArgb[] = {".bmp", ".jpg", ".png", ".argb"};
inline constexpr std::span<const std::string_view> kPictureExtensions{kPictureExtensionsWithArgb, 3};

// Whether ext, lower-cased with its dot as ExtensionOf gives it, is one of the list.
bool IsOneOf(std::string_view ext, std::span<const std::string_view> list);

}  // namespace FileNames
