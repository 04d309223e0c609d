/*
 * Drives a small tool window from a single table of control records. A template built at compile
 * time is copied into the object, and the drawing engine walks that copy, calling back for texts,
 * icon bits, bitmaps and the beat glyph. A mouse press is hit-tested against the same table, and
 * the record's handlers word selects a branch in Run. Value branches step once, store into the
 * song header bytes and arm a timer that repeats the step until ButtonUp. While repeat_ or
 * close_held_ is set, further presses are ignored.
 */
#include "forms/performance_palette.h"

#include <algorithm>
#include <cstdio>

#include "core/doc/bytes.h"
#include "core/doc/song_header.h"

namespace melodar::forms {

using platform::Canvas;

namespace {

// Data words of the palette's content.
enum : uint32_t {
  // Text and Bits decode these words by range, so the ranges must not overlap. The six icons take
  // 20 to 25, which keeps them below D_CLOSE_ICON.
  D_CAPTION_KEY = 1, D_CAPTION_TEMPO, D_CAPTION_VOLUME, D_CAPTION_MEASURE,
  D_KEY_TEXT, D_TEMPO_TEXT, D_VOLUME_TEXT, D_MEASURE_TEXT,
  D_ICON = 20,  // + button
  D_CLOSE_ICON = 30,
  D_BACKGROUND = 40, D_STRIP_LEFT, D_STRIP_RIGHT, D_BUTTON_FACE,
  D_BEAT_GLYPH = 50,
  D_CLOSE_CHILDREN = 60,
};

constexpr uint32_t kBackgroundBitmap = 30, kStripBitmap = 38, kFaceBitmap = 7;

// Captions in CP932: 調性, 速度, 音量, 小節.
constexpr std::string_view kCaptions[] = {"\x92\xb2\x90\xab", "\x91\xac\x93\x78", "\x89\xb9\x97\xca",
                                          "\x8f\xac\x90\xdf"};

constexpr uint16_t R(PaletteRoutine r) { return static_cast<uint16_t>(r); }

// The text colour sits in the high nibble of the sixth value, so colour 4 becomes 0x40. The kind
// KIND_TEXT | 1 is also what Redraw looks for when it decides whether to draw the field
// underneath.
constexpr ControlRecord Text(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t data, PaletteRoutine r,
                             uint8_t colour) {
  return {x, y, w, h, KIND_TEXT | 1, static_cast<uint8_t>(colour << 4), 0, 0, data, R(r)};
}
// Redraw recognises a value field by exactly this kind, KIND_FILL | FRAME_SWAPPED. With another
// kind here, new digits would be drawn over the old ones.
constexpr ControlRecord Field(int32_t x, PaletteRoutine r) {
  return {x, 22, 40, 18, KIND_FILL | FRAME_SWAPPED, 0x01, 0x70, 0x31, 0, R(r)};
}

// Indexed by PaletteButton, so the order must follow that enum.
constexpr PaletteRoutine kButtonRoutines[PB_COUNT] = {PaletteRoutine::First, PaletteRoutine::Previous,
                                                      PaletteRoutine::Stop,  PaletteRoutine::Play,
                                                      PaletteRoutine::Next,  PaletteRoutine::Last};

constexpr uint8_t kIconColour = 0x00, kLitIconColour = 0x10;
constexpr ControlRecord kRaisedFrame{0, 43, 28, 28, KIND_FRAME | FRAME_TWO_TONE, 0x02, 0, 0x30};

// Records are drawn in index order, so whatever lies on top needs the higher index. Each value
// text must also directly follow its field, because Redraw looks just one record back for it.
constexpr std::array<ControlRecord, PR_COUNT> kPaletteTemplate = [] {
  std::array<ControlRecord, PR_COUNT> t{};
  t[PR_BACKGROUND] = {0, 0, kPaletteWidth, kPaletteHeight, KIND_BITMAP_DEEP | FRAME_NONE, 0, 0x20, 0, D_BACKGROUND};
  t[PR_FRAME] = {1, 1, 216, 72, KIND_FRAME | FRAME_TWO_TONE, 0x01, 0, 0x30};
  // The four captions stand 42 pixels apart, at x 31, 73, 115 and 157, the same pitch as the
  // fields at 25, 67, 109 and 151.
  for (int i = 0; i < 4; ++i)
    t[PR_CAPTION_KEY + static_cast<size_t>(i)] =
        Text(31 + 42 * i, 6, 32, 16, D_CAPTION_KEY + static_cast<uint32_t>(i), PaletteRoutine::None, 4);
  t[PR_STRIP_LEFT] = {4, 4, 18, 66, KIND_BITMAP | FRAME_NONE, 0, 0, 0, D_STRIP_LEFT};
  t[PR_STRIP_RIGHT] = {196, 4, 18, 66, KIND_BITMAP | FRAME_NONE, 0, 0, 0, D_STRIP_RIGHT};
  t[PR_KEY_FIELD] = Field(25, PaletteRoutine::KeyShift);
  t[PR_KEY_TEXT] = Text(36, 26, 18, 12, D_KEY_TEXT, PaletteRoutine::KeyShift, 6);
  t[PR_TEMPO_FIELD] = Field(67, PaletteRoutine::Tempo);
  t[PR_TEMPO_TEXT] = Text(84, 26, 18, 12, D_TEMPO_TEXT, PaletteRoutine::Tempo, 6);
  // The glyph cell lies inside the tempo field, to the left of the digits. Redrawing the tempo
  // text repaints that field and wipes the glyph, so the glyph has to be redrawn after the text.
  t[PR_TEMPO_BEAT] = {72, 26, 12, 10, KIND_OWNER_DRAWN, 0, 0, 0, D_BEAT_GLYPH, R(PaletteRoutine::Tempo)};
  t[PR_VOLUME_FIELD] = Field(109, PaletteRoutine::Volume);
  t[PR_VOLUME_TEXT] = Text(120, 26, 18, 12, D_VOLUME_TEXT, PaletteRoutine::Volume, 6);
  t[PR_MEASURE_FIELD] = Field(151, PaletteRoutine::Measure);
  t[PR_MEASURE_TEXT] = Text(162, 26, 18, 12, D_MEASURE_TEXT, PaletteRoutine::Measure, 6);
  // Button b owns three consecutive records: face, icon, frame. For PB_PLAY (3) they start at
  // PR_BUTTONS + 9 with x = 24 + 84 = 108. All three carry the same routine, so a hit on any of
  // them runs it.
  for (size_t b = 0; b < PB_COUNT; ++b) {
    const int32_t x = 24 + 28 * static_cast<int32_t>(b);
    const uint16_t r = R(kButtonRoutines[b]);
    t[PR_BUTTONS + 3 * b] = {x, 43, 28, 28, KIND_BITMAP | FRAME_NONE, 0, 0, 0, D_BUTTON_FACE, r};
    t[PR_BUTTONS + 3 * b + 1] = {x + 6, 49, 16, 16, KIND_IMAGE1_CLEAR | FRAME_NONE, kIconColour, 0x01, 0,
                                 D_ICON + static_cast<uint32_t>(b), r};
    ControlRecord frame = kRaisedFrame;
    frame.x = x;
    frame.handlers = r;
    t[PR_BUTTONS + 3 * b + 2] = frame;
  }
  // The close button is a group whose picture lives in close_child_, reached through Children. Its
  // frame can then change without touching this table.
  t[PR_CLOSE] = {198, 6, 14, 13, KIND_GROUP, 28, GROUP_HAS_CHILDREN, 0, D_CLOSE_CHILDREN, R(PaletteRoutine::Close)};
  t[PR_END] = kEndRecord;
  return t;
}();

constexpr ControlRecord kCloseChild{198, 6, 14, 13, KIND_IMAGE1 | FRAME_TWO_TONE, 0x41, 0x20, 0x30, D_CLOSE_ICON};

// 16 x 16 one-bit icons, one row mask each.
using IconRows = std::array<uint16_t, 16>;
constexpr IconRows kIconRows[PB_COUNT] = {
    {0, 0, 0, 0x6006, 0x601E, 0x607E, 0x61FE, 0x67FE, 0x67FE, 0x61FE, 0x607E, 0x601E, 0x6006, 0, 0, 0},  // first
    {0, 0, 0, 0x0303, 0x0F0F, 0x3F3F, 0xFFFF, 0xFFFF, 0xFFFF, 0x3F3F, 0x0F0F, 0x0303, 0, 0, 0, 0},        // previous
    {0, 0, 0, 0x1FF8, 0x1FF8, 0x1FF8, 0x1FF8, 0x1FF8, 0x1FF8, 0x1FF8, 0x1FF8, 0x1FF8, 0x1FF8, 0, 0, 0},  // stop
    {0, 0, 0x1800, 0x1E00, 0x1F80, 0x1FE0, 0x1FF8, 0x1FFC, 0x1FFC, 0x1FF8, 0x1FE0, 0x1F80, 0x1E00, 0x1800, 0, 0},  // play
    {0, 0, 0, 0xC0C0, 0xF0F0, 0xFCFC, 0xFFFF, 0xFFFF, 0xFFFF, 0xFCFC, 0xF0F0, 0xC0C0, 0, 0, 0, 0},        // next
    {0, 0, 0, 0x6006, 0x7806, 0x7E06, 0x7F86, 0x7FE6, 0x7FE6, 0x7F86, 0x7E06, 0x7806, 0x6006, 0, 0, 0},  // last
};
constexpr IconRows kCloseRows{0, 0, 0x0C18, 0x0630, 0x0360, 0x01C0, 0x01C0, 0x0360, 0x0630, 0x0C18, 0, 0, 0, 0, 0, 0};

// Rows of up to 16 pixels as 1-bit image bits (4 bytes a row).
constexpr std::array<uint8_t, 64> IconBits(const IconRows& rows) {
  // Each row fills the first two of its four bytes, high byte first, and the other two stay zero.
  // Row 0x6006 becomes 60 06 00 00.
  std::array<uint8_t, 64> bits{};
  for (size_t y = 0; y < 16; ++y) {
    bits[4 * y] = static_cast<uint8_t>(rows[y] >> 8);
    bits[4 * y + 1] = static_cast<uint8_t>(rows[y] & 0xFF);
  }
  return bits;
}
// Converted at compile time into static storage, so the spans that Bits returns stay valid. The
// extra last entry, index PB_COUNT, is the close icon.
constexpr std::array<std::array<uint8_t, 64>, PB_COUNT + 1> kIconBits = [] {
  std::array<std::array<uint8_t, 64>, PB_COUNT + 1> all{};
  for (size_t b = 0; b < PB_COUNT; ++b) all[b] = IconBits(kIconRows[b]);
  all[PB_COUNT] = IconBits(kCloseRows);
  return all;
}();

// Beat units (in 1/32 quarter, the song header's beat byte + 1) that have a glyph.
struct BeatGlyph {
  uint8_t unit;
  std::u16string_view glyphs;  // SMuFL metronome marks
};
// Unit 32 is a quarter note, and units 24, 48 and 96 are the dotted forms of 16, 32 and 64. A
// header beat byte of 31 gives unit 32.
constexpr BeatGlyph kBeatGlyphs[] = {
    {16, u"\uECA7"}, {24, u"\uECA7\uECB7"}, {32, u"\uECA5"},
    {48, u"\uECA5\uECB7"}, {64, u"\uECA3"}, {96, u"\uECA3\uECB7"},
};

constexpr int kKeyShiftMin = -12, kKeyShiftMax = 12;
constexpr int kTempoMin = 20, kTempoMax = 255;
constexpr int kVolumeMax = 100;
constexpr int kMeasureMax = 999;
// One more than kMeasureMax, so a jump to the end asks past every measure the field can show and
// relies on the measure GoToMeasure answers.
constexpr int kLastMeasureRequest = 1000;
constexpr int kRepeatFirstMs = 500, kRepeatNextMs = 50;

// Clamping first keeps the result at exactly three characters and within the buffer: -5 gives
// "000" and 1200 gives "999".
std::string ThreeDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%03d", std::clamp(v, 0, 999));
  return buf;
}

// Converts a stored tempo in quarter notes into beats of the header's unit, rounding down. Stored
// 120 shows as 120 with beat byte 31, as 80 with 47 and as 240 with 15. beat_byte must not be -1.
int ShownTempo(int stored, int beat_byte) { return stored * 32 / (beat_byte + 1); }

}  // namespace

