#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/ErrorLogLib.h"
#include "platform/Encoding.h"
#include "tests/support/ContextFixture.h"
#include "tests/support/TestData.h"

namespace {

class ErrorLogLibTest : public ::testing::Test, public TContextFixture {
protected:
    void SetUp() override {
        Dir = Log.LogFolder();
        LogFile = Dir + "/ERRORLOG.txt";
    }
    std::string FileText() const {
        std::ifstream in(LogFile, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void PutFile(const std::string& bytes) const { std::ofstream(LogFile, std::ios::binary) << bytes; }
    std::string Dir, LogFile;
};

TEST_F(ErrorLogLibTest, FirstLineTruncatesLaterLinesAppendAndAResetStartsANewFile) {
    PutFile("[ERROR]:from an older run\r\n");
    const std::string position = "[位置]:main.s 開始(3行,1桁)"_sj;

    Log.ErrorLog("\\set bad argument");
    EXPECT_TRUE(Log.ErrorFlag);
    EXPECT_EQ(FileText(), "[ERROR]:\\set bad argument\r\n");

    Log.ErrorFlag = false;
    Log.WriteErrorLog(position);  // a plain line does not raise the flag
    EXPECT_FALSE(Log.ErrorFlag);
    EXPECT_EQ(FileText(), "[ERROR]:\\set bad argument\r\n" + position + "\r\n");
    EXPECT_EQ(Log.ErrorList.Text(), FileText());  // the file's lines are the list's lines

    Log.ClearErrorLog();
    EXPECT_EQ(Log.ErrorList.Count(), 0);
    EXPECT_EQ(FileText(), "[ERROR]:\\set bad argument\r\n" + position + "\r\n");  // clearing alone keeps the file

    Log.ErrorLog("second");
    EXPECT_EQ(FileText(), "[ERROR]:second\r\n");
    EXPECT_EQ(Log.ErrorList.Text(), FileText());
}

TEST_F(ErrorLogLibTest, AnUnwritableFileLosesTheFileLineOnly) {
    // A folder in the way fails the open even for root, who ignores permission bits.
    std::filesystem::create_directory(LogFile);
    Log.ErrorLog("one");
    Log.ErrorLog("two");
    EXPECT_TRUE(Log.ErrorFlag);
    ASSERT_EQ(Log.ErrorList.Count(), 2);
    EXPECT_EQ(Log.ErrorList[0], "[ERROR]:one");
    EXPECT_EQ(Log.ErrorList[1], "[ERROR]:two");

    if (geteuid() != 0) {
        std::filesystem::remove(LogFile);
        Log.ClearErrorLog();
        PutFile("kept\r\n");
        std::filesystem::permissions(LogFile, std::filesystem::perms::owner_read);
        Log.ErrorLog("read-only");
        EXPECT_EQ(Log.ErrorList.Count(), 1);
        EXPECT_EQ(FileText(), "kept\r\n");
    }
}

TEST_F(ErrorLogLibTest, AfterAFailedTruncationLaterLinesDoNotJoinAnOlderFile) {
    std::filesystem::create_directory(LogFile);
    Log.ErrorLog("first");  // cannot truncate
    std::filesystem::remove(LogFile);
    PutFile("[ERROR]:older run\r\n");  // the file is back, still holding another run's lines

    Log.ErrorLog("second");
    EXPECT_EQ(FileText(), "[ERROR]:older run\r\n");
    EXPECT_EQ(Log.ErrorList.Count(), 2);

    Log.ClearErrorLog();  // the next run of lines starts the file again
    Log.ErrorLog("third");
    EXPECT_EQ(FileText(), "[ERROR]:third\r\n");
}

TEST_F(ErrorLogLibTest, AnAppendDoesNotCreateAMissingFile) {
    Log.ErrorLog("first");
    std::filesystem::remove(LogFile);
    Log.ErrorLog("second");
    EXPECT_FALSE(std::filesystem::exists(LogFile));
    EXPECT_EQ(Log.ErrorList.Count(), 2);
}

TEST_F(ErrorLogLibTest, ALinkInTheLogsPlaceIsReplacedNotWrittenThrough) {
    const std::string outside = TestData::ScratchDir() + "/outside.txt";
    std::ofstream(outside, std::ios::binary) << "not a log";
    std::filesystem::create_symlink(outside, LogFile);
    Log.ErrorLog("one");
    Log.ErrorLog("two");
    EXPECT_FALSE(std::filesystem::is_symlink(LogFile));
    EXPECT_EQ(FileText(), "[ERROR]:one\r\n[ERROR]:two\r\n");
    std::ifstream in(outside, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "not a log");
}

TEST_F(ErrorLogLibTest, AFileSharingItsNameWithAnotherIsNeverWrittenInto) {
    const std::string other = TestData::ScratchDir() + "/saved.txt";
    auto otherText = [&] {
        std::ifstream in(other, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    std::ofstream(other, std::ios::binary) << "a player's file";
    // Planted before the file is started: the name gets a file of its own.
    std::filesystem::create_hard_link(other, LogFile);
    EXPECT_TRUE(Log.WriteErrorLog("one"));
    EXPECT_EQ(otherText(), "a player's file");
    EXPECT_EQ(FileText(), "one\r\n");
    // Planted between two lines: the line is not appended.
    std::filesystem::remove(LogFile);
    std::filesystem::create_hard_link(other, LogFile);
    EXPECT_FALSE(Log.WriteErrorLog("two"));
    EXPECT_EQ(otherText(), "a player's file");
    EXPECT_EQ(Log.ErrorList.Count(), 2);
}

// A named pipe in the log's place, read by someone or not: the first line replaces it by a log
// file at once. The line is written in a child process that an alarm ends, so a log that waits on
// the pipe fails the test instead of holding it.
TEST_F(ErrorLogLibTest, APipeInTheLogsPlaceIsReplacedWithoutWaitingOnIt) {
    for (const bool read : {false, true}) {
        SCOPED_TRACE(read ? "with a reader" : "without a reader");
        std::filesystem::remove(LogFile);
        ASSERT_EQ(mkfifo(LogFile.c_str(), 0644), 0);
        const int reader = read ? open(LogFile.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        const pid_t child = fork();
        if (child == 0) {
            alarm(10);
            _exit(Log.WriteErrorLog("one") ? 0 : 1);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        waitpid(child, &status, 0);
        if (reader >= 0) close(reader);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ASSERT_TRUE(std::filesystem::is_regular_file(LogFile));  // reading a pipe would wait
        EXPECT_EQ(FileText(), "one\r\n");
    }
}

TEST_F(ErrorLogLibTest, StartUpLinesHeadEveryFileOfTheRun) {
    Log.WriteErrorLog("[WARNING]:start");
    Log.KeepStartUpLines();
    EXPECT_EQ(Log.ErrorList.Count(), 0);
    EXPECT_EQ(FileText(), "[WARNING]:start\r\n");
    for (const char* error : {"first", "second"}) {
        Log.ClearErrorLog();
        Log.ErrorLog(error);
        Log.WriteErrorLog("position");
        const std::string lines = "[ERROR]:" + std::string(error) + "\r\nposition\r\n";
        EXPECT_EQ(Log.ErrorList.Text(), lines);
        EXPECT_EQ(FileText(), "[WARNING]:start\r\n" + lines);
        EXPECT_EQ(Log.FileLines(),
                  (std::vector<std::string>{"[WARNING]:start", "[ERROR]:" + std::string(error), "position"}));
    }
}

TEST_F(ErrorLogLibTest, TwoContextsKeepTheirOwnLinesFlagAndFile) {
    TContextFixture other;
    const std::string otherFile = other.Log.LogFolder() + "/ERRORLOG.txt";
    Log.ErrorLog("here");
    other.Log.WriteErrorLog("there");
    other.Log.WriteErrorLog("again");
    EXPECT_TRUE(Log.ErrorFlag);
    EXPECT_FALSE(other.Log.ErrorFlag);
    EXPECT_EQ(Log.ErrorList.Count(), 1);
    EXPECT_EQ(FileText(), "[ERROR]:here\r\n");
    std::ifstream in(otherFile, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "there\r\nagain\r\n");
}

}  // namespace
