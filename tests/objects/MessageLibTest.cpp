// The message window: the reveal against a fake clock (speeds, waits, full pages, the player's
// advance), the text fade, where the window draws its text, voices through a recording fake, the
// back-log and the auto mode's wait, the saved record, loads of half-typed pages and of damaged
// saves, and windows that scripts declare.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/PackLib.h"
#include "foundation/SystemConfigLib.h"
#include "media/ARGB8888CellDrawLib.h"
#include "media/ARGB8888Font.h"
#include "media/AnimationBmpWriter.h"
#include "media/MediaContext.h"
#include "media/uSoundLib.h"
#include "objects/KelLogdataLib.h"
#include "objects/KelScreenObjects.h"
#include "objects/MessageLayoutDump.h"
#include "objects/MessageLib.h"
#include "platform/ClassLib.h"
#include "platform/Encoding.h"
#include "platform/LittleEndian.h"
#include "script/KelGeneralCommands.h"
#include "script/uKelObjectKinds.h"
#include "tests/support/AnimationFixtures.h"
#include "tests/support/ContextFixture.h"
#include "tests/support/FontFixtures.h"
#include "tests/support/MessageFixtures.h"
#include "tests/support/ScriptHarness.h"
#include "tests/support/SoundFixtures.h"
#include "tests/support/TestData.h"

// Records print field by field, so that a failed comparison says which field differs.
void PrintTo(const TMessageRecord& r, std::ostream* out) {
    *out << "state " << int{r.State} << " vertical " << int{r.Vertical} << " font " << r.Font << "/" << r.PrevFont
         << " area " << r.AreaLeft << "," << r.AreaTop << "," << r.AreaRight << "," << r.AreaBottom << " pen " << r.PenX
         << "," << r.PenY << " pitch " << r.PitchX << "," << r.PitchY << "/" << r.PrevPitchX << "," << r.PrevPitchY
         << " size " << r.SizeW << "," << r.SizeH << "/" << r.PrevSizeW << "," << r.PrevSizeH << " read " << r.MainPos
         << " colour " << std::hex << r.Color << "/" << r.PrevColor << std::dec << " ruby size " << r.RubySizeW << ","
         << r.RubySizeH << " ruby colour " << std::hex << r.RubyColor << "/" << r.PrevRubyColor << std::dec
         << " ruby font " << r.RubyFont << " ruby pitch " << r.RubyPitchX << "," << r.RubyPitchY << " ruby offset "
         << r.RubyOffsetX << "," << r.RubyOffsetY << " wait " << r.WaitLeft << " speaker " << r.SpeakerName << " voice "
         << r.VoiceFile << " " << r.VoiceVolume << "," << r.VoiceSkipLevel << "," << r.VoiceStart << ","
         << r.VoiceAutoGain << " alpha " << r.TextAlpha << " fade " << r.FadeRate << "/" << r.FadeMagnitude
         << " margin " << r.Margin << " hanging " << r.HangingSet.size() << " bytes speed " << r.Speed
         << " auto-scroll " << int{r.AutoScroll} << " auto-wait " << int{r.AutoWait};
}

namespace {

using AnimationBmpWriter::TLayer;
using AnimationFixtures::Key;

// Converts the test's UTF-8 literals to the Shift-JIS bytes the window reads.
std::string Sj(const char* utf8) {
    return Encoding::Utf8ToSjis(utf8);
}

// Ten two-byte characters: a 96 x 32 page holds eight of them, four to a line (a line breaks
// before a character with less than two cells of room).
const std::string kTen = Sj("あいうえおかきくけこ");

// Counts the characters a window places (ruby not included).
class TGlyphCounter final : public IMessageLayoutObserver {
public:
    // Ruby glyphs add nothing, so the count is of main-text characters only.
    void GlyphPlaced(const TPlacedGlyph& glyph) override { Glyphs += glyph.Ruby ? 0 : 1; }
    void StateChanged(const std::string&) override {}
    int32_t Glyphs = 0;
};

// A window frame: a picture layer and motions "*Enable", "*Disable", "*OnScroll" and
// "*OffScroll"; the picture record named "*messurface" stands for the window's text.
std::string FrameAnimation() {
    // The layer and the image share the name, and the solid 4 x 4 picture is blue. A draw that
    // still shows blue therefore means the text did not take the picture's place.
    TLayer draw;
    draw.Name = "*messurface";
    draw.Keys[0] = Key(0, TABMPKind::Draw);
    AnimationBmpWriter::TFile file = AnimationFixtures::File({draw}, {AnimationFixtures::SolidPng(4, 4, 0xFF0000FF)});
    file.Images[0].Name = "*messurface";
    // The fixture's own motions are replaced by the four the window plays, each made of the one
    // layer.
    file.Motions.clear();
    for (const char* name : {"*Enable", "*Disable", "*OnScroll", "*OffScroll"})
        file.Motions.push_back({name, {draw}});
    return AnimationBmpWriter::Write(file);
}

class MessageLibTest : public ::testing::Test {
protected:
    void SetUp() override {
        FontFixtures::InstallMessageFonts(Fonts);
        // Names are lowered before lookup, and the Files keys are written in lower case, so a
        // lookup finds a file whatever case it is asked in. The voice case "VOICE\\Alice01.OGG"
        // relies on this.
        Context.Packs.FileExistsHook = [this](const std::string& n) {
            return Files.count(ClassLib::LowerAscii(n)) > 0;
        };
        Context.Packs.LoadFileHook = [this](const std::string& n) -> std::unique_ptr<TMemoryStream> {
            auto it = Files.find(ClassLib::LowerAscii(n));
            return it == Files.end() ? nullptr : std::make_unique<TMemoryStream>(it->second);
        };
        Files["frame.b"] = FrameAnimation();
        Files["voice\\alice01.ogg"] = "not heard by the fake";
        TSystemData& c = Context.Settings;
        // Speed 0 and zero auto waits, so that only what a test sets changes the timing.
        c.MessageSpeed = 0;
        c.AutoPlayWaitTime = c.AutoPlayClickTime = 0;
        // alice stands in actor list 3. That is why the voice calls say "voice of 3" and why
        // muting actor 3 silences her.
        c.ActorLists[3].Add("alice");
        Cells.SetScreenSize(200, 120);
    }

