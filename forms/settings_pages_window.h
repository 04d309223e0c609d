// The settings window: a page frame (a tab column, the page area and "閉じる") whose one tab
// shows the sound-module page. The note-length, reverb and chorus, sync, master-tune and
// rhythm-notation pages are pages of the same frame that no tab names; ShowPage puts one of
// them into the frame.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "core/doc/document.h"
#include "forms/form_tables.h"
#include "forms/settings_pages.h"
#include "forms/settings_store.h"

namespace melodar::forms {

// What applying a page does outside the document.
class SettingsActions {
 public:
  virtual ~SettingsActions() = default;
  virtual void MarkDeviceTime() = 0;
  virtual uint32_t SettleRemainingMs() = 0;  // of the 500 ms after the mark
  virtual void SendDocumentSetup() = 0;    // module reset and the whole set-up
  virtual void PositionChanged() = 0;      // the view's position message
  virtual void RefreshPerformanceScreen() = 0;
  virtual void SetReverbType(int type) = 0;
  virtual void SetChorusType(int type) = 0;
  virtual void SetMasterTune(int hz) = 0;
  virtual void AuditionNote(int channel_index, int key) = 0;
};

inline constexpr int32_t kSettingsWindowWidth = 504, kSettingsWindowHeight = 274;
inline constexpr std::string_view kSettingsTitle = "使用音源";

enum class SettingsPageId : uint8_t { kSoundModule, kNoteLength, kReverbChorus, kSync, kMasterTune, kRhythm, kCount };

class SettingsWindow;

// One page: its control table (children of the page control group, a focus group) and its
// background table, both declared in the window's tables.
class SettingsPage {
 public:
  SettingsPage(SettingsWindow& window, SettingsPageId id) : w_(window), id_(id) {}
  virtual ~SettingsPage() = default;
  virtual void Init() = 0;
  // A handler slot of the page control `control` (its index in the control table).
  virtual void Handle(uint8_t slot, size_t control, ControlRecord& record) = 0;
  virtual void Apply() = 0;

  uint32_t controls = 0, background = 0;
  // The handler block index of the page's control `control`.
  uint16_t Id(size_t control) const { return static_cast<uint16_t>(100 * (static_cast<size_t>(id_) + 1) + control); }

 protected:
  SettingsWindow& w_;
  SettingsPageId id_;
};

class SettingsWindow final : public FormTables, public FormDispatch {
 public:
  SettingsWindow(FormToolkit& toolkit, SettingsStore& store, doc::Document& doc, SettingsActions& actions);
  ~SettingsWindow() override;

  // Commands 1062-1069: the page index is only stored; the one tab shows its page.
  void OpenSettingsWindow();
  // Opens the frame on any page, as the page table would if it held it.
  void OpenOnPage(SettingsPageId page);

  // The window's records: 0 background, 1 tab, 2 page control group, 3 "閉じる".
  static constexpr size_t kTab = 1, kPageGroup = 2, kClose = 3;
  ControlRecord& Record(size_t i) { return records_[i]; }
  // The page control table now in the frame, without its end marker.
  std::span<ControlRecord> PageControls() { return Items(records_[kPageGroup].data); }
  std::span<ControlRecord> PageBackground();
  SettingsPage& Page(SettingsPageId id) { return *pages_[static_cast<size_t>(id)]; }
  SettingsPageId shown() const { return shown_; }

  FormToolkit& toolkit() { return toolkit_; }
  SettingsStore& store() { return store_; }
  doc::Document& doc() { return doc_; }
  SettingsActions& actions() { return actions_; }

  // Shared by the pages.
  std::vector<ControlRecord> StandardBackground(std::string_view caption, int32_t caption_chars);
  // The acting sequence of an apply button: pressed on the screen, applied, raised once the
  // device has settled.
  void Act(ControlRecord& button, SettingsPage& page);
  // A choice control's key or mouse slot; true when the selection moved.
  bool ChoiceSlot(uint8_t slot, ChoiceBinding& binding);
  // A number field's slots; true when the value changed.
  bool NumberSlot(uint8_t slot, NumberFieldBinding& binding);

  uint32_t CallHandler(uint8_t handler, ControlRecord& record) override;

 private:
  void SelectPage(SettingsPageId id, bool redraw);

  FormToolkit& toolkit_;
  SettingsStore& store_;
  doc::Document& doc_;
  SettingsActions& actions_;
  std::vector<ControlRecord> records_;
  uint32_t background_ = 0;  // record 0's child table; its last record is the page background group
  std::array<std::unique_ptr<SettingsPage>, static_cast<size_t>(SettingsPageId::kCount)> pages_;
  SettingsPageId shown_ = SettingsPageId::kSoundModule;
  ChoiceBinding tab_;
};

}  // namespace melodar::forms
