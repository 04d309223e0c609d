/*
 * Builds the settings window's pages as tables of control records and moves their values between
 * the controls and the song header or settings store. Each page's constructor adds its background
 * and control tables to the window, Init loads the stored values and styles the controls, Handle
 * acts on a slot for a control by its place in the table, and Apply writes the values back. Pages
 * find their records by fixed offsets behind the four that StandardBackground supplies, so the
 * order of the push_back calls is part of the logic. The scroll bar is shared by the tune and
 * rhythm pages.
 */
#include "forms/settings_pages_kinds.h"

#include <algorithm>
#include <string>

#include "core/doc/song_header.h"
#include "forms/tones/drum_names.h"

namespace melodar::forms {

namespace {

// A song-header field of `size` bytes, or null when it lies outside the image.
uint8_t* HeaderBytes(doc::Document& doc, uint32_t offset, uint32_t size) {
  // The 64-bit sum cannot wrap, so the check below holds for any base.
  const uint64_t at = uint64_t{doc::SongHeader(doc).base()} + offset;
  if (at + size > doc.Image().size()) return nullptr;
  return doc.Image().data() + at;
}

// A view of the string's own storage: it goes stale if the string is later resized or reassigned.
std::span<uint8_t> BufferBytes(std::string& s) { return {reinterpret_cast<uint8_t*>(s.data()), s.size()}; }

// The choice boxes of the pages: fill 7 with a frame 1/3.
ControlRecord ChoiceBox(int32_t x, int32_t y, int32_t w, int32_t h) {
  return Rec(x, y, w, h, KIND_FILL | FRAME_TWO_TONE, 1, 0x70, 0x13);
}
ControlRecord ChoiceItem(FormTables& t, int32_t x, int32_t y, int32_t w, std::string_view text) {
  return Rec(x, y, w, 12, kChoiceItemOff[0], kChoiceItemOff[1], kChoiceItemOff[2], 0, t.AddText(text));
}
// A control that only takes the focus and clicks.
ControlRecord Hot(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t id) {
  return Rec(x, y, w, h, KIND_FRAME | FRAME_NONE, 0, 0, 0, 0, id);
}

// The two-arrow scroll bar of the pages: twelve records whose handler field holds the part code
// plus one (0 frame, 1 track and thumb, 2 back, 3 forward).
class PageScrollBar {
 public:
  // `group` is the bar's group record (already holding its rectangle).
  void Build(FormTables& t, ControlRecord& group, bool vertical) {
    // Fills in the group record, creates the twelve children and lays them out. The caller must
    // copy the group into its own table only after this call, because the kind, flags and data are
    // set here.
    vertical_ = vertical;
    group.kind = KIND_GROUP;
    group.sub = 28;
    group.flags = GROUP_HAS_CHILDREN;
    // Place and Hit address these by index: 0 the frame, 1-3 the back button, 4-8 the track and
    // thumb, 9-11 the forward button. The empty rectangles are filled in by Place.
    std::vector<ControlRecord> c(12);
    c[0] = Rec(0, 0, 0, 0, KIND_FRAME | FRAME_TWO_TONE, 2, 0, 0x10);
    c[1] = Rec(0, 0, 0, 0, KIND_FILL | FRAME_TWO_TONE, 2, 0x20, 0x31);
    c[2] = Rec(0, 0, 6, 6, KIND_MASKED4 | FRAME_NONE, 0, 0x01, 0, t.Arrow(vertical ? 0 : 2));
    c[3] = Rec(0, 0, 0, 0, KIND_FRAME | FRAME_NONE, 1, 0, 0x13);
    c[4] = Rec(0, 0, 0, 0, KIND_FILL | FRAME_TWO_TONE, 1, 0x30, 0x22);
    c[5] = Rec(0, 0, 0, 0, KIND_FILL | FRAME_TWO_TONE, 1, 0x20, 0x12);
    c[6] = Rec(0, 0, 0, 0, KIND_FILL | FRAME_TWO_TONE, 1, 0x20, 0x21);
    c[7] = Rec(0, 0, 0, 0, KIND_FRAME | FRAME_TWO_TONE, 1, 0, 0x30);
    c[8] = Rec(0, 0, 0, 0, KIND_FRAME | FRAME_TWO_TONE, 1, 0, 0x13);
    c[9] = c[1];
    c[10] = Rec(0, 0, 6, 6, KIND_MASKED4 | FRAME_NONE, 0, 0x01, 0, t.Arrow(vertical ? 1 : 3));
    c[11] = c[3];
    constexpr std::array<uint16_t, 12> kParts{0, 2, 2, 2, 1, 1, 1, 1, 1, 3, 3, 3};
    for (size_t i = 0; i < c.size(); ++i) c[i].handlers = kParts[i];
    group.data = t.AddChildren(std::move(c));
    // Taken after the children are stored, so the span addresses the table's own records and
    // changes to it are what gets drawn.
    children_ = t.Items(group.data);
    rect_ = group;
    Layout();
  }

  void Layout() {
    axis_ = vertical_ ? ScrollBarAxis{rect_.y, rect_.height, rect_.width} : ScrollBarAxis{rect_.x, rect_.width, rect_.height};
    // A fresh layout puts the thumb back at 0, so pages call SetPermille after it.
    layout_ = LayoutScrollBar(axis_);
    Place();
  }

  // Along/across rectangles turned into client ones.
  ControlRecord& Part(size_t i) { return children_[i]; }
  void SetPermille(int permille) {
    SetThumbPermille(layout_, permille);
    Place();
  }
  int thumb_offset() const { return layout_.thumb_offset; }
  const ScrollBarLayout& layout() const { return layout_; }

  // The mouse handler's part: the record is found at the press point, the coordinate along the
  // bar comes from the drag point while a drag runs.
  ScrollHit Hit(FormToolkit& toolkit) {
    const platform::Point press = toolkit.PressPoint();
    const bool dragging = toolkit.Dragging();
    const platform::Point at = dragging ? toolkit.DragPoint() : press;
    const int32_t across = vertical_ ? press.x : press.y;
    const int32_t across_start = vertical_ ? rect_.x : rect_.y;
    // Leaves out the frame pixel on both sides: thickness 16 starting at 50 accepts 51 to 64.
    const bool inside = across > across_start && across < across_start + axis_.thickness - 1;
    int32_t along = vertical_ ? at.y : at.x;
    const int32_t press_along = vertical_ ? press.y : press.x;
    ScrollHit hit;
    if (dragging) {
      // During a drag the point is held inside the track, and its position across the bar is
      // ignored. Pulling past an end therefore rests the thumb there instead of pressing an arrow.
      along = std::clamp(along, layout_.track_start, layout_.track_start + layout_.track_length - 1);
      hit = HitScrollBar(layout_, axis_, along, true);
    } else {
      hit = HitScrollBar(layout_, axis_, press_along, inside);
    }
    if (hit.part == ScrollPart::kNone) return hit;
    if (hit.part == ScrollPart::kTrack) {
      // HitScrollBar has already moved the thumb in the layout; the records must follow before
      // they are drawn. Records 4 to 8 are enough, as the buttons do not change.
      Place();
      toolkit.DrawControlList(children_.subspan(4, 5));
      toolkit.FormCaptureMouse();
    } else {
      // Draws the button pressed in and asks for repeats. It stays that way until the page calls
      // RaiseArrows.
      ControlRecord& look = children_[hit.part == ScrollPart::kBack ? 3 : 11];
      look.kind = KIND_FRAME | FRAME_SWAPPED;
      toolkit.DrawControl(look);
      toolkit.FormCaptureRepeat();
    }
    return hit;
  }

