// The longest text a script may make is the longest a save keeps whole, 65535 bytes. A text of that
// size in a variable, a list line and a result comes back whole from a save; a longer one is
// refused wherever a script would make or store it, with one message naming the word, and what
// was there before stays.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "script/KelGeneralCommands.h"
#include "script/KelListCommands.h"
#include "script/uKelObjectKinds.h"
#include "tests/support/ScriptHarness.h"

namespace {

// A string literal of n letters c, as a script writes it.
std::string Literal(size_t n, char c) {
    return "\"" + std::string(n, c) + "\"";
}

class TextLimitTest : public ::testing::Test {
protected:
    TextLimitTest() : H([](TObjectKindRegistry& kinds, TScriptLinks&) { KelListCommands::Register(kinds); }) {
        H.Script.Words.General = &KelGeneralCommands::Handler();
    }
    // The lines of the game list L, read without going through the words.
    std::vector<std::string> Lines() {
        auto* list = dynamic_cast<TKelObjectDataStringList*>(H.Script.Objects->Find(H.Script.Evaluate("L").Text));
        return list ? list->Lines().Items : std::vector<std::string>{"no list"};
    }

    TScriptHarness H;
};

TEST_F(TextLimitTest, TextsOfTheLongestSizeComeBackWholeFromASave) {
    ASSERT_TRUE(H.Start("@@main\n\\wait,100000000\n"));
    H.Step();
    const std::string s(65535, 's'), line(65535, 'l'), result(65535, 'r');
    H.Execute({"\\gvar,str,s", "\\gvar,list,L", "\\scp,L", "\\cal,s=" + Literal(65535, 's'), "\\a,\"short\"",
               "\\a," + Literal(65535, 'l'), "\\fmt,\"%s\"," + Literal(65535, 'r')});
    ASSERT_EQ(H.Errors(), std::vector<std::string>());
    ASSERT_EQ(H.Var("s").Text, s);
    ASSERT_EQ(H.ResultStr(0), result);

    TMemoryStream file;
    ASSERT_TRUE(H.Script.SaveGameToStream(file, true));
    H.Execute({"\\cal,s=\"\"", "\\i", "\\cal,ResultStr=\"\""});
    file.SetPosition(0);
    ASSERT_TRUE(H.Script.LoadGameFromStream(file));

    EXPECT_EQ(H.Var("s").Text, s);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"short", line}));
    EXPECT_EQ(H.ResultStr(0), result);
    EXPECT_EQ(H.Errors(), std::vector<std::string>());
}

TEST_F(TextLimitTest, ALongerTextIsRefusedWithOneMessageAndTheOldValueStays) {
    H.AddRawFile("big.txt", "first\r\n" + std::string(78000, 'f') + "\r\nlast");
    H.Execute({"\\gvar,str,s", "\\gvar,str,half", "\\gvar,list,L", "\\scp,L", "\\cal,half=" + Literal(39000, 'h')});
    const std::string over = Literal(78000, 'x');
    struct Case {
        std::string Statement;
        const char* Word;
        // What the statement would have changed, read after it.
        std::function<std::string()> Kept;
        std::string Old = "old";
    };
    auto s = [&] { return H.Var("s").Text; };
    auto lines = [&] {
        std::string out;
        for (const std::string& l : Lines())
            out += (out.empty() ? "" : "|") + l;
        return out;
    };
    const Case cases[] = {
        // Variables: a literal, joined texts, a write by another word.
        {"\\cal,s=" + over, "cal", s},
        {"\\cal,s=half+half", "cal", s},
        {"\\cal,s=half&half", "cal", s},
        {"\\cal,s=" + Literal(65536, 'x'), "cal", s},  // one byte over
        {"\\vset,s," + over, "vset", s},
        // Results: a write into them, and a word whose result would be too long (it clears them
        // first, as such words do).
        {"\\cal,ResultStr[1]=" + over, "cal", [&] { return H.ResultStr(1); }},
        {"\\fmt,\"%s\",half,\"%s\",half", "fmt", [&] { return H.ResultStr(0) + H.ResultStr(1); }, ""},
        {"\\rep,half,\"h\",\"hh\"", "rep", [&] { return H.ResultStr(0); }, ""},
        // List lines: adding, setting, inserting, a name and value, splitting, loading, joining.
        {"\\a," + over, "a", lines},
        {"\\s,0," + over, "s", lines},
        {"\\aa,0," + over, "aa", lines},
        {"\\v,\"k\"," + over, "v", lines},
        {"\\ad,\"/\",\"a/" + std::string(78000, 'x') + "\"", "ad", lines},
        {"\\l,\"big.txt\"", "l", lines},
        {"\\txt,half", "txt", [&] { return H.ResultStr(0); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Statement.substr(0, 40));
        H.Execute({"\\cal,s=\"old\"", "\\i", "\\a,\"old\"", "\\cal,ResultStr[1]=\"old\""});
        if (std::string(c.Word) == "txt") H.Execute({"\\a,half"});
        H.ClearErrors();
        H.Execute({c.Statement});
        EXPECT_EQ(H.FirstError(), "\\" + std::string(c.Word) + ":文字列が65535バイトを超えます");
        EXPECT_TRUE(H.Context.Log.ErrorFlag);
        if (std::string(c.Word) == "txt")
            EXPECT_EQ(lines(), "old|" + std::string(39000, 'h'));
        else
            EXPECT_EQ(c.Kept(), c.Old);
    }
}

// A refused join is the whole of its statement's failure: the refusal is its one error line, with
// no message of the expression or of the word after it (there were three).
TEST_F(TextLimitTest, ARefusedJoinWritesOneErrorLine) {
    H.Execute({"\\gvar,str,s", "\\gvar,str,half", "\\cal,half=" + Literal(39000, 'h')});
    const std::pair<std::string, std::string> cases[] = {
        {"\\cal,s=half+half", "cal"},         {"\\cal,s=half&half", "cal"},
        {"\\cal,s=\"a\"+(half+half)", "cal"}, {"\\cal,s=" + Literal(78000, 'x'), "cal"},
        {"\\cal,s=\"a\",s=half+half", "cal"}, {"\\vset,s,half+half", "vset"},
    };
    for (const auto& [statement, word] : cases) {
        SCOPED_TRACE(statement.substr(0, 40));
        H.ClearErrors();
        H.Execute({statement});
        std::vector<std::string> errors;
        for (const std::string& line : H.Errors())
            if (line.starts_with("[ERROR]")) errors.push_back(line);
        EXPECT_EQ(errors, std::vector<std::string>{"[ERROR]:\\" + word + ":文字列が65535バイトを超えます"});
    }
}

}  // namespace