    // A shown window with a page of w x h pixels in the size of the test font, and its voices
    // recorded in Voice.
    ImageLib::TPtr<TMessageLib> Window(int32_t w = 96, int32_t h = 32) {
        // The window owns the recorder after the move. Voice keeps a plain pointer to it that is
        // valid while that window lives, and each call of Window replaces it.
        auto voice = std::make_unique<TRecordingVoice>();
        Voice = voice.get();
        auto window = ImageLib::Make<TMessageLib>(Context.Packs, nullptr, std::move(voice), &Log);
        window->WarningLog = &Context.Log;
        window->Fonts = &Fonts;
        window->Config = &Context.Settings;
        window->AutoModeWait = &AutoModeWait;
        // The page is w x h pixels, with 16 x 16 characters and 8 x 8 ruby.
        window->SetTextRect(0, 0, w, h);
        window->SetSize(16, 16);
        window->SetRubySize(8, 8);
        // Clearing and showing give a blank visible page. The calls this setup made on the
        // recorder are then dropped.
        window->ClearText();
        window->Show();
        Voice->Calls.clear();
        return window;
    }

    // Runs frames of ms each; the characters placed meanwhile.
    static int32_t Frames(TMessageLib& window, int32_t count, int32_t ms = 16) {
        // The counter is attached only for these frames, so glyphs placed by AddText or Advance
        // outside them are not counted.
        TGlyphCounter counter;
        window.Observer = &counter;
        for (int32_t i = 0; i < count; ++i)
            window.Update(255, ms);
        window.Observer = nullptr;
        return counter.Glyphs;
    }

    static std::vector<uint32_t> Pixels(const TMessageLib& window) {
        // Empty when no bitmap is active, so two windows that have drawn nothing compare equal.
        return window.TextBitmap.Active ? window.TextBitmap.Active->Pixels : std::vector<uint32_t>{};
    }

    static std::string Saved(TMessageLib& window) {
        TMemoryStream out;
        // A failed save counts as a test failure; the bytes are returned either way.
        EXPECT_TRUE(window.SaveToStream(&out));
        return out.AsString();
    }

