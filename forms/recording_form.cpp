/*
 * The constructor builds the control records and their bindings once, and each opening refills
 * them from the recording window's shown values. Input comes in through CallHandler, which finds
 * the control by the id in its record, lets the toolkit work out the new value and hands that to
 * the window. The transport buttons start and stop the take through the same window, and the
 * playback callbacks put their pressed looks right afterwards. The bindings point into the records
 * and text buffers, so neither may be moved or resized while they are in use.
 */
#include "forms/recording_form.h"

#include "core/doc/song_header.h"

namespace melodar::forms {

namespace {

// The span aliases the string's own storage, so it holds only until the string is resized or
// moved.
std::span<uint8_t> BufferBytes(std::string& s) { return {reinterpret_cast<uint8_t*>(s.data()), s.size()}; }

// One number field: the setting it edits, its digit count, which fixes both text length and width,
// and its position.
struct NumberSpec {
  RecordingForm::Control control;
  int index;
  uint32_t digits;
  int32_t x, y;
};
constexpr std::array<NumberSpec, 6> kNumbers{{
    {RecordingForm::kFirst, rec::kFirstMeasure, 3, 112, 22},
    {RecordingForm::kLast, rec::kLastMeasure, 3, 184, 22},
    {RecordingForm::kDenominator, rec::kDenominator, 2, 112, 42},
    {RecordingForm::kNumerator, rec::kNumerator, 2, 172, 42},
    {RecordingForm::kTempo, rec::kTempo, 3, 112, 62},
    {RecordingForm::kPart, rec::kPart, 2, 110, 212},
}};

// One choice group: the setting it edits, the box around it, and its items as x, y, width and
// caption. An item's position in the list is the value stored for the setting.
struct ChoiceSpec {
  RecordingForm::Control control;
  int index;
  ControlRecord box;
  std::vector<std::tuple<int32_t, int32_t, int32_t, std::string_view>> items;
};

// The 32 x 20 pictures of the transport buttons, the shape at (11, 5).
std::vector<uint8_t> TransportPicture(RecordingForm::Control c) {
  Bits1 b(32, 20);
  for (int32_t y = 0; y < 10; ++y) {
    if (c == RecordingForm::kStop) b.Row(11, 20, 5 + y);
    // The right end runs 11, 13, 15, 17, 19 over the first five rows and back again over the last
    // five, giving a triangle that points right.
    if (c == RecordingForm::kPlay) b.Row(11, 11 + (y < 5 ? y : 9 - y) * 2, 5 + y);
  }
  if (c == RecordingForm::kRecord) b.Disc(16, 10, 5);
  return b.Take();
}

}  // namespace

RecordingForm::RecordingForm(FormToolkit& toolkit, RecordingWindow& window, doc::Document& doc,
                             RecordingFormServices services)
    : toolkit_(toolkit), window_(window), doc_(doc), services_(std::move(services)) {
  Build();
}

void RecordingForm::Build() {
  // The extra slot keeps an end record after the last control. The full size is set here because
  // the number bindings later store addresses of these elements.
  records_.assign(kControlCount + 1, kEndRecord);
  // The order of these children matters: two frames come first, then one record per entry of the
  // text table, and the counter is later redrawn by its index.
  std::vector<ControlRecord> bg{
      Rec(6, 6, 396, 278, KIND_FILL | FRAME_TWO_TONE, 1, 0x20, 0x13),
      Rec(7, 7, 394, 276, KIND_FRAME | FRAME_TWO_TONE, 1, 0, 0x31),
  };
  struct Text {
    int32_t x, y, w, h;
    std::string_view text;  // empty: a separator line
  };
  // The counter line must stay at entry 6, since the code that redraws it uses child 2 + 6.
  static constexpr std::array<Text, 12> kTexts{{
      {34, 22, 312, 12, "　　　範囲　　　　　から　　　　小節めまで"},
      {34, 42, 168, 12, "　　　拍子　　　　分の"},
      {34, 62, 396, 12, "　　　速度　　　　　　"},
      {34, 82, 396, 12, "　カウント"},
      {22, 103, 364, 2, ""},
      {34, 112, 420, 12, "　　　小節　 　　　　拍　数　　 　　　　停止　演奏　録音"},
      {34, 132, 216, 12, "　－００２　□□□□□□□□□□□□"},
      {22, 153, 364, 2, ""},
      {34, 172, 396, 12, "　音符修正"},
      {34, 192, 396, 12, "　位置調整"},
      {22, 212, 396, 12, "変換先パート　　　 －"},
      {46, 232, 396, 12, "臨時記号"},
  }};
  for (const Text& t : kTexts) {
    if (t.text.empty()) {
      bg.push_back(Rec(t.x, t.y, t.w, t.h, KIND_FRAME | FRAME_TWO_TONE, 1, 0, 0x13));
    } else if (t.y == 132) {
      // The counter's text changes while the form is open, so it gets a writable buffer and its
      // index is kept, unlike the fixed captions.
      counter_ = AddBuffer(t.text);
      bg.push_back(Rec(t.x, t.y, t.w, t.h, KIND_FILL_TEXT | FRAME_FLAT, 0x40, 0x20, 0, counter_));
    } else {
      bg.push_back(Rec(t.x, t.y, t.w, t.h, KIND_TEXT | FRAME_FLAT, 0x40, 0, 0, AddText(t.text)));
    }
  }
  const std::vector<ChoiceSpec> choices{
      {kCount, rec::kCount, {105, 80, 104, 16}, {{112, 82, 36, " する"}, {154, 82, 48, " しない"}}},
      {kQuantize, rec::kQuantize, {105, 170, 152, 16},
       {{112, 172, 24, " ４"}, {148, 172, 24, " ８"}, {178, 172, 36, " １６"}, {214, 172, 36, " ３２"}}},
      {kAdjust, rec::kPositionAdjust, {105, 190, 104, 16}, {{112, 192, 36, " する"}, {154, 192, 48, " しない"}}},
      {kStaff, rec::kStaff, {153, 210, 140, 16},
       {{163, 212, 36, "１譜表"}, {205, 212, 36, "２譜表"}, {247, 212, 36, "３譜表"}}},
      {kAccidentals, rec::kAccidentals, {105, 230, 68, 16}, {{112, 232, 24, " ＃"}, {142, 232, 24, " ｂ"}}},
  };
  for (const ChoiceSpec& c : choices) {
    // The box is a fill with a swapped frame under the items.
    bg.push_back(Rec(c.box.x, c.box.y, c.box.width, c.box.height, KIND_FILL | FRAME_TWO_TONE, 1, 0x70, 0x13));
    records_[c.control] = ChoiceGroup(c.box, c.items, static_cast<uint16_t>(c.control));
  }
  records_[0] = Rec(0, 0, kRecordingWindowWidth, kRecordingWindowHeight, KIND_GROUP, 24, GROUP_HAS_CHILDREN, 0,
                    AddChildren(std::move(bg)));
  for (const NumberSpec& n : kNumbers) {
    // One full-width space per digit reserves the text. At 12 pixels each, a three-digit field is
    // 36 wide and a two-digit field 24.
    const uint32_t text = AddBuffer(n.digits == 3 ? "　　　" : "　　");
    field_text_[n.control] = text;
    records_[n.control] = Rec(n.x, n.y, 12 * static_cast<int32_t>(n.digits), 12, KIND_FILL_TEXT | FRAME_FLAT, 0x60,
                              0x70, 0, text, static_cast<uint16_t>(n.control));
  }
  // The buttons stand at 267, 303 and 339. Each is 34 wide, which leaves a gap of 2.
  int32_t x = 267;
  for (Control c : {kStop, kPlay, kRecord}) {
    // The third child is the inner frame that shows the pressed look. It starts without a frame,
    // and Load and SetTransport change its kind through index 2.
    std::vector<ControlRecord> children{
        Rec(x, 129, 34, 22, KIND_FRAME | FRAME_TWO_TONE, 1, 0, 0x31),
        Rec(x + 1, 130, 32, 20, KIND_IMAGE1 | FRAME_NONE,
            static_cast<uint8_t>((c == kStop ? 0 : c == kPlay ? 1 : 2) << 4), 0xF1, 0, AddBits(TransportPicture(c))),
        Rec(x + 2, 131, 30, 18, KIND_FRAME | FRAME_NONE, 2, 0, 0x13),
    };
    records_[c] = Rec(x, 129, 34, 22, KIND_GROUP, 24, GROUP_HAS_CHILDREN, 0, AddChildren(std::move(children)),
                      static_cast<uint16_t>(c));
    x += 36;
  }
  records_[kConvert] = Button(262, 258, 64, 22, ButtonCaption::kConvert, kConvert);
  records_[kClose] = Button(334, 258, 64, 22, ButtonCaption::kClose, kClose);
  // Bindings are made last, when the records and buffers they refer to are in place. Controls of
  // another sort keep an empty binding, which is how NumberOf and ChoiceOf tell them apart.
  for (const NumberSpec& n : kNumbers)
    numbers_[n.control] = {n.digits, 1, 1, 1, &records_[n.control], BufferBytes(Buffer(field_text_[n.control]))};
  for (const ChoiceSpec& c : choices)
    choices_[c.control] = {FormTables::Items(records_[c.control].data), 0, &kChoiceItemOff, &kChoiceItemOn};
}

// Gives the setting behind a control, or -1 for the transport, convert and close buttons, which
// hold no value.
int RecordingForm::IndexOf(Control c) const {
  for (const NumberSpec& n : kNumbers)
    if (n.control == c) return n.index;
  switch (c) {
    case kCount: return rec::kCount;
    case kQuantize: return rec::kQuantize;
    case kAdjust: return rec::kPositionAdjust;
    case kStaff: return rec::kStaff;
    case kAccidentals: return rec::kAccidentals;
    default: return -1;
  }
}

ChoiceBinding* RecordingForm::ChoiceOf(Control c) { return choices_[c].items.empty() ? nullptr : &choices_[c]; }
NumberFieldBinding* RecordingForm::NumberOf(Control c) { return numbers_[c].field == nullptr ? nullptr : &numbers_[c]; }

// Copies values and limits from the window into the bindings and refreshes texts and styles. The
// toolkit works on one bound field or choice at a time, so each is bound just before its update.
void RecordingForm::Load() {
  for (size_t c = 1; c < kControlCount; ++c) {
    const auto control = static_cast<Control>(c);
    const int index = IndexOf(control);
    if (index < 0) continue;
    if (NumberFieldBinding* n = NumberOf(control)) {
      const RecordingRange r = window_.ShownRange(index);
      n->value = window_.Shown(index);
      n->minimum = r.min;
      n->maximum = r.max;
      if (control == kDenominator) {
        toolkit_.BindPow2Field(*n);
        toolkit_.UpdatePow2FieldText();
      } else {
        toolkit_.BindNumberField(*n);
        toolkit_.UpdateNumberFieldText();
      }
    } else if (ChoiceBinding* b = ChoiceOf(control)) {
      // A value past the last item selects the last one: 5 in a two-item group becomes 1. ChoiceOf
      // returns no empty group, so the subtraction cannot wrap.
      b->selected = std::min<uint32_t>(window_.Shown(index), static_cast<uint32_t>(b->items.size() - 1));
      toolkit_.BindChoice(*b);
      toolkit_.UpdateChoiceStyles();
    }
  }
  // All three looks are cleared first, then play is set again if playback is already running when
  // the form opens.
  for (Control c : {kStop, kPlay, kRecord}) Items(records_[c].data)[2].kind = KIND_FRAME | FRAME_NONE;
  if (window_.playing()) Items(records_[kPlay].data)[2].kind = KIND_FRAME | FRAME_SWAPPED;
}

void RecordingForm::OpenRecordingWindow() {
  // The window has to open before Load, which reads its shown values and ranges.
  window_.Open(doc::SongHeader(doc_).MeasureNumberOffset());
  Load();
  LayoutButton(records_[kConvert]);
  LayoutButton(records_[kClose]);
  toolkit_.SetFocusFrameStyle(kFormFocusFrame);
  toolkit_.SetInitialFocus(0);
  toolkit_.OpenForm(kRecordingTitle, {records_, this}, this, [this] { window_.Close(); });
}

// The look is stored even while the window is closed, and drawn only when it is open.
void RecordingForm::SetTransport(Control c, bool down) {
  ControlRecord& frame = Items(records_[c].data)[2];
  frame.kind = static_cast<uint8_t>(KIND_FRAME | (down ? FRAME_SWAPPED : FRAME_NONE));
  if (window_.is_open()) toolkit_.DrawControl(records_[c]);
}

void RecordingForm::OnPlayStarted() {
  window_.OnPlayStarted();
  SetTransport(kPlay, true);
}

void RecordingForm::OnPlayStopped() {
  // Playback can end from any of the three states, so all the buttons come up together.
  for (Control c : {kStop, kPlay, kRecord}) SetTransport(c, false);
  window_.OnPlayStopped();
}

void RecordingForm::CounterTick(uint32_t walked_ticks) {
  const auto text = window_.CounterTick(walked_ticks);
  // No text means there is nothing new to show, so the redraw is skipped.
  if (!text) return;
  SetBuffer(counter_, *text);
  toolkit_.DrawControl(Items(records_[0].data)[2 + 6]);
}

// The device time is marked before the work, so the conversion counts toward the button's 500 ms.
// If it takes 180 ms, about 320 remain for the final hold. Services that are not set are skipped,
// and a missing settle time counts as 0.
void RecordingForm::Convert(ControlRecord& button) {
  SetButtonPressed(toolkit_, button, true);
  if (services_.mark_device_time) services_.mark_device_time();
  // Read once before converting, so the calls before and after the conversion rest on the same
  // answer.
  const bool take = window_.take_recorded();
  if (take && services_.converting) services_.converting();
  const ConvertOutcome outcome =
      window_.Convert(doc_, services_.converter, services_.undo_cursor ? services_.undo_cursor() : doc::UndoCursor{});
  if (take && outcome != ConvertOutcome::kBadTarget && services_.converted) services_.converted();
  HoldButtonPressed(toolkit_, button, services_.settle_remaining_ms ? services_.settle_remaining_ms() : 0);
}

uint32_t RecordingForm::CallHandler(uint8_t handler, ControlRecord& record) {
  // The record's handler number doubles as its control id. Zero belongs to the background group
  // and is turned away with ids out of range.
  const uint16_t id = record.handlers;
  if (id == 0 || id >= kControlCount) return 0;
  const auto c = static_cast<Control>(id);
  const uint16_t key = toolkit_.Key();
  const int index = IndexOf(c);
  if (NumberFieldBinding* n = NumberOf(c)) {
    // The old value is kept so that a key or click that changes nothing does not reach the window.
    const uint32_t before = n->value;
    if (c == kDenominator) {
      toolkit_.BindPow2Field(*n);
      if (handler == kSlotKey) n->value = toolkit_.Pow2FieldKey();
      if (handler == kSlotMouse) n->value = toolkit_.Pow2FieldMouse(toolkit_.Button());
    } else {
      toolkit_.BindNumberField(*n);
      if (handler == kSlotKey) n->value = toolkit_.NumberFieldKey();
      if (handler == kSlotMouse) n->value = toolkit_.NumberFieldMouse(toolkit_.Button());
      // Gaining focus starts a fresh digit entry, and losing it commits what was typed, so a value
      // can change without a further key.
      if (handler == kSlotGained) toolkit_.NumberEntryReset();
      if (handler == kSlotLost) n->value = toolkit_.NumberEntryCommit();
    }
    if (n->value != before) {
      // The window must take the new denominator first, because the numerator's limit and value
      // are read back from it below.
      window_.SetShown(index, n->value);
      if (c == kDenominator) {
        // The numerator's maximum follows; a numerator above it comes down and is redrawn.
        NumberFieldBinding& num = numbers_[kNumerator];
        num.maximum = window_.numerator_max();
        // The numerator is redrawn only if the window changed it. The toolkit then stays bound to
        // that field, which is harmless because each handler call binds its own field first.
        if (num.value != window_.Shown(rec::kNumerator)) {
          num.value = window_.Shown(rec::kNumerator);
          toolkit_.BindNumberField(num);
          toolkit_.UpdateNumberFieldText();
          toolkit_.DrawControl(*num.field);
        }
      }
    }
    return 0;
  }
  if (ChoiceBinding* b = ChoiceOf(c)) {
    // Focus changes do not alter a choice. A key or a click passes the selection on even if it is
    // the same as before.
    if (handler != kSlotKey && handler != kSlotMouse) return 0;
    toolkit_.BindChoice(*b);
    b->selected = handler == kSlotKey ? toolkit_.ChoiceKey()
                                      : toolkit_.ChoiceMouse(toolkit_.PressPoint().x, toolkit_.PressPoint().y);
    window_.SetShown(index, b->selected);
    return 0;
  }
  // A mouse press acts at once, without waiting for the release.
  bool act = handler == kSlotMouse;
  if (handler == kSlotKey) {
    // On the transport, Tab is handed to the shared button routine but its result is dropped, so
    // it never starts or stops anything.
    if (c == kStop || c == kPlay || c == kRecord) {
      // Enter acts; Space does nothing on the transport.
      if (key == vk::kTab) ButtonKeyActs(toolkit_);
      act = key == vk::kReturn;
    } else {
      act = ButtonKeyActs(toolkit_);
    }
  }
  if (!act) return 0;
  switch (c) {
    case kStop:
      // Stop does nothing when nothing plays. Otherwise it stays down until OnPlayStopped raises
      // all three buttons.
      if (!window_.playing()) break;
      SetTransport(kStop, true);
      window_.Stop();
      break;
    case kPlay:
      // The pressed look is not set here: OnPlayStarted does that once playback begins.
      window_.Play();
      break;
    case kRecord:
      if (window_.playing()) break;
      SetTransport(kRecord, true);
      // The counter starts at the first count-in measure's first beat (a count-in measure
      // shows its distance, whatever the first measure).
      SetBuffer(counter_, RecordingCounterText(-2, 1, 1, false));
      toolkit_.DrawControl(Items(records_[0].data)[2 + 6]);
      // If recording does not start, the button comes up again at once. Otherwise it stays down
      // until OnPlayStopped.
      if (!window_.Record()) SetTransport(kRecord, false);
      break;
    case kConvert:
      Convert(record);
      break;
    case kClose:
      SetButtonPressed(toolkit_, record, true);
      toolkit_.RequestFormClose();
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace melodar::forms