// The song header is not read here. The fields keep their default texts until LoadPaletteValues or
// PositionChanged runs.
PerformancePalette::PerformancePalette(doc::Document& doc, PlaybackControl& playback, PaletteView& view,
                                       ControlEngine& engine, WindowHost& host)
    : doc_(doc), playback_(playback), view_(view), engine_(engine), host_(host), records_(kPaletteTemplate),
      close_child_{kCloseChild} {}

// The result is cut to what the image holds and is empty when the header starts at or past its
// end. It is computed afresh for each store instead of being kept.
std::span<uint8_t> PerformancePalette::SongHeaderBytes() {
  const doc::Pos base = doc::SongHeader(doc_).base();
  auto image = doc_.Image();
  if (base >= image.size()) return {};
  return image.subspan(base, std::min<size_t>(doc::kSongHeaderSize, image.size() - base));
}

std::span<ControlRecord> PerformancePalette::Children(uint32_t data) {
  if (data == D_CLOSE_CHILDREN) return close_child_;
  return {};
}

// The value texts are views into member strings, so a view goes stale once FormatValues or a tempo
// change assigns the string again.
std::string_view PerformancePalette::Text(uint32_t data) const {
  switch (data) {
    case D_KEY_TEXT: return key_text_;
    case D_TEMPO_TEXT: return tempo_text_;
    case D_VOLUME_TEXT: return volume_text_;
    case D_MEASURE_TEXT: return measure_text_;
    default:
      if (data >= D_CAPTION_KEY && data <= D_CAPTION_MEASURE) return kCaptions[data - D_CAPTION_KEY];
      return {};
  }
}

