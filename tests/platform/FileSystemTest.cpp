#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ClassLib.h"
#include "platform/Encoding.h"
#include "platform/FileRoot.h"
#include "platform/FileSystem.h"
#include "tests/support/TestData.h"

namespace {

class FileSystemTest : public ::testing::Test {
protected:
    void Put(const std::string& rel, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(Dir + "/" + rel).parent_path());
        std::ofstream(Dir + "/" + rel, std::ios::binary) << bytes;
    }
    std::string Dir = TestData::ScratchDir();
    TFileRoot Files{Dir};
};

TEST_F(FileSystemTest, FindsSegmentsWithoutRegardToCase) {
    Put("gamedata/system/config.txt", "x=1");
    std::string bytes;
    ASSERT_TRUE(Files.ReadFile("GameData\\System\\Config.TXT", bytes));
    EXPECT_EQ(bytes, "x=1");
    EXPECT_TRUE(Files.FileExists("GAMEDATA/system\\CONFIG.txt"));
    EXPECT_FALSE(Files.FileExists("GameData\\System"));  // a folder is not a file
    EXPECT_TRUE(Files.DirectoryExists("GameData\\System"));
    EXPECT_FALSE(Files.FileExists("GameData\\Missing\\config.txt"));
    // The host would see the path only up to its zero byte, another file than the one named.
    const std::string zero = std::string("GameData\\System\\config.txt") + '\0' + ".bak";
    EXPECT_FALSE(Files.FileExists(zero));
    EXPECT_EQ(Files.HostPathForWrite(zero), "");
    EXPECT_FALSE(Files.WriteFileReplace(zero, "x"));
    ASSERT_TRUE(Files.ReadFile("GameData\\System\\Config.TXT", bytes));
    EXPECT_EQ(bytes, "x=1");
}

TEST_F(FileSystemTest, ALimitedReadTakesNoFileLargerThanTheLimit) {
    Put("four.txt", "abcd");
    Put("five.txt", "abcde");
    const struct {
        std::string Path;
        bool Read;
    } cases[] = {
        {"four.txt", true},
        {"five.txt", false},
        // A system file that tells a size of 0 and holds more.
        {"/proc/self/status", false},
    };
    for (const auto& c : cases) {
        std::string bytes = "old";
        EXPECT_EQ(Files.ReadFile(c.Path, bytes, 4), c.Read) << c.Path;
        EXPECT_EQ(bytes, c.Read ? "abcd" : "") << c.Path;
        if (!c.Read) {
            EXPECT_NE(FileSystem::LastError().find("larger than 4 bytes"), std::string::npos) << c.Path;
        }
    }
}

TEST_F(FileSystemTest, ShiftJisNamesGoToTheHostInUtf8) {
    Put("セーブ/データ.txt", "ok");
    std::string bytes;
    ASSERT_TRUE(Files.ReadFile("セーブ\\データ.txt"_sj, bytes));
    EXPECT_EQ(bytes, "ok");
    auto names = Files.ListFiles("セーブ"_sj, "*.TXT");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "データ.txt"_sj);
}

TEST_F(FileSystemTest, ReplaceFileKeepsTheOldFileWhenTheWriterFails) {
    Put("save/slot.dat", "old contents");
    bool ok = Files.ReplaceFile("SAVE\\slot.dat", [](TStream& s) {
        s.WriteBuffer("new", 3);
        return false;  // fails midway
    });
    EXPECT_FALSE(ok);
    bool threw = Files.ReplaceFile("save\\slot.dat", [](TStream& s) -> bool {
        s.WriteBuffer("new", 3);
        throw EStreamError("disk full");
    });
    EXPECT_FALSE(threw);
    std::string bytes;
    ASSERT_TRUE(Files.ReadFile("save\\slot.dat", bytes));
    EXPECT_EQ(bytes, "old contents");
    EXPECT_EQ(Files.ListFiles("save").size(), 1u);  // no temporary file left behind

    ASSERT_TRUE(Files.WriteFileReplace("Save\\Slot.dat", "new contents"));
    ASSERT_TRUE(Files.ReadFile("save\\slot.dat", bytes));
    EXPECT_EQ(bytes, "new contents");
    EXPECT_EQ(Files.ListFiles("save").size(), 1u);  // the existing name was reused
}

