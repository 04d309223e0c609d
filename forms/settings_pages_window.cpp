/*
 * Builds the record tables of the settings window and routes control events to the page in its
 * frame. The constructor makes the pages, then the window's own records, which find each other by
 * table index. SelectPage links a page's control and background tables into the frame and runs its
 * Init. CallHandler turns a control id into the tab, the close button or a page control, and only
 * the page on show receives events. ChoiceSlot, NumberSlot and Act hold the control behaviour that
 * pages share.
 */
#include "forms/settings_pages_window.h"

#include <algorithm>

#include "core/doc/bytes.h"
#include "core/doc/song_header.h"
#include "forms/settings_pages_kinds.h"

namespace melodar::forms {

namespace {

// Control ids: the window's own below 100, page p's controls from 100 (p + 1).
constexpr uint16_t kTabId = 1, kCloseId = 2;
constexpr uint16_t kPageIdBase = 100;

constexpr StyleBytes kTabOff{KIND_FILL_TEXT | FRAME_NONE, 0x60, 0x20, 0};  // text 6 on fill 2
// Read like the line above, this is text 15 on fill 0.
constexpr StyleBytes kTabOn{KIND_FILL_TEXT | FRAME_NONE, 0xF0, 0x00, 0};

}  // namespace

// The pages are made while records_ is still empty, so a page's constructor must not touch Record
// or PageControls. SelectPage dereferences its entry unchecked, so a new page id needs its own
// line here.
SettingsWindow::SettingsWindow(FormToolkit& toolkit, SettingsStore& store, doc::Document& doc,
                               SettingsActions& actions)
    : toolkit_(toolkit), store_(store), doc_(doc), actions_(actions) {
  pages_[static_cast<size_t>(SettingsPageId::kSoundModule)] = MakeSoundModulePage(*this);
  pages_[static_cast<size_t>(SettingsPageId::kNoteLength)] = MakeNoteLengthPage(*this);
  pages_[static_cast<size_t>(SettingsPageId::kReverbChorus)] = MakeReverbChorusPage(*this);
  pages_[static_cast<size_t>(SettingsPageId::kSync)] = MakeSyncPage(*this);
  pages_[static_cast<size_t>(SettingsPageId::kMasterTune)] = MakeMasterTunePage(*this);
  pages_[static_cast<size_t>(SettingsPageId::kRhythm)] = MakeRhythmNotationPage(*this);

  // Positions matter: the tab choice takes record 2, and SelectPage writes the page's background
  // table into record 3.
  std::vector<ControlRecord> background{
      Rec(13, 12, 72, 24, KIND_FRAME | FRAME_TWO_TONE, 1, 0, 0x13),
      Rec(14, 13, 70, 22, KIND_FILL | FRAME_TWO_TONE, 1, 0x20, 0x31),
      Rec(19, 18, 60, 12, kTabOff[0], kTabOff[1], kTabOff[2], 0, AddText("使用音源")),
      Rec(92, 12, 400, 224, KIND_GROUP, 24, GROUP_HAS_CHILDREN, 0, 0),
  };
  background_ = AddChildren(std::move(background));
  // The order must match kTab, kPageGroup and kClose. Record 0 stores the index of the background
  // table, which therefore has to be added first.
  records_ = {
      Rec(0, 0, kSettingsWindowWidth, kSettingsWindowHeight, KIND_GROUP, 24, GROUP_HAS_CHILDREN, 0, background_),
      Rec(13, 12, 72, 24, KIND_FRAME | FRAME_NONE, 0, 0, 0, 0, kTabId),
      Rec(92, 12, 400, 224, KIND_GROUP, 28, GROUP_HAS_CHILDREN | GROUP_ENTERED, 0, 0),
      Button(426, 242, 64, 22, ButtonCaption::kClose, kCloseId),
      kEndRecord,
  };
  tab_ = {Items(background_).subspan(2, 1), 0, &kTabOff, &kTabOn};
}

SettingsWindow::~SettingsWindow() = default;

std::span<ControlRecord> SettingsWindow::PageBackground() { return Items(Items(background_)[3].data); }

// caption_chars counts characters, not bytes: a caption of four full-width characters passes 4 and
// gets a box 48 wide.
std::vector<ControlRecord> SettingsWindow::StandardBackground(std::string_view caption, int32_t caption_chars) {
  return {
      Rec(92, 12, 400, 224, KIND_FILL | FRAME_FLAT, 0, 0x20, 0),
      Rec(92, 18, 400, 218, KIND_FRAME | FRAME_TWO_TONE, 1, 0, 0x13),
      Rec(93, 19, 398, 216, KIND_FRAME | FRAME_TWO_TONE, 1, 0, 0x31),
      Rec(112, 12, 12 * caption_chars, 12, KIND_FILL_TEXT | FRAME_FLAT, 0x40, 0x20, 0, AddText(caption)),
  };
}

// Both tables are linked before Init, so Init can already reach them through PageControls and
// PageBackground. The background is drawn first because its fill would cover the controls.
void SettingsWindow::SelectPage(SettingsPageId id, bool redraw) {
  SettingsPage& page = *pages_[static_cast<size_t>(id)];
  shown_ = id;
  records_[kPageGroup].data = page.controls;
  Items(background_)[3].data = page.background;
  page.Init();
  if (redraw) {
    toolkit_.DrawControl(Items(background_)[3]);
    toolkit_.DrawControl(records_[kPageGroup]);
  }
}

// Selects without drawing, as the form opens only in the last call. The tab's own selection is not
// changed by `page`.
void SettingsWindow::OpenOnPage(SettingsPageId page) {
  SelectPage(page, false);
  toolkit_.BindChoice(tab_);
  toolkit_.UpdateChoiceStyles();
  LayoutButton(records_[kClose]);
  toolkit_.SetFocusFrameStyle(kFormFocusFrame);
  toolkit_.SetInitialFocus(0);
  toolkit_.OpenForm(kSettingsTitle, {records_, this}, this, [] {});
}

// The page table holds the sound-module page alone, whatever index the command stored.
void SettingsWindow::OpenSettingsWindow() { OpenOnPage(static_cast<SettingsPageId>(tab_.selected)); }

void SettingsWindow::Act(ControlRecord& button, SettingsPage& page) {
  SetButtonPressed(toolkit_, button, true);
  // The mark comes before Apply so that the work counts towards the settle time: if Apply takes
  // 200 of the 500 ms, the button is held for the remaining 300.
  actions_.MarkDeviceTime();
  page.Apply();
  // The module gets the rest of its settle time before the window reacts again.
  HoldButtonPressed(toolkit_, button, actions_.SettleRemainingMs());
}

bool SettingsWindow::ChoiceSlot(uint8_t slot, ChoiceBinding& binding) {
  if (slot != kSlotKey && slot != kSlotMouse) return false;
  toolkit_.BindChoice(binding);
  const uint32_t before = binding.selected;
  binding.selected = slot == kSlotKey ? toolkit_.ChoiceKey()
                                      : toolkit_.ChoiceMouse(toolkit_.PressPoint().x, toolkit_.PressPoint().y);
  return binding.selected != before;
}

// The toolkit calls take no binding, so the field must be bound first. Gaining focus only resets
// the entry; losing it commits the entry and can report a change.
bool SettingsWindow::NumberSlot(uint8_t slot, NumberFieldBinding& binding) {
  toolkit_.BindNumberField(binding);
  const uint32_t before = binding.value;
  switch (slot) {
    case kSlotKey: binding.value = toolkit_.NumberFieldKey(); break;
    case kSlotMouse: binding.value = toolkit_.NumberFieldMouse(toolkit_.Button()); break;
    case kSlotGained: toolkit_.NumberEntryReset(); break;
    case kSlotLost: binding.value = toolkit_.NumberEntryCommit(); break;
    default: break;
  }
  return binding.value != before;
}

uint32_t SettingsWindow::CallHandler(uint8_t handler, ControlRecord& record) {
  const uint16_t id = record.handlers;
  if (id == kTabId) {
    const uint32_t before = tab_.selected;
    if (ChoiceSlot(handler, tab_) || tab_.selected != before) SelectPage(static_cast<SettingsPageId>(tab_.selected), true);
    return 0;
  }
  if (id == kCloseId) {
    if (handler == kSlotMouse || (handler == kSlotKey && ButtonKeyActs(toolkit_))) {
      SetButtonPressed(toolkit_, record, true);
      toolkit_.RequestFormClose();
    }
    return 0;
  }
  if (id >= kPageIdBase) {
    // Id 203 gives p = 1 and control 3, the fourth control of the note-length page. Ids below 100
    // never get here, so the subtraction cannot wrap.
    const size_t p = id / kPageIdBase - 1;
    if (p < pages_.size() && p == static_cast<size_t>(shown_)) pages_[p]->Handle(handler, id % kPageIdBase, record);
  }
  return 0;
}

}  // namespace melodar::forms