std::span<const uint8_t> PerformancePalette::Bits(uint32_t data) const {
  if (data >= D_ICON && data < D_ICON + uint32_t{PB_COUNT}) return kIconBits[data - D_ICON];
  if (data == D_CLOSE_ICON) return kIconBits[PB_COUNT];
  return {};
}

// The second and third values are the source offset plus the cell size: 211 + 218 = 429 and 59 +
// 74 = 133 for the background. Changing an offset or a cell size means changing both places.
std::optional<BitmapDescriptor> PerformancePalette::Bitmap(uint32_t data) const {
  switch (data) {
    case D_BACKGROUND: return BitmapDescriptor{kBackgroundBitmap, 211 + kPaletteWidth, 59 + kPaletteHeight, 211, 59, ROP_SRCCOPY};
    case D_STRIP_LEFT:
    case D_STRIP_RIGHT: return BitmapDescriptor{kStripBitmap, 18, 66, 0, 0, ROP_SRCCOPY};
    case D_BUTTON_FACE: return BitmapDescriptor{kFaceBitmap, 64 + 28, 64 + 28, 64, 64, ROP_SRCCOPY};
    default: return std::nullopt;
  }
}

// The cell is filled first, which erases the previous glyph. beat_glyph_ starts at 32 and is later
// set only from kBeatGlyphs, so one entry matches. The clip holds the glyph to its 12 x 10 cell,
// and the text colour is put back for the texts drawn afterwards.
void PerformancePalette::OwnerDraw(uint32_t data, const ControlRecord& r, Canvas& canvas) {
  if (data != D_BEAT_GLYPH) return;
  canvas.FillRect({r.x, r.y, r.width, r.height}, engine_.PaletteColour(r, 7));
  for (const auto& g : kBeatGlyphs) {
    if (g.unit != beat_glyph_) continue;
    const platform::Rgb saved = canvas.GetTextColour();
    canvas.SetTextColour(engine_.PaletteColour(r, 6));
    canvas.PushClip({r.x, r.y, r.width, r.height});
    canvas.DrawMusicGlyphs({r.x + 1, r.y + r.height - 1}, g.glyphs, 16);
    canvas.PopClip();
    canvas.SetTextColour(saved);
  }
}

