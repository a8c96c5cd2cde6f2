// The back-log screen as a player meets it: a game scene (a full-screen background, two characters
// half transparent at their edges and a message window typing a line) with a full back-log of 256
// long entries (about 120 characters each, with a name header in the speaker's colour, a colour
// change and a ruby, in the installed gothic face at 24 pixels). Measured:
//   log256/first_open    the screen's first opening in a scene where it was never open (the frozen
//                        game screen, the layout of the visible entries, the first frame drawn and
//                        rendered); every iteration is a scene made anew, its making not timed
//   log256/reopen        opening it again in the same scene, as after a first look
//   log256/scroll_frame  one frame of scrolling by a wheel step (the entries laid out again, drawn
//                        and rendered)
// against the named baseline measured in the same run, log256/game_frame: an ordinary frame of the
// same scene (the script's step, the objects drawn and the frame rendered). Each is printed in
// milliseconds, as a share of a frame at 60 frames a second (16.7 ms) and as the ratio to the game
// frame. Only the entries that reach into the text area are typed (two of these, five or six lines
// each), so no figure grows with the back-log.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/BenchReport.h"
#include "foundation/PackLib.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uInputDevice.h"
#include "media/ARGB8888CellDrawLib.h"
#include "media/ARGB8888Font.h"
#include "media/ARGB8888Lib.h"
#include "media/MediaContext.h"
#include "objects/KelGraphicLib.h"
#include "objects/KelImageCommands.h"
#include "objects/KelLogdataLib.h"
#include "objects/KelMessageCommands.h"
#include "objects/KelScreenObjects.h"
#include "platform/Clock.h"
#include "platform/Encoding.h"
#include "platform/SystemFonts.h"
#include "platform/freetype/FreeTypeFonts.h"
#include "platform/headless/HeadlessInput.h"
#include "script/KelScriptLib.h"
#include "shell/KelLogLib.h"

namespace {

constexpr double kFrameMs = 1000.0 / 60;

const char* kLayout =
    "BGColor=$C0081020\r\nDefaultViewCount=4\r\nmsg.position=140,70\r\nmsg.TextSize=0,0,560,460\r\n"
    "msg.HitSize=0,0,560,460\r\nmsg.Space=16\r\nFont.Size=24,24\r\nFont.Pitch=0,16\r\nRuby.Size=12,12\r\n"
    "Ruby.Position=0,-14\r\nBorderLineColor=$60E8D8FF\r\nDivideNameFormat=[c,%%%actcolor]【%%%name】[c,$FFFFFFFF]\r\n"
    "no[0]=$30E86A8A,$FFFFE0E8,0,,花\r\nno[1]=$304A78C8,$FFE0ECFF,0,,空\r\n";

// The scene's objects: a background, two characters and a message window with a line it types.
const char* const kSceneStatements[] = {
    "\\gvar,img,bg,left,right",
    "\\gvar,msg,mw",
    "\\scp,bg",
    "\\l,\"bg.bmp\"",
    "\\e",
    "\\scp,left",
    "\\l,\"chara.bmp\"",
    "\\p,60,120,0,0",
    "\\e",
    "\\scp,right",
    "\\l,\"chara.bmp\"",
    "\\p,440,120,0,0",
    "\\e",
    "\\scp,mw",
    "\\ts,40,440,720,140",
    "\\t,風が強くなってきた。[c,$FFFFD080]あの雲[c,$FFFFFFFF]の向こうまで行ってみようか。",
    "\\msg",
};

// A picture of w x h in a smooth gradient whose alpha falls to 0 at the left and right edges when
// edges is set, as a BMP file.
std::string Picture(int32_t w, int32_t h, bool edges) {
    TARGB8888 picture;
    picture.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t edge = static_cast<uint32_t>(std::min({x, w - 1 - x, 32}) * 255 / 32);
            const uint32_t a = edges ? edge : 255;
            picture.FillRect(
                x, y, 1, 1,
                a << 24 | static_cast<uint32_t>(x * 255 / w) << 16 | static_cast<uint32_t>(y * 255 / h) << 8 | 0x60);
        }
    TMemoryStream bytes;
    picture.SaveToStream(&bytes);
    return bytes.AsString();
}

