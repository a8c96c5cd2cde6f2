// The save and load screens on a game started headless: the slots of a page and their texts, the
// page kept between openings, choosing, exchanging and moving, the cancels, the newest save's mark,
// the failures of an exchange and of a save with every file left whole; the quick-save ring and
// the quick-load window.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include "foundation/ErrorLogLib.h"
#include "foundation/SystemConfigLib.h"
#include "media/ARGB8888CellDrawLib.h"
#include "objects/KelGraphicLib.h"
#include "platform/Encoding.h"
#include "platform/FileSystem.h"
#include "script/KelSaveData.h"
#include "shell/HeadlessRunner.h"
#include "shell/KelFileSelect.h"
#include "shell/KelQuickLoad.h"
#include "tests/support/AnimationFixtures.h"
#include "tests/support/GameFixture.h"
#include "tests/support/KelSystemAccess.h"
#include "tests/support/TestData.h"

using namespace KelSystemLib;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;

const char* kStartup =
    "@@reset\r\n@@top\r\n\\scp,eff\r\n\\bg,$FF204080\r\n\\scp,sys\r\n\\lk,0\r\n"
    "@@idle\r\n\\wait,1000\r\n\\jmp,@@idle\r\n";

// Where each button of the layout lies (16 x 16 each), by its action.
const std::map<std::string, std::pair<int, int>> kPlaces = {
    {"data0", {0, 0}},    {"data1", {20, 0}},      {"data2", {40, 0}},      {"data3", {60, 0}},
    {"data4", {80, 0}},   {"data5", {100, 0}},     {"page0", {0, 20}},      {"page2", {20, 20}},
    {"page3", {40, 20}},  {"open", {60, 20}},      {"delete", {80, 20}},    {"selectcancel", {100, 20}},
    {"cancel", {0, 40}},  {"quicksave", {20, 40}}, {"quickload", {40, 40}}, {"select", {60, 40}},
    {"page16", {80, 40}}, {"page02", {100, 40}},   {"data16", {0, 60}},     {"data05", {20, 60}},
    {"data6", {40, 60}},
};

std::string Layout(int32_t mode, int32_t pageDataCount) {
    std::string s = "mode=" + std::to_string(mode) + "\r\nPageDataCount=" + std::to_string(pageDataCount) +
                    "\r\nButtonCount=" + std::to_string(kPlaces.size()) +
                    "\r\nImageCount=2\r\nBlendColor=$80000000\r\nBeginMuteTime=100\r\nClickMuteTime=50\r\n"
                    "EndMuteTime=300\r\nFileExistsText=%%%no:%%%4y-%%%mm-%%%dd %%%name0\r\n"
                    "FileEmptyExistsText=%%%no:empty\r\nFileSelectText=sel %%%no\r\nFileEmptySelectText=sel "
                    "%%%no empty\r\nNoData=nodata.png\r\nnewimg.filename=mark.png\r\n"
                    "img[0].Action=data0\r\nimg[0].Filename=thumb.b\r\nimg[0].Position=120,0,5\r\n"
                    "img[1].Action=select\r\nimg[1].Filename=thumb.b\r\nimg[1].Position=120,40,5\r\n";
    int i = 0;
    for (const auto& [action, place] : kPlaces) {
        const std::string b = "btn[" + std::to_string(i++) + "].";
        s += b + "Action=" + action + "\r\n" + b + "Filename=button.b\r\n" + b +
             "Position=" + std::to_string(place.first) + "," + std::to_string(place.second) + ",10\r\n" + b +
             "TextSize=0,0,16,16\r\n";
    }
    return s;
}

class KelFileSelectTest : public ::testing::Test {
protected:
    // Binaries replace the fixture's pictures of the same name.
    void Start(std::map<std::string, std::string> texts, std::map<std::string, std::string> binaries = {}) {
        texts.emplace("System\\etc\\Game.dat",
                      "ScreenWidth=160\r\nScreenHeight=120\r\nFPSLimit=40\r\nCodeKey=$123456\r\nQuickSaveCount=8\r\n"
                      "ThumWidth=4\r\nThumHeight=4\r\n");
        texts.emplace("startup.s", kStartup);
        AnimationBmpWriter::TFile buttonFile =
            AnimationFixtures::StateFile(16, 16, {AnimationFixtures::SolidPng(16, 16, kWhite)});
        // The slot texts show through a layer of the text.
        for (auto& motion : buttonFile.Motions) {
            motion.Layers.push_back(motion.Layers[0]);
            motion.Layers.back().Name = "*messurface";
        }
        const std::string button = AnimationBmpWriter::Write(buttonFile);
        binaries.insert({{"System\\FileSelect\\button.b", button},
                         {"System\\FileSelect\\thumb.b", button},
                         {"System\\FileSelect\\nodata.png", AnimationFixtures::SolidPng(4, 4, 0xFF00FF00)},
                         {"System\\FileSelect\\mark.png", AnimationFixtures::SolidPng(4, 4, kWhite)}});
        GameFixture::Write(Dir, texts, "", binaries);
        std::string error;
        ASSERT_TRUE(Game.Open(Dir, error)) << error;
        Game.Run(20);
        ASSERT_EQ(Game.Form->Context.Log.ErrorList.Count(), 0) << Game.Report();
        for (const char* key : {"OVERSAVE_Text", "OVERSAVE_Yes", "OVERSAVE_No", "DELETE_Text", "DELETE_Yes",
                                "DELETE_No", "NOSELECT_Text", "NOFILEOPEN_Text", "NOFILEDELETE_Text",
                                "DeleteSaveFileError", "SwapSaveFileError", "WriteSaveFileError", "OK"})
            Game.Form->Context.Config.MessageTable.SetValue(key, key);
    }
    void TearDown() override {
        KelFileSelect::SetRenameCall(OldRename);
        FileSystem::SetSyncCall(OldSync);
        Game.Close();
    }

    TKelSystem& Engine() { return *Game.Engine; }
    TKelScript& GameScript() { return *Engine().GameScript(); }
    TKelFileselect& Screen() { return static_cast<TKelFileselect&>(*TKelSystemTestAccess::FileSelect(Engine())); }

