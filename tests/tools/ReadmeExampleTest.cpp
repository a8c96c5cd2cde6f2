// The README's example game, taken from the README as it stands and run as a shell script from a
// folder that looks like the repository: it must make the game, the game must run cleanly, and
// nothing may be written into the repository's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/support/TestData.h"
#include "tests/support/ToolRun.h"

namespace fs = std::filesystem;

namespace {

// The first "```sh" block after the heading, without its fences; empty when there is none.
std::string ShellBlockAfter(const std::string& text, const std::string& heading) {
    const size_t at = text.find(heading);
    if (at == std::string::npos) return {};
    const size_t open = text.find("\n```sh\n", at);
    if (open == std::string::npos) return {};
    const size_t start = open + 7;
    const size_t close = text.find("\n```\n", start);
    return close == std::string::npos ? std::string() : text.substr(start, close + 1 - start);
}

// What lies below the folder, symbolic links not followed: each path, and each file's size and
// time.
std::set<std::string> Contents(const fs::path& folder) {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::error_code error;
        std::string item = entry.path().string();
        if (!entry.is_symlink(error) && entry.is_regular_file(error))
            item += " " + std::to_string(entry.file_size(error)) + " " +
                    std::to_string(entry.last_write_time(error).time_since_epoch().count());
        found.insert(item);
    }
    return found;
}

TEST(ReadmeExampleTest, TheSmallGameOfTheReadmeIsMadeAndRunsWithoutErrors) {
    std::ifstream in(std::string(KEL_SOURCE_DIR) + "/README.md", std::ios::binary);
    const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string script = ShellBlockAfter(readme, "## Making a game");
    ASSERT_FALSE(script.empty());

    // The example names build/ and demo/ from the repository's folder, and makes the game in the
    // user's home.
    const std::string here = TestData::ScratchDir();
    const fs::path checkout = fs::path(here) / "checkout", home = fs::path(here) / "home";
    fs::create_directories(checkout);
    fs::create_directories(home);
    const fs::path build = fs::path(ToolRun::ToolPath("kelpack")).parent_path().parent_path();
    fs::create_directory_symlink(build, checkout / "build");
    fs::create_directory_symlink(std::string(KEL_SOURCE_DIR) + "/demo", checkout / "demo");
    std::ofstream(here + "/example.sh", std::ios::binary) << script;
    const std::set<std::string> before = Contents(checkout), demoBefore = Contents(checkout / "demo");

    const ToolRun::TRun run =
        ToolRun::Shell("cd '" + checkout.string() + "' && HOME='" + home.string() + "' bash -e ../example.sh");
    EXPECT_EQ(run.Code, 0) << run.Output;
    EXPECT_NE(run.Output.find("error log: empty"), std::string::npos) << run.Output;
    EXPECT_TRUE(fs::exists(home / "mygame" / "shots" / "frame000001.png"));
    EXPECT_EQ(Contents(checkout), before);
    EXPECT_EQ(Contents(checkout / "demo"), demoBefore);
}

}  // namespace