void PerformancePalette::Paint(Canvas& canvas) {
  canvas.SetFont({"ＭＳ ゴシック", 12, 400});
  engine_.DrawControlList(canvas, *this, records_);
}

// Draws the given records at once when the host has a canvas, then invalidates in either case, so
// without a canvas the change still shows at the next paint. An empty list just invalidates.
// Callers list overlapping records from bottom to top.
void PerformancePalette::Redraw(std::initializer_list<size_t> indexes) {
  Canvas* canvas = host_.DrawingCanvas();
  if (canvas != nullptr) {
    canvas->SetFont({"ＭＳ ゴシック", 12, 400});
    for (size_t i : indexes) {
      // A text is drawn transparently, so its field is drawn under it first.
      if (records_[i].kind == (KIND_TEXT | 1) && i > 0 && records_[i - 1].kind == (KIND_FILL | FRAME_SWAPPED))
        engine_.DrawControl(*canvas, *this, records_[i - 1]);
      engine_.DrawControl(*canvas, *this, records_[i]);
    }
  }
  host_.Invalidate();
}

// Rebuilds the key, volume and measure texts from the members. The tempo text is left out because
// it depends on playback and is written by LoadPaletteValues and StepTempo.
void PerformancePalette::FormatValues() {
  const int k = key_shift_;
  char buf[8];
  // One sign character and two digits: -5 gives "-05", 0 gives " 00" and 12 gives "+12". The cap
  // of 99 holds the text to three characters.
  std::snprintf(buf, sizeof buf, "%c%02d", k > 0 ? '+' : k < 0 ? '-' : ' ', std::min(std::abs(k), 99));
  key_text_ = buf;
  volume_text_ = ThreeDigits(volume_);
  const doc::SongHeader sh(doc_);
  // A non-zero offset in the header shifts just the shown number, so measure 1 reads "000".
  // measure_ itself stays 1-based for GoToMeasure.
  measure_text_ = ThreeDigits(sh.MeasureNumberOffset() != 0 ? measure_ - 1 : measure_);
}

