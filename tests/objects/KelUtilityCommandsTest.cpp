// The "math" and "misc" words run as script statements: the integer functions with their rounding
// and their results beyond range, checksums and scrambled texts, Shift-JIS file-name parts, files
// on the disk and in the packs, the system-information answers in mebibytes, and what opening a
// file or starting a program asks of the desktop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/uDllSystemInfo.h"
#include "foundation/uMisc_Math.h"
#include "objects/KelUtilityCommands.h"
#include "platform/Desktop.h"
#include "platform/Encoding.h"
#include "platform/FileRoot.h"
#include "platform/headless/HeadlessDesktop.h"
#include "platform/posix/PosixDesktop.h"
#include "script/KelGeneralCommands.h"
#include "tests/support/QueryRows.h"
#include "tests/support/ScriptHarness.h"
#include "tests/support/TestData.h"

namespace {

class UtilityWordsTest : public ::testing::Test {
protected:
    UtilityWordsTest()
        : H([this](TObjectKindRegistry& kinds, TScriptLinks& links) {
              KelUtilityCommands::Register(kinds);
              // The harness reaches the desktop and the files only through these two pointers.
              // Both are members declared before H, so both are destroyed after it.
              links.Desktop = &Desktop;
              links.Files = &Files;
          }) {
        // The general words handler is set after the harness is built; the registration callback
        // adds only the utility kinds and the links.
        H.Script.Words.General = &KelGeneralCommands::Handler();
    }