    std::map<std::string, std::string> Files;
    TContextFixture Context;
    TFontTable Fonts;  // the text in font 0, the ruby in font 7
    TKelLogData Log;
    int32_t AutoModeWait = 0;  // the interpreter's wait the windows add to
    TRecordingVoice* Voice = nullptr;
    TARGB8888CellDraw Cells;
};

// ---- The reveal

TEST_F(MessageLibTest, CharactersComeAtTheEffectiveSpeed) {
    // Each case sets the speeds and types the Before text. It then counts the ten-character text's
    // characters both during AddText and over the frames.
    struct TCase {
        const char* What;
        int32_t OwnSpeed;
        bool UseConfig;
        int32_t ConfigSpeed;
        const char* Before;  // typed at once before the timed text
        int32_t FrameMs, FrameCount;
        int32_t Glyphs;
    };
    // At own speed 50, ten 16 ms frames give 160 ms, with characters at 50, 100 and 150: 3. The
    // configuration's 20 gives 160 / 20 = 8, and [spd,40] gives 4. One 75 ms frame at 10 gives 7.
    // Three 20 ms frames at 30 give 60 ms and 2, which needs each frame's remainder kept. Speed 0
    // in any form places all ten during AddText.
    const TCase cases[] = {
        {"own speed, one every 50 ms", 50, false, 30, "", 16, 10, 3},
        {"the configuration's speed", 50, true, 20, "", 16, 10, 8},
        {"a speed in the text wins", 50, true, 20, "[spd,40]", 16, 10, 4},
        {"a long frame reveals several", 10, false, 0, "", 75, 1, 7},
        {"the clock carries over between frames", 30, false, 0, "", 20, 3, 2},
        {"own speed 0 types at once", 0, false, 0, "", 16, 0, 10},
        {"configuration speed 0 types at once", 50, true, 0, "", 16, 0, 10},
        {"speed 0 earlier in the text types at once", 50, false, 0, "[spd,0]", 16, 0, 10},
    };
    for (const TCase& c : cases) {
        Context.Settings.MessageSpeed = c.ConfigSpeed;
        // 160 pixels of width keep all ten characters on one page, so no case stops at a full
        // page.
        auto window = Window(160, 32);
        window->OwnSpeed = c.OwnSpeed;
        window->UseConfigSpeed = c.UseConfig;
        // The Before text is flushed, so its command takes effect before the counted text begins.
        if (*c.Before) {
            window->AddText(c.Before);
            window->Flush();
        }
        // Characters typed at once are placed inside AddText, so the counter is attached around
        // that call too.
        TGlyphCounter counter;
        window->Observer = &counter;
        window->AddText(kTen);
        window->Observer = nullptr;
        EXPECT_EQ(counter.Glyphs + Frames(*window, c.FrameCount, c.FrameMs), c.Glyphs) << c.What;
    }
}

TEST_F(MessageLibTest, AWaitHoldsTheClockAndItsLastFrameRevealsNothing) {
    // At 10 ms a character, the first 16 ms frame places あ. The second frame reaches the wait,
    // places nothing more and loads 100 ms.
    auto window = Window();
    window->OwnSpeed = 10;
    window->AddText(Sj("あ[w,100]い"));
    EXPECT_EQ(Frames(*window, 2), 1);  // the second frame meets the wait
    EXPECT_EQ(window->WaitLeft, 100);
    EXPECT_EQ(Frames(*window, 7), 0);  // 7 x 16 ms run the wait out, the last frame with it
    EXPECT_EQ(window->WaitLeft, 0);
    // After the wait the window is still typing, and the next frame places い.
    EXPECT_EQ(window->GetState(), TMessageState::Printing);
    EXPECT_EQ(Frames(*window, 1), 1);

    // The player's advance skips a wait and costs no time.
    window->AddText(Sj("[w,500]う"));
    // One frame reaches the 500 ms wait.
    Frames(*window, 1);
    ASSERT_GT(window->WaitLeft, 0);
    // The advance ends the wait without a frame and places the rest, so the window is done.
    window->Advance(1);
    EXPECT_EQ(window->WaitLeft, 0);
    EXPECT_EQ(window->GetState(), TMessageState::Done);
}

TEST_F(MessageLibTest, AFullPageWaitsForTheAdvanceAndPlaysOnScroll) {
    auto window = Window();
    // The frame's motions let the test see *OnScroll and *OffScroll.
    ASSERT_TRUE(window->LoadImages("frame.b", "", "", "", "", false, false));
    window->Enable();
    window->OwnSpeed = 10;
    window->AddText(kTen);
    // 160 ms would reveal 16 characters, but the page holds 8.
    EXPECT_EQ(Frames(*window, 10), 8);
    EXPECT_EQ(window->GetState(), TMessageState::PageFull);
    EXPECT_EQ(window->GetCurrentMotionName(), "*OnScroll");
    EXPECT_EQ(Frames(*window, 10), 0) << "the page waits however long";

    window->Advance(0x100);  // not an input bit of the window
    EXPECT_EQ(window->GetState(), TMessageState::PageFull);
    // A real advance moves the page one line, 16 pixels, and typing resumes with the two
    // characters left.
    window->Advance(1);
    EXPECT_EQ(window->GetState(), TMessageState::Printing);
    EXPECT_EQ(window->PenY, 16) << "one line up";
    // The next character starts the *OffScroll motion.
    EXPECT_EQ(Frames(*window, 1), 1);
    EXPECT_EQ(window->GetCurrentMotionName(), "*OffScroll");
    EXPECT_EQ(Frames(*window, 2), 1);
    EXPECT_EQ(window->GetState(), TMessageState::Done);
    window->Advance(1);  // nothing left: nothing happens
    EXPECT_EQ(window->GetState(), TMessageState::Done);
}

TEST_F(MessageLibTest, AdvanceWhileTypingShowsTheWholeTextScrollingFullPages) {
    auto window = Window();
    window->OwnSpeed = 10;
    // SetFadeTime(1000) gives 1024 units a second, the FadeRate checked below.
    window->SetFadeTime(1000);
    // Disabling starts a fade out, which the advance must undo.
    window->Disable();
    window->AddText(kTen);
    EXPECT_EQ(Frames(*window, 1), 1);
    TGlyphCounter counter;
    window->Observer = &counter;
    // The advance places the remaining nine, passing the full page. It ends done, opaque, fading
    // in at the full rate, with the reveal clock reset.
    window->Advance(1);
    window->Observer = nullptr;
    EXPECT_EQ(counter.Glyphs, 9);
    EXPECT_EQ(window->GetState(), TMessageState::Done);
    EXPECT_EQ(window->TextAlpha, MessageLib::kOpaqueText);
    EXPECT_EQ(window->FadeRate, 1024);
    EXPECT_EQ(window->RevealClock, 0);
}

TEST_F(MessageLibTest, TheAutoModeWaitsForEachCharacterAndEachFullPage) {
    // Each character adds 30 ms and a full page adds 700 ms; the window's own speed does not
    // count.
    Context.Settings.AutoPlayWaitTime = 30;
    Context.Settings.MessageSpeed = 20;  // the larger of the two counts
    Context.Settings.AutoPlayClickTime = 700;
    for (bool on : {false, true}) {
        auto window = Window();
        window->SetAutoWait(on);
        window->OwnSpeed = 10;
        AutoModeWait = 0;
        window->AddText(kTen);
        Frames(*window, 20);
        ASSERT_EQ(window->GetState(), TMessageState::PageFull);
        // With the auto wait on: eight characters at 30 ms and one full page at 700 ms, 940 ms in
        // all. With it off, nothing is added.
        EXPECT_EQ(AutoModeWait, on ? 8 * 30 + 700 : 0) << on;
    }
}

// ---- Fading

TEST_F(MessageLibTest, TheTextFadesWithOpenCloseShowAndHide) {
    auto window = Window();
    // Closing fades only while a "*Disable" motion plays; without one the window hides at once.
    window->Disable();
    EXPECT_EQ(window->TextAlpha, 0);
    ASSERT_TRUE(window->LoadImages("frame.b", "", "", "", "", false, false));
    // 1024 units of alpha over 500 ms.
    window->SetFadeTime(500);  // 2048 units a second
    // Hiding keeps the alpha at 0.
    window->Hide();
    EXPECT_EQ(window->TextAlpha, 0);
    window->Enable();
    // Enabling starts a fade in with a first step of 2.
    EXPECT_EQ(window->TextAlpha, 2);
    window->Update(255, 250);
    // 250 ms at 2048 a second adds 512.
    EXPECT_EQ(window->TextAlpha, 2 + 512);
    window->Update(255, 5000);
    // The alpha stops at 1024, opaque.
    EXPECT_EQ(window->TextAlpha, 1024);
    window->Disable();
    // Disabling starts the fade out with a first step of 2 down.
    EXPECT_EQ(window->TextAlpha, 1022);
    window->Update(255, 100);
    // 100 ms at 2048 a second is 204.8, taken as 204.
    EXPECT_EQ(window->TextAlpha, 1022 - 204);
    window->Update(255, 2000);  // at most a second counts
    // The alpha does not go below 0.
    EXPECT_EQ(window->TextAlpha, 0);
    window->Show();
    // Show sets the alpha to opaque at once, without a fade.
    EXPECT_EQ(window->TextAlpha, 1024);

    // Clearing the text fades it out; new text opens an enabled window again.
    window->ClearText();
    EXPECT_EQ(window->TextAlpha, 0);
    EXPECT_EQ(window->FadeRate, -2048);
    // New text in an enabled window turns the rate back to fading in.
    window->AddText(Sj("あ"));
    EXPECT_EQ(window->FadeRate, 2048);
    window->Update(255, 1);
    // One millisecond moves the alpha from 0 to 4.
    EXPECT_EQ(window->TextAlpha, 4);

    // Without a fade time a fade is over within a millisecond.
    window->SetFadeTime(0);
    window->Disable();
    // With no fade time, the alpha reaches 0 within one 1 ms frame.
    window->Update(255, 1);
    EXPECT_EQ(window->TextAlpha, 0);
}

// ---- Drawing

TEST_F(MessageLibTest, AWindowWithoutPictureDrawsItsInkedTextAboveItself) {
    // Each case prepares a window with two inked characters, then looks for a draw command of its
    // text bitmap.
    struct TCase {
        const char* What;
        void (*Prepare)(TMessageLib&);
        uint32_t Mask;
        bool Drawn;
    };
    // Mask 0x100 does not select the window, and a cleared window has no ink, so neither is drawn.
    // An alpha of 0 is not drawn, but 512 is.
    const TCase cases[] = {
        {"shown text", [](TMessageLib&) {}, 1, true},
        {"faded out", [](TMessageLib& w) { w.TextAlpha = 0; }, 1, false},
        {"masked", [](TMessageLib&) {}, 0x100, false},
        {"nothing inked", [](TMessageLib& w) { w.ClearText(), w.Show(); }, 1, false},
        {"half faded", [](TMessageLib& w) { w.TextAlpha = 512; }, 1, true},
    };
    for (const TCase& c : cases) {
        auto window = Window();
        // A 64 x 32 text area at 10,20 inside a window at 30,40; the draw then adds 3,4.
        window->SetTextRect(10, 20, 74, 52);
        window->MoveTo(30, 40, 5, 0);
        window->Update(255, 0);
        window->AddText(Sj("あい"));
        window->Flush();
        c.Prepare(*window);
        Cells.Clear();
        window->Draw(&Cells, c.Mask, 3, 4);
        // Rendering fills the band lists that the loop below reads.
        Cells.Render(0xFF000000, false, 0x7FFFFFFF);
        const TCellDrawCommand* text = nullptr;
        // Every band is scanned; if several commands draw the text bitmap, the last one found is
        // kept.
        for (int32_t b = 0; b < Cells.BandCount(); ++b)
            for (int32_t i = 0; i < Cells.LastList(b).Count; ++i)
                if (Cells.LastList(b).Entries[static_cast<size_t>(i)].Image == &window->TextBitmap)
                    text = &Cells.LastList(b).Entries[static_cast<size_t>(i)];
        ASSERT_EQ(text != nullptr, c.Drawn) << c.What;
        if (!text) continue;
        // At the window, the area and the inked corner, from the inked corner to two pixels past
        // the last glyph.
        EXPECT_EQ(text->X1, 30 + 10 + 3) << c.What;
        EXPECT_EQ(text->Y1, 40 + 20 + 4) << c.What;
        // Two 16 x 16 glyphs side by side are 32 wide and 16 high; two pixels more give 34 and 18.
        EXPECT_EQ(text->Right, 34) << c.What;
        EXPECT_EQ(text->Bottom, 18) << c.What;
        EXPECT_EQ(text->Layer, 15) << c.What;
        // The alpha of 0..1024 is scaled to 0..255, so 1024 gives 255 and 512 gives 127.
        EXPECT_EQ(text->Alpha, window->TextAlpha * 255u / 1024) << c.What;
        EXPECT_EQ(text->Mode, uint32_t{bmBlend}) << c.What;
    }
}

TEST_F(MessageLibTest, AWindowWithAPictureShowsItsTextThroughTheMessageLayers) {
    auto window = Window();
    // With a frame loaded, the text is drawn through the frame's "*messurface" layer.
    ASSERT_TRUE(window->LoadImages("frame.b", "", "", "", "", false, false));
    window->Enable();
    window->AddText(Sj("あ"));
    window->Flush();
    window->Update(255, 16);
    Cells.Clear();
    window->Draw(&Cells, 1, 0, 0);
    EXPECT_EQ(Cells.CommandCount(), 1) << "the frame's layer, no draw of the window's own";
    Cells.Render(0xFF000000, false, 0x7FFFFFFF);
    // The layer shows the text bitmap, not the blue placeholder: white glyph pixels at the top
    // left, nothing blue.
    const TARGB8888& frame = *Cells.FrameBuffer;
    // Blue and red channels both above 0xF0 at the top-left pixel mean a white glyph, not the pure
    // blue picture.
    EXPECT_GT(frame.ScanLine(0)[0] & 0xFF, 0xF0u);
    EXPECT_GT(frame.ScanLine(0)[0] >> 16 & 0xFF, 0xF0u);
    // No pixel in the 64 x 32 corner may show the picture's blue.
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_NE(frame.ScanLine(y)[x] & 0xFFFFFF, 0x0000FFu) << x << "," << y;
}

// ---- Voices and the back-log

TEST_F(MessageLibTest, VoicesPlayOnTheWindowsStreamForTheSpeakersChannel) {
    struct TCase {
        const char* What;
        const char* File;
        bool Play;
        void (*Prepare)(TSystemData&, TMessageLib&, TRecordingVoice&);
        bool Result;
        const char* Stored;
        std::vector<std::string> Calls;
    };
    // The whole sequence runs as follows. It stops the window's stream 5 and loads with actor 3.
    // It sets volume 100 with no fade, seeks to the start, then sets silence skip and auto gain
    // and plays. The volume is 200 x 128 / 255 = 100.39, taken as 100.
    const std::vector<std::string> played = {"stop 5",
                                             "load 5 voice\\alice01.ogg as voice of 3",
                                             "volume 5 100 in 0",
                                             "seek 5 1500",
                                             "skip silence 5 40",
                                             "auto gain 5 90",
                                             "play 5"};
    // Muting actor 3, skipping, or not playing leaves only the stop, while muting actor 31 does
    // not touch alice. A load that fails stops after the load and returns false. A file no pack
    // holds fails before any call. In every case the stored file becomes the one asked for.
    const TCase cases[] = {
        {"played", "voice\\alice01.ogg", true, [](TSystemData&, TMessageLib&, TRecordingVoice&) {}, true,
         "voice\\alice01.ogg", played},
        {"found whatever the case",
         "VOICE\\Alice01.OGG",
         true,
         [](TSystemData&, TMessageLib&, TRecordingVoice&) {},
         true,
         "VOICE\\Alice01.OGG",
         {"stop 5", "load 5 VOICE\\Alice01.OGG as voice of 3", "volume 5 100 in 0", "seek 5 1500", "skip silence 5 40",
          "auto gain 5 90", "play 5"}},
        {"speaker muted",
         "voice\\alice01.ogg",
         true,
         [](TSystemData& c, TMessageLib&, TRecordingVoice&) { c.ActorMute[3] = 1; },
         true,
         "voice\\alice01.ogg",
         {"stop 5"}},
        {"another speaker's mute", "voice\\alice01.ogg", true,
         [](TSystemData& c, TMessageLib&, TRecordingVoice&) { c.ActorMute[31] = 1; }, true, "voice\\alice01.ogg",
         played},
        {"skipping",
         "voice\\alice01.ogg",
         true,
         [](TSystemData& c, TMessageLib&, TRecordingVoice&) { c.Skipping = true; },
         true,
         "voice\\alice01.ogg",
         {"stop 5"}},
        {"kept for the back-log only",
         "voice\\alice01.ogg",
         false,
         [](TSystemData&, TMessageLib&, TRecordingVoice&) {},
         true,
         "voice\\alice01.ogg",
         {"stop 5"}},
        {"no start, no skip",
         "voice\\alice01.ogg",
         true,
         [](TSystemData&, TMessageLib& w, TRecordingVoice&) { w.SetVoiceStart(0), w.SetVoiceSkipLevel(0); },
         true,
         "voice\\alice01.ogg",
         {"stop 5", "load 5 voice\\alice01.ogg as voice of 3", "volume 5 100 in 0", "auto gain 5 90", "play 5"}},
        {"a file that does not decode",
         "voice\\alice01.ogg",
         true,
         [](TSystemData&, TMessageLib&, TRecordingVoice& v) { v.Loads = false; },
         false,
         "voice\\alice01.ogg",
         {"stop 5", "load 5 voice\\alice01.ogg as voice of 3"}},
        {"a file no pack holds",
         "voice\\nobody.ogg",
         true,
         [](TSystemData&, TMessageLib&, TRecordingVoice&) {},
         false,
         "voice\\nobody.ogg",
         {}},
        {"no file", "", true, [](TSystemData&, TMessageLib&, TRecordingVoice&) {}, true, "", {}},
    };
    for (const TCase& c : cases) {
        // Reset for each case, since Prepare changes the shared settings.
        Context.Settings.ActorVolume[3] = 200;
        Context.Settings.ActorMute = {};
        Context.Settings.Skipping = false;
        auto window = Window();
        window->SetSoundChannel(5);
        window->SetSpeakerName("Alice");
        window->SetVoiceVolume(128);  // 200 x 128 div 255
        window->SetVoiceStart(1500);
        window->SetVoiceSkipLevel(40);
        window->SetVoiceAutoGain(90);
        // The earlier name shows that each call replaces the stored file.
        window->VoiceFile = "earlier.ogg";
        c.Prepare(Context.Settings, *window, *Voice);
        EXPECT_EQ(window->PlayVoice(c.File, c.Play), c.Result) << c.What;
        EXPECT_EQ(window->VoiceFile, c.Stored) << c.What;
        EXPECT_EQ(Voice->Calls, c.Calls) << c.What;
    }
    Context.Settings.Skipping = false;
}

TEST_F(MessageLibTest, ClearingTheTextFadesTheSpeakersVoicesButLoadingDoesNot) {
    auto window = Window();
    window->SetSpeakerName("alice");
    // Playing needs the speaker's actor, and alice is in list 3.
    ASSERT_TRUE(window->PlayVoice("voice\\alice01.ogg", true));
    Voice->Calls.clear();
    window->AddText(Sj("あ"));
    // Clearing text while a voice is held fades actor 3's voices over 500 ms and forgets the file.
    window->ClearText();
    EXPECT_EQ(Voice->Calls, (std::vector<std::string>{"fade voices of 3 in 500"}));
    EXPECT_EQ(window->VoiceFile, "");

    // Another speaker's channel; a window without voices clears quietly.
    Voice->Calls.clear();
    // bob stands in no list and his channel is 31. The calls show that changing the text area
    // fades the speaker's voices just as clearing does.
    window->SetSpeakerName("bob");
    window->SetTextRect(0, 0, 32, 32);
    EXPECT_EQ(Voice->Calls, (std::vector<std::string>{"fade voices of 31 in 500"}));
    // Without its voice object, the window clears without any call.
    window->Voices.reset();
    window->ClearText();

    // Window() points Voice at the new target's recorder, so the check below sees only the load's
    // calls.
    auto target = Window();
    const std::string saved = Saved(*window);
    TMemoryStream in(saved);
    ASSERT_TRUE(target->LoadFromStream(&in));
    EXPECT_TRUE(Voice->Calls.empty());
}

TEST_F(MessageLibTest, FinishedMessagesGoToTheBackLogWithTheirVoice) {
    auto window = Window();
    window->SetSpeakerName("alice");
    window->SetVoiceVolume(300);  // held to 255
    window->SetVoiceStart(20);
    window->SetVoiceAutoGain(7);
    // Passing false keeps the voice for the back-log without playing it.
    window->PlayVoice("voice\\alice01.ogg", false);
    window->AddText(Sj("こんにちは\r\n"));
    // Logging the page empties the log copy.
    window->AddToLog();
    EXPECT_EQ(window->LogCopy, "");
    ASSERT_EQ(Log.Count, 1);
    // The entry keeps the commands that started the page, so that it shows in the page's style.
    EXPECT_EQ(Log.GetText(0).substr(0, 7), "[p,0,0]");
    // The plain text drops the commands and the line break.
    EXPECT_EQ(Log.GetPlainText(0), Sj("こんにちは"));
    EXPECT_EQ(Log.GetName(0), "alice");
    EXPECT_EQ(Log.GetVoice(0), "voice\\alice01.ogg");
    // The entry holds the voice start as its first value, the volume as held, and the auto gain as
    // its fourth value.
    EXPECT_EQ(Log.GetValue1(0), 20);
    EXPECT_EQ(Log.GetVolume(0), 255);
    EXPECT_EQ(Log.GetValue4(0), 7);

    // Commands alone make no entry, and are gone all the same.
    window->SetColor(0xFFFF0000);
    // A page of commands alone makes no entry but still empties the log copy.
    window->AddToLog();
    EXPECT_EQ(Log.Count, 1);
    EXPECT_EQ(window->LogCopy, "");
    window->AddText("abc");
    // With no back-log, the copy is still emptied and nothing is written.
    window->Log = nullptr;
    window->AddToLog();
    EXPECT_EQ(window->LogCopy, "");
    EXPECT_EQ(Log.Count, 1);
}

// ---- The record

TEST_F(MessageLibTest, TheRecordHoldsEveryFieldAtItsOffset) {
    // Every field gets its own value, so a swapped offset shows in the checks.
    TMessageRecord r;
    r.State = 2;
    r.Vertical = 1;
    r.Font = 3, r.PrevFont = 4;
    r.AreaLeft = 5, r.AreaTop = 6, r.AreaRight = 7, r.AreaBottom = 8;
    r.PenX = 9, r.PenY = 10;
    r.PitchX = 11, r.PitchY = 12, r.PrevPitchX = 13, r.PrevPitchY = 14;
    r.SizeW = 15, r.SizeH = 16, r.PrevSizeW = 17, r.PrevSizeH = 18;
    r.MainPos = 19;
    r.Color = 0xAABBCCDD, r.PrevColor = 21;
    r.RubySizeW = 22, r.RubySizeH = 23;
    r.RubyColor = 24, r.PrevRubyColor = 25;
    r.RubyFont = 26;
    r.RubyPitchX = 27, r.RubyPitchY = 28;
    r.RubyOffsetX = 29, r.RubyOffsetY = -30;
    r.WaitLeft = 31;
    r.SpeakerName = "alice";
    r.VoiceFile = std::string(200, 'v');  // cut to 127 bytes
    r.VoiceVolume = 32, r.VoiceSkipLevel = 33, r.VoiceStart = 34, r.VoiceAutoGain = 35;
    r.TextAlpha = 36, r.FadeRate = -37, r.FadeMagnitude = 38;
    r.Margin = 39;
    r.HangingSet = "(";
    r.Speed = 40;
    r.AutoScroll = 1;
    r.AutoWait = 1;
    // The writer is sized to the record. The fields fill 540 bytes, and the rest must stay zero.
    TRecordWriter w(TMessageRecord::kSize);
    r.Write(w);
    ASSERT_EQ(w.Size(), 668);
    TMemoryStream out;
    w.WriteTo(out);
    const uint8_t* b = out.Memory();
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(b[1], 1);
    // The 32-bit fields lie four bytes apart from offset 2: font at 2, previous font at 6, area
    // from 10 to 22, pen at 26 and 30, on to the wait at 114. The speaker name takes 118 to 245 as
    // a length byte and 127 bytes. The voice file takes 246 to 373, and the voice values follow
    // from 374. The hanging set takes 406 to 533, and the speed sits at 534. Negative values
    // appear in two's complement, as in 0u - 30.
    const struct {
        size_t Offset;
        uint32_t Value;
    } fields[] = {{2, 3},    {6, 4},    {10, 5},        {22, 8},          {26, 9},   {30, 10},  {34, 11},  {42, 13},
                  {50, 15},  {58, 17},  {66, 19},       {70, 0xAABBCCDD}, {74, 21},  {78, 22},  {86, 24},  {90, 25},
                  {94, 26},  {98, 27},  {106, 29},      {110, 0u - 30},   {114, 31}, {374, 32}, {378, 33}, {382, 34},
                  {386, 35}, {390, 36}, {394, 0u - 37}, {398, 38},        {402, 39}, {534, 40}};
    for (const auto& f : fields)
        EXPECT_EQ(LittleEndian::Get32(b + f.Offset), f.Value) << f.Offset;
    // Each string is a length byte followed by its bytes.
    EXPECT_EQ(b[118], 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 119), 5), "alice");
    // The 200-byte voice name is cut to 127.
    EXPECT_EQ(b[246], 127);
    EXPECT_EQ(b[406], 1);
    EXPECT_EQ(b[407], '(');
    // The two flags sit at 538 and 539 as single bytes.
    EXPECT_EQ(b[538], 1);
    EXPECT_EQ(b[539], 1);
    for (size_t i = 540; i < 668; ++i)
        ASSERT_EQ(b[i], 0) << i;

    TRecordReader reader(out.Data);
    TMessageRecord back;
    back.Read(reader);
    // The record read back equals the written one once the voice file is cut as the save cut it.
    r.VoiceFile.resize(127);
    EXPECT_EQ(back, r);
}

