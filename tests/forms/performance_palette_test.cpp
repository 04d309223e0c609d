/*
 * Drives PerformancePalette with mouse presses, timer ticks and position changes, and checks what
 * reaches the song header, the player, the view and the window. The fixture's Open writes the
 * header bytes, creates the palette on that document and has it load its values; Press and Click
 * then aim at fixed points inside the fields and buttons. A press takes effect at once and starts
 * the repeat timer, and ButtonUp ends the hold, so a test that presses without releasing is
 * looking at the state in between.
 */
#include "forms/performance_palette.h"

#include <gtest/gtest.h>

#include "core/doc/song_header.h"
#include "fakes.h"
#include "tests/support/doc_builder.h"

namespace melodar::forms {
namespace {

using testing::FakePlayback;
using testing::FakeView;
using testing::FakeWindow;

// Centres of the palette's value fields and buttons.
constexpr platform::Point kKeyField{45, 31}, kTempoField{87, 31}, kVolumeField{129, 31}, kMeasureField{171, 31};
// Buttons are 28 pixels apart, and the first is centred at x 38. The enum value serves as the
// position, so the order of PaletteButton must match the order on screen.
constexpr platform::Point Button(PaletteButton b) { return {38 + 28 * static_cast<int32_t>(b), 57}; }

// The palette is optional because it is created only after the header bytes are written. It is
// declared last and so destroyed first, while the document, fakes and engine it was given still
// exist.
struct PaletteFixture : ::testing::Test {
  doc::Document doc;
  FakePlayback playback;
  FakeView view;
  FakeWindow window;
  PaletteBitmaps bitmaps;
  ControlEngine engine{&bitmaps};
  std::optional<PerformancePalette> palette;