    // Opens the screen and runs past its begin mute time.
    void Open(int32_t kind) {
        Screen().Open(kind);
        Step(100);
    }
    // 0 while the screen stays open, 1 for a choice, -1 when it was left.
    int32_t Step(int32_t ms) {
        GameScript().Links.Input->Update();
        const TScreenResult result = Screen().Update(ms);
        return result == TScreenResult::Open ? 0 : result == TScreenResult::Chosen ? 1 : -1;
    }
    int32_t Tap(uint8_t vk, int32_t ms = 10) {
        Game.Source.Press(vk);
        Step(ms);
        Game.Source.Release(vk);
        return Step(ms);
    }
    int32_t Click(const std::string& action) {
        const auto& [x, y] = kPlaces.at(action);
        Game.Source.PointerAt = {x + 8, y + 8};
        return Tap(1);
    }
    TButtonLib& Button(const std::string& action) {
        for (auto& b : Screen().Buttons)
            if (b->UserString(0) == action) return *b;
        throw std::runtime_error("no button " + action);
    }
    // The button's text without the window's settings the text starts with.
    std::string TextOf(const std::string& action) {
        const std::string& text = Button(action).MainText;
        const size_t end = text.rfind(']');
        return end == std::string::npos ? text : text.substr(end + 1);
    }
    std::vector<std::string> Dialogs() {
        std::vector<std::string> texts;
        for (const auto& shown : Game.Answers.Shown)
            texts.push_back(shown.Text);
        Game.Answers.Shown.clear();
        return texts;
    }

    // A save file with the date, the first description and a body that tells it apart.
    void WriteSave(const std::string& name, double date, const std::string& body = "x",
                   const std::string& description = "", const std::string& thumbnail = "") {
        TKelSaveData save(Game.Form->Context.Config.Config.CodeKey);
        save.SetHeader({description, "", "", ""}, "");
        save.SetThumbnail(thumbnail);
        save.Header.Date = date;
        TMemoryStream bytes(body);
        save.SetBody(bytes);
        ASSERT_TRUE(save.SaveToFile(Game.Files, KelSaveData::SaveFilePath(name), true, false));
    }
    std::string Read(const std::string& name) {
        std::string bytes;
        Game.Files.ReadFile(KelSaveData::SaveFilePath(name), bytes);
        return bytes;
    }

    void SetUp() override {
        // The calls in force, for TearDown to put back after a test that replaced them.
        OldRename = KelFileSelect::SetRenameCall(nullptr);
        KelFileSelect::SetRenameCall(OldRename);
        OldSync = FileSystem::SetSyncCall(nullptr);
        FileSystem::SetSyncCall(OldSync);
    }

    KelFileSelect::TRenameCall OldRename = nullptr;
    FileSystem::TSyncCall OldSync = nullptr;
    std::string Dir = TestData::ScratchDir();
    THeadlessGame Game;
};

// 2026-12-11 09:30:05 (made when first asked: the calendar's constants are other statics).
double Day() {
    return KelSaveData::EncodeDate(2026, 12, 11, 9, 30, 5);
}

TEST_F(KelFileSelectTest, SlotsOfALaterPageShowTheirNumbersAndThePageIsKept) {
    Start({{"System\\FileSelect\\SaveLayout.dat", Layout(0, 6)}});
    WriteSave("SaveData12.svd", Day(), "x", "first");
    Open(0);
    EXPECT_EQ(TextOf("data0"), "1:empty");
    EXPECT_TRUE(Button("page0").IsLocked());
    Click("page2");
    EXPECT_EQ(Screen().Page, 2);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Screen().SlotNumbers[static_cast<size_t>(i)], 12 + i);
        EXPECT_EQ(Screen().SlotFiles[static_cast<size_t>(i)], "SaveData\\SaveData" + std::to_string(12 + i) + ".svd");
    }
    EXPECT_EQ(TextOf("data0"), "13:2026-12-11 first");
    EXPECT_EQ(TextOf("data5"), "18:empty");
    EXPECT_TRUE(Button("page2").IsLocked());
    EXPECT_FALSE(Button("page0").IsLocked());
    // The save is the newest: its button carries the mark.
    EXPECT_TRUE(Screen().NewMark->IsEnabled());
    EXPECT_EQ(Screen().NewMark->GetZ(), Button("data0").GetZ() + 100);
    // "data6" lies beyond the page's six slots: empty and locked.
    EXPECT_EQ(TextOf("data6"), ":empty");
    EXPECT_TRUE(Button("data6").IsLocked());

    // Numbers above 15 and leading zeros name nothing: those buttons neither turn the page nor
    // select a slot.
    for (const char* action : {"page16", "page02", "data16", "data05"}) {
        SCOPED_TRACE(action);
        EXPECT_EQ(Click(action), 0);
        EXPECT_EQ(Screen().Page, 2);
        EXPECT_TRUE(Screen().SelectedFile.empty());
    }

    // Cancelled and opened again (also as the other screen): the same page.
    EXPECT_EQ(Click("cancel"), 0);
    EXPECT_EQ(Step(50), -1);
    Screen().Close();
    Open(0);
    EXPECT_EQ(Screen().Page, 2);
    EXPECT_EQ(TextOf("data0"), "13:2026-12-11 first");
}

// A slot's text is typed as in a message window: each button is linked to the game as one, with
// its fonts, settings and error log.
TEST_F(KelFileSelectTest, ButtonsAreLinkedAsTextWindows) {
    Start({{"System\\FileSelect\\SaveLayout.dat", Layout(0, 6)}});
    Open(0);
    ASSERT_FALSE(Screen().Buttons.empty());
    for (auto& button : Screen().Buttons) {
        EXPECT_EQ(button->Config, &GameScript().Config().Config) << button->UserString(0);
        EXPECT_EQ(button->WarningLog, &GameScript().Log()) << button->UserString(0);
    }
}