TEST_F(FileSystemTest, WritesCreateNewNamesAsWritten) {
    ASSERT_TRUE(Files.ForceDirectories("SaveData\\Sub"));
    ASSERT_TRUE(Files.WriteFileReplace("SaveData\\Sub\\New.dat", "abc"));
    EXPECT_TRUE(std::filesystem::exists(Dir + "/SaveData/Sub/New.dat"));
    EXPECT_EQ(Files.FileSize("savedata\\sub\\new.dat"), 3);
    EXPECT_TRUE(Files.DeleteFile("savedata\\sub\\new.dat"));
    EXPECT_EQ(Files.FileSize("savedata\\sub\\new.dat"), -1);
}

// Each root is a folder of its own: two side by side never see each other's files, and one that
// moves reads its new folder.
TEST_F(FileSystemTest, RootsAreIndependentFolders) {
    Put("a.txt", "first");
    const std::string other = TestData::ScratchDir();
    std::ofstream(other + "/b.txt") << "second";
    TFileRoot second(other);
    std::string bytes;
    EXPECT_TRUE(Files.FileExists("A.TXT"));
    EXPECT_FALSE(second.FileExists("a.txt"));
    ASSERT_TRUE(second.ReadFile("B.txt", bytes));
    EXPECT_EQ(bytes, "second");
    EXPECT_FALSE(Files.FileExists("b.txt"));
    second.SetFolder(Dir);
    EXPECT_EQ(second.Folder(), Dir);
    EXPECT_TRUE(second.FileExists("a.txt"));
    EXPECT_FALSE(second.FileExists("b.txt"));
}

TEST_F(FileSystemTest, WritesNeverGoThroughASymbolicLink) {
    const std::string outside = TestData::ScratchDir() + "/outside.txt";
    std::ofstream(outside, std::ios::binary) << "keep me";
    auto outsideText = [&] {
        std::string bytes;
        Files.ReadFile(outside, bytes);
        return bytes;
    };
    namespace fs = std::filesystem;
    // A link in the file's place is replaced by the new file.
    fs::create_symlink(outside, Dir + "/save.dat");
    ASSERT_TRUE(Files.WriteFileReplace("SAVE.DAT", "new"));
    EXPECT_FALSE(fs::is_symlink(Dir + "/save.dat"));
    std::string bytes;
    ASSERT_TRUE(Files.ReadFile("save.dat", bytes));
    EXPECT_EQ(bytes, "new");
    // A link planted under the temporary file's name is not written through either.
    fs::create_symlink(outside, Dir + "/" + FileSystem::TemporaryName("other.dat", getpid()));
    ASSERT_TRUE(Files.WriteFileReplace("other.dat", "x"));
    EXPECT_EQ(Files.ListFiles("", "other*").size(), 1u);
    // The streams that write refuse a link; one that leads outside the root is not read either.
    fs::create_symlink(outside, Dir + "/link.dat");
    for (TFileMode mode : {TFileMode::OpenReadWrite, TFileMode::Create, TFileMode::CreateNew, TFileMode::OpenRead})
        EXPECT_THROW(TFileStream(Files, "link.dat", mode), EStreamError) << static_cast<int>(mode);
    EXPECT_EQ(outsideText(), "keep me");
}