// A game interpreter with its compositor, the scene's objects, a full back-log and the layout in a
// pack made in memory.
struct TScene {
    TScene() {
        ARGB8888Font::Install(Media.Fonts, &Fonts);
        Media.Fonts.Slots[0].SetSystemFont(Encoding::Utf8ToSjis("ＭＳ ゴシック"), 1);
        Files["system\\log\\layout.dat"] = Encoding::Utf8ToSjis(kLayout);
        static const std::string background = Picture(800, 600, false), character = Picture(300, 480, true);
        Files["bg.bmp"] = background;
        Files["chara.bmp"] = character;
        Context.Packs.FileExistsHook = [this](const std::string& name) {
            return Files.count(ClassLib::LowerAscii(PackLib::NormalizePath(name))) > 0;
        };
        Context.Packs.LoadFileHook = [this](const std::string& name) -> std::unique_ptr<TMemoryStream> {
            auto it = Files.find(ClassLib::LowerAscii(PackLib::NormalizePath(name)));
            return it == Files.end() ? nullptr : std::make_unique<TMemoryStream>(it->second);
        };
        KelGraphicLib::Register(Kinds);
        KelScreenObjects::Register(Kinds);
        KelImageCommands::Register(Kinds);
        KelMessageCommands::Register(Kinds);
        Script.Kinds = &Kinds;
        TScriptLinks links;
        links.Context = &Context;
        links.Input = &Input;
        links.BackLog = &Data;
        links.Media = &Media;
        links.Clock = &FakeClock;
        Script.Setup(links);
        const std::string sentence = Encoding::Utf8ToSjis(
            "今日は[c,$FFFFD080]よく晴れて[c,$FFFFFFFF]いる。[rb,空,そら]が高くて、風も気持ちいい。");
        for (int32_t i = 0; i < TKelLogData::kEntryCount; ++i) {
            std::string text;
            for (int k = 0; k < 5; ++k)
                text += sentence;
            Data.Add(text, Encoding::Utf8ToSjis(i % 2 ? "花" : "空"), "", 0, 0, 255, 0);
        }
        Screen = std::make_unique<TKelLog>(Script);
        FakeClock.SleepMs(301);  // the input device's lock after it was made
        Input.Update();
        for (const char* statement : kSceneStatements)
            Script.ExecuteLine(Encoding::Utf8ToSjis(statement));
        // The line typed halfway, the pictures loaded and drawn once.
        for (int i = 0; i < 20; ++i)
            GameFrame();
        for (int32_t i = 0; i < Context.Log.ErrorList.Count(); ++i)
            std::fprintf(stderr, "scene: %s\n", Encoding::SjisToUtf8(Context.Log.ErrorList[i]).c_str());
    }
    ~TScene() {
        Screen.reset();
        Context.Packs.FileExistsHook = nullptr;
        Context.Packs.LoadFileHook = nullptr;
        ARGB8888Font::Install(Media.Fonts, nullptr);
    }
    // An ordinary frame of the game: the left character sways by two pixels, as the characters of a
    // game breathe, so that every frame redraws its part of the screen.
    void GameFrame() {
        Sway = !Sway;
        Script.ExecuteLine("\\scp,left");
        Script.ExecuteLine(Sway ? "\\p,62,120,0,0" : "\\p,60,120,0,0");
        FakeClock.SleepMs(16);
        Input.Update();
        Script.Execute(16, true);
        Script.Draw(0, true, 0xFFFF);
    }
    // A frame of the back-log screen, scrolled by the wheel's turn.
    void Frame(int32_t wheel) {
        if (wheel) Source.Wheel(wheel);
        FakeClock.SleepMs(16);
        Input.Update();
        Screen->Update(16);
        Screen->Draw();
    }

    TFakeClock FakeClock;
    TFreeTypeFonts Fonts;
    std::map<std::string, std::string> Files;
    TObjectKindRegistry Kinds;
    THeadlessInputSource Source;
    TInput Input{Source, FakeClock};
    TKelLogData Data;
    TGameContext Context;
    TMediaContext Media;
    TKelScript Script;
    std::unique_ptr<TKelLog> Screen;
    bool Sway = false;
};

TScene* Scene = nullptr;

void FirstOpen(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<TScene>();
        state.ResumeTiming();
        scene->Screen->Open(0);
        scene->Frame(0);
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
}

void Reopen(benchmark::State& state) {
    for (auto _ : state) {
        Scene->Screen->Close();
        Scene->Screen->Open(0);
        Scene->Frame(0);
    }
    state.counters["rows"] = Scene->Screen->Entries ? Scene->Screen->Entries->RowCount() : 0;
    state.counters["lines"] = Scene->Screen->Entries ? Scene->Screen->Entries->LineNumber : 0;
}

void Scroll(benchmark::State& state) {
    Scene->Screen->Open(0);
    Scene->Frame(0);
    int32_t turn = 120;
    for (auto _ : state) {
        Scene->Frame(turn);
        turn = -turn;  // up and down again, so that every frame lays entries out anew
    }
    Scene->Screen->Close();
}

void GameFrame(benchmark::State& state) {
    for (auto _ : state)
        Scene->GameFrame();
}

}  // namespace

int main(int argc, char** argv) {
    TScene scene;
    Scene = &scene;
    benchmark::RegisterBenchmark("log256/game_frame", GameFrame)->Unit(benchmark::kMillisecond);
    // A scene is made for every iteration: a bounded count keeps the run short.
    benchmark::RegisterBenchmark("log256/first_open", FirstOpen)->Unit(benchmark::kMillisecond)->Iterations(15);
    benchmark::RegisterBenchmark("log256/reopen", Reopen)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("log256/scroll_frame", Scroll)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    TTimeCollector collector(TTimeKind::Cpu);
    benchmark::RunSpecifiedBenchmarks(&collector);
    // A run of a fixed iteration count carries it in its name.
    if (const double t = collector.Time("log256/first_open/iterations:15"); t > 0)
        collector.Times["log256/first_open"] = t;
    const double base = collector.Time("log256/game_frame");
    std::printf(
        "\nshare = time / a frame at 60 frames a second (%.1f ms); ratio = time / log256/game_frame (%.3f ms)\n",
        kFrameMs, base);
    for (const char* name : {"log256/first_open", "log256/reopen", "log256/scroll_frame"}) {
        const double t = collector.Time(name);  // in the unit registered: ms
        if (t > 0)
            std::printf("%-20s %.3f ms   share %.1f %%   ratio %.2f\n", name, t, 100 * t / kFrameMs,
                        base > 0 ? t / base : 0.0);
    }
    benchmark::Shutdown();
    Scene = nullptr;
    return 0;
}