TEST_F(KelFileSelectTest, ASlotIsSelectedThenChosenAndAnOverwriteAsksFirst) {
    Start({{"System\\FileSelect\\SaveLayout.dat", Layout(0, 6)}});
    WriteSave("SaveData1.svd", Day());
    Open(0);
    EXPECT_TRUE(Button("open").IsLocked());
    EXPECT_EQ(Click("data0"), 0);
    EXPECT_EQ(Screen().SelectedFile, "SaveData\\SaveData0.svd");
    EXPECT_TRUE(Button("data0").IsChecked());
    EXPECT_EQ(TextOf("select"), "sel 1 empty");
    EXPECT_FALSE(Button("open").IsLocked());
    // Clicked again: chosen, reported after the click mute time.
    EXPECT_EQ(Click("data0"), 0);
    EXPECT_EQ(Screen().Result, 1);
    EXPECT_EQ(Step(50), 1);
    EXPECT_EQ(Screen().FileName(), "SaveData0.svd");
    EXPECT_EQ(Screen().EventLabel(), "*OnSave");
    EXPECT_EQ(Screen().NewestFile, "SaveData\\SaveData0.svd");
    EXPECT_TRUE(Dialogs().empty());

    // Onto a file that exists: the question; "no" drops the selection and the screen stays.
    Open(0);
    Click("data1");
    EXPECT_EQ(TextOf("select"), "sel 2");
    Game.Answers.Click(1);
    Click("data1");
    EXPECT_EQ(Dialogs(), std::vector<std::string>{"OVERSAVE_Text"});
    EXPECT_EQ(Screen().Result, 0);
    EXPECT_TRUE(Screen().SelectedFile.empty());
    // "yes" through the "open" button.
    Click("data1");
    Game.Answers.Click(0);
    Click("open");
    EXPECT_EQ(Dialogs(), std::vector<std::string>{"OVERSAVE_Text"});
    EXPECT_EQ(Step(50), 1);
    EXPECT_EQ(Screen().FileName(), "SaveData1.svd");
}

TEST_F(KelFileSelectTest, TheLoadScreenRefusesMissingFilesAndDeletesWithAQuestion) {
    Start({{"System\\FileSelect\\LoadLayout.dat", Layout(1, 6)}});
    WriteSave("SaveData2.svd", Day());
    Open(1);
    Click("data0");
    // Loading needs the file: "open" stays locked, and a second click on the slot is refused.
    EXPECT_TRUE(Button("open").IsLocked());
    EXPECT_TRUE(Button("delete").IsLocked());
    Click("data0");
    EXPECT_EQ(Dialogs(), std::vector<std::string>{"NOFILEOPEN_Text"});
    EXPECT_TRUE(Screen().SelectedFile.empty());
    // Layout "mode" 1: another slot moves the selection.
    Click("data1");
    Click("data2");
    EXPECT_EQ(Screen().SelectedFile, "SaveData\\SaveData2.svd");
    EXPECT_FALSE(Button("data1").IsChecked());
    EXPECT_FALSE(Button("delete").IsLocked());
    Game.Answers.Click(1);  // keep it
    Click("delete");
    EXPECT_TRUE(TKelScript::SaveFileExists(Game.Files, "SaveData2.svd"));
    Click("data2");
    Game.Answers.Click(0);
    Click("delete");
    EXPECT_EQ(Dialogs(), (std::vector<std::string>{"DELETE_Text", "DELETE_Text"}));
    EXPECT_FALSE(TKelScript::SaveFileExists(Game.Files, "SaveData2.svd"));
    EXPECT_TRUE(Screen().SelectedFile.empty());
    Click("data3");
    Click("data3");
    EXPECT_EQ(Dialogs(), std::vector<std::string>{"NOFILEOPEN_Text"});
    WriteSave("SaveData4.svd", Day());
    Click("data4");
    EXPECT_EQ(Click("open"), 0);
    EXPECT_EQ(Step(50), 1);
    EXPECT_EQ(Screen().FileName(), "SaveData4.svd");
    EXPECT_EQ(Screen().EventLabel(), "*OnLoad");
}

TEST_F(KelFileSelectTest, ASecondSlotExchangesTheFilesAlsoAcrossPages) {
    Start({{"System\\FileSelect\\SaveLayout.dat", Layout(0, 6)}});
    WriteSave("SaveData0.svd", Day(), "zero");
    WriteSave("SaveData13.svd", Day() + 1, "thirteen");
    const std::string zero = Read("SaveData0.svd"), thirteen = Read("SaveData13.svd");
    Open(0);
    Click("data0");
    Click("page2");  // the selection stays with "mode" 0
    EXPECT_EQ(Screen().SelectedFile, "SaveData\\SaveData0.svd");
    Click("data1");
    EXPECT_EQ(Read("SaveData13.svd"), zero);
    EXPECT_EQ(Read("SaveData0.svd"), thirteen);
    EXPECT_TRUE(Screen().SelectedFile.empty());
    // With one of the two missing the other moves; nothing else is left in the folder.
    Click("data1");
    Click("data2");
    EXPECT_FALSE(TKelScript::SaveFileExists(Game.Files, "SaveData13.svd"));
    EXPECT_EQ(Read("SaveData14.svd"), zero);
    EXPECT_EQ(Game.Files.ListFiles("SaveData", "SaveData*").size(), 2u);
    EXPECT_TRUE(Dialogs().empty());
}

// Renames that fail at a given call (1 = the first), counting every call.
int RenameCalls = 0, FailAt = 0;
bool FailingRename(const TFileRoot& root, std::string_view from, std::string_view to) {
    return ++RenameCalls != FailAt && root.RenameFile(from, to);
}

TEST_F(KelFileSelectTest, AFailedExchangeLeavesBothFilesWhole) {
    Start({{"System\\FileSelect\\SaveLayout.dat", Layout(0, 6)}});
    WriteSave("SaveData0.svd", Day(), "zero");
    WriteSave("SaveData1.svd", Day(), "one");
    const std::string zero = Read("SaveData0.svd"), one = Read("SaveData1.svd");
    KelFileSelect::SetRenameCall(FailingRename);
    struct TCase {
        int FailAt;
        bool OnlyFirst;  // slot 1 is missing
        std::vector<std::string> Dialogs;
    } cases[] = {
        {1, false, {"DeleteSaveFileError", "SwapSaveFileError"}},  // the first file out of the way
        {2, false, {"DeleteSaveFileError", "SwapSaveFileError"}},  // the second into its place
        {3, false, {"WriteSaveFileError", "SwapSaveFileError"}},   // the first into the second's
        {1, true, {"DeleteSaveFileError", "SwapSaveFileError"}},
        {2, true, {"WriteSaveFileError", "SwapSaveFileError"}},
    };
    Open(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.FailAt << (c.OnlyFirst ? " one file" : " two files"));
        if (c.OnlyFirst) Game.Files.DeleteFile(KelSaveData::SaveFilePath("SaveData1.svd"));
        RenameCalls = 0;
        FailAt = c.FailAt;
        Click("data0");
        Click("data1");
        EXPECT_EQ(Dialogs(), c.Dialogs);
        EXPECT_EQ(Read("SaveData0.svd"), zero);
        EXPECT_EQ(Read("SaveData1.svd"), c.OnlyFirst ? std::string() : one);
        EXPECT_EQ(Game.Files.ListFiles("SaveData", "SaveData*").size(), c.OnlyFirst ? 1u : 2u);
        EXPECT_TRUE(Screen().SelectedFile.empty());
    }
}