TEST_F(MessageLibTest, ANewOrClearedWindowHasTheDefaultRecord) {
    // A window made without the fixture's helper, given only a configuration.
    auto window = ImageLib::Make<TMessageLib>(Context.Packs);
    window->Config = &Context.Settings;
    EXPECT_EQ(window->MakeRecord(), TMessageRecord{});
    EXPECT_FALSE(window->IsVisible());

    // Everything the window was given goes, except the own speed, the speed switch, the fade time,
    // the auto-gain level and the previous pitch.
    window->SetTextRect(0, 0, 64, 32);
    window->SetFadeTime(250);
    window->OwnSpeed = 20;
    window->UseConfigSpeed = 1;
    window->SetVoiceAutoGain(9);
    window->SetPitch(3, 4);
    window->SetSpeakerName("alice");
    window->SetAutoWait(true);
    window->SetHangingSet("(");
    window->AddText(kTen);
    window->Flush();
    window->Show();
    // Clear resets the record. SetFadeTime(250) keeps 1024 over 250 ms, 4096 a second, as the
    // magnitude and as the outgoing rate.
    window->Clear();
    TMessageRecord expected;
    expected.FadeMagnitude = 4096;
    expected.FadeRate = -4096;
    expected.VoiceAutoGain = 9;
    expected.PrevPitchX = 3, expected.PrevPitchY = 4;
    EXPECT_EQ(window->MakeRecord(), expected);
    EXPECT_EQ(window->OwnSpeed, 20);
    EXPECT_EQ(window->UseConfigSpeed, 1);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(window->MainText, "");
    // With no text left, one frame finds nothing to type and the window is done.
    window->Update(255, 16);
    EXPECT_EQ(window->GetState(), TMessageState::Done);
}

