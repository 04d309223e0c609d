// The recording window as a form of the toolkit: range, time signature, tempo and count, the
// counter and the transport, the conversion choices and "変換"; the take and the conversion are
// the RecordingWindow's.
#pragma once

#include <array>
#include <functional>

#include "core/doc/document.h"
#include "forms/form_tables.h"
#include "forms/recording_window.h"

namespace melodar::forms {

inline constexpr int32_t kRecordingWindowWidth = 408, kRecordingWindowHeight = 290;

// What "変換" needs around the conversion.
struct RecordingFormServices {
  std::function<void()> mark_device_time;
  std::function<uint32_t()> settle_remaining_ms;  // of the 500 ms after the mark
  RecordingConverter converter = nullptr;
  std::function<doc::UndoCursor()> undo_cursor;
  // Wait cursor, the popup "音符変換中です" and the cursor's place noted.
  std::function<void()> converting;
  // The cursor back where it was, the popup's "音符変換しました".
  std::function<void()> converted;
};

class RecordingForm final : public FormTables, public FormDispatch {
 public:
  // Controls, as record indices of the template (focus order).
  enum Control : size_t {
    kFirst = 1, kLast, kDenominator, kNumerator, kTempo, kCount, kStop, kPlay, kRecord,
    kQuantize, kAdjust, kPart, kStaff, kAccidentals, kConvert, kClose, kControlCount
  };

  RecordingForm(FormToolkit& toolkit, RecordingWindow& window, doc::Document& doc, RecordingFormServices services);

  void OpenRecordingWindow();
  // The view's start and stop of any playback, and the follow timer.
  void OnPlayStarted();
  void OnPlayStopped();
  void CounterTick(uint32_t walked_ticks);

  ControlRecord& ControlAt(Control c) { return records_[c]; }
  std::span<ControlRecord> ItemsOf(Control c) { return Items(records_[c].data); }
  bool Down(Control c) { return ButtonPressed(records_[c]); }
  std::string_view CounterBytes() const { return Text(counter_); }

  uint32_t CallHandler(uint8_t handler, ControlRecord& record) override;

 private:
  struct Field {
    Control control;
    int index;  // of the recording settings
    uint32_t digits;
  };
  void Build();
  void Load();
  void SetTransport(Control c, bool down);
  void Convert(ControlRecord& button);
  ChoiceBinding* ChoiceOf(Control c);
  NumberFieldBinding* NumberOf(Control c);
  int IndexOf(Control c) const;

  FormToolkit& toolkit_;
  RecordingWindow& window_;
  doc::Document& doc_;
  RecordingFormServices services_;
  std::vector<ControlRecord> records_;
  uint32_t counter_ = 0;
  std::array<uint32_t, kControlCount> field_text_{};
  std::array<NumberFieldBinding, kControlCount> numbers_{};
  std::array<ChoiceBinding, kControlCount> choices_{};
};

}  // namespace melodar::forms