int FailSync(int) {
    return -1;
}

TEST_F(KelFileSelectTest, AFailedSaveKeepsTheOldFileAndTellsThePlayer) {
    Start({{"System\\FileSelect\\SaveLayout.dat", Layout(0, 6)}});
    WriteSave("SaveData0.svd", Day(), "old");
    const std::string old = Read("SaveData0.svd");
    // Through the engine core: the save screen chooses slot 0 over its file, the save fails.
    Engine().DoRequest(srSave, "");
    ++TKelSystemTestAccess::FramesInMode(Engine());
    Game.Run(1);  // opens
    Game.Run(5);
    FileSystem::SetSyncCall(FailSync);
    Game.Answers.Click(0);  // overwrite
    Game.Source.PointerAt = {8, 8};
    for (int i = 0; i < 2; ++i) {
        Game.Source.Press(1);
        Game.Run(1);
        Game.Source.Release(1);
        Game.Run(1);
    }
    Game.Run(5);
    EXPECT_EQ(Engine().Mode(), kmGameScript);
    EXPECT_EQ(Dialogs(), (std::vector<std::string>{"OVERSAVE_Text", "WriteSaveFileError"}));
    EXPECT_EQ(Read("SaveData0.svd"), old);
    EXPECT_EQ(GameScript().PendingCursorLabel, "");
    // A quick save that fails the same way: the ring's file is not there afterwards.
    Engine().QuickSave();
    EXPECT_EQ(Dialogs(), std::vector<std::string>{"WriteSaveFileError"});
    EXPECT_FALSE(TKelScript::SaveFileExists(Game.Files, "QuickSaveData0.svd"));
}

TEST_F(KelFileSelectTest, RightClicksAndEnterCancelAfterDroppingTheSelection) {
    Start({{"System\\FileSelect\\SaveLayout.dat", Layout(0, 6)}});
    for (uint8_t key : {uint8_t{2}, uint8_t{13}}) {
        SCOPED_TRACE(int{key});
        Open(0);
        Click("data0");
        ASSERT_FALSE(Screen().SelectedFile.empty());
        EXPECT_EQ(Tap(key), 0);
        EXPECT_TRUE(Screen().SelectedFile.empty());
        EXPECT_EQ(Screen().Result, 0);
        EXPECT_EQ(Tap(key), 0);  // Enter never opens anything: the screen leaves
        EXPECT_EQ(Screen().Result, -1);
        EXPECT_FALSE(Button("cancel").IsEnabled());  // the items play their disable motions
        EXPECT_EQ(Step(200), 0);
        EXPECT_EQ(Step(100), -1);
        Screen().Close();
    }
    // The "cancel" button leaves after the click mute time, its items still enabled.
    Open(0);
    Click("cancel");
    EXPECT_TRUE(Button("data0").IsEnabled());
    EXPECT_EQ(Step(50), -1);
}

TEST_F(KelFileSelectTest, TheNewestSaveIsMarkedAndSoughtOnlyWhenNeeded) {
    Start({{"System\\FileSelect\\SaveLayout.dat", Layout(0, 6)}});
    Open(0);
    // No save at all: no mark, and the answer is kept.
    EXPECT_EQ(Screen().NewestFile, "none");
    EXPECT_FALSE(Screen().NewMark->IsEnabled());
    WriteSave("SaveData3.svd", Day());
    Screen().ShowPage("*Continue");
    EXPECT_EQ(Screen().NewestFile, "none");
    // Emptied (as a delete of the newest does): sought again. Equal dates: the higher slot wins.
    WriteSave("SaveData5.svd", Day());
    WriteSave("SaveData1.svd", Day() - 1);
    Screen().NewestFile.clear();
    Screen().ShowPage("*Continue");
    EXPECT_EQ(Screen().NewestFile, "SaveData\\SaveData5.svd");
    EXPECT_EQ(Screen().NewMark->GetAnchorX(0), Button("data5").GetAnchorX(0));
}

TEST_F(KelFileSelectTest, ABadLayoutGivesAnEmptyScreenTheKeysLeave) {
    Start({{"System\\FileSelect\\LoadLayout.dat", "PageDataCount=40\r\nButtonCount=0\r\n"}});
    Open(0);  // no save layout
    EXPECT_TRUE(Screen().Opened);
    EXPECT_TRUE(Screen().Buttons.empty());
    ASSERT_EQ(Game.Form->Context.Log.ErrorList.Count(), 1);
    EXPECT_NE(Game.Form->Context.Log.ErrorList[0].find("SaveLayout.dat"), std::string::npos);
    EXPECT_EQ(Tap(27), -1);
    Screen().Close();
    // A count of slots above the lists' 32 is cut to them.
    Open(1);
    EXPECT_EQ(Screen().PageDataCount, 32);
    EXPECT_EQ(Screen().SlotFiles[31], "SaveData\\SaveData31.svd");
}