TEST_F(FileSystemTest, NothingBelowTheRootIsReachedThroughALinkThatLeadsOutside) {
    namespace fs = std::filesystem;
    const std::string outside = TestData::ScratchDir();
    std::ofstream(outside + "/a.txt", std::ios::binary) << "outside";
    fs::create_symlink(outside, Dir + "/linked");               // a folder outside
    fs::create_symlink(outside + "/a.txt", Dir + "/file.txt");  // a file outside
    Put("inner/real.txt", "inside");
    fs::create_symlink(Dir + "/inner", Dir + "/near");  // a folder inside: followed as ever
    std::string bytes;
    EXPECT_FALSE(Files.FileExists("linked\\a.txt"));
    EXPECT_FALSE(Files.ReadFile("LINKED\\a.txt", bytes));
    EXPECT_FALSE(Files.DirectoryExists("linked"));
    EXPECT_TRUE(Files.ListFiles("linked").empty());
    EXPECT_FALSE(Files.FileExists("file.txt"));
    EXPECT_FALSE(Files.WriteFileReplace("linked\\new.txt", "x"));
    EXPECT_FALSE(Files.ForceDirectories("linked\\sub"));
    EXPECT_FALSE(Files.DeleteFile("linked\\a.txt"));
    EXPECT_FALSE(Files.RenameFile("inner\\real.txt", "linked\\real.txt"));
    EXPECT_THROW(TFileStream(Files, "linked\\b.txt", TFileMode::Create), EStreamError);
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    ASSERT_TRUE(Files.ReadFile("near\\real.txt", bytes));
    EXPECT_EQ(bytes, "inside");
    EXPECT_TRUE(Files.WriteFileReplace("near\\new.txt", "x"));
    EXPECT_TRUE(fs::exists(Dir + "/inner/new.txt"));
    // The file's own link is replaced by what is written; the file outside stays as it was.
    ASSERT_TRUE(Files.WriteFileReplace("file.txt", "mine"));
    EXPECT_FALSE(fs::is_symlink(Dir + "/file.txt"));
    ASSERT_TRUE(Files.ReadFile(outside + "/a.txt", bytes));
    EXPECT_EQ(bytes, "outside");
}

// Each segment of an engine path is one segment on the host, and ".." takes away the one before by
// name. Neither a lone lead byte before "/" (which converts to U+FFFD and keeps the "/") nor ".."
// after a link to the root itself reaches the folder beside the root.
TEST_F(FileSystemTest, EngineSegmentsStayHostSegments) {
    namespace fs = std::filesystem;
    const std::string root = Dir + "/game";
    fs::create_directories(root + "/SaveData/\uFFFD");
    fs::create_directory_symlink(root, root + "/SaveData/self");
    std::ofstream(Dir + "/x", std::ios::binary) << "keep";
    TFileRoot game(root);
    for (const std::string path : {"SaveData\\\x81/..\\\x81/..\\..\\..\\x", "SaveData\\\x81/..\\..\\x"}) {
        EXPECT_FALSE(game.WriteFileReplace(path, "new")) << Encoding::PrintableUtf8(path);
        EXPECT_NE(FileSystem::LastError().find("cannot hold"), std::string::npos) << FileSystem::LastError();
        EXPECT_FALSE(game.DeleteFile(path));
        EXPECT_FALSE(game.FileExists(path));
        EXPECT_EQ(game.HostPathForWrite(path), "");
    }
    EXPECT_FALSE(fs::exists(root + "/x"));
    // Through the link and back out by name: the file goes where the text says.
    ASSERT_TRUE(game.WriteFileReplace("SaveData\\self\\..\\..\\x", "inside"));
    std::string bytes;
    ASSERT_TRUE(game.ReadFile("x", bytes));
    EXPECT_EQ(bytes, "inside");
    ASSERT_TRUE(game.ReadFile(Dir + "/x", bytes));
    EXPECT_EQ(bytes, "keep");
    EXPECT_EQ(game.HostPath("SaveData\\self\\..\\..\\x"), root + "/x");
    EXPECT_EQ(game.HostPath("SaveData\\..\\SaveData\\self"), root + "/SaveData/self");
    EXPECT_EQ(game.HostPath(Dir + "/game/.."), Dir);
    EXPECT_EQ(game.HostPath("/tmp/.."), "/");
}

TEST_F(FileSystemTest, AppendingNeverWritesThroughALink) {
    namespace fs = std::filesystem;
    const std::string outside = TestData::ScratchDir() + "/outside.log";
    std::ofstream(outside, std::ios::binary) << "keep";
    const std::string log = Dir + "/x.log";
    fs::create_symlink(outside, log);
    EXPECT_FALSE(FileSystem::AppendToFile(log, "a", FileSystem::TAppend::CreateMissing));
    EXPECT_FALSE(FileSystem::AppendToFile(log, "a", FileSystem::TAppend::Existing));
    // Starting over replaces the link by a file of its own.
    ASSERT_TRUE(FileSystem::AppendToFile(log, "1\n", FileSystem::TAppend::Restart));
    EXPECT_FALSE(fs::is_symlink(log));
    ASSERT_TRUE(FileSystem::AppendToFile(log, "2\n", FileSystem::TAppend::Existing));
    fs::remove(log);
    EXPECT_FALSE(FileSystem::AppendToFile(log, "3\n", FileSystem::TAppend::Existing));  // not made again
    ASSERT_TRUE(FileSystem::AppendToFile(log, "4\n", FileSystem::TAppend::CreateMissing));
    std::string bytes;
    ASSERT_TRUE(Files.ReadFile(log, bytes));
    EXPECT_EQ(bytes, "4\n");
    ASSERT_TRUE(Files.ReadFile(outside, bytes));
    EXPECT_EQ(bytes, "keep");
}