    TFileRoot Files;
    // Files is declared first because members are built in declaration order and the desktop takes
    // the file root in its constructor.
    THeadlessDesktop Desktop{Files};
    TScriptHarness H;
};

TEST_F(UtilityWordsTest, MathResultsRoundToEvenAndGiveZeroBeyondRange) {
    H.Execute({"\\scp,math"});
    // Each row runs one statement and compares its integer results. Angles are thousandths of a
    // radian and trigonometric results are scaled by 1000, so \sin,1571 gives 1000. \tan,785 gives
    // 999, since tan 0.785 is about 0.9992, and \atan,1,1 gives 785 for a quarter of pi.
    // \sqr,46341 shows the 32-bit wrap: 46341 squared is 2147488281, and 2147488281 − 2^32 =
    // −2147479015.
    QueryRows::Run(H, {
                          {{}, "\\sin,1571", {1000}},
                          {{}, "\\sin,0", {0}},
                          {{}, "\\cos,0", {-1000}},  // the negated cosine
                          {{}, "\\tan,785", {999}},
                          {{}, "\\tan,-785", {-999}},
                          {{}, "\\atan,1,1", {785}},
                          {{}, "\\sqrt,12", {3}},
                          {{}, "\\sqrt,-4", {0}},  // no real root: 0
                          {{}, "\\pow,2,10", {1024}},
                          {{}, "\\pow,2,-1", {0}},  // 0.5 to even
                          {{}, "\\pow,2,-2", {0}},
                          {{}, "\\pow,-3,3", {-27}},
                          {{}, "\\pow,7,0", {1}},
                          {{}, "\\pow,2,40", {0}},           // 2^40 in 64 bits, low 32 bits 0
                          {{}, "\\pow,3,21", {1870418611}},  // 3^21 = 10460353203: the low 32 bits
                          {{}, "\\pow,10,19", {0}},          // beyond the 64-bit range
                          {{}, "\\pow,0,-1", {0}},           // infinite
                          {{}, "\\abs,-5", {5}},
                          {{}, "\\abs,-2147483648", {INT_MIN}},
                          {{}, "\\sqr,-3", {9}},
                          {{}, "\\sqr,65536", {0}},  // wraps at 32 bits
                          {{}, "\\sqr,46341", {-2147479015}},
                          {{}, "\\min,4,-2,9", {-2}},
                          {{}, "\\max,4,,9,3", {9}},  // over the arguments written
                          {{}, "\\min,7", {7}},
                          {{}, "\\max", {0}},
                          {{}, "\\rnd,0", {0}},
                      });
    // The game's generator: a given state draws the same, with 16777215 as the range of an empty
    // argument.
    uMisc_Math::TRandomState& game = H.Context.Context.Random;
    // The direct draw advances the state, so the seed is set again before the script draws. Both
    // then take the first value from 12345 with the range 0xFFFFFF.
    game.RandSeed = 12345;
    const int32_t expected = static_cast<int32_t>(game.Random(0xFFFFFF));
    game.RandSeed = 12345;
    H.Execute({"\\rnd"});
    EXPECT_EQ(H.ResultInt(0), expected);
    // Fifty draws with range 6, each of which must fall in 0..5.
    for (int i = 0; i < 50; ++i) {
        H.Execute({"\\rnd,6"});
        EXPECT_GE(H.ResultInt(0), 0);
        EXPECT_LT(H.ResultInt(0), 6);
    }
    // Each argument of a minimum is evaluated once.
    H.Execute({"\\var,int,n", "\\min,n++,n++"});
    // Each n++ adds one, so 2 means exactly two evaluations. Evaluating an argument again for the
    // comparison would leave 3 or 4.
    EXPECT_EQ(H.Var("n").Value, 2);
    EXPECT_TRUE(H.Errors().empty()) << H.FirstError();
}

TEST_F(UtilityWordsTest, TextsAndFileNameParts) {
    // In the rows that follow, \efn keeps what follows the last "\", and \efe keeps the last dot
    // after it. \exp keeps everything up to and including the last "\" or ":", and \cfe replaces
    // only that extension. The Shift-JIS rows check that a trail byte equal to "\" or "|" is not
    // taken for a separator.
    H.Execute({"\\scp,misc"});
    // "ソ" ends in the byte of "\", "表" in that of "|"; neither ends a folder.
    QueryRows::Run(H, {
                          {{}, "\\crc,\"abc\"", {}, {"11ED"}},
                          {{}, "\\efn,\"a\\b:c.d\\name.ext\"", {}, {"name.ext"}},
                          {{}, "\\efe,\"a\\b.c\\name\"", {}, {""}},  // the only dot stands before the last "\"
                          {{}, "\\efe,\"a\\x.tar.gz\"", {}, {".gz"}},
                          {{}, "\\exp,\"c:name\"", {}, {"c:"}},
                          {{}, "\\exp,\"name\"", {}, {""}},
                          {{}, "\\exp,\"ソ\\ソ.txt\"", {}, {"ソ\\"}},
                          {{}, "\\efn,\"dir\\ソ.txt\"", {}, {"ソ.txt"}},
                          {{}, "\\cfe,\"dir\\name\",\".png\"", {}, {"dir\\name.png"}},
                          {{}, "\\cfe,\"a.b\\c.d\",\".e\"", {}, {"a.b\\c.e"}},
                      });
    // Scrambled with the key of the pack names, as hex digits, and back.
    H.Execute({"\\code,\"テキスト\",0"});
    // "テキスト" is four two-byte Shift-JIS characters, eight bytes, so two hex digits a byte give 16.
    // The second argument 1 turns the digits back into the text.
    const std::string hex = H.ResultStr(0);
    EXPECT_EQ(hex.size(), 16u);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
    H.Execute({"\\code,\"" + hex + "\",1"});
    EXPECT_EQ(H.ResultStr(0), "テキスト");
    // Two ids drawn in a row must differ, and each has 32 characters.
    H.Execute({"\\id"});
    const std::string id = H.ResultStr(0);
    H.Execute({"\\id"});
    EXPECT_EQ(id.size(), 32u);
    EXPECT_NE(H.ResultStr(0), id);
    // \tgt answers from the harness clock, not from the system's.
    H.Clock.Now = 123456;
    H.Execute({"\\tgt"});
    EXPECT_EQ(H.ResultInt(0), 123456);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The current folder comes back in its native form with a "\" appended.
    H.Execute({"\\gcd"});
    EXPECT_EQ(H.ResultStr(0), std::string(cwd) + "\\");
    EXPECT_TRUE(H.Errors().empty()) << H.FirstError();
}

TEST_F(UtilityWordsTest, FilesOnTheDiskAndInThePacks) {
    H.Execute({"\\scp,misc"});
    const std::string dir = TestData::ScratchDir();
    // The file is written in lower case with "/", while the row asks with "\" and upper case. The
    // lookup must therefore convert separators and match whatever the case.
    std::ofstream(dir + "/disk.txt") << "x";
    H.AddFile("packed.txt", "中身");
    QueryRows::Run(H, {
                          {{}, "\\gfe,\"" + dir + "\\DISK.TXT\"", {1}},
                          {{}, "\\gfe,\"packed.txt\"", {0}},   // the packs are not searched
                          {{}, "\\gfe,\"" + dir + "\"", {0}},  // a folder is no file
                          {{}, "\\glpk,15", {0}},
                      });
    // A data file copied out to the disk; a missing one is reported.
    H.Execute({"\\ptof,\"packed.txt\",\"" + dir + "\\out.txt\""});
    // Read back as raw bytes: the copy holds the packed text in Shift-JIS, not the UTF-8 it was
    // given in.
    std::ifstream in(dir + "/out.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), Encoding::Utf8ToSjis("中身"));
    EXPECT_TRUE(H.Errors().empty()) << H.FirstError();
    // A pack file that does not exist is reported through the file-output word's error text and
    // leaves no file behind.
    H.Execute({"\\ptof,\"none.txt\",\"" + dir + "\\none.txt\""});
    EXPECT_EQ(H.FirstError(), "\\fout:指定されたファイルが見つかりません");
    EXPECT_FALSE(std::filesystem::exists(dir + "/none.txt"));
}

TEST_F(UtilityWordsTest, SpecialFoldersComeFromTheUsersXdgFolders) {
    const std::string home = TestData::ScratchDir();
    std::filesystem::create_directories(home + "/.config");
    // The lines cover a $HOME reference, an absolute path with a trailing "/", and a relative path
    // that is not to be used.
    std::ofstream(home + "/.config/user-dirs.dirs") << "# written by a test\n"
                                                       "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                                       "XDG_PICTURES_DIR=\"/srv/bilder/\"\n"
                                                       "XDG_MUSIC_DIR=\"relative\"\n";
    // HOME is saved here and restored at the end, because setenv changes it for the whole test
    // process.
    const char* oldHome = std::getenv("HOME");
    const std::string saved = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    // With these unset, folders without an entry fall back to paths under the scratch home.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    H.Execute({"\\scp,misc"});
    // Folders 0 and 16 both resolve from XDG_DESKTOP_DIR. Folder 39 resolves from the pictures
    // entry with its trailing "/" dropped. Every answer ends in "\".
    QueryRows::Run(H, {
                          {{}, "\\gsf,0", {}, {home + "/Schreibtisch\\"}},
                          {{}, "\\gsf,16", {}, {home + "/Schreibtisch\\"}},
                          {{}, "\\gsf,39", {}, {"/srv/bilder\\"}},
                          {{}, "\\gsf,13", {}, {home + "\\"}},  // not absolute: the home
                          {{}, "\\gsf,5", {}, {home + "\\"}},   // not listed: the home
                          {{}, "\\gsf,26", {}, {home + "/.local/share\\"}},
                          {{}, "\\gsf,36", {}, {"\\"}},  // no such folder here
                      });
    // Once XDG_DATA_HOME is set, folder 28 follows it.
    setenv("XDG_DATA_HOME", "/data/home", 1);
    QueryRows::Run(H, {{{}, "\\gsf,28", {}, {"/data/home\\"}}});
    unsetenv("XDG_DATA_HOME");
    // HOME is restored, or unset again when it was unset before, so no later test sees the scratch
    // home.
    if (oldHome)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST_F(UtilityWordsTest, SystemInformationGivesSizesInMebibytes) {
    auto& library = H.Context.Context.SystemInfo;
    // Installed into the script context, the library answers \info. KEL_SYSTEMINFO_LIBRARY names
    // the file to load.
    library = std::make_unique<TDllSystemInfo>();
    ASSERT_TRUE(library->LoadDLL(Files, KEL_SYSTEMINFO_LIBRARY));
    // The raw answers straight from the library give the expected values: the memory total in
    // bytes and the OS name in Shift-JIS.
    const std::string bytes = library->GetInfo("Mem,Total");
    const std::string os = library->GetInfo("OS,Name");
    ASSERT_FALSE(bytes.empty());
    // The key is written in mixed case and must still match.
    H.Execute({"\\scp,misc", "\\info,\"mEm,ToTaL\""});
    // Whole mebibytes, truncated: 8589934592 bytes divided twice by 1024 give 8192.
    EXPECT_EQ(H.ResultStr(0), std::to_string(std::stoll(bytes) / 1024 / 1024));
    H.Execute({"\\info,\"OS,Name\""});
    EXPECT_EQ(H.ResultStr(0), Encoding::SjisToUtf8(os));
    // Dropping the library from the context leaves \info with nothing to ask.
    library.reset();
    // Without the library every answer is empty.
    H.Execute({"\\info,\"Mem,Total\""});
    EXPECT_EQ(H.ResultStr(0), "");
}

TEST_F(UtilityWordsTest, OpeningAsksTheDesktopWithoutAShell) {
    const std::string dir = TestData::ScratchDir();
    // The name holds blanks, quotes and ";", which a shell would split or interpret.
    const std::string program = dir + "/run me \"now\"; ok";
    std::ofstream(program) << "#!/bin/sh\n";
    // Made executable for its owner so that it can be started as a program.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::ofstream(dir + "/notes.txt") << "x";
    // Texts with quotes come in through variables, as a script would build them.
    H.Declare(TVariableScope::Game, "prog", TCalcValueType::String, {1}, program);
    H.Declare(TVariableScope::Game, "params", TCalcValueType::String, {1}, "a \"b c\" d;e $(x) \\\"q\\\"");
    H.Execute({"\\scp,misc"});
    // Seven statements: a program, a folder whose parameters are dropped, a file named in upper
    // case with "\", an address, a bare program name, a missing path and an empty one. Only the
    // first four reach the desktop, and none of the seven reports an error.
    H.Execute({"\\exct,prog,params", "\\exct,\"" + dir + "\",\"ignored\"", "\\exct,\"" + dir + "\\NOTES.TXT\",\"\"",
               "\\exct,\"https://example.org/a b\",\"\"", "\\exct,\"setup.exe\",\"/quiet\"",
               "\\exct,\"" + dir + "\\missing\",\"\"", "\\exct,\"\",\"\""});
    ASSERT_EQ(Desktop.Started.size(), 4u);
    // The parameters split like a command line: double quotes group "b c", \" gives a literal
    // quote, and ";" and "$(x)" stay plain text. The program itself comes first.
    const std::vector<std::string> args = {program, "a", "b c", "d;e", "$(x)", "\"q\""};
    EXPECT_EQ(Desktop.Started[0].Program, program);
    EXPECT_EQ(Desktop.Started[0].Arguments, args);
    // Started by its path, not looked up in PATH.
    EXPECT_FALSE(Desktop.Started[0].SearchPath);
    const std::vector<std::string> folder = {"xdg-open", dir};
    EXPECT_EQ(Desktop.Started[1].Arguments, folder);
    // The upper-case name with "\" maps to the file as it lies on disk.
    const std::vector<std::string> notes = {"xdg-open", dir + "/notes.txt"};
    EXPECT_EQ(Desktop.Started[2].Arguments, notes);
    // The address goes to xdg-open whole, blank included.
    const std::vector<std::string> address = {"xdg-open", "https://example.org/a b"};
    EXPECT_EQ(Desktop.Started[3].Arguments, address);
    EXPECT_TRUE(H.Errors().empty()) << H.FirstError();
}

// The real desktop: the program whose name holds blanks, quotes and ";" starts with exactly the
// arguments written, and no shell reads any of it.
TEST(UtilityWordsStartTest, ExctStartsExactlyThatProgramWithThoseArguments) {
    const std::string dir = TestData::ScratchDir();
    const std::string program = dir + "/my \"odd\"; prog";
    // The helper program named by KEL_WRITE_ARGS is copied under the odd name, so the desktop has
    // to start it by that exact path.
    std::filesystem::copy_file(KEL_WRITE_ARGS, program);
    const std::string out = dir + "/args";
    // The started program inherits this environment, and the test afterwards reads the file named
    // here.
    setenv("KEL_ARGS_FILE", out.c_str(), 1);
    // The real desktop, with no file root linked into this harness.
    const TFileRoot files;
    TPosixDesktop desktop(files);
    TScriptHarness h([&](TObjectKindRegistry& kinds, TScriptLinks& links) {
        KelUtilityCommands::Register(kinds);
        links.Desktop = &desktop;
    });
    h.Script.Words.General = &KelGeneralCommands::Handler();
    h.Declare(TVariableScope::Game, "prog", TCalcValueType::String, {1}, program);
    // If a shell read this text, the touch commands would create dir/shell, which the end of the
    // test checks for. The closing "" must arrive as one empty argument.
    h.Declare(TVariableScope::Game, "params", TCalcValueType::String, {1},
              "one \"two three\" ; touch '" + dir + "/shell' $(touch " + dir + "/shell) 日本語 \"\"");
    h.Execute({"\\scp,misc", "\\exct,prog,params"});
    // A non-empty error text on the desktop means the start itself failed.
    EXPECT_TRUE(desktop.Error().empty()) << desktop.Error();
    std::string written;
    // The program runs on its own, so the file is polled for up to 500 × 10 ms, five seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out, std::ios::binary);
    written.assign(std::istreambuf_iterator<char>(in), {});
    std::vector<std::string> args;
    // Each argument in the file ends with a NUL byte. Bytes after the last NUL are not taken as an
    // argument.
    for (size_t start = 0, end; (end = written.find('\0', start)) != std::string::npos; start = end + 1)
        args.push_back(written.substr(start, end - start));
    // Single quotes and the halves of "$(touch …)" arrive as plain words, split only at blanks.
    const std::vector<std::string> expected = {
        program, "one", "two three", ";", "touch", "'" + dir + "/shell'", "$(touch", dir + "/shell)", "日本語", ""};
    EXPECT_EQ(args, expected);
    EXPECT_FALSE(std::filesystem::exists(dir + "/shell"));
    unsetenv("KEL_ARGS_FILE");
}

}  // namespace