// While playing, the tempo field follows the player's current BPM, capped at 999. Otherwise it
// shows the header's tempo converted to its beat unit.
void PerformancePalette::LoadPaletteValues() {
  const doc::SongHeader sh(doc_);
  const int shown = playback_.IsPlaying() ? static_cast<int>(std::min<uint32_t>(playback_.FollowBpm(), 999))
                                          : ShownTempo(sh.Tempo(), sh.TempoBeat());
  tempo_text_ = ThreeDigits(shown % 1000);
  // A unit without an entry in the table leaves the earlier glyph in place, so OwnerDraw still has
  // one to draw.
  const int unit = sh.TempoBeat() + 1;
  for (const auto& g : kBeatGlyphs)
    if (g.unit == unit) beat_glyph_ = g.unit;
  key_shift_ = sh.KeyShift();
  volume_ = sh.MasterVolume();
  FormatValues();
}

void PerformancePalette::PositionChanged() {
  LoadPaletteValues();
  // LoadPaletteValues has already formatted the texts with the old measure, so they are formatted
  // again once the new one is known.
  measure_ = std::clamp(view_.MeasureAtCursor(), 1, kMeasureMax);
  FormatValues();
  Redraw({PR_KEY_TEXT, PR_TEMPO_TEXT, PR_TEMPO_BEAT, PR_VOLUME_TEXT, PR_MEASURE_TEXT});
}

void PerformancePalette::LeftButtonDown(int32_t x, int32_t y) { ButtonDown(x, y, BUTTON_LEFT, false); }
void PerformancePalette::RightButtonDown(int32_t x, int32_t y) { ButtonDown(x, y, BUTTON_RIGHT, false); }
void PerformancePalette::LeftButtonDoubleClick(int32_t x, int32_t y) { ButtonDown(x, y, BUTTON_LEFT, true); }