  // A test may call this again for a fresh song: emplace destroys the previous palette and builds
  // a new one. The fakes keep what they have recorded, so tests that compare call lists reset
  // them. The defaults mean tempo 120 in quarters, no key shift (0x40) and volume 75.
  void Open(uint8_t tempo = 120, uint8_t beat = 31, uint8_t key = 0x40, uint8_t volume = 75, uint8_t offset = 0) {
    melodar::testing::DocBuilder()
        .SongHeaderByte(doc::sh::kTempo, tempo)
        .SongHeaderByte(doc::sh::kTempoBeat, beat)
        .SongHeaderByte(doc::sh::kKeyShift, key)
        .SongHeaderByte(doc::sh::kMasterVolume, volume)
        .SongHeaderByte(doc::sh::kMeasureNumberOffset, offset)
        .BuildInto(doc);
    palette.emplace(doc, playback, view, engine, window);
    palette->PositionChanged();
  }
  doc::SongHeader Header() const { return doc::SongHeader(doc); }
  // Leaves the button held down. Whatever is not BUTTON_LEFT counts as the right button.
  void Press(platform::Point p, uint8_t button) {
    if (button == BUTTON_LEFT) palette->LeftButtonDown(p.x, p.y);
    else palette->RightButtonDown(p.x, p.y);
  }
  void Click(platform::Point p, uint8_t button) {
    Press(p, button);
    palette->ButtonUp();
  }
};

TEST_F(PaletteFixture, LoadsTheSongHeaderValues) {
  Open(120, 47, 0x40 - 5, 90);
  EXPECT_EQ(palette->tempo_text(), "080");  // 120 x 32 / 48
  EXPECT_EQ(palette->beat_glyph(), 48);
  EXPECT_EQ(palette->key_shift_text(), "-05");
  EXPECT_EQ(palette->volume_text(), "090");
  EXPECT_EQ(palette->measure_text(), "001");
  playback.playing = true;
  // During playback the tempo field shows the player's current value and no longer the 80 worked
  // out from the header.
  playback.bpm = 133;
  palette->PositionChanged();
  EXPECT_EQ(palette->tempo_text(), "133");
}

struct StepCase {
  const char* name;
  uint8_t tempo, beat, key, volume;
  platform::Point field;
  uint8_t button;
  uint32_t offset;        // song header byte that changes
  uint8_t stored;         // its value afterwards
  const char* shown;      // the field's text afterwards
};

constexpr StepCase kSteps[] = {
    {"key shift lowers", 120, 31, 0x40, 75, kKeyField, BUTTON_LEFT, doc::sh::kKeyShift, 0x3F, "-01"},
    {"key shift raises", 120, 31, 0x40, 75, kKeyField, BUTTON_RIGHT, doc::sh::kKeyShift, 0x41, "+01"},
    {"key shift stops at +12", 120, 31, 0x40 + 12, 75, kKeyField, BUTTON_RIGHT, doc::sh::kKeyShift, 0x4C, "+12"},
    {"key shift stops at -12", 120, 31, 0x40 - 12, 75, kKeyField, BUTTON_LEFT, doc::sh::kKeyShift, 0x34, "-12"},
    {"tempo steps until the shown value changes", 120, 47, 0x40, 75, kTempoField, BUTTON_RIGHT, doc::sh::kTempo, 122, "081"},
    {"tempo lowers by one in quarters", 120, 31, 0x40, 75, kTempoField, BUTTON_LEFT, doc::sh::kTempo, 119, "119"},
    {"tempo stops at 20", 20, 31, 0x40, 75, kTempoField, BUTTON_LEFT, doc::sh::kTempo, 20, "020"},
    {"tempo stops at 255", 255, 31, 0x40, 75, kTempoField, BUTTON_RIGHT, doc::sh::kTempo, 255, "255"},
    {"volume raises", 120, 31, 0x40, 75, kVolumeField, BUTTON_RIGHT, doc::sh::kMasterVolume, 76, "076"},
    {"volume stops at 100", 120, 31, 0x40, 100, kVolumeField, BUTTON_RIGHT, doc::sh::kMasterVolume, 100, "100"},
    {"volume above the range comes into it", 120, 31, 0x40, 127, kVolumeField, BUTTON_LEFT, doc::sh::kMasterVolume, 99, "099"},
    {"volume stops at 0", 120, 31, 0x40, 0, kVolumeField, BUTTON_LEFT, doc::sh::kMasterVolume, 0, "000"},
};

// In the row with beat 47 the shown tempo is 120 x 32 / 48 = 80. A stored 121 would still show 80,
// so one press goes on to 122, which shows 81. A volume of 127 is first brought down to 100 and
// then lowered, giving 99.
TEST_F(PaletteFixture, ValueFieldsStepTheSongHeader) {
  for (const auto& c : kSteps) {
    SCOPED_TRACE(c.name);
    // Puts the sent values back to -1 and 99, so a value left by the row before cannot satisfy the
    // checks below.
    playback = {};
    Open(c.tempo, c.beat, c.key, c.volume);
    Press(c.field, c.button);
    EXPECT_EQ(Header().Byte(c.offset), c.stored);
    const std::string& shown = c.offset == doc::sh::kKeyShift ? palette->key_shift_text()
                               : c.offset == doc::sh::kTempo  ? palette->tempo_text()
                                                              : palette->volume_text();
    EXPECT_EQ(shown, c.shown);
    // The player hears a new key shift or tempo while the button is still down. At a limit the
    // unchanged value is sent too: a shift already at +12 still arrives as 12.
    if (c.offset == doc::sh::kKeyShift) {
      EXPECT_EQ(playback.transpose, static_cast<int>(c.stored) - 0x40);
    }
    if (c.offset == doc::sh::kTempo) {
      EXPECT_EQ(playback.tempo, c.stored);
    }
    palette->ButtonUp();
    // Stepping these fields writes the header but must not mark the document as changed.
    EXPECT_FALSE(doc.IsModified());
  }
}

TEST_F(PaletteFixture, NothingReactsWhilePlayingExceptPlayAndStop) {
  Open();
  playback.playing = true;
  for (auto p : {kKeyField, kTempoField, kVolumeField, kMeasureField, Button(PB_FIRST), Button(PB_PREVIOUS),
                 Button(PB_NEXT), Button(PB_LAST)})
    Click(p, BUTTON_RIGHT);
  // The header bytes are checked as well as the call lists, since a field could change the song
  // without telling the player.
  EXPECT_EQ(Header().Tempo(), 120);
  EXPECT_EQ(Header().KeyShift(), 0);
  EXPECT_EQ(Header().MasterVolume(), 75);
  EXPECT_TRUE(view.calls.empty());
  EXPECT_TRUE(playback.calls.empty());
  Click(Button(PB_STOP), BUTTON_LEFT);
  // Comparing the full lists also proves that stop was sent just once and that nothing was left
  // over from the clicks before.
  EXPECT_EQ(playback.calls, std::vector<std::string>{"stop"});
  EXPECT_EQ(view.calls, std::vector<std::string>{"playlist"});
}

TEST_F(PaletteFixture, HoldingAFieldRepeatsAfter500ThenEvery50Milliseconds) {
  Open();
  Press(kVolumeField, BUTTON_RIGHT);
  EXPECT_EQ(palette->master_volume(), 76);
  EXPECT_EQ(window.captured, 1);
  ASSERT_EQ(window.timers.size(), 1u);
  EXPECT_EQ(window.timers[0], (std::pair{TIMER_PALETTE_REPEAT, 500}));
  // The first tick steps the value and switches the timer from 500 to 50. Later ticks only step,
  // so three of them take 76 to 79 and leave just two entries in the timer list.
  palette->Timer(TIMER_PALETTE_REPEAT);
  palette->Timer(TIMER_PALETTE_REPEAT);
  palette->Timer(TIMER_PALETTE_REPEAT);
  EXPECT_EQ(palette->master_volume(), 79);
  ASSERT_EQ(window.timers.size(), 2u);
  EXPECT_EQ(window.timers[1], (std::pair{TIMER_PALETTE_REPEAT, 50}));
  EXPECT_EQ(playback.master, -1);  // the sound module hears it only at the release
  palette->ButtonUp();
  EXPECT_EQ(playback.master, 79);
  EXPECT_EQ(window.killed, std::vector<int>{TIMER_PALETTE_REPEAT});
  EXPECT_EQ(window.captured, 0);
  // A tick that arrives after the release, and a second release, must do nothing: the volume stays
  // at 79 and is sent only once.
  palette->Timer(TIMER_PALETTE_REPEAT);
  palette->ButtonUp();
  EXPECT_EQ(palette->master_volume(), 79);
  EXPECT_EQ(std::count(playback.calls.begin(), playback.calls.end(), "master"), 1);
}

TEST_F(PaletteFixture, MeasureFieldFollowsTheCursor) {
  Open();
  view.last = 5;
  view.cursor = 5;
  palette->PositionChanged();
  // The palette asks for measure 6, the view stops at 5, and the field shows what the view
  // returned and not what was asked for.
  Click(kMeasureField, BUTTON_RIGHT);  // beyond the end: the last measure is shown
  EXPECT_EQ(palette->measure(), 5);
  EXPECT_EQ(palette->measure_text(), "005");
  view.last = 2000;
  view.cursor = 999;
  palette->PositionChanged();
  // Drops the calls of the first click, so the list below holds only those of the second.
  view.calls.clear();
  Click(kMeasureField, BUTTON_RIGHT);
  EXPECT_EQ(palette->measure(), 999);
  // The view would accept measure 1000 here. The request itself stays at 999, the highest number
  // three digits can show.
  EXPECT_EQ(view.calls, (std::vector<std::string>{"go 999", "scroll", "repaint", "position"}));
}

TEST_F(PaletteFixture, MeasureTextIsOneLowerWithTheNumberOffset) {
  // The last argument is the measure number offset. With 1 in it measure 8 reads 007; with 0, as
  // in the first test, measure 1 reads 001.
  Open(120, 31, 0x40, 75, 1);
  view.cursor = 8;
  palette->PositionChanged();
  EXPECT_EQ(palette->measure_text(), "007");
}

TEST_F(PaletteFixture, TransportButtons) {
  struct Case {
    PaletteButton button;
    std::vector<std::string> view_calls, playback_calls;
  };
  const Case cases[] = {
      {PB_FIRST, {"go 1", "scroll", "repaint", "position"}, {"setup"}},
      {PB_LAST, {"go 1000", "scroll", "repaint", "position"}, {}},
      {PB_PREVIOUS, {"go 9", "scroll", "repaint", "position"}, {"setup"}},
      {PB_NEXT, {"go 11", "scroll", "repaint", "position"}, {"setup"}},
      {PB_PLAY, {}, {"start"}},
      {PB_STOP, {"playlist"}, {"stop"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.button));
    Open();
    // The fakes are emptied after Open so that only the click is logged. Assigning to them keeps
    // the objects the palette refers to.
    view = {};
    // The palette is not told about this cursor, yet previous asks for 9 and next for 11, so the
    // buttons start from the view's cursor and not from the measure last shown.
    view.cursor = 10;
    view.tick = 960;
    playback = {};
    Click(Button(c.button), BUTTON_LEFT);
    EXPECT_EQ(view.calls, c.view_calls);
    EXPECT_EQ(playback.calls, c.playback_calls);
    EXPECT_EQ(palette->button_frame(c.button).FrameStyle(), FRAME_TWO_TONE);
  }
  // The loop ends with stop on an emptied player, so the one start looked at below can only come
  // from the click that follows.
  ASSERT_EQ(playback.starts.size(), 0u);
  Open();
  view.tick = 960;
  Click(Button(PB_PLAY), BUTTON_LEFT);
  ASSERT_EQ(playback.starts.size(), 1u);
  // Play starts at the tick where the cursor's measure begins, 960 here.
  EXPECT_EQ(playback.starts[0], (PlayRequest{0, 960, 0xFFFFFFFF, 0}));
}

TEST_F(PaletteFixture, PreviousShowsPressedWhileHeld) {
  Open();
  view.cursor = 10;
  Press(Button(PB_PREVIOUS), BUTTON_LEFT);
  EXPECT_EQ(palette->button_frame(PB_PREVIOUS).FrameStyle(), FRAME_SWAPPED);
  // The press has already gone from 10 to 9, and the held button repeats like a value field, so
  // one tick leads to 8.
  palette->Timer(TIMER_PALETTE_REPEAT);
  EXPECT_EQ(view.cursor, 8);
  palette->ButtonUp();
  EXPECT_EQ(palette->button_frame(PB_PREVIOUS).FrameStyle(), FRAME_TWO_TONE);
}

TEST_F(PaletteFixture, DoubleClicksAndTheCloseBox) {
  Open();
  // On a field a double click counts as one more press, so quick clicking loses no steps. Only on
  // the background does it close the window.
  palette->LeftButtonDoubleClick(kKeyField.x, kKeyField.y);
  palette->ButtonUp();
  palette->LeftButtonDoubleClick(kKeyField.x, kKeyField.y);
  palette->ButtonUp();
  EXPECT_EQ(palette->key_shift(), -2);  // two presses, not a close
  EXPECT_EQ(window.closed, 0);
  palette->LeftButtonDoubleClick(100, 5);  // the background
  EXPECT_EQ(window.closed, 1);
  palette->LeftButtonDown(100, 5);
  EXPECT_EQ(window.drags, 1);
  palette->RightButtonDown(100, 5);
  // Still 1: only the left button drags the window by its background.
  EXPECT_EQ(window.drags, 1);
  palette->LeftButtonDown(204, 12);  // the close box closes at the release
  EXPECT_EQ(window.closed, 1);
  palette->ButtonUp();
  EXPECT_EQ(window.closed, 2);
  EXPECT_GE(window.fronts, 4);
}

// The pressed frame and the lit icon are set by separate calls, and PaletteResetTransport takes
// both back. No mouse event is involved, so these looks can change without a click.
TEST_F(PaletteFixture, TransportLooksFollowPlayback) {
  Open();
  palette->PaletteShowPlayPressed();
  palette->PaletteLightPlayIcon();
  EXPECT_EQ(palette->button_frame(PB_PLAY).FrameStyle(), FRAME_SWAPPED);
  EXPECT_EQ(palette->button_icon(PB_PLAY).TextColour(), 1);
  palette->PaletteResetTransport();
  EXPECT_EQ(palette->button_frame(PB_PLAY).FrameStyle(), FRAME_TWO_TONE);
  EXPECT_EQ(palette->button_icon(PB_PLAY).TextColour(), 0);
}

TEST_F(PaletteFixture, DrawsCaptionsValuesIconsAndTheBeatGlyph) {
  Open(120, 47);
  platform::RecordingCanvas canvas;
  palette->Paint(canvas);
  struct Want { std::u16string text; platform::Point at; };
  const Want wants[] = {{u"調性", {31, 6}}, {u"速度", {73, 6}}, {u"音量", {115, 6}}, {u"小節", {157, 6}},
                        {u" 00", {36, 26}}, {u"080", {84, 26}}, {u"075", {120, 26}}, {u"001", {162, 26}}};
  for (const auto& w : wants) {
    const auto texts = canvas.Find(platform::CanvasOp::Text);
    // Text and position must match in the same operation. Looking for the text alone would accept
    // a value drawn in the wrong field.
    const bool found = std::any_of(texts.begin(), texts.end(),
                                   [&](const auto* r) { return r->text == w.text && r->at == w.at; });
    EXPECT_TRUE(found) << platform::Utf16ToUtf8(w.text);
  }
  // Beat 47 stands for a length of 48, one and a half times the 32 of a quarter. The dot is
  // therefore drawn together with the note, as a second character of the same text.
  const auto glyphs = canvas.FindGlyph(u'\uECA5');
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(glyphs[0]->text, u"\uECA5\uECB7");  // dotted quarter
  // Background, two strips, six faces; each icon and the close box as two or one blits.
  EXPECT_EQ(canvas.Count(platform::CanvasOp::Blit), 1u + 2u + 6u + 12u + 1u);
  for (const auto* t : canvas.Find(platform::CanvasOp::Text)) EXPECT_EQ(t->font.face, "ＭＳ ゴシック");
}

}  // namespace
}  // namespace melodar::forms
