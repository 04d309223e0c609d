/*
 * Shows a mixer with one strip per channel, built from three record tables: the strips, a column
 * header and a label column. The tables hold current window coordinates, so scrolling moves the
 * records themselves, and hit tests and drawing need no offset. Per-channel arrays hold the mute,
 * solo, tone, pan, volume and meter state, and ShowStrip and PlaceKnobs copy it into the records.
 * RefreshPerformanceScreen loads that state from the song header, slider drags write back to it
 * and to the player, and PlaybackPosition updates it from what the player reports.
 */
#include "forms/performance_screen.h"

#include <algorithm>
#include <cstdio>

#include "core/doc/song_header.h"
#include "render/glyph_metrics.h"

namespace melodar::forms {

using platform::Canvas;
using platform::Rect;

namespace {

// Data words of the screen's texts.
enum : uint32_t {
  // Text tells these apart by range: column headers take 1 to 6, below D_MUTE, and the names from
  // 100 must end before the labels at 200.
  D_HEADER = 1,  // + column
  D_MUTE = 10, D_SOLO, D_DRUM,
  D_NAME = 100,   // + channel
  D_LABEL = 200,  // + channel
};

// The texts and kHeaderX share one index, and the constructor fills six header records from them.
constexpr std::string_view kHeaderTexts[] = {"CH", "MUTE", "SOLO", "TONE", "PAN", "VOLUME"};
constexpr int32_t kHeaderX[] = {8, 72, 120, 176, 432, 536};

// The columns touch: 64 + 48 = 112, 112 + 48 = 160, 160 + 256 = 416, 416 + 80 = 496. Widening one
// means moving every column to its right, and the texts in kHeaderX with them.
constexpr int32_t kMuteX = 64, kSoloX = 112, kButtonWidth = 48;
constexpr int32_t kNameX = 160, kNameWidth = 256, kNameTextX = 176, kNameTextWidth = 224;
constexpr int32_t kPanX = 416, kPanWidth = 80, kVolumeX = 496, kVolumeWidth = 144;
constexpr int32_t kPanKnobWidth = 6, kVolumeKnobWidth = 24;
constexpr int32_t kMeterX = 161, kMeterDy = 17;

// Fixed-palette style bytes (flags low nibble 1).
constexpr uint8_t kFixed = 0x01;
constexpr uint8_t C_BLACK = 0, C_RED = 2, C_YELLOW = 6, C_WHITE = 7, C_GREY = 8, C_GREEN = 12, C_SILVER = 15;

// The colour goes into the high nibble next to the fixed-palette flag, so silver (15) gives 0xF1
// and red (2) gives 0x21. Ink sets the same nibble without the flag, because a text record carries
// the flag in its flags byte.
constexpr uint8_t Fill(uint8_t colour) { return static_cast<uint8_t>(colour << 4 | kFixed); }
constexpr uint8_t Ink(uint8_t colour) { return static_cast<uint8_t>(colour << 4); }

// The row position before any scrolling. Code that runs later must take positions from the
// records, which ScrollBy moves.
constexpr int32_t RowY(size_t ch) { return kScreenHeaderHeight + kStripHeight * static_cast<int32_t>(ch); }

// A strip's record sits at ch * SR_COUNT + role, and LeftButtonDown reverses this with a division
// and a remainder. Within a strip, each cell comes before the text, groove or knob drawn on it.
constexpr std::array<ControlRecord, kChannels * SR_COUNT + 1> kBodyTemplate = [] {
  std::array<ControlRecord, kChannels * SR_COUNT + 1> t{};
  for (size_t ch = 0; ch < kChannels; ++ch) {
    const int32_t y = RowY(ch);
    ControlRecord* s = &t[ch * SR_COUNT];
    s[SR_MUTE] = {kMuteX, y, kButtonWidth, kStripHeight, KIND_FILL | FRAME_TWO_TONE, 0x01, Fill(C_SILVER), 0x78};
    s[SR_MUTE_TEXT] = {kMuteX + 12, y + 4, 24, 12, KIND_TEXT | 1, Ink(C_BLACK), kFixed, 0, D_MUTE};
    s[SR_SOLO] = {kSoloX, y, kButtonWidth, kStripHeight, KIND_FILL | FRAME_TWO_TONE, 0x01, Fill(C_SILVER), 0x78};
    s[SR_SOLO_TEXT] = {kSoloX + 12, y + 4, 24, 12, KIND_TEXT | 1, Ink(C_BLACK), kFixed, 0, D_SOLO};
    s[SR_NAME] = {kNameX, y, kNameWidth, kStripHeight, KIND_FILL | FRAME_TWO_TONE, 0x01, Fill(C_WHITE), 0x87};
    s[SR_NAME_TEXT] = {kNameTextX, y + 3, kNameTextWidth, 12, KIND_TEXT | 1, Ink(C_BLACK), kFixed, 0,
                       D_NAME + static_cast<uint32_t>(ch)};
    s[SR_PAN] = {kPanX, y, kPanWidth, kStripHeight, KIND_FILL | FRAME_TWO_TONE, 0x01, Fill(C_SILVER), 0x78};
    s[SR_PAN_GROOVE] = {kPanX + 4, y + 9, kPanWidth - 8, 2, KIND_FILL | FRAME_FLAT, 0, Fill(C_GREY), 0};
    s[SR_PAN_KNOB] = {kPanX + 2, y + 3, kPanKnobWidth, 14, KIND_FILL | FRAME_TWO_TONE, 0x01, Fill(C_SILVER), 0x70};
    s[SR_VOLUME] = {kVolumeX, y, kVolumeWidth, kStripHeight, KIND_FILL | FRAME_TWO_TONE, 0x01, Fill(C_SILVER), 0x78};
    s[SR_VOLUME_GROOVE] = {kVolumeX + 12, y + 9, kVolumeWidth - 24, 2, KIND_FILL | FRAME_FLAT, 0, Fill(C_GREY), 0};
    s[SR_VOLUME_KNOB] = {kVolumeX + 7, y + 3, kVolumeKnobWidth, 14, KIND_FILL | FRAME_TWO_TONE, 0x01, Fill(C_SILVER), 0x70};
  }
  t[kChannels * SR_COUNT] = kEndRecord;
  return t;
}();

// How a slider's knob follows the mouse: the relative x is held to first .. width - right_margin,
// the knob sits grip pixels left of it, and offset + travel pixels span positions 0..1000.
struct SliderGeometry {
  StripRecord area, knob;
  int32_t first, right_margin, grip, offset, travel;
  uint32_t setup_field;
};
// DragSlider picks entry 0 for pan and 1 for volume, so the order matters. For volume the relative
// x runs from 19 to 144 - 25 = 119, which puts the knob 7 to 107 pixels into the cell, exactly its
// offset and travel.
constexpr SliderGeometry kSliders[] = {
    {SR_PAN, SR_PAN_KNOB, 3, 5, 0, 2, 72, doc::kSetupPan},
    {SR_VOLUME, SR_VOLUME_KNOB, 19, 25, 12, 7, 100, doc::kSetupVolume},
};

// Cuts the name at the first NUL, or at 28 bytes if there is none. The result is a view into the
// caller's bytes, not a copy.
std::string_view DocName(std::string_view bytes) { return bytes.substr(0, std::min(bytes.find('\0'), size_t{28})); }

}  // namespace

// Header record 0 is the bar, 1 to 6 are the column texts and 7 ends the table. The channel values
// set here are placeholders that give the knobs a position until RefreshPerformanceScreen reads
// the song. PlaceKnobs comes last because it needs the pan and volume values.
PerformanceScreen::PerformanceScreen(doc::Document& doc, PlaybackControl& playback, ScreenHost& host,
                                     SettingsStore& settings, ControlEngine& engine, WindowHost& window)
    : doc_(doc), playback_(playback), host_(host), settings_(settings), engine_(engine), window_(window),
      body_(kBodyTemplate) {
  header_[0] = {0, 0, kScreenContentWidth, kScreenHeaderHeight, KIND_FILL | FRAME_TWO_TONE, 0x01, Fill(C_SILVER), 0x78};
  for (size_t i = 0; i < 6; ++i)
    header_[i + 1] = {kHeaderX[i], 8, 60, 12, KIND_TEXT | 1, Ink(C_BLACK), kFixed, 0, D_HEADER + static_cast<uint32_t>(i)};
  header_[7] = kEndRecord;
  for (size_t ch = 0; ch < kChannels; ++ch) {
    labels_[ch] = {0, RowY(ch), kScreenLabelWidth, kStripHeight, KIND_FILL_TEXT | 1, Ink(C_BLACK), Fill(C_SILVER), 0,
                   D_LABEL + static_cast<uint32_t>(ch)};
    char buf[8];
    std::snprintf(buf, sizeof buf, " CH%zu", ch + 1);
    label_texts_[ch] = buf;
  }
  labels_[kChannels] = kEndRecord;
  play_.fill(1);
  applied_.fill(1);
  level_.fill(kMeterIdle);
  pan_.fill(64);
  volume_.fill(100);
  for (size_t ch = 0; ch < kChannels; ++ch) PlaceKnobs(ch);
}

std::string_view PerformanceScreen::Text(uint32_t data) const {
  if (data >= D_NAME && data < D_NAME + kChannels) return names_[data - D_NAME];
  if (data >= D_LABEL && data < D_LABEL + kChannels) return label_texts_[data - D_LABEL];
  if (data >= D_HEADER && data < D_HEADER + std::size(kHeaderTexts)) return kHeaderTexts[data - D_HEADER];
  switch (data) {
    case D_MUTE: return "MUTE";
    case D_SOLO: return "SOLO";
    case D_DRUM: return "DRUM";
    default: return {};
  }
}

// Converts the 0-based channel to the header's 1-based one. The sum is made in 64 bits so that a
// large base cannot wrap past the size check. The result is either empty or a full 8 bytes, so
// callers test for empty before they index it.
std::span<uint8_t> PerformanceScreen::ChannelSetup(size_t ch) {
  const uint64_t at = uint64_t{doc::SongHeader(doc_).base()} + doc::SongHeader::ChannelSetupOffset(static_cast<int>(ch) + 1);
  auto image = doc_.Image();
  if (at + 8 > image.size()) return {};
  return image.subspan(static_cast<size_t>(at), 8);
}

bool PerformanceScreen::Drums(size_t ch) const {
  return ch == kDrumChannelIndex || host_.IsPercussionPart(static_cast<int>(ch));
}

// The area right of the labels and below the header. A window smaller than those gives an empty
// area, not a negative size.
Rect PerformanceScreen::BodyClip() const {
  return {kScreenLabelWidth, kScreenHeaderHeight, std::max(0, client_width_ - kScreenLabelWidth),
          std::max(0, client_height_ - kScreenHeaderHeight)};
}

// The strips, header, labels and corner are drawn separately, each clipped to its own region, so
// scrolled strips cannot run over the header or labels. Regions and tables are paired by index.
// The corner reuses the header bar's record without its texts. Meters follow the strips because
// they lie on the name cells.
void PerformanceScreen::Paint(Canvas& canvas) {
  canvas.SetFont({"ＭＳ ゴシック", 12, 400});
  const Rect saved = engine_.clip();
  const Rect regions[] = {BodyClip(), {kScreenLabelWidth, 0, std::max(0, client_width_ - kScreenLabelWidth), kScreenHeaderHeight},
                          {0, kScreenHeaderHeight, kScreenLabelWidth, std::max(0, client_height_ - kScreenHeaderHeight)},
                          {0, 0, kScreenLabelWidth, kScreenHeaderHeight}};
  const std::span<const ControlRecord> tables[] = {body_, header_, labels_, std::span(header_).first(1)};
  for (size_t i = 0; i < 4; ++i) {
    engine_.SetClip(regions[i]);
    canvas.PushClip(regions[i]);
    // What no strip covers (below the last one when scrolled to the end) is the screen's face.
    canvas.FillRect(regions[i], render::GetControlPaletteColour(C_SILVER));
    engine_.DrawControlList(canvas, *this, tables[i]);
    if (i == 0)
      for (size_t ch = 0; ch < kChannels; ++ch) DrawMeter(canvas, ch);
    canvas.PopClip();
  }
  engine_.SetClip(saved);
}

// The position comes from the name cell's record, so the meter scrolls with its strip. The full
// width is first filled with the cell's own colour, which erases a longer line from before.
// Callers set the clip, since this draws straight to the canvas.
void PerformanceScreen::DrawMeter(Canvas& canvas, size_t ch) {
  const ControlRecord& cell = Rec(ch, SR_NAME);
  const int32_t x = cell.x + (kMeterX - kNameX), y = cell.y + kMeterDy;
  canvas.FillRect({x, y, kMeterMaxPixels, 1}, engine_.PaletteColour(cell, cell.FillColour()));
  const int length = MeterPixels(level_[ch]);
  if (length > 0) canvas.FillRect({x, y, length, 1}, render::GetControlPaletteColour(C_GREEN));
}

// Redraws a few records of one strip outside a full paint. Both the engine and the canvas are
// clipped to the body, otherwise a partly scrolled strip would draw over the header or labels.
// List the cell before its groove and knob.
void PerformanceScreen::DrawBody(Canvas& canvas, std::initializer_list<StripRecord> records, size_t ch) {
  const Rect saved = engine_.clip();
  engine_.SetClip(BodyClip());
  canvas.PushClip(BodyClip());
  canvas.SetFont({"ＭＳ ゴシック", 12, 400});
  for (StripRecord r : records) engine_.DrawControl(canvas, *this, Rec(ch, r));
  canvas.PopClip();
  engine_.SetClip(saved);
}

void PerformanceScreen::Resize(int32_t w, int32_t h) {
  client_width_ = std::max(0, w);
  client_height_ = std::max(0, h);
  // Scrolling by nothing applies the limits again. If the old position was 100 and the larger
  // window now allows only 60, the content moves back to 60.
  ScrollBy(0, 0);
}

// The position is held between 0 and the part of the content that doesn't fit. When nothing moves,
// it returns without a repaint.
void PerformanceScreen::ScrollBy(int steps_x, int steps_y) {
  const int32_t max_x = std::max(0, kScreenContentWidth - client_width_);
  const int32_t max_y = std::max(0, kScreenContentHeight - client_height_);
  const int32_t nx = std::clamp(scroll_x_ + steps_x * kScrollStepX, 0, max_x);
  const int32_t ny = std::clamp(scroll_y_ + steps_y * kScrollStepY, 0, max_y);
  // Records move against the scroll direction, so scrolling down from 0 to 20 gives dy = -20.
  const int32_t dx = scroll_x_ - nx, dy = scroll_y_ - ny;
  if (dx == 0 && dy == 0) return;
  scroll_x_ = nx;
  scroll_y_ = ny;
  // The strips move both ways, the header only sideways and the labels only up and down, which
  // keeps both lined up with the strips.
  OffsetControlTable(body_, *this, dx, dy);
  OffsetControlTable(std::span(header_).subspan(1), *this, dx, 0);
  header_[0].x += dx;
  OffsetControlTable(labels_, *this, 0, dy);
  window_.Invalidate();
}

// During solo, the solo flags replace the mute flags as a whole. play_ is left untouched, so the
// old mutes return when solo ends. applied_ also decides which channels can raise their meters in
// PlaybackPosition.
void PerformanceScreen::ApplyEnabled() {
  applied_ = solo_mode_ ? solo_ : play_;
  playback_.SetChannelEnabled(applied_);
}

// Button looks and the name cell of one strip.
void PerformanceScreen::ShowStrip(size_t ch) {
  const bool muted = play_[ch] == 0, solo = solo_[ch] != 0;
  Rec(ch, SR_MUTE).kind = KIND_FILL | (muted ? FRAME_SWAPPED : FRAME_TWO_TONE);
  Rec(ch, SR_MUTE).flags = Fill(muted ? C_RED : C_SILVER);
  Rec(ch, SR_SOLO).kind = KIND_FILL | (solo ? FRAME_SWAPPED : FRAME_TWO_TONE);
  Rec(ch, SR_SOLO).flags = Fill(solo ? C_YELLOW : C_SILVER);
  Rec(ch, SR_SOLO_TEXT).data = solo && Drums(ch) ? D_DRUM : D_SOLO;
  Rec(ch, SR_NAME).flags = Fill(name_dim_[ch] ? C_SILVER : C_WHITE);
  Rec(ch, SR_NAME_TEXT).sub = Ink(name_dim_[ch] ? C_GREY : C_BLACK);
  labels_[ch].sub = Ink(label_dim_[ch] ? C_GREY : C_BLACK);
}

// Turns a value into a knob position in two whole-number steps: pan 64 gives 64 * 1000 / 127 =
// 503, then 2 + 503 * 72 / 1000 = 38 pixels into the cell. The cell's current x is the base, so
// the result is right while scrolled too.
void PerformanceScreen::PlaceKnobs(size_t ch) {
  const auto pos = [](uint8_t v) { return int32_t{std::min<uint8_t>(v, 127)} * 1000 / 127; };
  for (const SliderGeometry& g : kSliders) {
    const uint8_t value = g.area == SR_PAN ? pan_[ch] : volume_[ch];
    Rec(ch, g.knob).x = Rec(ch, g.area).x + g.offset + pos(value) * g.travel / 1000;
  }
}

// Needs the program and bank arrays to be up to date, so callers run it after filling them.
void PerformanceScreen::LookUpNames() {
  const uint8_t module = doc::SongHeader(doc_).SoundModule();
  for (size_t ch = 0; ch < kChannels; ++ch)
    names_[ch] = DocName(host_.ToneName(module, program_[ch], bank_msb_[ch], bank_lsb_[ch], Drums(ch)));
}

// Starts over from the song header: solo and mutes are cleared, and tones, volumes and pans are
// read again. Values above 127 are cut to 127. The dim flags must be set before ShowStrip, which
// turns them into colours.
void PerformanceScreen::RefreshPerformanceScreen() {
  solo_mode_ = false;
  solo_.fill(0);
  play_.fill(1);
  const doc::SongHeader sh(doc_);
  for (size_t ch = 0; ch < kChannels; ++ch) {
    const int c = static_cast<int>(ch) + 1;
    program_[ch] = sh.Setup(c, doc::kSetupProgram);
    bank_msb_[ch] = sh.Setup(c, doc::kSetupBankMsb);
    bank_lsb_[ch] = sh.Setup(c, doc::kSetupBankLsb);
    volume_[ch] = std::min<uint8_t>(sh.Setup(c, doc::kSetupVolume), 127);
    pan_[ch] = std::min<uint8_t>(sh.Setup(c, doc::kSetupPan), 127);
    label_dim_[ch] = host_.FirstStaffEmpty(static_cast<int>(ch));
    name_dim_[ch] = false;
    PlaceKnobs(ch);
    ShowStrip(ch);
  }
  LookUpNames();
  window_.Invalidate();
}

// Reads just programs and banks again, leaving mutes, solo, sliders and meters as they are.
void PerformanceScreen::RefreshPerfScreenTones() {
  const doc::SongHeader sh(doc_);
  for (size_t ch = 0; ch < kChannels; ++ch) {
    const int c = static_cast<int>(ch) + 1;
    program_[ch] = sh.Setup(c, doc::kSetupProgram);
    bank_msb_[ch] = sh.Setup(c, doc::kSetupBankMsb);
    bank_lsb_[ch] = sh.Setup(c, doc::kSetupBankLsb);
  }
  LookUpNames();
  window_.Invalidate();
}

// Takes over the tone held in the shared choice buffer: byte 0 is the channel, 4 the program, 5
// and 6 the bank, and the name's 28 bytes start at 7. An out-of-range channel is ignored. The song
// header is not written here.
void PerformanceScreen::TakeTone(bool drums) {
  const auto& choice = settings_.GetToneChoice();
  const size_t ch = choice[0];
  if (ch >= kChannels) return;  // only the low byte of the channel is ever written
  (void)drums;
  program_[ch] = choice[4];
  bank_msb_[ch] = choice[5];
  bank_lsb_[ch] = choice[6];
  names_[ch] = DocName({reinterpret_cast<const char*>(choice.data() + 7), 28});
  window_.Invalidate();
}

void PerformanceScreen::SetPerfChannelTone() { TakeTone(false); }
void PerformanceScreen::SetPerfChannelDrumSet() { TakeTone(true); }

void PerformanceScreen::ClearMeters() {
  level_.fill(kMeterIdle);
  window_.Invalidate();
}

// Presses on the header or labels are turned away first, because scrolled strip records can lie
// beneath them and would still be hit. Mute and solo do nothing during playback, but the sliders
// and tone names still work.
void PerformanceScreen::LeftButtonDown(int32_t x, int32_t y) {
  const Rect body = BodyClip();
  if (!(x >= body.x && x < body.Right() && y >= body.y && y < body.Bottom())) return;
  const ControlRecord* hit = HitTestControlTable(x, y, body_, *this);
  if (hit == nullptr) return;
  // The hit record lies in body_, so its distance from the start gives both the strip and the
  // role.
  const auto index = static_cast<size_t>(hit - body_.data());
  const size_t ch = index / SR_COUNT;
  const auto role = static_cast<StripRecord>(index % SR_COUNT);
  const bool playing = playback_.IsPlaying();
  switch (role) {
    case SR_MUTE:
    case SR_MUTE_TEXT:
      // Mute is locked during solo, when the mute flags have no effect on what sounds.
      if (playing || solo_mode_) return;
      play_[ch] ^= 1;
      name_dim_[ch] = play_[ch] == 0;
      level_[ch] = kMeterIdle;
      ShowStrip(ch);
      ApplyEnabled();
      break;
    case SR_SOLO:
    case SR_SOLO_TEXT:
      if (playing) return;
      solo_[ch] ^= 1;
      // The first solo dims all names and then lights its own. With channels 2 and 5 soloed,
      // releasing 5 dims just 5. Releasing 2 as well ends solo mode, and the names go back to
      // following the mutes.
      if (solo_[ch] != 0) {
        if (!solo_mode_) name_dim_.fill(true);
        solo_mode_ = true;
        name_dim_[ch] = false;
      } else {
        level_[ch] = kMeterIdle;
        name_dim_[ch] = true;
        if (std::none_of(solo_.begin(), solo_.end(), [](uint8_t s) { return s != 0; })) {
          solo_mode_ = false;
          for (size_t c = 0; c < kChannels; ++c) name_dim_[c] = play_[c] == 0;
        }
      }
      // A solo change can dim or light any name, so all strips are updated.
      for (size_t c = 0; c < kChannels; ++c) ShowStrip(c);
      ApplyEnabled();
      break;
    case SR_NAME:
    case SR_NAME_TEXT: {
      // A percussion part other than the fixed drum channel does not open the tone window.
      if (ch != kDrumChannelIndex && host_.IsPercussionPart(static_cast<int>(ch))) return;
      auto& choice = settings_.GetToneChoice();
      // The channel is left in the shared choice buffer, where TakeTone reads it back to know
      // which strip to change.
      choice[0] = static_cast<uint8_t>(ch);
      choice[1] = choice[2] = choice[3] = 0;
      host_.OpenToneWindow();
      return;
    }
    case SR_PAN:
    case SR_PAN_GROOVE:
    case SR_PAN_KNOB:
    case SR_VOLUME:
    case SR_VOLUME_GROOVE:
    case SR_VOLUME_KNOB:
      // The comparison works because the pan roles come before the volume roles in the enum.
      // DragSlider is called at once, so the knob jumps to the mouse on the press itself.
      drag_ = Drag{ch, role <= SR_PAN_KNOB};
      window_.CaptureMouse(true);
      DragSlider(x);
      return;
    case SR_COUNT:
      return;
  }
  window_.Invalidate();
}

void PerformanceScreen::MouseMove(int32_t x, int32_t, bool button_held) {
  if (drag_ && button_held) DragSlider(x);
}

void PerformanceScreen::LeftButtonUp() {
  if (!drag_) return;
  drag_.reset();
  window_.CaptureMouse(false);
}

// Places the knob under the mouse, then derives the value from the knob's pixel. The value goes to
// the song header, the screen state and the player. drag_ must be set.
void PerformanceScreen::DragSlider(int32_t x) {
  const size_t ch = drag_->channel;
  const SliderGeometry& g = kSliders[drag_->pan ? 0 : 1];
  const ControlRecord& area = Rec(ch, g.area);
  const int32_t rel = std::clamp(x - area.x, g.first, area.width - g.right_margin);
  const int32_t knob = area.x + rel - g.grip;
  // A move within the same pixel, or past the end of the travel, stores and sends nothing.
  if (knob == Rec(ch, g.knob).x) return;
  Rec(ch, g.knob).x = knob;
  // Past the right end the position would leave the range; it stays at the end.
  const int32_t pos = std::clamp(((knob - area.x - g.offset) * 1000 + 500) / g.travel, 0, 1000);
  // With the volume mouse 69 pixels into the cell, the knob is at 57, the position is (50 * 1000 +
  // 500) / 100 = 505 and the value is 505 * 127 / 1000 = 64.
  const auto value = static_cast<uint8_t>(pos * 127 / 1000);
  auto setup = ChannelSetup(ch);
  // If the image is too short for this channel's setup, nothing is stored, but the player and the
  // screen still take the value.
  if (!setup.empty()) setup[g.setup_field] = value;
  if (drag_->pan) {
    pan_[ch] = value;
    playback_.SendPan(static_cast<int>(ch), value);
  } else {
    volume_[ch] = value;
    playback_.SendVolume(static_cast<int>(ch), value);
  }
  if (Canvas* canvas = window_.DrawingCanvas()) {
    if (drag_->pan)
      DrawBody(*canvas, {SR_PAN, SR_PAN_GROOVE, SR_PAN_KNOB}, ch);
    else
      DrawBody(*canvas, {SR_VOLUME, SR_VOLUME_GROOVE, SR_VOLUME_KNOB}, ch);
  }
  window_.Invalidate();
}

// Called with 0 for a normal update and 0xFF to blank the meters; other values are ignored. All
// state is updated even without a canvas, and the final invalidate then shows it.
void PerformanceScreen::PlaybackPosition(uint32_t what) {
  Canvas* canvas = window_.DrawingCanvas();
  if (what == 0xFF) {
    for (size_t ch = 0; ch < kChannels; ++ch) {
      if (level_[ch] == kMeterIdle) continue;
      level_[ch] = kMeterIdle;
      if (canvas == nullptr) continue;
      canvas->PushClip(BodyClip());
      DrawMeter(*canvas, ch);
      canvas->PopClip();
    }
    window_.Invalidate();
    return;
  }
  if (what != 0) return;
  // Each channel is read once up front, and the meter, tone and slider passes all work from that
  // one set of values.
  std::array<FollowChannelValues, kChannels> seen;
  for (size_t ch = 0; ch < kChannels; ++ch) seen[ch] = playback_.TakeFollowChannel(static_cast<int>(ch));
  // Maps a velocity to a level from 0 to 32: 127 gives 128 >> 2 = 32, and 100 gives 25. Channels
  // that are muted, or left out by solo, keep their level.
  for (size_t ch = 0; ch < kChannels; ++ch)
    if (applied_[ch] != 0 && seen[ch].velocity != kNoFollowValue)
      level_[ch] = static_cast<uint8_t>(((seen[ch].velocity & 0x7F) + 1) >> 2);
  if (canvas) {
    canvas->PushClip(BodyClip());
  }
  // Each meter is drawn before its level drops, so a new note shows at full height first. Level 2
  // is drawn as 2, 1 and 0 on successive calls, then goes idle and is skipped.
  for (size_t ch = 0; ch < kChannels; ++ch) {
    if (name_dim_[ch] || level_[ch] == kMeterIdle) continue;
    if (canvas) DrawMeter(*canvas, ch);
    level_[ch] = level_[ch] == 0 ? kMeterIdle : static_cast<uint8_t>(level_[ch] - 1);
  }
  // The clip is dropped before the slider pass because DrawBody sets its own.
  if (canvas) canvas->PopClip();
  // Set when any channel's bank or program changes, so the names are looked up once after the loop
  // and not for every change.
  bool tones = false;
  for (size_t ch = 0; ch < kChannels; ++ch) {
    const auto& s = seen[ch];
    if (s.bank_msb != kNoFollowValue) bank_msb_[ch] = s.bank_msb, tones = true;
    if (s.bank_lsb != kNoFollowValue) bank_lsb_[ch] = s.bank_lsb, tones = true;
    if (s.program != kNoFollowValue) program_[ch] = s.program, tones = true;
    const bool moved = s.pan != kNoFollowValue || s.volume != kNoFollowValue;
    if (s.pan != kNoFollowValue) pan_[ch] = std::min<uint8_t>(s.pan, 127);
    if (s.volume != kNoFollowValue) volume_[ch] = std::min<uint8_t>(s.volume, 127);
    if (moved) {
      // The knobs must be placed before DrawBody, which draws them from their records.
      PlaceKnobs(ch);
      if (canvas)
        DrawBody(*canvas, {SR_PAN, SR_PAN_GROOVE, SR_PAN_KNOB, SR_VOLUME, SR_VOLUME_GROOVE, SR_VOLUME_KNOB}, ch);
    }
  }
  if (tones) LookUpNames();
  window_.Invalidate();
}

}  // namespace melodar::forms