TEST_F(KelFileSelectTest, ReadiedAheadBothScreensOpenAsIfReadAtTheOpening) {
    // A fault in the load screen's layout: its warning waits for each opening.
    Start({{"System\\FileSelect\\SaveLayout.dat", Layout(0, 6)},
           {"System\\FileSelect\\LoadLayout.dat", "EndMuteTime=zz\r\n" + Layout(1, 6)}});
    EXPECT_TRUE(Screen().LayoutReady(0));
    EXPECT_TRUE(Screen().LayoutReady(1));
    WriteSave("SaveData1.svd", Day(), "x", "kept");
    TErrorLog& log = Game.Form->Context.Log;
    TKelGraphic& graphic = *KelGraphicLib::GraphicOf(GameScript());
    auto openAndDraw = [&](int32_t kind) {
        log.ErrorList.Clear();
        Screen().Open(kind);
        Screen().Draw();
        const TARGB8888& frame = *graphic.CellDraw()->FrameBuffer;
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < frame.Height(); ++y)
            pixels.insert(pixels.end(), frame.ScanLine(y), frame.ScanLine(y) + frame.Width());
        EXPECT_EQ(log.ErrorList.Count(), kind == 0 ? 0 : 1);
        if (kind == 1 && log.ErrorList.Count() == 1) {
            EXPECT_NE(log.ErrorList[0].find("EndMuteTime"), std::string::npos) << log.ErrorList[0];
        }
        EXPECT_EQ(TextOf("data1").substr(0, 2), "2:");
        Screen().Close();
        return pixels;
    };
    for (int32_t kind : {1, 0}) {
        SCOPED_TRACE(kind);
        const std::vector<uint32_t> readied = openAndDraw(kind);
        EXPECT_FALSE(Screen().LayoutReady(kind));
        const std::vector<uint32_t> readAtOpening = openAndDraw(kind);
        EXPECT_EQ(readied, readAtOpening);
    }
    // Readied again in the idle time after a close.
    Game.Run(10);
    EXPECT_TRUE(Screen().LayoutReady(0));
    EXPECT_TRUE(Screen().LayoutReady(1));
    EXPECT_EQ(log.ErrorList.Count(), 0);
}

// The colour of the thumbnail image's picture at (0, 0); 0 for none.
uint32_t ThumbnailColour(TImageLib& image) {
    TARGB8888* picture = image.Animation->Images->Items[0]->GetImage();
    return picture && picture->Width() > 0 ? picture->ScanLine(0)[0] : 0;
}

// A damaged thumbnail is read and warned of once while its file stays as it was, whatever the
// openings and pages between; a file written anew is read, and warned of, again.
TEST_F(KelFileSelectTest, ADamagedThumbnailShowsTheNoDataPictureAndIsLoggedOnceForEachStateOfItsFile) {
    Start({{"System\\FileSelect\\LoadLayout.dat", Layout(0, 6)}});
    TARGB8888 red;
    red.SetSize(4, 4);
    red.FillRect(0, 0, 4, 4, 0xFFFF0000);
    TMemoryStream bmp;
    ASSERT_TRUE(red.SaveToStream(&bmp));
    std::string damaged = bmp.AsString();
    damaged[0] = 'X';  // no longer a BMP header
    WriteSave("SaveData0.svd", Day(), "x", "", damaged);
    const TStringList& log = Game.Form->Context.Log.ErrorList;
    auto openAndLeave = [&] {
        Open(1);
        EXPECT_EQ(ThumbnailColour(*Screen().Images[0]), 0xFF00FF00u);  // the no-data picture
        EXPECT_EQ(TextOf("data0").substr(0, 2), "1:");                 // the header still reads
        Click("page2");
        Click("page0");
        EXPECT_EQ(Tap(27), 0);
        Step(300);
        EXPECT_EQ(Step(10), -1);
        Screen().Close();
    };
    const int32_t reads = Screen().SaveFileReads;
    for (int round = 0; round < 2; ++round) {  // the screen works every time
        openAndLeave();
        EXPECT_EQ(Screen().SaveFileReads, reads + 1) << round;
        ASSERT_EQ(log.Count(), 1) << round;
    }
    EXPECT_NE(log[0].find("SaveData0.svd"), std::string::npos) << log[0];
    EXPECT_FALSE(Game.Form->Context.Log.ErrorFlag);

    damaged[1] = 'Y';
    WriteSave("SaveData0.svd", Day(), "x", "", damaged);
    openAndLeave();
    EXPECT_EQ(Screen().SaveFileReads, reads + 2);
    EXPECT_EQ(log.Count(), 2);

    // A whole thumbnail shows.
    WriteSave("SaveData0.svd", Day(), "x", "", bmp.AsString());
    Open(1);
    EXPECT_EQ(ThumbnailColour(*Screen().Images[0]), 0xFFFF0000u);
    EXPECT_EQ(log.Count(), 2);
}

// A thumbnail of the size the fixture's game takes, in one colour, as a BMP file.
std::string ThumbnailBmp(uint32_t colour, int32_t w = 4, int32_t h = 4) {
    TARGB8888 picture;
    picture.SetSize(w, h);
    picture.FillRect(0, 0, w, h, colour);
    TMemoryStream bmp;
    picture.SaveToStream(&bmp);
    return bmp.AsString();
}

TEST_F(KelFileSelectTest, ThumbnailsAreKeptWhileTheirFilesStayAsTheyWere) {
    Start({{"System\\FileSelect\\LoadLayout.dat", Layout(0, 6)}});
    for (int i = 0; i < 6; ++i)
        WriteSave("SaveData" + std::to_string(i) + ".svd", Day() + i, "x", "", ThumbnailBmp(0xFFFF0000));
    // Read in the idle time before the first opening (readied afresh after a reset), each file once.
    Screen().Reset();
    Game.Run(30);
    const int32_t readAhead = Screen().SaveFileReads;
    EXPECT_EQ(readAhead, 6);
    Open(1);
    EXPECT_EQ(ThumbnailColour(*Screen().Images[0]), 0xFFFF0000u);
    EXPECT_EQ(TextOf("data5").substr(0, 2), "6:");
    EXPECT_EQ(Screen().SaveFileReads, readAhead);
    Screen().Close();
    // A file written anew is read again, and only that one; the same goes after a reset.
    WriteSave("SaveData0.svd", Day() + 9, "y", "", ThumbnailBmp(0xFF0000FF));
    Open(1);
    EXPECT_EQ(ThumbnailColour(*Screen().Images[0]), 0xFF0000FFu);
    EXPECT_EQ(Screen().SaveFileReads, readAhead + 1);
    Screen().Close();
    Screen().Reset();
    Open(1);
    EXPECT_EQ(Screen().SaveFileReads, readAhead + 1);
    // A file gone shows the no-data picture.
    Screen().Close();
    Game.Files.DeleteFile(KelSaveData::SaveFilePath("SaveData0.svd"));
    Open(1);
    EXPECT_EQ(ThumbnailColour(*Screen().Images[0]), 0xFF00FF00u);
    EXPECT_EQ(TextOf("data0"), "1:empty");
    EXPECT_EQ(Game.Form->Context.Log.ErrorList.Count(), 0);
}