// A press on a record with a routine runs it, and a double click there counts as one more press.
// Elsewhere the left button drags the window, or closes it on a double click. A right press on
// empty ground just brings the frame to the front.
void PerformancePalette::ButtonDown(int32_t x, int32_t y, uint8_t button, bool double_click) {
  if (repeat_ || close_held_) return;  // the mouse is captured by a running press
  // Kept for the whole press, since the repeated steps read it for their direction: left goes
  // down, right goes up.
  button_ = button;
  const ControlRecord* hit = HitTestControlTable(x, y, records_, *this);
  const auto routine = hit ? static_cast<PaletteRoutine>(hit->handlers) : PaletteRoutine::None;
  if (routine != PaletteRoutine::None) {
    Run(routine);
  } else if (button == BUTTON_LEFT) {
    if (double_click) {
      host_.Close();
      // Returns at once so that the frame is not raised after the window has been closed.
      return;
    }
    host_.DragWindow();
  }
  host_.BringFrameToFront();
}

// Ends whichever press is running, either a repeat or a held close button. A release with neither
// pending does nothing.
void PerformancePalette::ButtonUp() {
  if (repeat_) {
    host_.KillTimer(TIMER_PALETTE_REPEAT);
    host_.CaptureMouse(false);
    // Both callbacks are cleared before the release callback runs. It refreshes the view, and if
    // that leads back here, the palette already counts as idle and the callback cannot run twice.
    repeat_ = nullptr;
    auto release = std::move(release_);
    release_ = nullptr;
    if (release) release();
  }
  // The window closes on release, not on press. No position comes with the release, so it closes
  // wherever the mouse is. The raised frame is restored first and Close comes last.
  if (close_held_) {
    close_held_ = false;
    host_.CaptureMouse(false);
    close_child_[0].kind = KIND_IMAGE1 | FRAME_TWO_TONE;
    Redraw({});
    host_.Close();
  }
}

void PerformancePalette::Timer(int id) {
  if (id != TIMER_PALETTE_REPEAT || !repeat_) return;
  // The first tick swaps the 500 ms delay for a 50 ms interval. A held button thus steps at once,
  // again after half a second, then about twenty times a second.
  if (!rearmed_) {
    host_.SetTimer(TIMER_PALETTE_REPEAT, kRepeatNextMs);
    rearmed_ = true;
  }
  repeat_();
}

// The caller has already made the first step, since the timer's first tick comes 500 ms later. A
// non-null repeat_ is what marks a press as running, while release may be null.
void PerformancePalette::StartPaletteRepeat(std::function<void()> repeat, std::function<void()> release) {
  repeat_ = std::move(repeat);
  release_ = std::move(release);
  rearmed_ = false;
  host_.CaptureMouse(true);
  host_.SetTimer(TIMER_PALETTE_REPEAT, kRepeatFirstMs);
}