  void RaiseArrows(FormToolkit& toolkit) {
    // Hides both pressed frames, whichever arrow was used, and redraws the whole bar, so a thumb
    // moved just before by SetPermille shows too.
    children_[3].kind = children_[11].kind = KIND_FRAME | FRAME_NONE;
    toolkit.DrawControlList(children_);
  }

 private:
  // x, y, w, h along the bar (a = along, b = across) to a client rectangle.
  void Put(ControlRecord& r, int32_t a, int32_t b, int32_t la, int32_t lb) {
    if (vertical_) {
      r.x = b;
      r.y = a;
      r.width = lb;
      r.height = la;
    } else {
      r.x = a;
      r.y = b;
      r.width = la;
      r.height = lb;
    }
  }
  void Place() {
    // A horizontal bar at x 198, 258 long and 16 thick has its back button at 199-212, track at
    // 213-440 and forward button at 441-454, with the frame on 198 and 455. HitScrollBar uses the
    // same borders, so the two must change together.
    const int32_t a = axis_.start, len = axis_.length, t = axis_.thickness;
    const int32_t b = vertical_ ? rect_.x : rect_.y;
    const int32_t l = layout_.thumb_length;
    const int32_t track = layout_.track_start, track_len = layout_.track_length;
    const int32_t thumb = track + layout_.thumb_offset;
    Put(children_[0], a, b, len, t);
    Put(children_[1], a + 1, b + 1, t - 2, t - 2);
    Put(children_[2], a + (t - 6) / 2, b + (t - 6) / 2, 6, 6);
    Put(children_[3], a + 1, b + 1, t - 2, t - 2);
    Put(children_[4], track, b + 1, track_len, t - 2);
    Put(children_[5], track, b + t / 2 - 1, track_len, 2);
    Put(children_[6], thumb, b + 1, l, t - 2);
    Put(children_[7], thumb + 1, b + 2, l - 2, t - 4);
    // The three-pixel grip is centred on the thumb: with length 13 it covers offsets 5 to 7.
    Put(children_[8], thumb + l / 2 - 1, b + 2, 3, t - 4);
    Put(children_[9], a + len - t + 1, b + 1, t - 2, t - 2);
    // The arrow is 6 pixels wide in a button of t - 2, hence the margin of (t - 8) / 2.
    Put(children_[10], a + len - t + 1 + (t - 8) / 2, b + 1 + (t - 8) / 2, 6, 6);
    Put(children_[11], a + len - t + 1, b + 1, t - 2, t - 2);
  }

  bool vertical_ = false;
  ControlRecord rect_{};
  ScrollBarAxis axis_{};
  ScrollBarLayout layout_{};
  std::span<ControlRecord> children_;
};

// ---- The sound-module page ----

class SoundModulePage final : public SettingsPage {
 public:
  explicit SoundModulePage(SettingsWindow& w) : SettingsPage(w, SettingsPageId::kSoundModule) {
    std::vector<ControlRecord> bg = w.StandardBackground("使用する音源を設定します。", 13);
    bg.push_back(Rec(131, 55, 312, 18, KIND_FILL | FRAME_TWO_TONE, 1, 0x70, 0x13));
    for (int i = 0; i < 4; ++i) bg.push_back(ChoiceItem(w, 142 + 72 * i, 58, 72, kSoundModuleItems[static_cast<size_t>(i)]));
    background = w.AddChildren(std::move(bg));
    controls = w.AddChildren({Hot(131, 55, 312, 18, Id(0)), w.Button(424, 210, 64, 22, ButtonCaption::kRun, Id(1))});
    // Skips the four standard records and the box to reach the four items. The span is taken after
    // AddChildren, from the stored table.
    choice_ = {w.Items(background).subspan(5, 4), 0, &kChoiceItemOff, &kChoiceItemOn};
  }
  void Init() override {
    choice_.selected = static_cast<uint32_t>(SoundModulePageSelection(w_.doc()));
    w_.toolkit().BindChoice(choice_);
    w_.toolkit().UpdateChoiceStyles();
    w_.LayoutButton(w_.Items(controls)[1]);
  }
  void Handle(uint8_t slot, size_t control, ControlRecord& record) override {
    if (control == 0) w_.ChoiceSlot(slot, choice_);
    // Control 1 is the apply button: a mouse slot runs it at once, a key slot only when the
    // toolkit says the key operates buttons.
    if (control == 1 && (slot == kSlotMouse || (slot == kSlotKey && ButtonKeyActs(w_.toolkit())))) w_.Act(record, *this);
  }
  void Apply() override {
    // The document is changed before the set-up is sent, so the actions that follow work from the
    // new codes.
    WriteSoundModule(w_.doc(), static_cast<int>(choice_.selected));
    w_.actions().SendDocumentSetup();
    w_.actions().PositionChanged();
    w_.actions().RefreshPerformanceScreen();
  }