TEST_F(KelFileSelectTest, AThumbnailOfAnotherSizeShowsTheNoDataPictureAndIsLogged) {
    Start({{"System\\FileSelect\\LoadLayout.dat", Layout(0, 6)}});
    WriteSave("SaveData0.svd", Day(), "x", "", ThumbnailBmp(0xFFFF0000, 8, 6));
    for (int round = 0; round < 2; ++round) {  // one line for the file, as for a damaged one
        Open(1);
        EXPECT_EQ(ThumbnailColour(*Screen().Images[0]), 0xFF00FF00u);
        EXPECT_EQ(TextOf("data0").substr(0, 2), "1:");
        Screen().Close();
    }
    const TStringList& log = Game.Form->Context.Log.ErrorList;
    ASSERT_EQ(log.Count(), 1);
    EXPECT_NE(log[0].find("SaveData0.svd"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("8x6"), std::string::npos) << log[0];
    EXPECT_FALSE(Game.Form->Context.Log.ErrorFlag);
}

TEST_F(KelFileSelectTest, SlotPicturesWithoutATextLayerAreNamedInOneWarning) {
    // Every button's picture without the layer the text shows through.
    const std::string plain =
        AnimationBmpWriter::Write(AnimationFixtures::StateFile(16, 16, {AnimationFixtures::SolidPng(16, 16, kWhite)}));
    Start({{"System\\FileSelect\\LoadLayout.dat", Layout(0, 6)}}, {{"System\\FileSelect\\button.b", plain}});
    Open(1);
    const TStringList& log = Game.Form->Context.Log.ErrorList;
    ASSERT_EQ(log.Count(), 1);
    const std::string& line = log[0];
    EXPECT_NE(line.find("System\\FileSelect\\LoadLayout.dat"), std::string::npos) << line;
    EXPECT_NE(line.find("*messurface"), std::string::npos) << line;
    // The slot buttons and the selection's are named; the others show no slot text.
    size_t i = 0;
    for (const auto& [action, place] : kPlaces) {
        const bool slot = action == "select" || (action.rfind("data", 0) == 0 && action.size() == 5);
        const std::string key = "btn[" + std::to_string(i++) + "].Filename";
        EXPECT_EQ(line.find(key + ",") != std::string::npos || line.size() - key.size() == line.rfind(key), slot)
            << key << " " << action << " in " << line;
    }
    EXPECT_FALSE(Game.Form->Context.Log.ErrorFlag);
}

// A slot's text shows whole where a layer draws the picture named "*messurface", or where a layer
// so named takes at least the text area from its picture or its source rectangle; the warning
// names the buttons whose pictures show less, and the thumbnail images that have no picture.
TEST_F(KelFileSelectTest, TheSlotWarningsNameWhatCanNeverShow) {
    const struct {
        const char* Layer;
        const char* Picture;
        int32_t Side;    // of the picture the text layer draws
        int16_t Source;  // the text layer's source square; 0 for the whole picture
        const char* Area;
        bool Warns;
    } cases[] = {
        {"*messurface", "blank", 4, 0, "0,0,16,16", true},    // a 4 x 4 corner of the 16 x 16 text
        {"*messurface", "blank", 4, 8, "0,0,16,16", true},    // a source of half the text
        {"text", "*messurface", 4, 0, "0,0,16,16", false},    // the picture so named is the whole text
        {"*MesSurface", "blank", 16, 0, "0,0,16,16", false},  // a picture as large as the text area
        {"*messurface", "blank", 4, 16, "0,0,16,16", false},  // a source as large
        {"messurface", "blank", 16, 0, "0,0,16,16", true},    // a name that does not begin with "*" marks nothing
        // Without an area only the picture so named is sure to show the text whole.
        {"*messurface", "blank", 16, 0, "", true},
        {"text", "*messurface", 4, 0, "", false},
    };
    std::string layout =
        "PageDataCount=8\r\nButtonCount=8\r\nImageCount=3\r\n"
        "img[0].Action=data0\r\nimg[1].Action=select\r\nimg[1].Filename=thumb.b\r\n"
        "img[2].Action=heading\r\n";
    std::map<std::string, std::string> pictures;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        AnimationBmpWriter::TFile file = AnimationFixtures::StateFile(
            16, 16, {AnimationFixtures::SolidPng(16, 16, kWhite), AnimationFixtures::SolidPng(c.Side, c.Side, 0)});
        file.Images[1].Name = c.Picture;
        for (auto& motion : file.Motions) {
            AnimationBmpWriter::TLayer text = motion.Layers[0];
            text.Name = c.Layer;
            text.Keys[0].Image = 1;
            text.Keys[0].SrcW = text.Keys[0].SrcH = c.Source;
            motion.Layers.push_back(text);
        }
        const std::string n = std::to_string(i), b = "btn[" + n + "].";
        pictures["System\\FileSelect\\slot" + n + ".b"] = AnimationBmpWriter::Write(file);
        layout += b + "Action=data" + n + "\r\n" + b + "Filename=slot" + n + ".b\r\n" + b +
                  "Position=" + std::to_string(20 * i) + ",0,10\r\n" + b + "TextSize=" + c.Area + "\r\n";
    }
    Start({{"System\\FileSelect\\LoadLayout.dat", layout}}, pictures);
    Open(1);
    const TStringList& log = Game.Form->Context.Log.ErrorList;
    ASSERT_EQ(log.Count(), 2);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string key = "btn[" + std::to_string(i) + "].Filename";
        EXPECT_EQ(log[0].find(key) != std::string::npos, cases[i].Warns) << key << " in " << log[0];
    }
    EXPECT_NE(log[0].find("*messurface"), std::string::npos) << log[0];
    EXPECT_EQ(log[1],
              "[WARNING]:System\\FileSelect\\LoadLayout.dat：サムネイルを出す絵がありません：img[0].Filename"_sj);
    EXPECT_FALSE(Game.Form->Context.Log.ErrorFlag);
}

TEST_F(KelFileSelectTest, ADamagedNoDataPictureIsLoggedByName) {
    Start({{"System\\FileSelect\\LoadLayout.dat", Layout(0, 6)}},
          {{"System\\FileSelect\\nodata.png", "\x89PNG but no more"}});
    Open(1);
    EXPECT_EQ(ThumbnailColour(*Screen().Images[0]), 0u);
    const TStringList& log = Game.Form->Context.Log.ErrorList;
    ASSERT_EQ(log.Count(), 1);
    EXPECT_NE(log[0].find("nodata.png"), std::string::npos) << log[0];
    EXPECT_FALSE(Game.Form->Context.Log.ErrorFlag);
    EXPECT_EQ(Tap(27), 0);
}