// ---- Loading

TEST_F(MessageLibTest, AHalfTypedPageLoadsAsItWasSaved) {
    struct TCase {
        const char* What;
        int32_t Width, Height;
        bool Vertical;
        const char* Text;
        int32_t Frames;  // of 16 ms at 10 ms a character; -1: to the full page, turned once
        const char* Hanging;
        TMessageState State;  // when saved
        int32_t Glyphs;       // placed when saved
    };
    // The cases cover style commands and ruby before the read position, a full page, and a page
    // turned once. They also cover vertical writing with its own hanging character, a wait in
    // progress, and earlier styles that a later [s] and [c] return to.
    const TCase cases[] = {
        {"style commands before the read position", 96, 64, false,
         "あ[c,$FFFF0000]い[s,12,12]う[rb,漢字,かんじ]え[c]お[pi,2,20]かきくけこさしすせそ", 4, nullptr,
         TMessageState::Printing, 5},
        {"a page full and waiting", 96, 32, false, "あいうえおかきくけこ", 20, nullptr, TMessageState::PageFull, 8},
        {"a page turned by the player", 96, 32, false, "あいうえおかきくけこたちつてと", -1, nullptr,
         TMessageState::Printing, 9},
        {"vertical writing with its own hanging set", 48, 64, true, "あいう（えおかきく）けこ", 3, "（",
         TMessageState::Printing, 3},
        {"a wait running", 96, 64, false, "あい[w,1000]うえ", 3, nullptr, TMessageState::Printing, 2},
        {"previous styles to go back to", 96, 64, false, "[s,12,12][c,$FF00FF00]あ[s,14,14][c,$FF0000FF]いう[s][c]え",
         2, nullptr, TMessageState::Printing, 3},
    };
    for (const TCase& c : cases) {
        auto original = Window(c.Width, c.Height);
        original->SetVertical(c.Vertical);
        // The hanging set is given in Shift-JIS, like the text.
        if (c.Hanging) original->SetHangingSet(Sj(c.Hanging));
        original->OwnSpeed = 10;
        original->SetSpeakerName("alice");
        // Passing false stores the voice without playing it, so the save carries the file name.
        original->PlayVoice("voice\\alice01.ogg", false);
        original->AddText(Sj(c.Text));
        int32_t glyphs = 0;
        // A frame count of -1 fills the page in 20 frames, turns it with one advance and types one
        // more frame.
        if (c.Frames >= 0) {
            glyphs = Frames(*original, c.Frames);
        } else {
            glyphs = Frames(*original, 20);
            original->Advance(1);
            glyphs += Frames(*original, 1);
        }
        ASSERT_EQ(original->GetState(), c.State) << c.What;
        ASSERT_EQ(glyphs, c.Glyphs) << c.What;
        const std::string saved = Saved(*original);
        original->Update(255, 1);  // as the load ends with a frame of 1 ms

        // An 8 x 8 window, so the load must bring back the text area and the bitmap size itself.
        auto loaded = Window(8, 8);
        TMemoryStream in(saved);
        ASSERT_TRUE(loaded->LoadFromStream(&in)) << c.What;
        // The load reads exactly the bytes the save wrote.
        EXPECT_EQ(in.Remaining(), 0) << c.What;
        EXPECT_EQ(loaded->MakeRecord(), original->MakeRecord()) << c.What;
        EXPECT_EQ(loaded->MainText, original->MainText) << c.What;
        EXPECT_EQ(loaded->LogCopy, original->LogCopy) << c.What;
        // The text bitmaps must match pixel for pixel, so the load redraws the characters already
        // placed.
        EXPECT_EQ(Pixels(*loaded), Pixels(*original)) << c.What;

        // Both type the rest the same way.
        std::string dumps[2];
        // Both windows run the same steps until done, up to 100 times: an advance, then a 16 ms
        // frame. A layout dump records what each one places.
        TMessageLib* windows[2] = {original.get(), loaded.get()};
        for (int i = 0; i < 2; ++i) {
            TMessageLayoutDump dump(*windows[i]);
            for (int f = 0; f < 100 && windows[i]->GetState() != TMessageState::Done; ++f) {
                windows[i]->Advance(1);
                windows[i]->Update(255, 16);
            }
            dumps[i] = dump.Text();
        }
        // Equal dumps mean the loaded window resumes with the same position, pen, styles and wait.
        EXPECT_EQ(dumps[1], dumps[0]) << c.What;
        EXPECT_EQ(Pixels(*loaded), Pixels(*original)) << c.What;
    }
}