 private:
  ChoiceBinding choice_;
};

// The apply button's slots, shared by the other pages.
bool ApplySlot(SettingsWindow& w, uint8_t slot) {
  return slot == kSlotMouse || (slot == kSlotKey && ButtonKeyActs(w.toolkit()));
}

// ---- Note length ----

constexpr int32_t kTrackW = 144, kTrackH = 20, kKnobW = 24, kKnobH = 18;

// The track: a groove and a scale from 0 to 200 % under it (fixed palette, 4 bits a pixel).
std::vector<uint8_t> TrackPicture() {
  const size_t row = Image4RowBytes(kTrackW);
  std::vector<uint8_t> bits(row * kTrackH, 0);
  auto put = [&](int32_t x, int32_t y, uint8_t c) {
    if (x < 0 || y < 0 || x >= kTrackW || y >= kTrackH) return;
    // Two pixels share a byte, the even x in the high half; the other half is kept.
    uint8_t& b = bits[static_cast<size_t>(y) * row + static_cast<size_t>(x / 2)];
    b = x % 2 == 0 ? static_cast<uint8_t>((b & 0x0F) | (c << 4)) : static_cast<uint8_t>((b & 0xF0) | c);
  };
  for (int32_t y = 0; y < kTrackH; ++y)
    for (int32_t x = 0; x < kTrackW; ++x) put(x, y, 15);  // light grey face
  // The groove runs two pixels past the scale on each side, 17 to 121 around 19 to 119.
  for (int32_t x = 17; x <= 121; ++x) {
    put(x, 8, 8);  // groove: grey above, white below
    put(x, 9, 0);
    put(x, 10, 7);
  }
  // Ticks every 10 pixels, the numbered ones every 25 longer.
  for (int32_t x = 19; x <= 119; x += 10) put(x, 12, 0);
  // 3 x 5 digits of 0, 1, 2 and 5.
  static constexpr std::array<std::array<uint8_t, 5>, 10> kDigits{{
      {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {}, {}, {7, 4, 7, 1, 7}, {}, {}, {}, {}}};
  static constexpr std::array<const char*, 5> kLabels{"0", "50", "100", "150", "200"};
  for (int i = 0; i < 5; ++i) {
    // The scale's 100 pixels stand for 200 %, so labels 50 % apart are 25 pixels apart: 19, 44,
    // 69, 94 and 119.
    const int32_t centre = 19 + 25 * i;
    for (int32_t y = 11; y <= 13; ++y) put(centre, y, 0);
    const std::string_view label = kLabels[static_cast<size_t>(i)];
    // Each digit takes three pixels and a gap, without a gap after the last: "150" is 11 wide and
    // starts at 94 - 5 = 89.
    const int32_t width = static_cast<int32_t>(label.size()) * 4 - 1;
    int32_t x = centre - width / 2;
    for (char ch : label) {
      const auto& g = kDigits[static_cast<size_t>(ch - '0')];
      for (int32_t gy = 0; gy < 5; ++gy)
        for (int32_t gx = 0; gx < 3; ++gx)
          if (g[static_cast<size_t>(gy)] & (4 >> gx)) put(x + gx, 14 + gy, 0);
      x += 4;
    }
  }
  return bits;
}

// The knob: a raised handle 10 pixels wide with a centre line; transparent around it.
std::vector<uint8_t> KnobPicture() {
  // A masked picture has two planes of equal size, the mask first and the colours behind it.
  const size_t row = Image4RowBytes(kKnobW), plane = row * kKnobH;
  std::vector<uint8_t> bits(2 * plane, 0);
  auto put = [&](size_t base, int32_t x, int32_t y, uint8_t c) {
    uint8_t& b = bits[base + static_cast<size_t>(y) * row + static_cast<size_t>(x / 2)];
    b = x % 2 == 0 ? static_cast<uint8_t>((b & 0x0F) | (c << 4)) : static_cast<uint8_t>((b & 0xF0) | c);
  };
  for (int32_t y = 0; y < kKnobH; ++y)
    for (int32_t x = 0; x < kKnobW; ++x) {
      const bool body = x >= 7 && x <= 16 && y >= 0 && y <= 16;
      put(0, x, y, body ? 0 : 7);  // mask: white keeps the track
      if (!body) continue;
      uint8_t c = 15;
      // Later tests win, so the dark right and bottom edges take the corners they share with the
      // light ones. The centre line at x 12 is the point that marks the value on the scale.
      if (x == 7 || y == 0) c = 7;
      if (x == 16 || y == 16) c = 0;
      if (x == 12 && y >= 3 && y <= 13) c = 0;
      put(plane, x, y, c);
    }
  return bits;
}

class NoteLengthPage final : public SettingsPage {
 public:
  explicit NoteLengthPage(SettingsWindow& w) : SettingsPage(w, SettingsPageId::kNoteLength) {
    gates_.fill(6400);
    std::vector<ControlRecord> bg = w.StandardBackground("音長を設定します。", 9);
    // The captions of all channels come first, then track and knob in pairs. TrackOf and KnobOf
    // compute their indexes from this order, and the redraw in Handle needs each knob right behind
    // its track.
    for (int ch = 0; ch < 16; ++ch) {
      const auto [x, y] = Origin(ch);
      bg.push_back(Rec(x - 30, y + 2, 32, 16, KIND_TEXT | FRAME_FLAT, 0x00, 0x01, 0,
                       FormTables::Caption(ButtonCaptions::Part(ch + 1))));
    }
    const uint32_t track = w.AddBits(TrackPicture()), knob = w.AddBits(KnobPicture());
    for (int ch = 0; ch < 16; ++ch) {
      const auto [x, y] = Origin(ch);
      bg.push_back(Rec(x, y, kTrackW, kTrackH, KIND_IMAGE4 | FRAME_NONE, 0, 0x01, 0, track));
      bg.push_back(Rec(x + 12, y + 1, kKnobW, kKnobH, KIND_MASKED4 | FRAME_NONE, 0, 0x01, 0, knob));
    }
    background = w.AddChildren(std::move(bg));
    std::vector<ControlRecord> c;
    for (int ch = 0; ch < 16; ++ch) {
      const auto [x, y] = Origin(ch);
      c.push_back(Hot(x, y, kTrackW, kTrackH, Id(static_cast<size_t>(ch))));
    }
    c.push_back(w.Button(424, 210, 64, 22, ButtonCaption::kRun, Id(16)));
    controls = w.AddChildren(std::move(c));
  }
  // Two columns of eight: channel index 9 is the second in the right column, at 326, 59.
  static std::pair<int32_t, int32_t> Origin(int ch) { return {ch < 8 ? 134 : 326, 38 + 21 * (ch % 8)}; }
  ControlRecord& TrackOf(int ch) { return w_.Items(background)[4 + 16 + 2 * static_cast<size_t>(ch)]; }
  ControlRecord& KnobOf(int ch) { return w_.Items(background)[4 + 16 + 2 * static_cast<size_t>(ch) + 1]; }
  void PlaceGateKnob(int ch, int position) {
    // The position is in thousandths of the scale. The knob's centre line is 12 pixels from its
    // left edge, so an offset of 7 puts position 0 on the tick at 19. A gate of 6400 is position
    // 320, 32 pixels along.
    KnobOf(ch).x = TrackOf(ch).x + 7 + position * 100 / 1000;
    KnobOf(ch).y = TrackOf(ch).y + 1;
  }
  void Init() override {
    const doc::SongHeader song(w_.doc());
    for (int ch = 0; ch < 16; ++ch) {
      gates_[static_cast<size_t>(ch)] = song.Gate(ch + 1);
      // 20000 is the right end of the scale, 200 %, so a gate of 10000 lands on the tick marked
      // 100.
      PlaceGateKnob(ch, static_cast<int>(gates_[static_cast<size_t>(ch)] * 1000 / 20000));
    }
    w_.LayoutButton(w_.Items(controls)[16]);
  }
  void Handle(uint8_t slot, size_t control, ControlRecord& record) override {
    if (control == 16) {
      if (ApplySlot(w_, slot)) w_.Act(record, *this);
      return;
    }
    if (slot != kSlotMouse || control >= 16) return;
    const int ch = static_cast<int>(control);
    ControlRecord& track = TrackOf(ch);
    ControlRecord& knob = KnobOf(ch);
    const platform::Point p = w_.toolkit().Dragging() ? w_.toolkit().DragPoint() : w_.toolkit().PressPoint();
    // A point outside this track, as when a drag leaves it, changes nothing.
    if (!track.Contains(p.x, p.y)) return;
    // Holds the centre line between the first and last tick, 19 and 119, so the knob's left edge
    // stays 7 to 107 pixels into the track.
    const int32_t c = std::clamp(p.x - track.x, 19, track.width - 25);
    const int32_t x = track.x + c - 12;
    if (x == knob.x && knob.y == track.y + 1) return;
    knob.x = x;
    knob.y = track.y + 1;
    // The pair is drawn together, the track first, which wipes the knob's old place.
    w_.toolkit().DrawControlList(std::span<ControlRecord>(&track, 2));
    // Adds half a pixel before scaling so that the gate leads back to the same pixel: 32 pixels
    // give 325 and a gate of 6500, and Init turns 6500 into 325 and 32 pixels again.
    const int32_t position = ((knob.x - track.x - 7) * 1000 + 500) / 100;
    gates_[static_cast<size_t>(ch)] = static_cast<uint32_t>(position * 20000 / 1000);
    w_.toolkit().FormCaptureMouse();
  }
  void Apply() override {
    for (int ch = 0; ch < 16; ++ch) {
      // The gate is a 16-bit field, low byte first, two bytes into the channel's set-up. The first
      // one outside the image ends the loop; channels before it are already written.
      uint8_t* gate = HeaderBytes(w_.doc(), doc::SongHeader::StaffSetup(ch + 1) + 2, 2);
      if (gate == nullptr) return;
      gate[0] = static_cast<uint8_t>(gates_[static_cast<size_t>(ch)]);
      gate[1] = static_cast<uint8_t>(gates_[static_cast<size_t>(ch)] >> 8);
    }
  }

 private:
  std::array<uint32_t, 16> gates_{};
};

// ---- Reverb and chorus, sync ----

class ReverbChorusPage final : public SettingsPage {
 public:
  explicit ReverbChorusPage(SettingsWindow& w) : SettingsPage(w, SettingsPageId::kReverbChorus) {
    std::vector<ControlRecord> bg = w.StandardBackground("リバーブとコーラスのタイプを設定します。", 20);
    struct Item {
      int32_t x, y, w;
      std::string_view text;
    };
    // Item order is the stored type number, since the selected index is written to the header
    // unchanged. The last item of each group is the highest type, 7, which Init uses as its limit.
    static constexpr std::array<Item, 8> kReverb{{{178, 48, 60, " ルーム１"}, {274, 48, 60, " ルーム２"},
                                                  {370, 48, 60, " ルーム３"}, {178, 64, 60, " ホール１"},
                                                  {274, 64, 60, " ホール２"}, {178, 80, 60, " プレート"},
                                                  {178, 96, 60, " ディレイ"}, {274, 94, 132, " パンニング・ディレイ"}}};
    static constexpr std::array<Item, 8> kChorus{{{178, 122, 72, " コーラス１"}, {274, 122, 72, " コーラス２"},
                                                  {370, 122, 72, " コーラス３"}, {178, 138, 72, " コーラス４"},
                                                  {274, 138, 156, " フィードバック・コーラス"},
                                                  {178, 154, 84, " フランジャー"}, {178, 170, 120, " ショート・ディレイ"},
                                                  {298, 170, 144, " ショート・ディレイ(FB)"}}};
    bg.push_back(Rec(114, 48, 48, 12, KIND_TEXT | FRAME_FLAT, 0x00, 0, 0, w.AddText("リバーブ")));
    bg.push_back(ChoiceBox(167, 45, 286, 66));
    for (const Item& i : kReverb) bg.push_back(ChoiceItem(w, i.x, i.y, i.w, i.text));
    bg.push_back(Rec(114, 122, 48, 12, KIND_TEXT | FRAME_FLAT, 0x00, 0, 0, w.AddText("コーラス")));
    bg.push_back(ChoiceBox(167, 119, 286, 66));
    for (const Item& i : kChorus) bg.push_back(ChoiceItem(w, i.x, i.y, i.w, i.text));
    background = w.AddChildren(std::move(bg));
    controls = w.AddChildren({Hot(167, 45, 286, 66, Id(0)), Hot(167, 119, 286, 66, Id(1)),
                              w.Button(424, 210, 64, 22, ButtonCaption::kRun, Id(2))});
    // Each group has a label and a box before its eight items: behind the four standard records,
    // reverb items start at 6 and chorus items at 16.
    reverb_ = {w.Items(background).subspan(6, 8), 0, &kChoiceItemOff, &kChoiceItemOn};
    chorus_ = {w.Items(background).subspan(16, 8), 0, &kChoiceItemOff, &kChoiceItemOn};
  }
  void Init() override {
    const doc::SongHeader song(w_.doc());
    reverb_.selected = std::min<uint32_t>(song.ReverbType(), 7);
    chorus_.selected = std::min<uint32_t>(song.ChorusType(), 7);
    for (ChoiceBinding* b : {&reverb_, &chorus_}) {
      // Styling works on the binding just made, so each group is bound and styled before the next
      // one.
      w_.toolkit().BindChoice(*b);
      w_.toolkit().UpdateChoiceStyles();
    }
    w_.LayoutButton(w_.Items(controls)[2]);
  }
  void Handle(uint8_t slot, size_t control, ControlRecord& record) override {
    if (control == 0) w_.ChoiceSlot(slot, reverb_);
    if (control == 1) w_.ChoiceSlot(slot, chorus_);
    if (control == 2 && ApplySlot(w_, slot)) w_.Act(record, *this);
  }
  void Apply() override {
    // One check covers two neighbouring bytes: the reverb type, then the chorus type. The actions
    // below run even when the bytes lie outside the image.
    if (uint8_t* b = HeaderBytes(w_.doc(), doc::sh::kReverbType, 2)) {
      b[0] = static_cast<uint8_t>(reverb_.selected);
      b[1] = static_cast<uint8_t>(chorus_.selected);
    }
    w_.actions().SetReverbType(static_cast<int>(reverb_.selected));
    w_.actions().SetChorusType(static_cast<int>(chorus_.selected));
  }

 private:
  ChoiceBinding reverb_, chorus_;
};

class SyncPage final : public SettingsPage {
 public:
  explicit SyncPage(SettingsWindow& w) : SettingsPage(w, SettingsPageId::kSync) {
    std::vector<ControlRecord> bg = w.StandardBackground("演奏時の同期信号を設定します。", 15);
    bg.push_back(ChoiceBox(135, 45, 386, 58));
    bg.push_back(ChoiceItem(w, 138, 48, 288, " 内部（通常使用時）"));
    bg.push_back(ChoiceItem(w, 138, 68, 288, " 外部１（演奏開始、停止のみ。ＭＣＲ－８使用時）"));
    bg.push_back(ChoiceItem(w, 138, 88, 288, " 外部２（演奏開始、停止、演奏テンポも外部）"));
    background = w.AddChildren(std::move(bg));
    controls = w.AddChildren({Hot(135, 45, 386, 58, Id(0)), w.Button(424, 210, 64, 22, ButtonCaption::kRun, Id(1))});
    choice_ = {w.Items(background).subspan(5, 3), 0, &kChoiceItemOff, &kChoiceItemOn};
  }
  void Init() override {
    // The choice is a single byte; a stored value above 2 selects the last item.
    choice_.selected = std::min<uint32_t>(w_.store().GetSyncSetting()[0], 2);
    w_.toolkit().BindChoice(choice_);
    w_.toolkit().UpdateChoiceStyles();
    w_.LayoutButton(w_.Items(controls)[1]);
  }
  void Handle(uint8_t slot, size_t control, ControlRecord& record) override {
    if (control == 0) w_.ChoiceSlot(slot, choice_);
    if (control == 1 && ApplySlot(w_, slot)) w_.Act(record, *this);
  }
  void Apply() override {
    const uint8_t b = static_cast<uint8_t>(choice_.selected);
    // This setting goes to the settings store, not into the song, and so applies whichever
    // document is open.
    w_.store().SetSyncSetting(std::span<const uint8_t>(&b, 1));
  }

 private:
  ChoiceBinding choice_;
};

// ---- Master tune ----

class MasterTunePage final : public SettingsPage {
 public:
  explicit MasterTunePage(SettingsWindow& w) : SettingsPage(w, SettingsPageId::kMasterTune) {
    std::vector<ControlRecord> bg = w.StandardBackground("ピッチ（音の高さ）を設定します。", 16);
    Bits1 mark(16, 6);
    for (int32_t y = 0; y < 6; ++y) mark.Row(8 - (6 - y), 7 + (6 - y) - 1, y);  // pointing down at x 8
    bg.push_back(Rec(318, 42, 16, 6, KIND_IMAGE1_CLEAR | FRAME_NONE, 0x00, 0x01, 0, w.AddBits(mark.Take())));
    bg.push_back(Rec(108, 50, 84, 12, KIND_FILL_TEXT | FRAME_FLAT, 0x00, 0x20, 0, w.AddText("Ａ＝［　　　］")));
    background = w.AddChildren(std::move(bg));
    text_ = w.AddBuffer("０００");
    ControlRecord bar = Rec(198, 50, 258, 16, KIND_GROUP, 28, GROUP_HAS_CHILDREN, 0, 0, Id(1));
    // Build completes the group record, so it has to run before `bar` is copied into the control
    // table.
    bar_.Build(w, bar, false);
    controls = w.AddChildren({Rec(144, 50, 36, 12, KIND_FILL_TEXT | FRAME_FLAT, 0x00, 0x70, 0, text_, Id(0)), bar,
                              w.Button(424, 210, 64, 22, ButtonCaption::kRun, Id(2))});
    // Keeps a pointer to the stored field record and a view of its text buffer, so both must exist
    // already. The limits are the tune range, with three digits.
    field_ = {3, 440, kMasterTuneMin, kMasterTuneMax, &w.Items(controls)[0], BufferBytes(w.Buffer(text_))};
  }
  void Init() override {
    field_.value = MasterTunePageValue(w_.doc());
    // Layout sets the thumb to 0; SetPermille then moves it to the tune's place.
    bar_.Layout();
    w_.toolkit().BindNumberField(field_);
    w_.toolkit().UpdateNumberFieldText();
    bar_.SetPermille(MasterTunePermille(static_cast<uint16_t>(field_.value)));
    w_.LayoutButton(w_.Items(controls)[2]);
  }
  void Handle(uint8_t slot, size_t control, ControlRecord& record) override {
    FormToolkit& tk = w_.toolkit();
    // A change made in the number field moves the thumb, and RaiseArrows redraws the bar.
    if (control == 0 && w_.NumberSlot(slot, field_)) {
      bar_.SetPermille(MasterTunePermille(static_cast<uint16_t>(field_.value)));
      bar_.RaiseArrows(tk);
    }
    if (control == 1 && slot == kSlotMouse) {
      const ScrollHit hit = bar_.Hit(tk);
      if (hit.part == ScrollPart::kNone) return;
      // On a track hit the bar has already moved and drawn its thumb, so only the tune is
      // computed. After an arrow the tune steps by one and the thumb follows it; at 430 or 450 the
      // value stays but the arrow is still raised again.
      if (hit.part == ScrollPart::kTrack) {
        field_.value = MasterTuneFromPermille(hit.permille);
      } else {
        field_.value = StepMasterTune(static_cast<uint16_t>(field_.value), hit.part);
        bar_.SetPermille(MasterTunePermille(static_cast<uint16_t>(field_.value)));
        bar_.RaiseArrows(tk);
      }
      // The field's text is rebuilt from the new value before the record is drawn.
      tk.BindNumberField(field_);
      tk.UpdateNumberFieldText();
      tk.DrawControl(*field_.field);
    }
    if (control == 2 && ApplySlot(w_, slot)) w_.Act(record, *this);
  }
  void Apply() override {
    // The action gets the tune even if the header field could not be written.
    WriteMasterTune(w_.doc(), static_cast<uint16_t>(field_.value));
    w_.actions().SetMasterTune(static_cast<int>(field_.value));
  }

 private:
  uint32_t text_ = 0;
  NumberFieldBinding field_;
  PageScrollBar bar_;
};

// ---- Rhythm notation ----

constexpr int32_t kStaffX = 202, kStaffY = 107, kStaffW = 48, kStaffH = 88;

// Picture row of position p (0 the highest place): its line or space is centred there.
constexpr int32_t PlaceRow(int p) { return 3 + 3 * p; }

// The grand staff: treble lines at the positions of F5 ... E4, bass lines at A3 ... G2, a short
// ledger line at C4 between them, with small clef marks.
constexpr int kTrebleTop = 3, kTrebleBottom = 11, kMiddleC = 13, kBassTop = 15, kBassBottom = 23;
constexpr int kTrebleG = 9, kBassF = 17;

std::vector<uint8_t> StaffPicture() {
  Bits1 b(kStaffW, kStaffH);
  // Odd positions are lines.
  for (int p = kTrebleTop; p <= kTrebleBottom; p += 2) b.Row(0, kStaffW - 1, PlaceRow(p));
  for (int p = kBassTop; p <= kBassBottom; p += 2) b.Row(0, kStaffW - 1, PlaceRow(p));
  // Middle C is position 13, row 42, midway between the treble's lowest line at 36 and the bass's
  // highest at 48.
  b.Row(22, 34, PlaceRow(kMiddleC));
  b.Column(0, PlaceRow(kTrebleTop), PlaceRow(kBassBottom));
  // Clefs: a loop round the G line for the treble clef, an arc on the F line and a dot pair
  // round it for the bass clef.
  b.Column(6, PlaceRow(kTrebleTop - 1), PlaceRow(kTrebleBottom - 1));
  b.Disc(6, PlaceRow(kTrebleG), 3);
  b.Disc(4, PlaceRow(kBassF), 2);
  // The dots sit in the spaces next to the F line, at rows 51 and 57.
  b.Set(11, PlaceRow(kBassF - 1));
  b.Set(11, PlaceRow(kBassF + 1));
  return b.Take();
}

// Note markers 16 x 7: [place (0 space, 1 line)][sharp]; erase images with the lines alone.
std::vector<uint8_t> MarkerPicture(bool line, bool sharp, bool head) {
  // Seven rows with the note's own place in the middle, row 3. A marker on a line needs that line;
  // one in a space needs the lines of the places above and below, at rows 0 and 6. Drawing it
  // therefore replaces exactly what the staff shows there.
  Bits1 b(16, 7);
  if (line)
    b.Row(0, 15, 3);
  else {
    b.Row(0, 15, 0);
    b.Row(0, 15, 6);
  }
  if (head) {
    // An oval: columns 10-13 in its first and last rows, 9-14 between them.
    for (int32_t y = 1; y <= 5; ++y) b.Row(9 + (y == 1 || y == 5), 14 - (y == 1 || y == 5), y);
  }
  if (sharp && head) {
    b.Column(2, 0, 6);
    b.Column(4, 0, 6);
    b.Row(1, 5, 2);
    b.Row(1, 5, 4);
  }
  return b.Take();
}

// The symbol buttons' pictures: a sharp sign, and the four notation rows.
std::vector<uint8_t> SymbolPicture(int which, int32_t size) {
  Bits1 b(size, size);
  const int32_t c = size / 2;
  // A negative number draws the sharp; 0 is a round head, 1 to 3 cross heads, with a circle added
  // for 2 and an accent for 3.
  if (which < 0) {  // sharp
    b.Column(c - 2, 4, size - 5);
    b.Column(c + 2, 3, size - 6);
    b.Row(c - 5, c + 5, c - 3);
    b.Row(c - 5, c + 5, c + 2);
    return b.Take();
  }
  // In a picture of 31 the head is centred at 12, 21, and its stem runs up column 15 from there to
  // row 6.
  const int32_t hx = c - 3, hy = size - 10;
  if (which == 0) {
    b.Disc(hx, hy, 3);
  } else {  // a cross head
    for (int32_t d = -3; d <= 3; ++d) {
      b.Set(hx + d, hy + d);
      b.Set(hx + d, hy - d);
    }
  }
  b.Column(hx + 3, 6, hy);
  if (which == 2) {  // small circle above
    for (int32_t d = -2; d <= 2; ++d) {
      b.Set(c + 6 + d, 4 - 2);
      b.Set(c + 6 + d, 4 + 2);
      b.Set(c + 6 - 2, 4 + d);
      b.Set(c + 6 + 2, 4 + d);
    }
  }
  if (which == 3) {  // accent
    // Two strokes that start at rows 2 and 6 and meet at row 4, four columns on.
    for (int32_t d = 0; d <= 4; ++d) {
      b.Set(c + 2 + d, 2 + d / 2);
      b.Set(c + 2 + d, 6 - d / 2);
    }
  }
  return b.Take();
}

constexpr int kListRows = 8;

class RhythmNotationPage final : public SettingsPage {
 public:
  explicit RhythmNotationPage(SettingsWindow& w) : SettingsPage(w, SettingsPageId::kRhythm) {
    std::vector<ControlRecord> bg = w.StandardBackground("リズム楽器の表記位置・記号を設定します。", 20);
    // Each call adds three records. Two columns before the name put it at 4 + 6 and the marker
    // three further on, where NameRecord and Marker look for them.
    auto column = [&](int32_t x, int32_t w_, int32_t text_x, int32_t text_w, std::string_view text, int32_t text_h) {
      bg.push_back(Rec(x, 36, w_, 24, KIND_FILL | FRAME_TWO_TONE, 2, 0x70, 0x31));
      bg.push_back(Rec(text_x, 42, text_w, text_h, KIND_TEXT | FRAME_FLAT, 0x00, 0, 0, w.AddText(text)));
      bg.push_back(Rec(x, 60, w_, 172, KIND_FILL | FRAME_TWO_TONE, 1, 0x20, 0x31));
    };
    column(96, 48, 108, 32, "記号", 16);
    column(144, 164, 202, 48, "表記位置", 12);
    name_ = w.AddBuffer("　　　　　　　　　　　　　");
    bg.push_back(Rec(148, 68, 156, 12, KIND_FILL_TEXT | FRAME_FLAT, 0x00, 0x20, 0, name_));
    bg.push_back(Rec(146, 66, 160, 16, KIND_FRAME | FRAME_TWO_TONE, 1, 0, 0x13));
    bg.push_back(Rec(kStaffX, kStaffY, kStaffW, kStaffH, KIND_IMAGE1 | FRAME_FLAT, 0x00, 0x20, 0, w.AddBits(StaffPicture())));
    // Bit 0 selects line or space and bit 1 the sharp; pictures 4 and 5 have no head and serve to
    // erase. PlaceNoteMarker and MoveMarker use this numbering.
    for (int i = 0; i < 6; ++i) markers_[static_cast<size_t>(i)] = w.AddBits(MarkerPicture(i & 1, (i >> 1) & 1, i < 4));
    bg.push_back(Rec(226, kStaffY + 3 * 14, 16, 7, KIND_IMAGE1 | FRAME_FLAT, 0x00, 0x20, 0, markers_[0]));
    column(308, 180, 380, 36, "楽器名", 12);
    background = w.AddChildren(std::move(bg));

    std::vector<ControlRecord> c;
    auto symbol = [&](int32_t x, int32_t y, int32_t size, int which, size_t id) {
      const uint32_t face = w.AddChildren({Rec(x, y, size, size, KIND_IMAGE1 | FRAME_TWO_TONE, 0x02, 0xF1, 0x78,
                                               w.AddBits(SymbolPicture(which, size)))});
      c.push_back(Rec(x, y, size, size, KIND_GROUP, 24, GROUP_HAS_CHILDREN, 0, face, Id(id)));
    };
    symbol(108, 68, 24, -1, 0);
    // The buttons run from row 3 at the top to row 0 at the bottom, so control k stands for row 4
    // - k in Handle.
    for (int r = 0; r < 4; ++r) symbol(104, 96 + 32 * r, 31, 3 - r, static_cast<size_t>(1 + r));
    c.push_back(Hot(146, 62, 160, 168, Id(5)));
    c.push_back(w.Button(242, 208, 64, 22, ButtonCaption::kSet, Id(6)));
    std::vector<ControlRecord> list;
    for (int i = 0; i < kListRows; ++i) {
      rows_[static_cast<size_t>(i)] = w.AddBuffer("");
      // Each row's buffer holds more than its text: the name, two zero bytes, then the program and
      // key. RowKey reads the key at byte 29.
      w.Buffer(rows_[static_cast<size_t>(i)]).assign(30, '\0');
      list.push_back(Rec(311, 70 + 20 * i, 156, 12, KIND_FILL_TEXT | FRAME_FLAT, 0x00, 0x20, 0, rows_[static_cast<size_t>(i)]));
    }
    list_ = w.AddChildren(std::move(list));
    c.push_back(Rec(310, 62, 176, 168, KIND_GROUP, 28, GROUP_HAS_CHILDREN, 0, list_, Id(7)));
    controls = w.AddChildren(std::move(c));
    // The list's bar is its ninth child.
    ControlRecord bar = Rec(468, 62, 16, 168, KIND_GROUP, 28, GROUP_HAS_CHILDREN, 0, 0);
    bar_.Build(w, bar, true);
    std::vector<ControlRecord>& table = w.Table(list_);
    // The table's last record closes it, so the bar goes in just before that one. Inserting may
    // move the records; ListItems therefore fetches its span anew on each call.
    table.insert(table.end() - 1, bar);
    w.Items(controls)[7].data = list_;
  }

  void Init() override {
    page_copy_ = w_.store().GetRhythmNotationPageSettings();
    top_ = 0;
    // The order counts: the name table is needed by Permille and the look-ups, and PlaceNoteMarker
    // sets the pitch that LookUpDrumName reads.
    ChooseDrumNameTable();
    bar_.Layout();
    bar_.SetPermille(Permille());
    StyleButtons();
    PlaceNoteMarker();
    LookUpDrumName();
    FillDrumList();
    Highlight();
    w_.LayoutButton(w_.Items(controls)[6]);
  }

  void Handle(uint8_t slot, size_t control, ControlRecord& record) override {
    FormToolkit& tk = w_.toolkit();
    if (control == 6) {
      if (ApplySlot(w_, slot)) w_.Act(record, *this);
      return;
    }
    if (slot != kSlotMouse) return;
    if (control == 0) {
      sharp_ = 1 - sharp_;
      StyleButtons();
      tk.DrawControl(w_.Items(controls)[0]);
      // The position stays, but pitch and picture both depend on the sharp, so the marker goes
      // through the same erase and redraw.
      MoveMarker([] {});
    } else if (control >= 1 && control <= 4) {
      const int r = 4 - static_cast<int>(control);
      if (r == row_) return;
      row_ = r;
      StyleButtons();
      for (size_t i = 1; i <= 4; ++i) tk.DrawControl(w_.Items(controls)[i]);
      // Another notation row has its own key for the same pitch, so the name and the list must
      // follow.
      LookUpDrumName();
      tk.DrawControl(NameRecord());
      ShowCurrentKeyInList();
    } else if (control == 5) {
      const int32_t y = tk.PressPoint().y;
      // The 84 rows from 109 to 192 are 28 positions of 3. Position 0 is centred on 110, so 109 to
      // 111 belong to it.
      if (y < 109 || y >= 193) return;
      const int p = (y - 109) / 3;
      if (p == position_) return;
      // The new position is set inside the callback, because the erase must still see the old one.
      MoveMarker([this, p] { position_ = p; });
    } else if (control == 7) {
      DrumListMouse();
    }
  }

  void Apply() override {
    // Assigns the highlighted drum to the current pitch in the current notation row. A blank list
    // row has key 0xFF and is stored as 0, which LookUpDrumName treats as no drum.
    const uint8_t key = RowKey(highlighted_);
    if (uint8_t* map = HeaderBytes(w_.doc(), doc::sh::kPercussionKeyMap + 128 * static_cast<uint32_t>(row_) + pitch_, 1))
      *map = key == 0xFF ? 0 : key;
    // Read back from the document, so the name shows what is really stored.
    LookUpDrumName();
    w_.toolkit().DrawControl(NameRecord());
    w_.store().SetRhythmNotationPageSettings(page_copy_);
  }

 private:
  ControlRecord& NameRecord() { return w_.Items(background)[4 + 6]; }
  ControlRecord& Marker() { return w_.Items(background)[4 + 6 + 3]; }
  std::span<ControlRecord> ListItems() { return w_.Items(list_).first(kListRows); }
  // Byte 29 is the key only while a name takes 26 bytes; FillDrumList puts two zeros and the
  // program between them.
  uint8_t RowKey(int row) { return static_cast<uint8_t>(w_.Buffer(rows_[static_cast<size_t>(row)])[27 + 2]); }
  int Last() const { return static_cast<int>(table_.size()) - 1; }
  // A table of one entry or none has nowhere to scroll and would divide by zero or less.
  int Permille() const { return Last() > 0 ? top_ * 1000 / Last() : 0; }

  void ChooseDrumNameTable() {
    table_ = doc::SongHeader(w_.doc()).Setup(10, doc::kSetupProgram) == 127 ? Program127DrumNames() : StandardDrumNames();
  }
  void StyleButtons() {
    auto look = [&](size_t control, bool pressed) {
      ControlRecord& face = w_.Items(w_.Items(controls)[control].data)[0];
      // Pressed and raised looks are the same two colours swapped.
      face.colours = pressed ? 0x87 : 0x78;
    };
    look(0, sharp_ == 1);
    for (int r = 0; r < 4; ++r) look(static_cast<size_t>(4 - r), r == row_);
  }
  void PlaceNoteMarker() {
    // Counts scale steps up from the lowest place, pitch 36, seven to an octave. Position 13 gives
    // n = 14, two octaves and step 0, so 36 + 24 = 60, and 61 with the sharp. Position 0 gives n =
    // 27, three octaves and step 6: 36 + 36 + 11 = 83.
    const int n = 27 - position_;
    static constexpr std::array<int, 7> kSteps{0, 2, 4, 5, 7, 9, 11};
    pitch_ = static_cast<uint8_t>(36 + 12 * (n / 7) + kSteps[static_cast<size_t>(n % 7)] + sharp_);
    Marker().y = kStaffY + 3 * position_;
    Marker().data = markers_[static_cast<size_t>((position_ & 1) | (sharp_ << 1))];
  }
  // Draws the headless picture at the old place first, then lets `change` alter the state and
  // draws the marker at the new place. The name and the list come last because they depend on the
  // new pitch.
  template <typename Change>
  void MoveMarker(Change change) {
    FormToolkit& tk = w_.toolkit();
    Marker().data = markers_[static_cast<size_t>(4 + (position_ & 1))];
    tk.DrawControl(Marker());
    change();
    PlaceNoteMarker();
    tk.DrawControl(Marker());
    LookUpDrumName();
    tk.DrawControl(NameRecord());
    ShowCurrentKeyInList();
  }
  void LookUpDrumName() {
    key_ = doc::SongHeader(w_.doc()).PercussionKey(row_, pitch_);
    // Key 0 means that nothing is assigned, so the table is not searched and the name is left
    // blank.
    const auto i = key_ == 0 ? std::nullopt : FindDrumName(table_, key_);
    std::string& name = w_.Buffer(name_);
    if (i) name.assign(table_[*i].name.data(), kDrumNameSize);
    else w_.SetBuffer(name_, "　　　　　　　　　　　　　");
  }
  void FillDrumList() {
    for (int r = 0; r < kListRows; ++r) {
      std::string& row = w_.Buffer(rows_[static_cast<size_t>(r)]);
      // The top entry can be the table's last one, so rows past the end are normal and are filled
      // as blanks.
      const size_t entry = static_cast<size_t>(top_ + r);
      if (entry < table_.size()) {
        row.assign(table_[entry].name.data(), kDrumNameSize);
        row.append(2, '\0');
        row.push_back(static_cast<char>(table_[entry].program));
        row.push_back(static_cast<char>(table_[entry].key));
      } else {
        w_.SetBuffer(rows_[static_cast<size_t>(r)], "　　　　　　　　　　　　　");
        row.append(2, '\0');
        // The mark of a blank row, in place of program and key; Apply and the audition both test
        // for 0xFF.
        row.append(2, '\xFF');
      }
    }
  }
  void Highlight() {
    for (int r = 0; r < kListRows; ++r) ListItems()[static_cast<size_t>(r)].flags = r == highlighted_ ? 0x30 : 0x20;
  }
  void ShowCurrentKeyInList() {
    // A key that is not in the table leaves the list and its highlight as they are.
    const auto i = FindDrumName(table_, key_);
    if (!i) return;
    // The entry is shown in the fourth row where possible: entry 10 scrolls the top to 7 and
    // highlights row 3. The first four entries keep the top at 0 and are highlighted in their own
    // rows.
    if (*i < 4) {
      highlighted_ = static_cast<int>(*i);
      top_ = 0;
    } else {
      top_ = static_cast<int>(*i) - 3;
      highlighted_ = 3;
    }
    FillDrumList();
    Highlight();
    w_.toolkit().DrawControlList(ListItems());
    bar_.SetPermille(Permille());
    bar_.RaiseArrows(w_.toolkit());
  }
  void DrumListMouse() {
    FormToolkit& tk = w_.toolkit();
    const platform::Point p = tk.PressPoint();
    ControlRecord* hit = HitTestControlTable(p.x, p.y, w_.Table(list_), w_);
    if (hit == nullptr) return;
    const auto items = ListItems();
    // The hit record is compared by address with the eight rows; any other record found belongs to
    // the scroll bar.
    if (hit >= items.data() && hit < items.data() + items.size()) {
      const int r = static_cast<int>(hit - items.data());
      // The first click selects a row, a click on the selected row plays it on channel index 9.
      // Blank rows make no sound.
      if (r == highlighted_) {
        if (RowKey(r) != 0xFF) w_.actions().AuditionNote(9, RowKey(r));
        return;
      }
      highlighted_ = r;
      Highlight();
      tk.DrawControlList(items);
      return;
    }
    const ScrollHit h = bar_.Hit(tk);
    if (h.part == ScrollPart::kTrack) {
      // Rounded to the nearest entry: with a last index of 60, 500 thousandths give entry 30. The
      // list is drawn again only when the top entry changes, which spares redraws during a drag.
      const int top = (Last() * h.permille + 500) / 1000;
      if (top != top_) {
        top_ = top;
        FillDrumList();
        tk.DrawControlList(items);
      }
      return;
    }
    if (h.part == ScrollPart::kNone) return;
    const int before = top_;
    if (h.part == ScrollPart::kBack && top_ > 0) --top_;
    if (h.part == ScrollPart::kForward && top_ < Last()) ++top_;
    if (top_ != before) {
      FillDrumList();
      tk.DrawControlList(items);
    }
    // Runs even when the top did not move, since the pressed arrow has to be raised again.
    bar_.SetPermille(Permille());
    bar_.RaiseArrows(tk);
  }

  Record<kRhythmPageSize> page_copy_{};
  std::span<const DrumNameEntry> table_;
  int position_ = 14, row_ = 0, sharp_ = 0, highlighted_ = 0, top_ = 0;
  uint8_t pitch_ = 64, key_ = 0;
  uint32_t name_ = 0, list_ = 0;
  std::array<uint32_t, kListRows> rows_{};
  std::array<uint32_t, 6> markers_{};
  PageScrollBar bar_;
};

}  // namespace

// The page classes are local to this source, so these functions are how other code creates them;
// the caller owns the page, which keeps a reference to the window and must not outlive it.
std::unique_ptr<SettingsPage> MakeSoundModulePage(SettingsWindow& w) { return std::make_unique<SoundModulePage>(w); }
std::unique_ptr<SettingsPage> MakeNoteLengthPage(SettingsWindow& w) { return std::make_unique<NoteLengthPage>(w); }
std::unique_ptr<SettingsPage> MakeReverbChorusPage(SettingsWindow& w) { return std::make_unique<ReverbChorusPage>(w); }
std::unique_ptr<SettingsPage> MakeSyncPage(SettingsWindow& w) { return std::make_unique<SyncPage>(w); }
std::unique_ptr<SettingsPage> MakeMasterTunePage(SettingsWindow& w) { return std::make_unique<MasterTunePage>(w); }
std::unique_ptr<SettingsPage> MakeRhythmNotationPage(SettingsWindow& w) {
  return std::make_unique<RhythmNotationPage>(w);
}

}  // namespace melodar::forms