// Play, Stop and Close work at any time, whereas the value fields and the moves return at once
// during playback.
void PerformancePalette::Run(PaletteRoutine routine) {
  const bool playing = playback_.IsPlaying();
  switch (routine) {
    case PaletteRoutine::KeyShift:
      if (playing) return;
      StepKeyShift();
      StartPaletteRepeat([this] { StepKeyShift(); }, nullptr);
      return;
    case PaletteRoutine::Tempo:
      if (playing) return;
      StepTempo();
      // Each tempo step redraws just the palette. The view is repainted once, on release, so a
      // held button doesn't repaint it twenty times a second.
      StartPaletteRepeat([this] { StepTempo(); }, [this] {
        view_.RepaintView();
        view_.PositionChanged();
      });
      return;
    case PaletteRoutine::Volume:
      if (playing) return;
      StepVolume();
      // Volume steps change the header and the field, and the player gets the final value on
      // release. Key shift and tempo are sent at every step instead.
      StartPaletteRepeat([this] { StepVolume(); },
                         [this] { playback_.SetMasterVolume(static_cast<uint8_t>(volume_)); });
      return;
    case PaletteRoutine::Measure:
      if (playing) return;
      StepMeasure();
      StartPaletteRepeat([this] { StepMeasure(); }, [this] {
        view_.UpdateScrollBars();
        view_.RepaintView();
        view_.PositionChanged();
      });
      return;
    case PaletteRoutine::First:
    case PaletteRoutine::Last: {
      if (playing) return;
      const bool first = routine == PaletteRoutine::First;
      const PaletteButton b = first ? PB_FIRST : PB_LAST;
      ShowButton(b, true);
      // Shows the measure GoToMeasure answers, not the one asked for, as the request for the last
      // measure is simply 1000.
      SetMeasure(view_.GoToMeasure(first ? 1 : kLastMeasureRequest));
      view_.UpdateScrollBars();
      ShowButton(b, false);
      // Going to the first measure sends the channel setup to the player again, but going to the
      // last does not.
      if (first) playback_.SendChannelSetup();
      view_.RepaintView();
      view_.PositionChanged();
      return;
    }
    case PaletteRoutine::Previous:
    case PaletteRoutine::Next: {
      if (playing) return;
      const PaletteButton b = routine == PaletteRoutine::Previous ? PB_PREVIOUS : PB_NEXT;
      const int step = b == PB_PREVIOUS ? -1 : 1;
      // Starts from the cursor's measure each time, not from measure_, so a repeat goes on from
      // where the last move ended. From measure 1, Previous asks for max(1, 0) = 1. Each move
      // refreshes the view itself, which leaves the release callback just the button frame to
      // restore.
      auto move = [this, step] {
        SetMeasure(view_.GoToMeasure(std::max(1, view_.MeasureAtCursor() + step)));
        AfterMove(true);
      };
      ShowButton(b, true);
      move();
      StartPaletteRepeat(move, [this, b] { ShowButton(b, false); });
      return;
    }
    case PaletteRoutine::Play:
      PlayFromCursor();
      return;
    case PaletteRoutine::Stop:
      view_.ClearPlaylist();
      playback_.Stop();
      return;
    case PaletteRoutine::Close:
      // Only the pressed look and the capture are set here, and ButtonUp does the closing.
      close_held_ = true;
      close_child_[0].kind = KIND_IMAGE1 | FRAME_SWAPPED;
      host_.CaptureMouse(true);
      Redraw({PR_CLOSE});
      return;
    case PaletteRoutine::None:
      return;
  }
}

void PerformancePalette::AfterMove(bool send_setup) {
  if (send_setup) playback_.SendChannelSetup();
  view_.UpdateScrollBars();
  view_.RepaintView();
  view_.PositionChanged();
}

void PerformancePalette::SetMeasure(int reached) {
  measure_ = std::clamp(reached, 1, kMeasureMax);
  FormatValues();
  Redraw({PR_MEASURE_TEXT});
}

// The header byte is biased by 0x40: -12 is stored as 0x34, 0 as 0x40 and +12 as 0x4C. A loaded
// value outside the range is clamped by the first step.
void PerformancePalette::StepKeyShift() {
  const int v = std::clamp(key_shift_ + (button_ == BUTTON_LEFT ? -1 : 1), kKeyShiftMin, kKeyShiftMax);
  key_shift_ = v;
  doc::StoreU8(SongHeaderBytes(), doc::sh::kKeyShift, static_cast<uint8_t>(v + 0x40));
  FormatValues();
  Redraw({PR_KEY_TEXT});
  playback_.SetGlobalTranspose(v);
}

// Moves the stored tempo until the shown number changes, because several stored values can round
// to one shown value. With beat byte 47, stored 120 shows 80: a left step stops at 119, showing
// 79, while a right step passes 121, still 80, and stops at 122, showing 81. At 20 or 255 the
// value stays put.
void PerformancePalette::StepTempo() {
  const doc::SongHeader sh(doc_);
  const int beat = sh.TempoBeat();
  int stored = sh.Tempo();
  const int shown = ShownTempo(stored, beat);
  if (button_ == BUTTON_LEFT) {
    while (stored > kTempoMin && ShownTempo(stored, beat) == shown) --stored;
  } else {
    while (stored < kTempoMax && ShownTempo(stored, beat) == shown) ++stored;
  }
  doc::StoreU8(SongHeaderBytes(), doc::sh::kTempo, static_cast<uint8_t>(stored));
  tempo_text_ = ThreeDigits(ShownTempo(stored, beat) % 1000);
  Redraw({PR_TEMPO_TEXT, PR_TEMPO_BEAT});
  playback_.SetBaseTempo(static_cast<uint8_t>(stored));
}