TEST_F(MessageLibTest, DamagedSavesLeaveAClearedWindow) {
    auto source = Window();
    source->AddText(kTen);
    source->Update(255, 16);
    const std::string saved = Saved(*source);
    const size_t textsAt = static_cast<size_t>(TImageRecord::kSize) + 16 * 2;  // no effect texts, no slots
    // The save is cut at nothing, inside the image record, and at the start of the message record.
    // It is also cut one byte short of the 668-byte record and one byte short of the whole save.
    for (size_t size : {size_t{0}, size_t{100}, textsAt, textsAt + 667, saved.size() - 1}) {
        // Each target first gets text of its own, so the checks show that a failed load clears it.
        auto window = Window();
        window->AddText(Sj("まえ"));
        window->Flush();
        TMemoryStream in(saved.substr(0, size));
        EXPECT_FALSE(window->LoadFromStream(&in)) << size;
        EXPECT_EQ(window->MakeRecord(), TMessageRecord{}) << size;
        EXPECT_EQ(window->MainText, "") << size;
        EXPECT_TRUE(window->InkEmpty()) << size;
        EXPECT_FALSE(window->IsVisible()) << size;
        EXPECT_EQ(window->SuppressVoiceStop, 0) << size;
    }
    auto window = Window();
    // A null stream fails as well.
    EXPECT_FALSE(window->LoadFromStream(nullptr));
}