TEST_F(KelFileSelectTest, MuteTimesAtTheEndsOfTheRangeStillClose) {
    Start({{"System\\FileSelect\\LoadLayout.dat", "BeginMuteTime=-2147483648\r\nEndMuteTime=-2147483648\r\n"}});
    Screen().Open(1);
    Step(16);
    EXPECT_EQ(Screen().MuteLeft, 0);
    EXPECT_EQ(Tap(27), -1);
}

TEST_F(KelFileSelectTest, QuickButtonsChooseTheRingsFiles) {
    Start({{"System\\FileSelect\\SaveLayout.dat", Layout(0, 6)},
           {"System\\QuickSaveLoad\\Layout.dat", "FileExistsText=%%%no %%%hh:%%%nn\r\nFileEmptyText=%%%no -\r\n"}});
    WriteSave("QuickSaveData0.svd", Day());
    Open(0);
    Click("quicksave");
    EXPECT_EQ(Step(50), 1);
    EXPECT_EQ(Screen().FileName(), "QuickSaveData1.svd");
    EXPECT_EQ(Screen().EventLabel(), "*OnQuickSave");
    // The quick-load window: a line chosen and loaded. Cancelled, the selection goes.
    Open(0);
    Game.Forms.Set("FileListBox", 0);
    Game.Forms.Click("OkButton");
    Click("quickload");
    EXPECT_EQ(Step(50), 1);
    EXPECT_EQ(Screen().FileName(), "QuickSaveData0.svd");
    EXPECT_EQ(Screen().EventLabel(), "*OnQuickLoad");
    Open(0);
    Click("data0");
    Click("quickload");  // no action queued: the window is cancelled
    EXPECT_EQ(Screen().Result, 0);
    EXPECT_TRUE(Screen().SelectedFile.empty());
}

// ---- the quick-save ring and the quick-load window ----

TEST_F(KelFileSelectTest, TheRingFillsMissingSlotsThenOverwritesTheOldest) {
    Start({});
    EXPECT_EQ(KelQuickLoad::NextQuickSaveFile(Game.Files, Game.Form->Context.Config.Config), "QuickSaveData0.svd");
    for (int i = 0; i < 3; ++i)
        WriteSave(KelQuickLoad::QuickSaveName(i), Day() + i);
    EXPECT_EQ(KelQuickLoad::NextQuickSaveFile(Game.Files, Game.Form->Context.Config.Config), "QuickSaveData3.svd");
    for (int i = 3; i < 8; ++i)
        WriteSave(KelQuickLoad::QuickSaveName(i), Day() + i);
    // All eight: the oldest, then, once it is newer, the next oldest; equal dates, the lowest slot.
    EXPECT_EQ(KelQuickLoad::NextQuickSaveFile(Game.Files, Game.Form->Context.Config.Config), "QuickSaveData0.svd");
    WriteSave("QuickSaveData0.svd", Day() + 10);
    EXPECT_EQ(KelQuickLoad::NextQuickSaveFile(Game.Files, Game.Form->Context.Config.Config), "QuickSaveData1.svd");
    WriteSave("QuickSaveData4.svd", Day() + 1);
    EXPECT_EQ(KelQuickLoad::NextQuickSaveFile(Game.Files, Game.Form->Context.Config.Config), "QuickSaveData1.svd");
    // A file that does not read is passed over, also when it is the oldest.
    Game.Files.WriteFileReplace(KelSaveData::SaveFilePath("QuickSaveData1.svd"), "damaged");
    EXPECT_EQ(KelQuickLoad::NextQuickSaveFile(Game.Files, Game.Form->Context.Config.Config), "QuickSaveData4.svd");
    Game.Form->Context.Config.Config.QuickSaveCount = 0;
    EXPECT_EQ(KelQuickLoad::NextQuickSaveFile(Game.Files, Game.Form->Context.Config.Config), "");
}

TEST_F(KelFileSelectTest, TheQuickLoadListRunsNewestFirst) {
    Start({{"System\\QuickSaveLoad\\Layout.dat",
            "FormCaption=QL\r\nOkButton=Load\r\nFileExistsText=%%%no %%%yy/%%%mm/%%%dd %%%hh:%%%nn:%%%ss "
            "%%%NAME0\r\nFileEmptyText=%%%no - %%%4y\r\n"}});
    Game.Form->Context.Config.Config.QuickSaveCount = 4;
    WriteSave("QuickSaveData0.svd", Day(), "x", "a");
    WriteSave("QuickSaveData2.svd", Day() + 1, "x", "b");
    Game.Files.WriteFileReplace(KelSaveData::SaveFilePath("QuickSaveData3.svd"), "damaged");
    TQuickLoadForm form(Game.Files, Game.Form->Context.Config.Config, Game.Form->Context.Packs, &Game.Forms, nullptr);
    // The empty line cannot be chosen: OK stays disabled and a double click does nothing.
    Game.Forms.Set("FileListBox", 3);
    Game.Forms.Click("FileListBox");
    Game.Forms.Click("OkButton");
    // The newest line: a double click chooses it.
    Game.Forms.Set("FileListBox", 0);
    Game.Forms.Click("FileListBox");
    form.ShowModal();
    EXPECT_EQ(form.Form.Caption, "QL");
    EXPECT_EQ(form.Form[form.OkButton].Caption, "Load");
    EXPECT_EQ(form.Form[form.FileListBox].Items,
              (std::vector<std::string>{"1 26/12/12 09:30:05 b", "2 26/12/11 09:30:05 a", "3 - %%%4y", "4 - 1899"}));
    EXPECT_EQ(form.ChosenFile, "QuickSaveData2.svd");
    EXPECT_EQ(Game.Forms.Shown.back().Caption, "QL");
    EXPECT_EQ(Game.Forms.Shown.back().Refused, std::vector<std::string>{"click OkButton"});
    // A press below the lines drops the selection; closed by its close box, nothing is chosen.
    TQuickLoadForm again(Game.Files, Game.Form->Context.Config.Config, Game.Form->Context.Packs, &Game.Forms, nullptr);
    Game.Forms.Set("FileListBox", 1);
    Game.Forms.Set("FileListBox", -1);
    Game.Forms.Click("OkButton");
    again.ShowModal();
    EXPECT_EQ(again.ChosenFile, "");
    EXPECT_EQ(Game.Forms.Shown.back().ClosedBy, "CancelButton");
    // Without forms to show it on, nothing is chosen.
    TQuickLoadForm none(Game.Files, Game.Form->Context.Config.Config, Game.Form->Context.Packs, nullptr, nullptr);
    none.ShowModal();
    EXPECT_EQ(none.ChosenFile, "");
}

