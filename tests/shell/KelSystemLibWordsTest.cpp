// The engine core as the program and the headless runner set it up: its interpreters understand
// the words of the effect, back-log, camera, sound and movie objects, and share the back-log store
// it owns.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "media/uSoundLib.h"
#include "objects/KelCameraLib.h"
#include "objects/KelGraphicLib.h"
#include "objects/KelLogdataLib.h"
#include "platform/Encoding.h"
#include "shell/HeadlessRunner.h"
#include "tests/support/TestData.h"
#include "writers/PackWriter.h"

namespace {

TEST(KelSystemWordsTest, TheInterpretersOfAHeadlessRunKnowTheObjectWords) {
    const std::string dir = TestData::ScratchDir();
    std::filesystem::create_directories(dir + "/GameData");
    const char* script =
        "@@reset\r\n@@top\r\n"
        "\\scp,log\r\n\\t,a,b,c,1,2\r\n"
        "\\scp,eff\r\n\\bg,0x123456\r\n"
        "\\scp,cam\r\n\\p,3,4,0\r\n"
        "\\scp,show\r\n\\pp,5,6\r\n"
        "\\scp,snd[2]\r\n\\t,1\r\n"
        "\\scp,dsnd[1]\r\n\\v,77\r\n"
        "\\wait,100000000\r\n";
    const std::vector<PackWriter::TEntry> entries = {
        {"System\\etc\\Game.dat", "GameTitle=w\r\nScreenWidth=64\r\nScreenHeight=48\r\nConfigStartupSkip=TRUE\r\n"},
        {"System\\etc\\Message.txt", "OK=OK\r\n"},
        {"startup.s", script},
    };
    std::ofstream(dir + "/GameData/data0.pack", std::ios::binary)
        << PackWriter::Pack(entries, PackWriter::TVersion::V20);
    {
        THeadlessGame game;
        std::string error;
        ASSERT_TRUE(game.Open(dir, error)) << error;
        // The checks below expect every word of the script to have run within these two frames,
        // before the long wait parks the routine.
        game.Run(2);
        TKelSystem& engine = *game.Engine;
        EXPECT_EQ(game.Form->Context.Log.ErrorList.Count(), 0)
            << Encoding::SjisToUtf8(game.Form->Context.Log.ErrorList[0]);
        ASSERT_NE(engine.LogData(), nullptr);
        // The one "\t" under "\scp,log" adds exactly one entry.
        EXPECT_EQ(engine.LogData()->Count, 1);
        // Both interpreters hold the same pointer to the engine's back-log store, so an entry
        // either script adds lands in one shared log.
        EXPECT_EQ(engine.GameScript()->Links.BackLog, engine.LogData());
        EXPECT_EQ(engine.SystemScript()->Links.BackLog, engine.LogData());
        // The script gave "\bg" only the six hex digits 0x123456; the stored colour reads back as
        // 0xFF123456, with the top byte set to 0xFF.
        EXPECT_EQ(KelGraphicLib::GraphicOf(*engine.GameScript())->Record.BackColor, 0xFF123456u);
        EXPECT_EQ(KelGraphicLib::CameraOf(*engine.GameScript())->TargetX, 3);
        // The movie is read from the runner, not through the engine core, yet still shows the
        // "\pp" left value of 5.
        EXPECT_EQ(game.Movie()->State().Left, 5);
        // The index in "snd[2]" picks the record, and "\t,1" sets that record's group to 1.
        EXPECT_EQ(engine.Sound()->Library()->SSound->Record(2).Group, 1u);
        EXPECT_EQ(engine.Sound()->Library()->DSound->Record(1).Volume, 77);
        // A reset of the whole game empties the back-log.
        engine.Reset("", "");
        EXPECT_EQ(engine.LogData()->Count, 0);
    }
}

}  // namespace
