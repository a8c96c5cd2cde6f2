// Statements of the README and of the settings reference that the code can check: the options of
// kel-headless in the README's synopsis against those its help lists, the report line the README
// shows against the runner's names for the modes, the demo's full-screen key, and the two values
// of every player's setting (a new player's, and a key's missing from a file) against the
// configuration's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/SystemConfigLib.h"
#include "platform/ClassLib.h"
#include "shell/HeadlessRunner.h"
#include "shell/KelSystemLib.h"
#include "tests/support/ToolRun.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> Options(const std::string& text) {
    static const std::regex option("--[a-z][a-z-]*");
    std::set<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
        found.insert(it->str());
    return found;
}

TEST(ReadmeStatementsTest, TheSynopsisOfKelHeadlessNamesEveryOptionOfItsHelp) {
    const std::string readme = ReadFile(fs::path(KEL_SOURCE_DIR) / "README.md");
    const size_t from = readme.find("build/tools/kel-headless [");
    ASSERT_NE(from, std::string::npos) << "the README has no synopsis of kel-headless";
    const size_t to = readme.find("GAME_FOLDER", from);
    ASSERT_NE(to, std::string::npos);
    const std::set<std::string> synopsis = Options(readme.substr(from, to - from));

    const ToolRun::TRun help = ToolRun::Run("kel-headless", "--help");
    ASSERT_EQ(help.Code, 0) << help.Output;
    // The options are listed between the usage line and the line of --help itself.
    const size_t listFrom = help.Output.find("[options]");
    const size_t listTo = help.Output.find("kel-headless --help");
    ASSERT_NE(listFrom, std::string::npos);
    ASSERT_NE(listTo, std::string::npos);
    const std::set<std::string> listed = Options(help.Output.substr(listFrom, listTo - listFrom));
    EXPECT_GE(listed.size(), 6u) << help.Output;
    EXPECT_EQ(synopsis, listed);
}

TEST(ReadmeStatementsTest, TheReportLineAndTheFullScreenKeyAreTheProgramsOwn) {
    const std::string readme = ReadFile(fs::path(KEL_SOURCE_DIR) / "README.md");
    const std::string line = std::string("mode: 5 (") + HeadlessRunner::ModeName(KelSystemLib::kmGameScript) + ")";
    EXPECT_NE(readme.find(line), std::string::npos) << "the README should show the report's " << line;
    // Every mode has a name of its own; numbers that are no mode say so.
    std::set<std::string> names;
    for (uint8_t m : {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11})
        EXPECT_TRUE(names.insert(HeadlessRunner::ModeName(m)).second) << int(m);
    EXPECT_EQ(std::string(HeadlessRunner::ModeName(3)), "no such mode");
    EXPECT_EQ(std::string(HeadlessRunner::ModeName(12)), "no such mode");

    // The binding the README gives for full screen is the demo's.
    const std::string demo = ReadFile(fs::path(KEL_SOURCE_DIR) / "demo" / "startup.s.utf8");
    const std::string binding = "\\a,122,\"screen\"";
    EXPECT_NE(readme.find(binding), std::string::npos);
    EXPECT_NE(demo.find(binding + "\n"), std::string::npos);
}

// The settings as the configuration writes them, "Key" -> "value". The file leaves out voice
// channels at full volume and not muted; their values are taken from the record.
std::map<std::string, std::string> Written(const TSystemData& data) {
    TMemoryStream stream;
    SystemConfigLib::SaveUserConfig(data, &stream);
    std::map<std::string, std::string> values;
    std::istringstream lines(std::string(stream.Data.begin(), stream.Data.end()));
    for (std::string l; std::getline(lines, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        const size_t eq = l.find('=');
        if (eq != std::string::npos) values[l.substr(0, eq)] = l.substr(eq + 1);
    }
    values["ActorVolume[0]"] = std::to_string(data.ActorVolume[0]);
    values["ActorMute[0]"] = std::to_string(data.ActorMute[0]);
    return values;
}

// A documented or written value as a number: decimal or "$" hexadecimal, a unit after a blank
// dropped; "empty", the file's "none" and an empty text are "".
std::string Normal(std::string v) {
    if (const size_t blank = v.find(' '); blank != std::string::npos) v.resize(blank);
    if (v == "empty" || v == "none" || v.empty()) return "";
    return std::to_string(std::strtoll(v[0] == '$' ? v.c_str() + 1 : v.c_str(), nullptr, v[0] == '$' ? 16 : 10));
}

std::vector<std::string> Split(const std::string& cell, const std::string& by) {
    std::vector<std::string> parts;
    for (size_t at = 0;;) {
        const size_t next = cell.find(by, at);
        parts.push_back(cell.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) return parts;
        at = next + by.size();
    }
}

TEST(ReadmeStatementsTest, ThePlayersSettingsStartAndDefaultAsTheReferenceSays) {
    const std::map<std::string, std::string> fresh = Written(TSystemConfig().Config);
    TSystemData missing;
    TMemoryStream file(std::string_view("SomethingElse=1\r\n"));
    SystemConfigLib::LoadUserConfig(missing, &file);
    const std::map<std::string, std::string> lacking = Written(missing);

    // The rows of the table of Config.txt: key cell, new player, key missing, meaning.
    const std::string doc = ReadFile(fs::path(KEL_SOURCE_DIR) / "docs" / "settings.md");
    const size_t from = doc.find("| Key | New player | Key missing | Meaning |");
    ASSERT_NE(from, std::string::npos) << "the table of the player's settings has moved";
    std::istringstream rows(doc.substr(from));
    std::string row;
    std::getline(rows, row);
    std::getline(rows, row);
    int32_t checked = 0;
    while (std::getline(rows, row) && row.rfind("| `", 0) == 0) {
        const std::vector<std::string> cells = Split(row.substr(2), " | ");
        ASSERT_GE(cells.size(), 4u) << row;
        std::vector<std::string> keys;
        for (const std::string& k : Split(cells[0], ", "))
            keys.push_back(std::regex_replace(k.substr(1, k.size() - 2), std::regex("\\[n\\]"), "[0]"));
        const std::vector<std::string> start = Split(cells[1], ", "), absent = Split(cells[2], ", ");
        for (size_t i = 0; i < keys.size(); ++i) {
            // One value for several keys counts for each; several values go one to a key.
            const std::string& s = start.size() == keys.size() ? start[i] : start[0];
            const std::string& a = absent.size() == keys.size() ? absent[i] : absent[0];
            ASSERT_TRUE(fresh.count(keys[i])) << keys[i] << " is no setting the configuration writes";
            EXPECT_EQ(Normal(s), Normal(fresh.at(keys[i]))) << keys[i] << ": a new player's value";
            EXPECT_EQ(Normal(a), Normal(lacking.at(keys[i]))) << keys[i] << ": the value of a missing key";
            ++checked;
        }
    }
    EXPECT_GE(checked, 28);  // every key of the table
}

}  // namespace