// The player is not told here; the release callback in Run sends the value. A loaded volume of 120
// goes to 99 on a left press.
void PerformancePalette::StepVolume() {
  // A stored volume above the range is brought into it before stepping.
  volume_ = std::clamp(std::clamp(volume_, 0, kVolumeMax) + (button_ == BUTTON_LEFT ? -1 : 1), 0, kVolumeMax);
  doc::StoreU8(SongHeaderBytes(), doc::sh::kMasterVolume, static_cast<uint8_t>(volume_));
  FormatValues();
  Redraw({PR_VOLUME_TEXT});
}

void PerformancePalette::StepMeasure() {
  const int target = std::clamp(measure_ + (button_ == BUTTON_LEFT ? -1 : 1), 1, kMeasureMax);
  SetMeasure(view_.GoToMeasure(target));
}

// All three records are redrawn, from the bottom up, because redrawing the face alone would cover
// the icon and frame.
void PerformancePalette::ShowButton(PaletteButton b, bool pressed) {
  ControlRecord& frame = button_frame(b);
  frame.kind = KIND_FRAME | (pressed ? FRAME_SWAPPED : FRAME_TWO_TONE);
  Redraw({PR_BUTTONS + 3 * b, PR_BUTTONS + 3 * b + 1, PR_BUTTONS + 3 * b + 2});
}

// Playback starts at the beginning of the cursor's measure, not at the cursor itself. The button's
// look is left to PaletteShowPlayPressed and PaletteLightPlayIcon.
void PerformancePalette::PlayFromCursor() {
  playback_.Start(PlayRequest{0, view_.CursorMeasureStartTick(), 0xFFFFFFFF, 0});
}

void PerformancePalette::PaletteShowPlayPressed() { ShowButton(PB_PLAY, true); }

void PerformancePalette::PaletteLightPlayIcon() {
  button_icon(PB_PLAY).sub = kLitIconColour;
  Redraw({PR_BUTTONS + 3 * PB_PLAY, PR_BUTTONS + 3 * PB_PLAY + 1, PR_BUTTONS + 3 * PB_PLAY + 2});
}

void PerformancePalette::PaletteResetTransport() {
  // The icon colour is reset before ShowButton, which redraws the icon with it. PositionChanged
  // then reloads the values, so once playback has ended the tempo field returns to the header's
  // tempo.
  button_icon(PB_PLAY).sub = kIconColour;
  ShowButton(PB_PLAY, false);
  ShowButton(PB_STOP, false);
  PositionChanged();
}

// Generated faces: a soft vertical gradient for the body and the buttons, a darker ribbed strip
// for the sides.
std::optional<platform::Bitmap> PaletteBitmaps::Load(uint32_t id, int32_t width, int32_t height) const {
  // Sizes are checked before the pixel buffer is allocated, which limits it to 2048 x 2048 pixels.
  if (width <= 0 || height <= 0 || width > 2048 || height > 2048) return std::nullopt;
  if (id != kBackgroundBitmap && id != kStripBitmap && id != kFaceBitmap) return std::nullopt;
  platform::Bitmap b{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height))};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      int level;
      if (id == kStripBitmap) {
        // Bands two rows high alternate between 150 and 120.
        level = 120 + ((y % 4) < 2 ? 30 : 0);
      } else if (id == kFaceBitmap) {
        // The gradient starts again every 28 rows, the height of a button, running from 235 down
        // to 187.
        level = 235 - 50 * (y % 28) / 28;
      } else {
        // Runs from 214 at the top to 191 in row 73 and repeats with the palette's height.
        level = 214 - 24 * (y % kPaletteHeight) / kPaletteHeight;
      }
      const auto l = static_cast<uint32_t>(level);
      // Red and green take the level and blue is 12 higher, for a slightly cool grey: level 150
      // gives 0xFF9696A2.
      b.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          0xFF000000u | (l << 16) | (l << 8) | std::min<uint32_t>(255, l + 12);
    }
  }
  return b;
}

}  // namespace melodar::forms
