/*
 * Builds the six tone windows once as tables of control records and then links them to the tone
 * logic. OpenToneSelectionWindow takes the window kind ToneWindows answers with, has Sync copy the
 * model's state into that kind's Variant and hands its records to the toolkit. Input comes back
 * through CallHandler, which finds the control from its handler number, passes the value or
 * command to ToneWindows or its tone list, and refreshes the records from the model. Open() picks
 * the variant by open_, so Sync, SyncList and RedrawAll may run only while a window is open.
 */
#include "forms/tones/tone_forms.h"

#include <algorithm>
#include <string>

namespace melodar::forms {

namespace {

// The view points into the string's own storage and has its present length, so it holds only while
// the string is neither resized nor moved.
std::span<uint8_t> BufferBytes(std::string& s) { return {reinterpret_cast<uint8_t*>(s.data()), s.size()}; }

constexpr std::string_view kToneTitle = "音色を指定してください。";
constexpr std::string_view kDrumTitle = "リズムセットを指定してください。";

// The family and set items: window text on the window colour, the selected one highlighted.
constexpr StyleBytes kItemOff = kChoiceItemOff;
constexpr StyleBytes kItemOn = kChoiceItemOn;

// Packs window and control into one number, which works because the codes stay below 100: kMove is
// 6, so in a window of kind 2 it gets 206. CallHandler splits it again with / 100 and % 100.
uint16_t Id(ToneWindowKind kind, ToneForms::Code code) { return static_cast<uint16_t>(100 * static_cast<int>(kind) + code); }

// "パート" and the part number in two full-width digits, a full-width space for the tens below 10.
std::string PartNumberText(int part) {
  static constexpr std::array<std::string_view, 10> kDigits{"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
  std::string s = "パート";
  s += part < 10 ? std::string("　") : std::string(kDigits[static_cast<size_t>(part / 10 % 10)]);
  s += kDigits[static_cast<size_t>(part % 10)];
  return s;
}

}  // namespace

ToneForms::ToneForms(FormToolkit& toolkit, ToneWindows& tones) : toolkit_(toolkit), tones_(tones) {
  for (auto kind : {ToneWindowKind::kToneGs, ToneWindowKind::kDrumSetGs, ToneWindowKind::kToneXg,
                    ToneWindowKind::kDrumKitXg, ToneWindowKind::kToneGm, ToneWindowKind::kProgramNumber})
    Build(kind);
}

// Adds the controls all six windows share and then finishes the variant. Both vectors are moved
// into the child tables here, so a Build function must put its own records in first and can bind
// to stored records only after this returns.
void ToneForms::AddCommon(Variant& v, std::vector<ControlRecord>& bg, std::vector<ControlRecord>& focus,
                          int32_t label_x, int32_t label_y, int32_t label_w, int32_t label_h, std::string_view label,
                          int32_t measure_x, int32_t measure_y, int32_t dir_x, int32_t dir_y,
                          std::array<platform::Point, 3> buttons, platform::Point close, int32_t width,
                          int32_t height) {
  // The kind is worked out from v's place in variants_, so v must be an element of that array, not
  // a copy.
  const ToneWindowKind kind = static_cast<ToneWindowKind>(&v - variants_.data());
  v.part_label = AddBuffer(label);
  bg.push_back(Rec(label_x, label_y, label_w, label_h, KIND_TEXT | FRAME_FLAT, 0x40, 0, 0, v.part_label));
  // The measure field: a frame, the digits inside.
  bg.push_back(Rec(measure_x, measure_y, 48, 16, KIND_FILL | FRAME_TWO_TONE, 1, 0x70, 0x13));
  v.measure_text = AddBuffer("　　１");
  // The size before the push is the index the record will get, whatever the window has added
  // already: the measure field becomes 2 after family and list, 1 after a drum grid and 3 after
  // the three program fields.
  v.index[kMeasure] = static_cast<int>(focus.size());
  focus.push_back(Rec(measure_x + 6, measure_y + 2, 36, 12, KIND_FILL_TEXT | FRAME_FLAT, 0x60, 0x70, 0,
                      v.measure_text, Id(kind, kMeasure)));
  bg.push_back(Rec(dir_x, dir_y, 194, 18, KIND_FILL | FRAME_TWO_TONE, 1, 0x70, 0x13));
  v.index[kDirection] = static_cast<int>(focus.size());
  focus.push_back(ChoiceGroup({dir_x, dir_y, 194, 18},
                              {{dir_x + 11, dir_y + 3, 72, " 曲のはじめ"}, {dir_x + 107, dir_y + 3, 72, " 曲のおわり"}},
                              Id(kind, kDirection)));
  const std::array<std::pair<Code, ButtonCaption>, 3> kButtons{
      {{kMove, ButtonCaption::kMove}, {kDelete, ButtonCaption::kDelete}, {kEnter, ButtonCaption::kInput}}};
  for (size_t i = 0; i < kButtons.size(); ++i) {
    v.index[kButtons[i].first] = static_cast<int>(focus.size());
    focus.push_back(Button(buttons[i].x, buttons[i].y, 64, 22, kButtons[i].second, Id(kind, kButtons[i].first)));
  }
  v.records = {
      Rec(0, 0, width, height, KIND_GROUP, 24, GROUP_HAS_CHILDREN, 0, AddChildren(std::move(bg))),
      Rec(0, 0, width, height, KIND_GROUP, 28, GROUP_HAS_CHILDREN | GROUP_ENTERED, 0, 0),
      Button(close.x, close.y, 64, 22, ButtonCaption::kClose, Id(kind, kClose)),
      kEndRecord,
  };
  // The close button is a record of the window itself, outside the focus group; ControlOf finds it
  // at records[2] instead.
  v.index[kClose] = -1;
  v.focus = AddChildren(std::move(focus));
  v.records[1].data = v.focus;
  // The bindings must point at the stored records, the ones handed to the toolkit; the local
  // vector has been moved from by now.
  std::span<ControlRecord> f = Items(v.focus);
  v.measure = {3, 1, 1, 999, &f[static_cast<size_t>(v.index[kMeasure])], BufferBytes(Buffer(v.measure_text))};
  v.direction = {Items(f[static_cast<size_t>(v.index[kDirection])].data), 0, &kItemOff, &kItemOn};
}

// Lays out a tone window for one table. The family selector and the tone list must enter the focus
// group first and in this order, because their indices are set to 0 and 1 by hand.
void ToneForms::BuildMelodic(Variant& v, const ToneTable& table, bool gm) {
  const ToneWindowKind kind = static_cast<ToneWindowKind>(&v - variants_.data());
  std::vector<ControlRecord> bg{
      Rec(11, 11, 498, 326, KIND_FRAME | FRAME_TWO_TONE, 1, 0, 0x13),
      Rec(12, 12, 496, 324, KIND_FILL | FRAME_TWO_TONE, 1, 0x20, 0x31),
      Rec(236, 18, 88, 12, KIND_TEXT | FRAME_FLAT, 0x40, 0, 0, AddText("グループ")),
      Rec(19, 33, 482, 146, KIND_FRAME | FRAME_TWO_TONE, 1, 0, 0x13),
      Rec(20, 34, 480, 144, KIND_FILL | FRAME_TWO_TONE, 1, 0x70, 0x31),
      Rec(230, 186, 80, 12, KIND_TEXT | FRAME_FLAT, 0x40, 0, 0, AddText("音　色　名")),
  };
  std::vector<ControlRecord> focus;
  // Family selector: two columns of 192 x 12 items.
  const size_t left = gm ? 8 : 9;
  std::vector<ControlRecord> families;
  for (size_t g = 0; g < table.GroupCount(); ++g) {
    // Families beyond the left column start again at the top of the right one: with nine on the
    // left, family 9 lands at (276, 36) and family 10 at (276, 52).
    const int32_t x = g < left ? 36 : 276, y = 36 + 16 * static_cast<int32_t>(g < left ? g : g - left);
    families.push_back(Rec(x, y, 192, 12, kItemOff[0], kItemOff[1], kItemOff[2], 0, AddRawText(table.groups[g].caption)));
  }
  v.index[kFamily] = 0;
  focus.push_back(Rec(20, 34, 480, 144, KIND_GROUP, 24, GROUP_HAS_CHILDREN, 0, AddChildren(std::move(families)),
                      Id(kind, kFamily)));
  // Tone list: frame, five rows, and the scroll bar (up, down, track, thumb).
  std::vector<ControlRecord> list{Rec(139, 203, 242, 82, KIND_FILL | FRAME_TWO_TONE, 1, 0x70, 0x13)};
  // SyncList relies on the order of these children: the frame at 0, the rows directly after it
  // from 1 on, and the thumb as the very last record.
  for (int r = 0; r < TONE_LIST_ROWS; ++r) {
    v.rows[static_cast<size_t>(r)] = AddBuffer("");
    const Rect row = ToneListLayout::Row(r);
    list.push_back(Rec(row.x, row.y, row.w, row.h, kItemOff[0], kItemOff[1], kItemOff[2], 0, v.rows[static_cast<size_t>(r)]));
  }
  using L = ToneListLayout;
  list.push_back(Rec(L::kBar.x, L::kBar.y, L::kBar.w, L::kBar.h, KIND_FRAME | FRAME_TWO_TONE, 1, 0, 0x10));
  for (const Rect& a : {L::kUpArrow, L::kDownArrow})
    list.push_back(Rec(a.x, a.y, a.w, a.h, KIND_FILL | FRAME_TWO_TONE, 1, 0x20, 0x31));
  list.push_back(Rec(L::kUpArrow.x + (L::kArrow - 6) / 2, L::kUpArrow.y + (L::kArrow - 6) / 2, 6, 6,
                     KIND_MASKED4 | FRAME_NONE, 0, 0x01, 0, Arrow(0)));
  list.push_back(Rec(L::kDownArrow.x + (L::kArrow - 6) / 2, L::kDownArrow.y + (L::kArrow - 6) / 2, 6, 6,
                     KIND_MASKED4 | FRAME_NONE, 0, 0x01, 0, Arrow(1)));
  list.push_back(Rec(L::kTrack.x, L::kTrack.y, L::kTrack.w, L::kTrack.h, KIND_FILL | FRAME_FLAT, 0, 0x30, 0));
  // The thumb starts at the top of the track; SyncList moves only its y. Nothing may be added
  // after it.
  list.push_back(Rec(L::kTrack.x, L::kTrack.y, L::kArrow, L::kThumbHeight, KIND_FILL | FRAME_TWO_TONE, 1, 0x20, 0x31));
  v.list = AddChildren(std::move(list));
  v.index[kList] = 1;
  focus.push_back(Rec(L::kFrame.x, L::kFrame.y, L::kFrame.w, L::kFrame.h, KIND_GROUP, 24, GROUP_HAS_CHILDREN, 0, v.list,
                      Id(kind, kList)));
  AddCommon(v, bg, focus, 84, 294, 120, 12, "パート０１　　小節", 204, 292, 59, 313, {{{266, 312}, {362, 312}, {442, 312}}},
            {444, 344}, 520, 374);
  // Here the grid binding serves the family selector, the first focus control; in the drum windows
  // the same member serves the set grid.
  v.grid = {Items(Items(v.focus)[0].data), 0, &kItemOff, &kItemOn};
  v.title = kToneTitle;
}

void ToneForms::BuildDrum(Variant& v, const DrumSetList& sets, bool gs) {
  const ToneWindowKind kind = static_cast<ToneWindowKind>(&v - variants_.data());
  const int32_t h = gs ? 226 : 82;  // the grid frame's height
  // The shift equals the difference in grid height, 82 - 226 = -144, so what stands below the grid
  // moves up by just that much.
  const int32_t dy = gs ? 0 : -144;  // the XG kit window is the GS one with a shorter grid
  std::vector<ControlRecord> bg{
      Rec(11, 11, 498, 310 + dy, KIND_FRAME | FRAME_TWO_TONE, 1, 0, 0x13),
      Rec(12, 12, 496, 308 + dy, KIND_FILL | FRAME_TWO_TONE, 1, 0x20, 0x31),
      Rec(212, 16, 96, 16, KIND_TEXT | FRAME_FLAT, 0x40, 0, 0, AddText("リズムセット")),
      Rec(19, 33, 482, h, KIND_FRAME | FRAME_TWO_TONE, 1, 0, 0x13),
      Rec(20, 34, 480, h - 2, KIND_FILL | FRAME_TWO_TONE, 1, 0x70, 0x31),
  };
  std::vector<ControlRecord> items;
  for (size_t i = 0; i < sets.entries.size(); ++i) {
    int32_t x = 36, y = 0;
    if (gs) {
      // Sets 0 to 6 take y 36 to 132 and sets 7 to 11 start at 164, which leaves the line at 148
      // empty; from set 12 on the right column fills from 36.
      if (i < 7) y = 36 + 16 * static_cast<int32_t>(i);
      else if (i < 12) y = 164 + 16 * static_cast<int32_t>(i - 7);
      else x = 276, y = 36 + 16 * static_cast<int32_t>(i - 12);
    } else {
      if (i < 5) y = 36 + 16 * static_cast<int32_t>(i);
      else x = 276, y = 36 + 16 * static_cast<int32_t>(i - 5);
    }
    items.push_back(Rec(x, y, 208, 12, kItemOff[0], kItemOff[1], kItemOff[2], 0,
                        AddRawText(NameView(sets.entries[i].name))));
  }
  std::vector<ControlRecord> focus{
      Rec(20, 34, 480, h - 2, KIND_GROUP, 24, GROUP_HAS_CHILDREN, 0, AddChildren(std::move(items)), Id(kind, kGrid))};
  v.index[kGrid] = 0;
  AddCommon(v, bg, focus, 84, 278 + dy, 288, 16, "パート０１　　 小節", 204, 276 + dy, 59, 297 + dy,
            {{{266, 296 + dy}, {362, 296 + dy}, {442, 296 + dy}}}, {444, 328 + dy}, 520, 358 + dy);
  v.grid = {Items(Items(v.focus)[0].data), 0, &kItemOff, &kItemOn};
  v.title = kDrumTitle;
}

void ToneForms::BuildProgram(Variant& v) {
  const ToneWindowKind kind = ToneWindowKind::kProgramNumber;
  std::vector<ControlRecord> bg{
      Rec(11, 11, 386, 102, KIND_FRAME | FRAME_TWO_TONE, 1, 0, 0x13),
      Rec(12, 12, 384, 100, KIND_FILL | FRAME_TWO_TONE, 1, 0x20, 0x31),
      Rec(44, 16, 120, 12, KIND_TEXT | FRAME_FLAT, 0x40, 0, 0, AddText("プログラムチェンジ")),
      Rec(224, 16, 120, 12, KIND_TEXT | FRAME_FLAT, 0x40, 0, 0, AddText("バンク・セレクト")),
      Rec(188, 32, 120, 12, KIND_TEXT | FRAME_FLAT, 0x40, 0, 0, AddText("ＭＳＢ")),
      Rec(284, 32, 120, 12, KIND_TEXT | FRAME_FLAT, 0x40, 0, 0, AddText("ＬＳＢ")),
  };
  std::vector<ControlRecord> focus;
  // The order matters twice: field_text follows it, and the bindings below take f[0], f[1] and
  // f[2] as program, MSB and LSB.
  const std::array<std::pair<Code, int32_t>, 3> kFields{{{kProgram, 79}, {kMsb, 229}, {kLsb, 325}}};
  for (size_t i = 0; i < kFields.size(); ++i) {
    const int32_t x = kFields[i].second;
    bg.push_back(Rec(x, 33, 38, 14, KIND_FILL | FRAME_TWO_TONE, 1, 0x70, 0x13));
    v.field_text[i] = AddBuffer("　　１");
    v.index[kFields[i].first] = static_cast<int>(focus.size());
    focus.push_back(Rec(x + 1, 34, 36, 12, KIND_FILL_TEXT | FRAME_FLAT, 0x60, 0x70, 0, v.field_text[i],
                        Id(kind, kFields[i].first)));
  }
  AddCommon(v, bg, focus, 36, 68, 288, 16, "パート０１　　　小節", 172, 68, 27, 89, {{{234, 88}, {330, 64}, {330, 88}}},
            {332, 120}, 408, 150);
  std::span<ControlRecord> f = Items(v.focus);
  // The program field runs from 1 to 128, whereas a MIDI program byte runs from 0 to 127; the bank
  // fields use the byte's own range.
  v.program = {3, 1, 1, 128, &f[0], BufferBytes(Buffer(v.field_text[0]))};
  v.msb = {3, 1, 0, 127, &f[1], BufferBytes(Buffer(v.field_text[1]))};
  v.lsb = {3, 1, 0, 127, &f[2], BufferBytes(Buffer(v.field_text[2]))};
  v.title = kToneTitle;
}

void ToneForms::Build(ToneWindowKind kind) {
  Variant& v = variants_[static_cast<size_t>(kind)];
  // 0 is a real focus index, so controls a window lacks are marked -1, which ControlOf turns into
  // null.
  v.index.fill(-1);
  switch (kind) {
    case ToneWindowKind::kToneGs: BuildMelodic(v, GsToneTable(), false); break;
    case ToneWindowKind::kToneXg: BuildMelodic(v, XgToneTable(), false); break;
    case ToneWindowKind::kToneGm: BuildMelodic(v, GmToneTable(), true); break;
    case ToneWindowKind::kDrumSetGs: BuildDrum(v, GsDrumSets(), true); break;
    case ToneWindowKind::kDrumKitXg: BuildDrum(v, XgDrumKits(), false); break;
    case ToneWindowKind::kProgramNumber: BuildProgram(v); break;
    case ToneWindowKind::kNone: break;
  }
}

// Null both when no tone window is open and when the open one lacks the control, such as kList in
// a drum window.
ControlRecord* ToneForms::ControlOf(Code code) {
  if (open_ == ToneWindowKind::kNone) return nullptr;
  Variant& v = Open();
  if (code == kClose) return &v.records[2];
  const int i = v.index[code];
  return i < 0 ? nullptr : &Items(v.focus)[static_cast<size_t>(i)];
}

std::span<ControlRecord> ToneForms::FocusControls(ToneWindowKind kind) {
  return Items(variants_[static_cast<size_t>(kind)].focus);
}

std::string_view ToneForms::MeasureText() const {
  return open_ == ToneWindowKind::kNone ? std::string_view{} : Text(variants_[static_cast<size_t>(open_)].measure_text);
}

std::string_view ToneForms::PartLabel() const {
  return open_ == ToneWindowKind::kNone ? std::string_view{} : Text(variants_[static_cast<size_t>(open_)].part_label);
}

// Copies the list model into the stored records. The list itself is not drawn here, so the caller
// has to draw it afterwards.
void ToneForms::SyncList() {
  Variant& v = Open();
  ToneListModel* list = tones_.list();
  if (list == nullptr) return;
  std::span<ControlRecord> c = Items(v.list);
  for (int r = 0; r < TONE_LIST_ROWS; ++r) {
    const ToneRow& row = list->rows()[static_cast<size_t>(r)];
    Buffer(v.rows[static_cast<size_t>(r)]).assign(row.name.data(), row.name.size());
    ApplyStyle(c[1 + static_cast<size_t>(r)], r == list->selected() ? kItemOn : kItemOff);
  }
  ControlRecord& thumb = c[c.size() - 1];
  // ThumbTop counts from the top of the track, while the record's y is a window coordinate.
  thumb.y = ToneListLayout::kTrackTop + list->ThumbTop();
  v.grid.selected = static_cast<uint32_t>(list->family());
  toolkit_.BindGridChoice(v.grid);
  toolkit_.UpdateGridStyles();
}

// The toolkit's Update calls take no argument and work on the binding set last, so each block
// below stores the value, binds, then updates; in another order the text or highlight could show
// an old value or belong to another control.
void ToneForms::Sync() {
  Variant& v = Open();
  const int part = tones_.channel_index() + 1;
  std::string label = PartNumberText(part);
  // The blanks before 小節 differ by window and repeat the label text given to AddCommon, so a
  // change there has to be made here as well.
  switch (open_) {
    case ToneWindowKind::kDrumSetGs:
    case ToneWindowKind::kDrumKitXg: label += "　　 小節"; break;
    case ToneWindowKind::kProgramNumber: label += "　　　小節"; break;
    default: label += "　　小節"; break;
  }
  SetBuffer(v.part_label, label);
  v.measure.value = static_cast<uint32_t>(tones_.measure_field());
  // The range 1 to 999 from the build is only a start; the model's limits replace it before the
  // text is updated.
  v.measure.minimum = static_cast<uint32_t>(tones_.measure_min());
  v.measure.maximum = static_cast<uint32_t>(tones_.measure_max());
  toolkit_.BindNumberField(v.measure);
  toolkit_.UpdateNumberFieldText();
  v.direction.selected = static_cast<uint32_t>(tones_.direction());
  toolkit_.BindChoice(v.direction);
  toolkit_.UpdateChoiceStyles();
  if (tones_.list() != nullptr) SyncList();
  if (open_ == ToneWindowKind::kDrumSetGs || open_ == ToneWindowKind::kDrumKitXg) {
    v.grid.selected = static_cast<uint32_t>(tones_.selected_drum_set());
    toolkit_.BindGridChoice(v.grid);
    toolkit_.UpdateGridStyles();
  }
  if (open_ == ToneWindowKind::kProgramNumber) {
    const std::array<std::pair<NumberFieldBinding*, int>, 3> fields{
        {{&v.program, tones_.program_field()}, {&v.msb, tones_.bank_msb_field()}, {&v.lsb, tones_.bank_lsb_field()}}};
    for (const auto& [b, value] : fields) {
      b->value = static_cast<uint32_t>(value);
      toolkit_.BindNumberField(*b);
      toolkit_.UpdateNumberFieldText();
    }
  }
}

void ToneForms::RedrawAll() {
  Variant& v = Open();
  toolkit_.DrawControlList(v.records);
}

ToneWindowKind ToneForms::OpenToneSelectionWindow() {
  // The open window's own close runs first, for its own part; the toolkit's closing of its
  // form comes later and must not close the new one's state.
  ++generation_;
  const ToneWindowKind kind = tones_.Open();
  open_ = kind;
  // There is no tone window to show. A tone form left on screen is closed, but the test on content
  // spares a form of another owner. The old form's callback carries an older generation and so
  // does not close the model a second time.
  if (kind == ToneWindowKind::kNone) {
    if (toolkit_.IsOpen() && toolkit_.Template().content == this) toolkit_.CloseForm();
    return kind;
  }
  Variant& v = Open();
  Sync();
  for (ControlRecord* b : {ControlOf(kMove), ControlOf(kDelete), ControlOf(kEnter), ControlOf(kClose)}) LayoutButton(*b);
  toolkit_.SetFocusFrameStyle(kFormFocusFrame);
  toolkit_.SetInitialFocus(0);
  // Kept by value in the callback: when form 4 gives way to form 5, its callback compares 4 with 5
  // and returns, leaving the new window's state alone.
  const uint32_t generation = generation_;
  toolkit_.OpenForm(v.title, {v.records, this}, this, [this, generation] {
    if (generation != generation_) return;
    tones_.Close();
    open_ = ToneWindowKind::kNone;
  });
  return kind;
}

void ToneForms::DocumentReplaced() {
  // Makes the open form's callback stale, so that CloseForm below cannot lead to tones_.Close()
  // for a document that is gone.
  ++generation_;
  tones_.DocumentReplaced();
  const bool ours = open_ != ToneWindowKind::kNone;
  open_ = ToneWindowKind::kNone;
  if (ours && toolkit_.IsOpen() && toolkit_.Template().content == this) toolkit_.CloseForm();
}

void ToneForms::Act(ControlRecord& button, Code code) {
  SetButtonPressed(toolkit_, button, true);
  switch (code) {
    case kMove: tones_.Move(); break;
    case kDelete: tones_.Delete(); break;
    case kEnter: tones_.Enter(); break;
    case kClose:
      toolkit_.RequestFormClose();
      // Leaves before Sync and RedrawAll: once the close callback has run, open_ is kNone and
      // Open() no longer has a window to return.
      return;
    default: break;
  }
  Sync();
  RedrawAll();
  HoldButtonPressed(toolkit_, button, tones_.SettleRemainingMs());
}

// Runs one toolkit call on a number field and tells whether its value changed. Gaining the focus
// only resets the entry and so gives false; losing it commits the entry, so a new value can arrive
// without a further key.
bool ToneForms::NumberSlot(uint8_t slot, NumberFieldBinding& b) {
  toolkit_.BindNumberField(b);
  const uint32_t before = b.value;
  switch (slot) {
    case kSlotKey: b.value = toolkit_.NumberFieldKey(); break;
    case kSlotMouse: b.value = toolkit_.NumberFieldMouse(toolkit_.Button()); break;
    case kSlotGained: toolkit_.NumberEntryReset(); break;
    case kSlotLost: b.value = toolkit_.NumberEntryCommit(); break;
    default: break;
  }
  return b.value != before;
}

uint32_t ToneForms::CallHandler(uint8_t handler, ControlRecord& record) {
  // A record whose hundreds name another window than the open one is ignored, so a late call
  // cannot act on the wrong variant.
  if (open_ == ToneWindowKind::kNone || record.handlers / 100 != static_cast<int>(open_)) return 0;
  Variant& v = Open();
  const auto code = static_cast<Code>(record.handlers % 100);
  const uint16_t key = toolkit_.Key();
  switch (code) {
    case kFamily:
    case kGrid: {
      if (handler != kSlotKey && handler != kSlotMouse) return 0;
      toolkit_.BindGridChoice(v.grid);
      const uint32_t before = v.grid.selected;
      v.grid.selected = handler == kSlotKey
                            ? toolkit_.GridChoiceKey()
                            : toolkit_.GridChoiceMouse(toolkit_.PressPoint().x, toolkit_.PressPoint().y);
      // Choosing the current item again ends here; otherwise a click on the shown family would
      // throw the list back to its first tone and send it.
      if (v.grid.selected == before) return 0;
      if (code == kFamily && tones_.list() != nullptr) {
        tones_.list()->SelectFamily(v.grid.selected);
        SyncList();
        toolkit_.DrawControl(*ControlOf(kList));
      } else if (code == kGrid) {
        tones_.SelectDrumSet(v.grid.selected);
      }
      return 0;
    }
    case kList: {
      ToneListModel* list = tones_.list();
      if (list == nullptr) return 0;
      if (handler == kSlotKey) {
        toolkit_.FormNavigationKey();
        switch (key) {
          case vk::kUp: list->Key(ListKey::kUp); break;
          case vk::kDown: list->Key(ListKey::kDown); break;
          case vk::kLeft: list->Key(ListKey::kLeft); break;
          case vk::kRight: list->Key(ListKey::kRight); break;
          case vk::kSpace: list->Key(toolkit_.ShiftHeld() ? ListKey::kShiftSpace : ListKey::kSpace); break;
          default: return 0;
        }
      } else if (handler == kSlotMouse) {
        const bool dragging = toolkit_.Dragging();
        const platform::Point p = dragging ? toolkit_.DragPoint() : toolkit_.PressPoint();
        bool on_row = false;
        for (int r = 0; r < TONE_LIST_ROWS; ++r) on_row = on_row || ToneListLayout::Row(r).Contains(p.x, p.y);
        // During a drag, any point off the rows moves the thumb, even beside or beyond the track;
        // DragThumb holds offsets past either end at that end.
        if (dragging && !on_row) {
          list->DragThumb(p.y - ToneListLayout::kTrackTop);
        } else {
          const ListHit hit = list->Press(p.x, p.y);
          if (hit == ListHit::kUpArrow || hit == ListHit::kDownArrow) toolkit_.FormCaptureRepeat();
          if (hit == ListHit::kTrack) toolkit_.FormCaptureMouse();
        }
      } else {
        return 0;
      }
      SyncList();
      toolkit_.DrawControl(record);
      toolkit_.DrawControl(*ControlOf(kFamily));
      return 0;
    }
    case kMeasure:
    case kProgram:
    case kMsb:
    case kLsb: {
      NumberFieldBinding& b = code == kMeasure ? v.measure : code == kProgram ? v.program : code == kMsb ? v.msb : v.lsb;
      if (!NumberSlot(handler, b)) return 0;
      const int value = static_cast<int>(b.value);
      const bool taken = code == kMeasure   ? tones_.SetMeasureField(value)
                         : code == kProgram ? tones_.SetProgramField(value)
                         : code == kMsb     ? tones_.SetBankMsbField(value)
                                            : tones_.SetBankLsbField(value);
      (void)taken;
      // Runs whether or not the value was taken: the model's value goes back into the binding, so
      // a refused number does not stay in the field.
      Sync();
      RedrawAll();
      return 0;
    }
    case kDirection:
      if (handler != kSlotKey && handler != kSlotMouse) return 0;
      toolkit_.BindChoice(v.direction);
      v.direction.selected = handler == kSlotKey
                                 ? toolkit_.ChoiceKey()
                                 : toolkit_.ChoiceMouse(toolkit_.PressPoint().x, toolkit_.PressPoint().y);
      tones_.SetDirection(static_cast<int>(v.direction.selected));
      return 0;
    case kMove:
    case kDelete:
    case kEnter:
    case kClose:
      // A mouse call acts at once, a key only if ButtonKeyActs accepts it; gaining or losing the
      // focus does nothing.
      if (handler == kSlotMouse || (handler == kSlotKey && ButtonKeyActs(toolkit_))) Act(record, code);
      return 0;
  }
  return 0;
}

}  // namespace melodar::forms