TEST_F(FileSystemTest, StaleTemporariesOfAFileAreRemoved) {
    // The number of a process that has ended.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child), mine = std::to_string(getpid());
    const auto temporary = [](const std::string& name, pid_t pid) { return FileSystem::TemporaryName(name, pid); };
    // Names a script may give its own files look like leftovers ("cfg.txt.tmp<n>") but are not.
    for (const std::string& name :
         {temporary("cfg.txt", child), temporary("cfg.txt", getpid()), temporary("other.txt", child),
          "cfg.txt.tmp" + dead, std::string("cfg.txt.tmpx"), std::string("cfg.txt")})
        Put("sys/" + name, "x");
    Files.RemoveStaleTemporaries("SYS\\CFG.TXT");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(Dir + "/sys"))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    // Only the leftover of the ended process goes: a running one may be writing its file now.
    std::vector<std::string> kept = {"cfg.txt", "cfg.txt.tmp" + dead, "cfg.txt.tmpx", temporary("cfg.txt", getpid()),
                                     temporary("other.txt", child)};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
    // The same for a whole folder.
    Files.RemoveStaleTemporariesOfFolder("sys");
    kept.erase(std::find(kept.begin(), kept.end(), temporary("other.txt", child)));
    left.clear();
    for (const auto& entry : std::filesystem::directory_iterator(Dir + "/sys"))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, kept);
}

// No engine path, whatever its bytes, reaches a temporary's name on the host: the character that
// marks temporaries is none that a Shift-JIS byte or byte pair converts to.
TEST_F(FileSystemTest, NoEnginePathCanNameATemporary) {
    std::string mark = FileSystem::TemporaryName("", 7);
    mark.pop_back();
    const auto wide = std::find_if(mark.begin(), mark.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
    ASSERT_NE(wide, mark.end()) << "the mark has no character beyond ASCII";
    const std::string foreign(wide, mark.end());
    for (int lead = 1; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            std::string sjis(1, static_cast<char>(lead));
            if (trail > 0) sjis += static_cast<char>(trail);
            ASSERT_EQ(Encoding::SjisToUtf8(sjis).find(foreign), std::string::npos) << lead << " " << trail;
        }
    }
}

int failingSyncCalls = 0;  // the number of the sync call that fails, counting down
int FailingSync(int fd) {
    if (--failingSyncCalls == 0) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

TEST_F(FileSystemTest, ReplaceFileReportsAFailedSync) {
    Put("slot.dat", "old");
    // The file's sync fails: the old file stays and the temporary file goes.
    failingSyncCalls = 1;
    FileSystem::TSyncCall previous = FileSystem::SetSyncCall(&FailingSync);
    EXPECT_FALSE(Files.WriteFileReplace("slot.dat", "new"));
    std::string bytes;
    ASSERT_TRUE(Files.ReadFile("slot.dat", bytes));
    EXPECT_EQ(bytes, "old");
    EXPECT_EQ(Files.ListFiles("").size(), 1u);
    // The folder's sync after the rename fails: the new file is in place, but it is not reported
    // as safely written.
    failingSyncCalls = 2;
    EXPECT_FALSE(Files.WriteFileReplace("slot.dat", "new"));
    ASSERT_TRUE(Files.ReadFile("slot.dat", bytes));
    EXPECT_EQ(bytes, "new");
    EXPECT_EQ(Files.ListFiles("").size(), 1u);
    FileSystem::SetSyncCall(previous);
    EXPECT_TRUE(Files.WriteFileReplace("slot.dat", "newer"));
}

TEST(ProgramFolder, IsTheFolderOfTheRunningExecutable) {
    std::string folder = FileSystem::ProgramFolder();
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

}  // namespace
