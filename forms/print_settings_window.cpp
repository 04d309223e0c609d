/*
 * Builds the print settings form as tables of control records and carries its values between three
 * places: the settings store, the print block in the document header, and the working copy. The
 * constructor builds the tables once; each opening then runs Load, which fills the field states
 * from the store and the block. Handlers change those states in memory, and the preview and print
 * buttons call Apply to write them back to both places. Closing with the close button skips Apply,
 * so the next Load drops the edits.
 */
#include "forms/print_settings_window.h"

#include <algorithm>

#include "core/doc/bytes.h"
#include "core/doc/edit.h"
#include "core/doc/header_blocks.h"
#include "forms/form_tables.h"
#include "platform/text/text_codec.h"

namespace melodar::forms {

namespace {

// A record's data number says what it refers to by its range. Below 0x10000 it is a text number
// counted from 1, and above that come child lists, number field texts and button captions. For
// example, 0x20002 is the text of the third entry in kNumbers.
constexpr uint32_t kChildrenBase = 0x10000, kNumberTextBase = 0x20000, kCaptionBase = 0x30000;

// Handler blocks and the handler ids they name.
enum Handler : uint8_t {
  // The ids start at 1 so that 0 in a handler block can stand for an event without a handler;
  // CallHandler returns 0 for it.
  kPartKey = 1, kPartMouse, kNumberKey, kNumberMouse, kNumberGained, kNumberLost,
  kChoiceKey, kChoiceMouse, kButtonKey, kButtonMouse
};
// The order must follow the block numbers below, since Handlers looks up kBlocks[index - 1].
constexpr std::array<ControlHandlerBlock, 4> kBlocks{{
    {kPartKey, kPartMouse, 0, 0},
    {kNumberKey, kNumberMouse, kNumberGained, kNumberLost},
    {kChoiceKey, kChoiceMouse, 0, 0},
    {kButtonKey, kButtonMouse, 0, 0},
}};
// Block numbers count from 1. A record left at 0 gets no handler block, as with the background
// group.
constexpr uint16_t kPartBlock = 1, kNumberBlock = 2, kChoiceBlock = 3, kButtonBlock = 4;

// The block fields the working copy mirrors: block offset, record offset, width.
struct Mirror {
  uint32_t block;
  size_t record;
  size_t width;
};
// The fields lie without gaps, so the 4-byte ones start at odd or unaligned offsets and are copied
// byte by byte. First and last page are not listed here: they live in the settings store and do
// not travel with the document.
constexpr std::array<Mirror, 9> kMirrors{{
    {0x00, print::kPartFlags, 16},
    {0x10, print::kTitleSwitch, 1},
    {0x11, print::kPartNumberSwitch, 1},
    {0x12, print::kPageNumberSwitch, 1},
    {0x13, print::kMeasureNumberSwitch, 1},
    {0x14, print::kSizeIndex, 1},
    {0x15, print::kMeasuresPerSystem, 4},
    {0x19, print::kSystemsMode, 1},
    {0x1A, print::kSystemsPerPage, 4},
}};
// End of the last mirrored field: 0x1A + 4 = 0x1E. It must grow with kMirrors, because Load and
// Apply ask for a block of this size before they touch the offsets.
constexpr uint32_t kMirrorBytes = 0x1E;

// Number fields: control, range, working-copy field and its width.
struct NumberSpec {
  size_t control;
  int32_t x, y;
  uint32_t minimum, maximum;
  size_t field, width;
};
// An entry's position is its slot: the same index serves numbers_, number_text_ and the data
// number kNumberTextBase + i.
constexpr std::array<NumberSpec, 4> kNumbers{{
    {PrintSettingsWindow::kMeasures, 124, 68, 1, 16, print::kMeasuresPerSystem, 4},
    {PrintSettingsWindow::kSystems, 220, 84, 1, 16, print::kSystemsPerPage, 4},
    {PrintSettingsWindow::kFirstPage, 124, 100, 1, 99, print::kFirstPage, 1},
    {PrintSettingsWindow::kLastPage, 220, 100, 1, 99, print::kLastPage, 1},
}};
// The position here is the slot in choices_ and choice_items_. A new choice group needs an entry
// before AddChoice can be called for it.
constexpr std::array<std::pair<size_t, size_t>, 6> kChoiceFields{{
    {PrintSettingsWindow::kSystemsMode, print::kSystemsMode},
    {PrintSettingsWindow::kTitle, print::kTitleSwitch},
    {PrintSettingsWindow::kPartNumbers, print::kPartNumberSwitch},
    {PrintSettingsWindow::kPageNumbers, print::kPageNumberSwitch},
    {PrintSettingsWindow::kMeasureNumbers, print::kMeasureNumberSwitch},
    {PrintSettingsWindow::kSize, print::kSizeIndex},
}};

// Chosen items: text 15 on fill 0; the others text 6 on fill 7 (system palette).
constexpr const StyleBytes& kItemOff = kChoiceItemOff;
constexpr const StyleBytes& kItemOn = kChoiceItemOn;

constexpr ControlRecord Box(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t kind, uint8_t sub, uint8_t flags,
                            uint8_t colours, uint32_t data = 0, uint16_t handlers = 0) {
  ControlRecord r{x, y, w, h, kind, sub, flags, colours, data};
  r.handlers = handlers;
  return r;
}

constexpr uint8_t kGroup = GROUP_HAS_CHILDREN;

// Any width other than 4 reads a single byte, which suits the widths 1 and 4 used in kNumbers.
uint32_t Field(std::span<const uint8_t> rec, size_t at, size_t width) {
  return width == 4 ? doc::LoadU32(rec, at) : doc::LoadU8(rec, at);
}

}  // namespace

PrintSettingsWindow::PrintSettingsWindow(FormToolkit& toolkit, SettingsStore& store, doc::Document& doc,
                                         PrintWindowActions& actions)
    : toolkit_(toolkit), store_(store), doc_(doc), actions_(actions) {
  Build();
}

// Returns the size after the push, so the first text is number 1 and 0 remains free for "no text".
// Text subtracts the 1 again.
uint32_t PrintSettingsWindow::AddText(std::string_view utf8) {
  platform::TextCodec codec(platform::LegacyEncoding::Cp932);
  texts_.push_back(codec.EncodeUtf8(utf8).bytes);
  return static_cast<uint32_t>(texts_.size());
}

// Adds the end record itself, so callers pass the visible children alone. Code that later walks a
// list by its size must leave out that last record.
uint32_t PrintSettingsWindow::AddChildren(std::vector<ControlRecord> children) {
  children.push_back(kEndRecord);
  children_.push_back(std::move(children));
  return kChildrenBase + static_cast<uint32_t>(children_.size() - 1);
}

// Each item is a left edge and a label; its width runs to 2 pixels before the next item, or to 6
// pixels before the right edge of the box for the last one. In the systems mode box (x 117, width
// 68) the items at 124 and 154 become 28 and 25 pixels wide.
void PrintSettingsWindow::AddChoice(Control c, ControlRecord box,
                                    const std::vector<std::pair<int32_t, std::string_view>>& items) {
  std::vector<ControlRecord> children;
  for (size_t i = 0; i < items.size(); ++i) {
    const int32_t end = i + 1 < items.size() ? items[i + 1].first : box.x + box.width - 4;
    children.push_back(Box(items[i].first, box.y + 1, end - items[i].first - 2, 12, kItemOff[0], kItemOff[1],
                           kItemOff[2], 0, AddText(items[i].second)));
  }
  box.data = AddChildren(std::move(children));
  // Keeps the plain list index so Build can bind the items later. The control must be in
  // kChoiceFields, as a slot of -1 would index far outside the array.
  choice_items_[static_cast<size_t>(ChoiceSlot(c))] = box.data - kChildrenBase;
  records_[c] = box;
}

// The push-button pattern: outer frame, face, pressed frame (none while raised), caption.
void PrintSettingsWindow::AddButton(Control c, ControlRecord r, ButtonCaption caption, int32_t caption_width) {
  const uint8_t fixed = 0x00;  // system colours
  // The order is fixed: ButtonPressed, SetPressed and OpenPrintWindow reach the pressed frame as
  // child 2. The caption is centred, so the preview button at 334, 112 with a 24-pixel caption has
  // its text at 354, 117.
  std::vector<ControlRecord> children{
      Box(r.x, r.y, r.width, r.height, KIND_FRAME | FRAME_TWO_TONE, 1, fixed, 0x10),
      Box(r.x + 1, r.y + 1, r.width - 2, r.height - 2, KIND_FILL | FRAME_TWO_TONE, 2, 0x20 | fixed, 0x31),
      Box(r.x + 2, r.y + 2, r.width - 4, r.height - 4, KIND_FRAME | FRAME_NONE, 2, fixed, 0x13),
      Box(r.x + (r.width - caption_width) / 2, r.y + (r.height - 12) / 2, caption_width, 12, KIND_TEXT | FRAME_NONE,
          0x40, fixed, 0, kCaptionBase + static_cast<uint32_t>(caption)),
  };
  // Callers give just the rectangle; the group kind, flags, handlers and children are filled in
  // here.
  r.kind = KIND_GROUP;
  r.flags = kGroup;
  r.handlers = kButtonBlock;
  r.data = AddChildren(std::move(children));
  button_children_[c] = r.data - kChildrenBase;
  records_[c] = r;
}

void PrintSettingsWindow::Build() {
  // The extra record stays an end record and closes the table. The table must keep its size and
  // place afterwards, because number bindings hold pointers into it and CallHandler turns a
  // record's address into a control number.
  records_.assign(kControlCount + 1, kEndRecord);
  struct Label {
    int32_t x, y, w, h;
    std::string_view text;  // empty: a separator line
  };
  static constexpr std::array<Label, 12> kLabels{{
      {22, 20, 360, 12, "印刷パート"},
      {22, 56, 364, 2, ""},
      {22, 68, 336, 12, "折り返し　　　　　　　小節"},
      {22, 84, 336, 12, "段数　　　　　　 自動 指定 　　　０２ 段"},
      {22, 100, 408, 12, "印刷範囲　　　　　　　ページから　　　ページまで"},
      {154, 121, 360, 12, "スコアプレビューを表示します。"},
      {22, 136, 364, 2, ""},
      {22, 148, 360, 12, "曲名印刷"},
      {22, 164, 360, 12, "パート番号印刷"},
      {22, 180, 360, 12, "ページ番号印刷"},
      {22, 196, 360, 12, "小節番号印刷"},
      {22, 212, 360, 12, "楽譜印刷サイズ"},
  }};
  std::vector<ControlRecord> background{
      Box(6, 6, 396, 228, KIND_FRAME | FRAME_TWO_TONE, 1, 0, 0x31),
      Box(7, 7, 394, 226, KIND_FRAME | FRAME_TWO_TONE, 1, 0, 0x13),
  };
  for (const Label& l : kLabels) {
    if (l.text.empty())
      background.push_back(Box(l.x, l.y, l.w, l.h, KIND_FRAME | FRAME_TWO_TONE, 1, 0, 0x13));
    else
      background.push_back(Box(l.x, l.y, l.w, l.h, KIND_TEXT | FRAME_NONE, 0x40, 0, 0, AddText(l.text)));
  }
  // The background must be the first list added. It takes list index 0, which button_children_
  // uses to mean "not a button"; a button with that index would neither press nor raise.
  records_[0] = Box(0, 0, kPrintWindowWidth, kPrintWindowHeight, KIND_GROUP, 0, kGroup, 0, AddChildren(background));

  // Two rows of eight, 36 pixels apart. Index 9 is the second in the lower row, at x 148 and y 36,
  // and captions count from 1.
  for (size_t k = 0; k < 16; ++k)
    records_[kPart1 + k] = Box(112 + 36 * static_cast<int32_t>(k % 8), k < 8 ? 20 : 36, 24, 12,
                               KIND_FILL_TEXT | FRAME_NONE, 0x40, 0x10, 0,
                               kCaptionBase + static_cast<uint32_t>(ButtonCaptions::Part(static_cast<int>(k) + 1)),
                               kPartBlock);
  for (size_t i = 0; i < kNumbers.size(); ++i) {
    const NumberSpec& n = kNumbers[i];
    records_[n.control] = Box(n.x, n.y, 24, 12, KIND_FILL_TEXT | FRAME_NONE, 0x60, 0x70, 0,
                              kNumberTextBase + static_cast<uint32_t>(i), kNumberBlock);
  }
  const uint8_t box_kind = KIND_GROUP;
  AddChoice(kSystemsMode, Box(117, 83, 68, 14, box_kind, 0, kGroup, 0, 0, kChoiceBlock), {{124, "自動"}, {154, "指定"}});
  // The captions are held in CP932 while AddText expects UTF-8, so they are decoded first and
  // encoded again with the other labels.
  const std::string_view yes = captions_.Slot(ButtonCaption::kYes), no = captions_.Slot(ButtonCaption::kNo);
  platform::TextCodec codec(platform::LegacyEncoding::Cp932);
  const std::string yes_utf8 = codec.DecodeToUtf8(yes), no_utf8 = codec.DecodeToUtf8(no);
  // Starts 1 pixel above the label at y 148 and keeps the labels' spacing of 16, so the four boxes
  // line up with their rows.
  int32_t y = 147;
  for (Control c : {kTitle, kPartNumbers, kPageNumbers, kMeasureNumbers}) {
    AddChoice(c, Box(117, y, 122, 14, box_kind, 0, kGroup, 0, 0, kChoiceBlock), {{130, yes_utf8}, {178, no_utf8}});
    y += 16;
  }
  // The selection goes unchanged into the stored size index, so changing the order of these items
  // would change what existing settings mean.
  AddChoice(kSize, Box(117, 211, 212, 14, box_kind, 0, kGroup, 0, 0, kChoiceBlock),
            {{124, "50%"}, {148, "75%"}, {172, "87.5%"}, {208, "100%"}, {238, "125%"}, {268, "150%"}, {298, "200%"}});
  AddButton(kPreview, {334, 112, 64, 22}, ButtonCaption::kShow, 24);
  AddButton(kPrint, {334, 184, 64, 22}, ButtonCaption::kPrint, 24);
  AddButton(kClose, {334, 208, 64, 22}, ButtonCaption::kClose, 36);

  // Bindings point into the finished tables.
  for (size_t i = 0; i < kNumbers.size(); ++i) {
    number_text_[i] = {0x81, 0x40, 0x81, 0x40};  // full-width digits
    // The binding points at the control's record, so this has to wait until the record table is
    // complete.
    numbers_[i] = {2, 1, kNumbers[i].minimum, kNumbers[i].maximum, &records_[kNumbers[i].control], number_text_[i]};
  }
  for (size_t i = 0; i < choices_.size(); ++i) {
    // The span stops before the end record, so restyling the items cannot overwrite the list's
    // terminator.
    auto& items = children_[choice_items_[i]];
    choices_[i] = {std::span<ControlRecord>(items).first(items.size() - 1), 0, &kItemOff, &kItemOn};
  }
}

// Returns -1 for a control that is not a number field; CallHandler relies on this to tell the
// kinds of control apart.
int PrintSettingsWindow::NumberSlot(Control c) const {
  for (size_t i = 0; i < kNumbers.size(); ++i)
    if (kNumbers[i].control == c) return static_cast<int>(i);
  return -1;
}

int PrintSettingsWindow::ChoiceSlot(Control c) const {
  for (size_t i = 0; i < kChoiceFields.size(); ++i)
    if (kChoiceFields[i].first == c) return static_cast<int>(i);
  return -1;
}

uint32_t PrintSettingsWindow::NumberValue(Control c) const {
  const int i = NumberSlot(c);
  return i < 0 ? 0 : numbers_[static_cast<size_t>(i)].value;
}

// A control that is not a choice also gives 0, the same answer as a first item selected.
uint32_t PrintSettingsWindow::ChoiceIndex(Control c) const {
  const int i = ChoiceSlot(c);
  return i < 0 ? 0 : choices_[static_cast<size_t>(i)].selected;
}

// A part counts when its state is exactly 1. Another nonzero byte loaded from the document counts
// as off, in line with StylePartButton and the toggle.
bool PrintSettingsWindow::AnyPartChosen() const {
  return std::any_of(part_states_.begin(), part_states_.end(), [](uint32_t s) { return s == 1; });
}

// The pressed state has no flag of its own; it is read from the low two bits of the pressed
// frame's kind, which SetPressed writes.
bool PrintSettingsWindow::ButtonPressed(Control c) const {
  if (c >= kControlCount || button_children_[c] == 0) return false;
  return (children_[button_children_[c]][2].kind & 0x03) != FRAME_NONE;
}

// Numbers outside the child range give an empty span. A valid one includes the end record.
std::span<ControlRecord> PrintSettingsWindow::Children(uint32_t data) {
  if (data < kChildrenBase || data - kChildrenBase >= children_.size()) return {};
  return children_[data - kChildrenBase];
}

// The ranges have no upper limit of their own, so they must be tested from the highest base down;
// otherwise a caption number would be taken for a number field text.
std::string_view PrintSettingsWindow::Text(uint32_t data) const {
  if (data >= kCaptionBase) return captions_.Slot(static_cast<ButtonCaption>(std::min<uint32_t>(data - kCaptionBase, 0xFF)));
  if (data >= kNumberTextBase) {
    if (data - kNumberTextBase >= number_text_.size()) return {};
    const auto& t = number_text_[data - kNumberTextBase];
    return {reinterpret_cast<const char*>(t.data()), t.size()};
  }
  if (data == 0 || data > texts_.size()) return {};
  return texts_[data - 1];
}

const ControlHandlerBlock* PrintSettingsWindow::Handlers(uint16_t index) const {
  return index >= 1 && index <= kBlocks.size() ? &kBlocks[index - 1] : nullptr;
}

// Changes the record without drawing. The click handler draws afterwards, while Load runs before
// the form is opened.
void PrintSettingsWindow::StylePartButton(size_t part) {
  // Printed parts on fill 3, the others on fill 1.
  records_[kPart1 + part].flags = part_states_[part] == 1 ? 0x30 : 0x10;
}

// The stored settings come first and the document's block then overrides the mirrored fields. If
// no block is found the stored values stand, and the page range comes from the store in either
// case.
void PrintSettingsWindow::Load() {
  working_ = store_.GetPrintSettings();
  if (auto block = doc::FindHeaderBlockOfSize(doc_, doc::HB_PRINT_SETTINGS, kMirrorBytes)) {
    const auto image = doc_.Image();
    for (const Mirror& m : kMirrors)
      for (size_t i = 0; i < m.width; ++i)
        working_[m.record + i] = doc::LoadU8(image, uint64_t{block->data} + m.block + i);
  }
  for (size_t k = 0; k < 16; ++k) {
    part_states_[k] = working_[print::kPartFlags + k];
    StylePartButton(k);
  }
  for (size_t i = 0; i < kNumbers.size(); ++i) {
    // The toolkit calls work on whichever field is bound, so the order is value, bind, then
    // update. When Load ends the last field is still bound, which is why the handlers bind again.
    numbers_[i].value = Field(working_, kNumbers[i].field, kNumbers[i].width);
    toolkit_.BindNumberField(numbers_[i]);
    toolkit_.UpdateNumberFieldText();
  }
  for (size_t i = 0; i < kChoiceFields.size(); ++i) {
    choices_[i].selected = working_[kChoiceFields[i].second];
    toolkit_.BindChoice(choices_[i]);
    toolkit_.UpdateChoiceStyles();
  }
}

// The reverse of Load. The field states go into the working copy first because the block is
// written from it. The store is updated even when the document has no print block.
void PrintSettingsWindow::Apply() {
  for (size_t k = 0; k < 16; ++k) working_[print::kPartFlags + k] = static_cast<uint8_t>(part_states_[k]);
  for (size_t i = 0; i < kNumbers.size(); ++i) {
    if (kNumbers[i].width == 4)
      doc::StoreU32(working_, kNumbers[i].field, numbers_[i].value);
    else
      working_[kNumbers[i].field] = static_cast<uint8_t>(numbers_[i].value);
  }
  for (size_t i = 0; i < kChoiceFields.size(); ++i)
    working_[kChoiceFields[i].second] = static_cast<uint8_t>(choices_[i].selected);
  if (auto block = doc::FindHeaderBlockOfSize(doc_, doc::HB_PRINT_SETTINGS, kMirrorBytes)) {
    // A function window writes its document fields in place: no undo record, and the print
    // layout alone does not make the document one that asks to be saved.
    auto image = doc_.Image();
    for (const Mirror& m : kMirrors)
      for (size_t i = 0; i < m.width; ++i) doc::StoreU8(image, uint64_t{block->data} + m.block + i, working_[m.record + i]);
  }
  store_.SetPrintSettings(working_);
}

// The record is changed before drawing, since the drawing reads the new kind. A press also updates
// the screen at once, so it shows before Act goes on to a preview or print job.
void PrintSettingsWindow::SetPressed(Control c, bool pressed) {
  if (button_children_[c] == 0) return;
  ControlRecord& frame = children_[button_children_[c]][2];
  frame.kind = static_cast<uint8_t>(KIND_FRAME | (pressed ? FRAME_TWO_TONE : FRAME_NONE));
  // Raising redraws the face under the pressed frame.
  toolkit_.DrawControl(pressed ? frame : records_[c]);
  if (pressed) toolkit_.UpdateScreen();
}

void PrintSettingsWindow::Act(Control c) {
  SetPressed(c, true);
  if (c == kPreview) {
    // The mark is set before the preview work and the remaining time is read after it. With no
    // part chosen the preview and the saving are skipped, but the button is still held and then
    // raised.
    actions_.MarkDeviceTime();
    if (AnyPartChosen()) {
      Apply();
      actions_.ShowPreview(numbers_[static_cast<size_t>(NumberSlot(kFirstPage))].value);
    }
    toolkit_.HoldPressed(actions_.SettleRemainingMs(), [this, c] { SetPressed(c, false); });
  } else if (c == kPrint) {
    // With no part chosen nothing is saved or printed, and the window stays open.
    if (!AnyPartChosen()) {
      SetPressed(c, false);
      return;
    }
    toolkit_.RequestFormClose();
    // PrintPages takes no arguments, so the settings must be written before it is called.
    Apply();
    actions_.PrintPages();
    // The window closes after this message; the next opening shows the button raised.
    SetPressed(c, false);
  } else if (c == kClose) {
    toolkit_.RequestFormClose();
  }
}

// Accepts records of the main table alone, since the distance from its start is the control
// number. Child records of a group or the end record return 0 without effect.
uint32_t PrintSettingsWindow::CallHandler(uint8_t handler, ControlRecord& record) {
  if (&record < records_.data() || &record >= records_.data() + kControlCount) return 0;
  const auto c = static_cast<Control>(&record - records_.data());
  const uint16_t key = toolkit_.Key();
  const int n = NumberSlot(c), ch = ChoiceSlot(c);
  NumberFieldBinding* number = n >= 0 ? &numbers_[static_cast<size_t>(n)] : nullptr;
  ChoiceBinding* choice = ch >= 0 ? &choices_[static_cast<size_t>(ch)] : nullptr;
  switch (handler) {
    case kPartKey:
    case kPartMouse: {
      // Guards the subtraction below, which would otherwise give a part index outside the sixteen.
      if (c < kPart1 || c >= kPart1 + 16) return 0;
      if (handler == kPartKey) {
        // Navigation sees every key first; Return and Space then go on to toggle the part.
        toolkit_.FormNavigationKey();
        if (key != vk::kReturn && key != vk::kSpace) return 0;
      }
      const size_t part = c - kPart1;
      // Any state other than 1 turns to 1, so a loaded 2 becomes chosen on the first click.
      part_states_[part] = part_states_[part] == 1 ? 0 : 1;
      StylePartButton(part);
      toolkit_.DrawControl(record);
      return 0;
    }
    case kNumberKey:
    case kNumberMouse:
    case kNumberGained:
    case kNumberLost:
      if (number == nullptr) return 0;
      // Another field may have been bound since the last event, so each one binds its own field
      // first. Key, mouse and focus loss take the value back from the toolkit; gaining focus
      // resets the entry and leaves the value alone.
      toolkit_.BindNumberField(*number);
      if (handler == kNumberKey) number->value = toolkit_.NumberFieldKey();
      if (handler == kNumberMouse) number->value = toolkit_.NumberFieldMouse(toolkit_.Button());
      if (handler == kNumberGained) toolkit_.NumberEntryReset();
      if (handler == kNumberLost) number->value = toolkit_.NumberEntryCommit();
      return 0;
    case kChoiceKey:
    case kChoiceMouse:
      if (choice == nullptr) return 0;
      toolkit_.BindChoice(*choice);
      choice->selected = handler == kChoiceKey ? toolkit_.ChoiceKey()
                                               : toolkit_.ChoiceMouse(toolkit_.PressPoint().x, toolkit_.PressPoint().y);
      return 0;
    // Buttons handle Tab here themselves instead of through FormNavigationKey, and other keys do
    // nothing.
    case kButtonKey:
      if (key == vk::kReturn || key == vk::kSpace) {
        Act(c);
      } else if (key == vk::kTab) {
        if (toolkit_.ShiftHeld())
          toolkit_.FormFocusPrev();
        else
          toolkit_.FormFocusNext();
      }
      return 0;
    case kButtonMouse:
      Act(c);
      return 0;
    default:
      return 0;
  }
}

void PrintSettingsWindow::OpenPrintWindow() {
  // Must come before OpenForm, so that the form opens with current values and styles. It also
  // replaces edits left from an earlier opening that were not applied.
  Load();
  // "閉じる" closed the window the last time while drawn pressed.
  children_[button_children_[kClose]][2].kind = static_cast<uint8_t>(KIND_FRAME | FRAME_NONE);
  toolkit_.SetFocusFrameStyle(kFormFocusFrame);
  toolkit_.SetInitialFocus(0);
  toolkit_.OpenForm("印刷をします。形式を設定してください。", {records_, this}, this, [] {});
}

}  // namespace melodar::forms