TEST_F(MessageLibTest, OddRecordsLoadIntoSafeWindows) {
    // The record of a window, with fields changed as a damaged or hostile save might have them.
    auto source = Window();
    source->AddText(kTen);
    source->Flush();
    const std::string saved = Saved(*source);
    const size_t at = static_cast<size_t>(TImageRecord::kSize) + 16 * 2;
    // Writes v little-endian into the four bytes at offset.
    auto put = [](std::string& s, size_t offset, int32_t v) {
        for (int i = 0; i < 4; ++i)
            s[offset + static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
    };
    struct TCase {
        const char* What;
        size_t Offset;  // in the record; 0 is the state byte
        int32_t Value;
        int32_t Width, Height;  // of the text bitmap after the load
        bool Warned;
    };
    // Offsets follow the record layout: 10 and 18 are the area's left and right edges, and 66 is
    // the read position. 390 is the alpha and 398 the fade magnitude. A million-pixel width and a
    // left edge at INT32_MIN both hold the bitmap to 4096 wide and log a warning. A negative width
    // gives a 4 x 4 bitmap without a warning.
    const TCase cases[] = {
        {"a text area of a million pixels a side", 18, 1000000, 4096, 32, true},
        {"a text area of negative width", 18, -64, 4, 4, false},
        {"a text area from the least integer", 10, INT32_MIN, 4096, 32, true},
        {"a read position past the text", 66, INT32_MAX, 96, 32, false},
        {"a negative read position", 66, -5, 96, 32, false},
        {"an unknown state", 0, 9, 96, 32, false},
        {"an alpha past opaque", 390, INT32_MAX, 96, 32, false},
        {"a negative fade magnitude", 398, INT32_MIN, 96, 32, false},
    };
    for (const TCase& c : cases) {
        std::string bytes = saved;
        if (c.Offset == 0)
            bytes[at] = static_cast<char>(c.Value);
        else
            put(bytes, at + c.Offset, c.Value);
        // Each case starts from an empty error log, so Warned reflects that case alone.
        Context.Log.ClearErrorLog();
        auto window = Window();
        TMemoryStream in(bytes);
        // The load succeeds in each case. The checks below then require the read position within
        // the text, the alpha within 0..opaque and a known state.
        ASSERT_TRUE(window->LoadFromStream(&in)) << c.What;
        EXPECT_EQ(window->TextBitmap.Width(), c.Width) << c.What;
        EXPECT_EQ(window->TextBitmap.Height(), c.Height) << c.What;
        EXPECT_EQ(Context.Log.ErrorList.Count() > 0, c.Warned) << c.What;
        EXPECT_LE(static_cast<size_t>(window->MainPos), window->MainText.size()) << c.What;
        EXPECT_GE(window->TextAlpha, 0) << c.What;
        EXPECT_LE(window->TextAlpha, MessageLib::kOpaqueText) << c.What;
        EXPECT_LE(static_cast<uint8_t>(window->GetState()), 2) << c.What;
        // It still runs, draws and saves.
        window->Update(255, 16);
        window->Draw(&Cells, 1, 0, 0);
        window->Enable();
        window->Update(255, 16);
        Saved(*window);
    }
}

TEST_F(MessageLibTest, ATextThatWouldPassWhatASaveKeepsIsRefusedAndAFullPageLoadsWhole) {
    // A save once kept only the first 65535 bytes of such a page, and its log copy only its length
    // modulo 65536.
    auto window = Window(256, 256);
    window->OwnSpeed = 10;
    std::string text;
    // Grows the text by ten characters, 20 bytes, at a time while the window reports room for the
    // next piece.
    while (window->HasRoomFor(text.size() + kTen.size()))
        text += kTen;
    ASSERT_TRUE(window->AddText(text));
    window->Update(255, 16);
    const std::string page = window->MainText, copy = window->LogCopy;
    // At least one of the page and the log copy lies within one piece of the limit.
    EXPECT_GT(std::max(page.size(), copy.size()), MessageLib::kMaxSavedText - kTen.size());
    // Both refused additions leave the page and the copy unchanged.
    EXPECT_FALSE(window->AddText(kTen));
    EXPECT_FALSE(window->AddText("\r\n" + kTen));
    EXPECT_EQ(window->MainText, page);
    EXPECT_EQ(window->LogCopy, copy);
    EXPECT_EQ(Context.Log.ErrorList.Count(), 0) << "the word that added the text reports it";

    // The whole full page goes through save and load.
    const std::string saved = Saved(*window);
    auto loaded = Window();
    TMemoryStream in(saved);
    ASSERT_TRUE(loaded->LoadFromStream(&in));
    EXPECT_EQ(loaded->MainText, page);
    EXPECT_EQ(loaded->LogCopy, copy);
    EXPECT_EQ(loaded->MakeRecord(), window->MakeRecord());
    EXPECT_EQ(Pixels(*loaded), Pixels(*window));
    EXPECT_EQ(Context.Log.ErrorList.Count(), 0);
}

// ---- Windows that scripts declare

TEST_F(MessageLibTest, AScriptWaitsForItsWindowToTypeAndForThePlayerToTurnItsPages) {
    constexpr uint8_t kKeyA = 65;
    TMediaContext media;
    FontFixtures::InstallMessageFonts(media.Fonts);
    TScriptHarness h;
    h.Context.Settings.MessageSpeed = 10;
    KelScreenObjects::Register(h.Kinds);
    h.Script.Words.General = &KelGeneralCommands::Handler();
    h.Script.Links.BackLog = &Log;
    h.Script.Links.Media = &media;
    // Key 65 is bound as a system key that clicks, so pressing it advances the window.
    h.Script.SystemKeys->Add(kKeyA, "keyclick", "", "", "");
    h.PassInputLock();
    // Creating "m" of kind "msg" makes a message window linked to the script's back-log and the
    // media fonts.
    ASSERT_TRUE(h.Script.OnObjectCreate("msg", "m"));
    TKelObjectDataCustom* object = h.Script.Objects->Find("m");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Kind(), TObjectKind::Message);
    auto* link = dynamic_cast<TMessageLink*>(object->ScreenObject());
    ASSERT_NE(link, nullptr);
    TMessageLib& window = link->Object();
    EXPECT_EQ(window.Log, &Log);
    EXPECT_EQ(window.Fonts, &media.Fonts);
    EXPECT_EQ(window.Voices, nullptr) << "no sound library, no voices";
    // A script window takes the configuration's speed, here 10 ms.
    EXPECT_EQ(window.UseConfigSpeed, 1);

    window.SetTextRect(0, 0, 96, 32);
    window.SetSize(16, 16);
    window.ClearText();
    window.Show();
    window.AddText(kTen);
    // The script shows the window with \msg, then waits on a long timer, which it reaches only
    // once the window is done.
    ASSERT_TRUE(h.Start("\\msg\r\n\\wait,100000\r\n"));
    const auto wait = [&] { return h.Script.CurrentRoutine()->WaitState; };
    // A tap is a press during one step and a release during a step of 0 ms.
    const auto tap = [&] {
        h.InputSource.Press(kKeyA);
        h.Step();
        h.InputSource.Release(kKeyA);
        h.Step(0);
    };
    h.Step();
    EXPECT_EQ(wait(), wsMessageTyping);
    // Eight characters at 10 ms fill the page.
    h.Run(10);  // 8 characters at 10 ms each, then the full page
    EXPECT_EQ(window.GetState(), TMessageState::PageFull);
    EXPECT_EQ(wait(), wsMessagePage);
    tap();  // one line on: typing again
    EXPECT_EQ(wait(), wsMessageTyping);
    // The second tap, made while typing, places the rest at once.
    tap();  // the rest at once
    EXPECT_EQ(window.GetState(), TMessageState::Done);
    EXPECT_EQ(wait(), wsTimer) << "the script went on";

    // The window saves and loads through its script object.
    TMemoryStream saved;
    ASSERT_TRUE(object->SaveToStream(saved));
    // Reset empties the window; the load must restore it through the object.
    object->Reset();
    EXPECT_EQ(window.MainText, "");
    saved.SetPosition(0);
    ASSERT_TRUE(object->LoadFromStream(saved));
    // After the page turn, the last two characters stand on the second line: x = 2 x 16 and y =
    // 16.
    EXPECT_EQ(window.PenX, 32);
    EXPECT_EQ(window.PenY, 16);
}