// The window opens with the newest quick save that reads chosen and the load button enabled, so
// that pressing it (or Return) loads that one; without one that reads nothing is chosen.
TEST_F(KelFileSelectTest, TheQuickLoadWindowOpensWithTheNewestReadableSaveChosen) {
    Start({{"System\\QuickSaveLoad\\Layout.dat", "FileExistsText=%%%no\r\nFileEmptyText=-\r\n"}});
    Game.Form->Context.Config.Config.QuickSaveCount = 4;
    const TSystemData& config = Game.Form->Context.Config.Config;
    Game.Files.WriteFileReplace(KelSaveData::SaveFilePath("QuickSaveData1.svd"), "damaged");
    TQuickLoadForm none(Game.Files, config, Game.Form->Context.Packs, &Game.Forms, nullptr);
    none.FormCreate();
    EXPECT_EQ(none.Form[none.FileListBox].Value, -1);
    EXPECT_FALSE(none.Form[none.OkButton].Enabled);

    WriteSave("QuickSaveData0.svd", Day());
    WriteSave("QuickSaveData2.svd", Day() + 1);
    TQuickLoadForm form(Game.Files, config, Game.Form->Context.Packs, &Game.Forms, nullptr);
    Game.Forms.Click("OkButton");
    form.ShowModal();
    EXPECT_EQ(form.Form[form.FileListBox].Value, 0);
    EXPECT_EQ(form.ChosenFile, "QuickSaveData2.svd");
    EXPECT_TRUE(Game.Forms.Shown.back().Refused.empty());
}

TEST_F(KelFileSelectTest, AMissingQuickLoadLayoutSettingsOrMessageFileLeavesOneWarning) {
    const struct {
        std::vector<std::string> Shipped;
    } cases[] = {
        {{}},
        {{"System\\etc\\Config.txt"}},
        {{"System\\etc\\Message.txt", "System\\QuickSaveLoad\\Layout.dat"}},
        {{"System\\etc\\Config.txt", "System\\etc\\Message.txt", "System\\QuickSaveLoad\\Layout.dat"}},
    };
    const std::vector<std::string> files = {"System\\etc\\Config.txt", "System\\etc\\Message.txt",
                                            "System\\QuickSaveLoad\\Layout.dat"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Dir = TestData::ScratchDir();
        std::map<std::string, std::string> texts;
        for (const std::string& file : cases[i].Shipped)
            texts[file] = "FormCaption=QL\r\nOK=OK\r\nFPSLimit=40\r\n";
        Start(texts);
        // The start's warnings are in the log's file; the game goes on.
        EXPECT_EQ(Game.Form->State, 1);
        EXPECT_FALSE(Game.Form->Context.Log.ErrorFlag);
        std::stringstream file;
        file << std::ifstream(Dir + "/ERRORLOG.txt", std::ios::binary).rdbuf();
        std::string written = Encoding::SjisToUtf8(file.str());
        TKelSystemTestAccess::QuickSaves(Engine())->ChooseQuickLoadFile();
        for (const std::string& line : Game.Form->Context.Log.ErrorList.Items)
            written += Encoding::SjisToUtf8(line) + "\r\n";
        for (const std::string& file : files) {
            const bool shipped =
                std::find(cases[i].Shipped.begin(), cases[i].Shipped.end(), file) != cases[i].Shipped.end();
            size_t count = 0;
            for (size_t at = written.find(file); at != std::string::npos; at = written.find(file, at + 1))
                ++count;
            EXPECT_EQ(count, shipped ? 0u : 1u) << file << "\n" << written;
        }
    }
}

TEST_F(KelFileSelectTest, AQuickLoadLayoutHoldingNoSettingsIsNamedInTheLog) {
    const std::string warning = "[WARNING]:System\\QuickSaveLoad\\Layout.dat：設定がありません";
    const struct {
        std::string Layout;
        std::vector<std::string> Lines;
    } cases[] = {
        {"", {warning}},
        {std::string("\x1f\x8b\x08\x00=\xff\r\n\x00\x01", 10), {warning}},
        {"FileEmptyText=-\r\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Layout);
        Dir = TestData::ScratchDir();
        Start({}, {{"System\\QuickSaveLoad\\Layout.dat", c.Layout}});
        TKelSystemTestAccess::QuickSaves(Engine())->ChooseQuickLoadFile();
        std::vector<std::string> lines;
        for (const std::string& line : Game.Form->Context.Log.ErrorList.Items)
            lines.push_back(Encoding::SjisToUtf8(line));
        EXPECT_EQ(lines, c.Lines);
    }
}

TEST(KelQuickLoadFormat, DatesOutsideTheCalendarFormatEmpty) {
    TKelSaveHeader header;
    header.Descriptions = {"d0", "d1", "d2", "d3"};
    header.Excerpt = "ex";
    const std::string format = "[%%%4y/%%%MM/%%%dd %%%hh:%%%nn:%%%ss %%%yy|%%%name0%%%name3|%%%TEXT]";
    struct TCase {
        double Date;
        const char* Text;
    } cases[] = {
        {KelSaveData::EncodeDate(2001, 2, 3, 4, 5, 6), "[2001/02/03 04:05:06 01|d0d3|ex]"},
        {0, "[1899/12/30 00:00:00 99|d0d3|ex]"},
        {std::numeric_limits<double>::quiet_NaN(), "[// :: |d0d3|ex]"},
        {std::numeric_limits<double>::infinity(), "[// :: |d0d3|ex]"},
        {1e300, "[// :: |d0d3|ex]"},
        {-1e9, "[// :: |d0d3|ex]"},
    };
    for (const auto& c : cases) {
        header.Date = c.Date;
        EXPECT_EQ(KelQuickLoad::FormatSaveSlotText(format, &header), c.Text) << c.Date;
    }
    EXPECT_EQ(KelQuickLoad::FormatSaveSlotText(format, nullptr), format);
}

}  // namespace
