#include <gtest/gtest.h>

#include <string>

#include "foundation/FileNames.h"
#include "platform/Encoding.h"

namespace {

using FileNames::TFolderMarks;

TEST(FileNames, SplitFindsTheLastSegmentAndItsExtension) {
    // "ソ" is 0x83 0x5C and "表" 0x95 0x5C: their second byte is that of "\", and ends no folder.
    // "ア" is 0x83 0x41: its second byte is that of "A", and is never lower-cased.
    struct Case {
        std::string name;
        size_t nameAt;
        std::string extension, without;
    };
    const Case cases[] = {
        {"", 0, "", ""},
        {"name", 0, "", "name"},
        {"name.", 0, ".", "name"},
        {"a.bmp", 0, ".bmp", "a"},
        {"x.tar.gz", 0, ".gz", "x.tar"},
        {"DIR\\PIC.PNG", 4, ".png", "DIR\\PIC"},
        {"a.b\\name", 4, "", "a.b\\name"},  // the only dot is in a folder
        {"a.b/name", 4, "", "a.b/name"},
        {"c:x.ARGB", 2, ".argb", "c:x"},
        {"ソ.JPG"_sj, 0, ".jpg", "ソ"_sj},
        {"ソ"_sj, 0, "", "ソ"_sj},
        {"表\\ソ.b"_sj, 3, ".b", "表\\ソ"_sj},
        {"dir.d\\表"_sj, 6, "", "dir.d\\表"_sj},
        {"x.アB"_sj, 0, ".ア"_sj + "b", "x"},
        {"x.b\x83", 0, ".b\x83", "x"},  // a lead byte at the end is a character of its own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        const FileNames::TNameParts parts = FileNames::SplitName(c.name);
        EXPECT_EQ(parts.Name, c.nameAt);
        EXPECT_EQ(parts.Extension, c.without.size());
        EXPECT_EQ(FileNames::ExtensionOf(c.name), c.extension);
        EXPECT_EQ(FileNames::WithoutExtension(c.name), c.without);
    }
}

TEST(FileNames, WithoutTheSlashOnlyBackslashAndColonEndAFolder) {
    struct Case {
        std::string name;
        TFolderMarks marks;
        size_t nameAt, extensionAt;
    };
    const Case cases[] = {
        {"a/b.c", TFolderMarks::BackslashSlashColon, 2, 3}, {"a/b.c", TFolderMarks::BackslashColon, 0, 3},
        {"a.b/c", TFolderMarks::BackslashSlashColon, 4, 5}, {"a.b/c", TFolderMarks::BackslashColon, 0, 1},
        {"c:a\\B.Txt", TFolderMarks::BackslashColon, 4, 5},  // the case is the caller's
        {"ソ/ア.x"_sj, TFolderMarks::BackslashColon, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        const FileNames::TNameParts parts = FileNames::SplitName(c.name, c.marks);
        EXPECT_EQ(parts.Name, c.nameAt);
        EXPECT_EQ(parts.Extension, c.extensionAt);
    }
}

TEST(FileNames, PictureExtensionsTakeTheArgbContainerOnlyWhenAsked) {
    struct Case {
        const char* extension;
        bool picture, withArgb;
    };
    const Case cases[] = {
        {".bmp", true, true},    {".jpg", true, true},   {".png", true, true},  {".argb", false, true},
        {".jpeg", false, false}, {".BMP", false, false}, {"bmp", false, false}, {".m", false, false},
        {".b", false, false},    {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(FileNames::IsOneOf(c.extension, FileNames::kPictureExtensions), c.picture);
        EXPECT_EQ(FileNames::IsOneOf(c.extension, FileNames::kPictureExtensionsWithArgb), c.withArgb);
    }
}

}  // namespace