TEST_F(MessageLibTest, ScriptWindowsPlayVoicesOnTheSoundLibrarysStreams) {
    // The rig supplies the sound library whose streams the window plays on.
    SoundFixtures::TSoundLibraryRig rig;
    ASSERT_NE(rig.Sound, nullptr);
    TSound& sound = *rig.Sound;
    TScriptHarness h;  // gone before the sound library; it serves the files from now on
    // From here on, the library reads its files through the harness's packs.
    rig.ReadThrough(h.Context.Packs);
    h.Context.Settings.ActorLists[3].Add("alice");
    // A tone encoded as Ogg, so the stream has something to play.
    h.AddRawFile("voice\\alice01.ogg", SoundFixtures::ToneOgg(44100, 2, 1.0));
    KelScreenObjects::Register(h.Kinds);
    h.Script.Links.SoundLibrary = &sound;
    ASSERT_TRUE(h.Script.OnObjectCreate("msg", "m"));
    TMessageLib& window = dynamic_cast<TMessageLink*>(h.Script.Objects->Find("m")->ScreenObject())->Object();
    const int32_t stream = window.Record.SoundChannel;
    // The window's voice stream is the library's second stream from the last.
    EXPECT_EQ(stream, sound.SSound->Count() - 2);

    window.SetSpeakerName("alice");
    window.SetVoiceVolume(102);
    ASSERT_TRUE(window.PlayVoice("voice\\alice01.ogg", true));
    const TSSound& streams = *sound.SSound;
    EXPECT_TRUE(streams.IsVoice(stream));
    EXPECT_EQ(streams.Record(stream).Group, uint32_t{sgVoice});
    EXPECT_EQ(streams.Record(stream).Actor, 3u);
    // The stream carries the voice group, actor 3 and the window's volume of 102 as set.
    EXPECT_EQ(streams.Record(stream).Volume, 102);
    EXPECT_EQ(streams.GetState(stream), psPLAY);

    window.AddText(Sj("あ"));
    // Clearing the text fades the stream to 0 over the voice fade time.
    window.ClearText();
    EXPECT_EQ(streams.Record(stream).Volume, 0);
    EXPECT_EQ(streams.Record(stream).FadeTime, MessageLib::kVoiceFadeMs);
}

}  // namespace
