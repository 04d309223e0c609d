// The recording window's logic: its values (a copy of the recording settings), the transport
// (preview, take, stop), the take's input and its alignment to the first downbeat, the counter,
// and the conversion of the take into the measures of one staff as one undo step.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/doc/document.h"
#include "core/doc/section.h"
#include "core/doc/undo_log.h"
#include "forms/recording_buffer.h"
#include "forms/settings_store.h"
#include "playback/midi_devices.h"
#include "playback/play_request.h"
#include "vexil.h"

namespace melodar::forms {

// Indexes of the 20 u32 values of the recording settings.
namespace rec {
inline constexpr int kFirstMeasure = 0, kLastMeasure = 1, kDenominator = 2, kNumerator = 3, kTempo = 4,
                     kCount = 9, kQuantize = 12, kPositionAdjust = 13, kPart = 15, kStaff = 16,
                     kAccidentals = 17;
inline constexpr int kValueCount = 20;
}  // namespace rec

struct RecordingRange {
  uint32_t min = 0, max = 0;
};
// The range of the control bound to a settings index (choices: their indexes); nothing for an
// index no control shows.
std::optional<RecordingRange> RecordingValueRange(int index);

// What the window needs from the view, the stream player and the options.
class RecordingHost {
 public:
  virtual ~RecordingHost() = default;
  // The playback tick at which playback first reaches the start of this measure (1-based).
  virtual uint32_t FirstMeasureTick(uint32_t measure) = 0;
  virtual void StartPlayback(const playback::PlayRequest& request) = 0;  // the view's start message
  virtual void StopPlayback() = 0;                                       // drop playlist off, stop message
  virtual void SetBaseTempo(int bpm) = 0;
  virtual int SongTempo() = 0;               // the song header's tempo
  virtual uint32_t PlaybackStartTime() = 0;  // tick count (ms) at which the stream started
  virtual uint32_t InputIndex() = 0;         // the options' input device
  virtual void MessageBox(std::string_view text, bool error) = 0;  // caption "録音"
};

// The library's recording export, bound by the caller.
using RecordingConverter = int32_t (*)(const RTConvArg*);

enum class ConvertOutcome {
  kNoTake,          // "録音後、パートを指定して音符変換してください。"
  kBadTarget,       // "設定を確認してください。"
  kRefused,         // the library refused the take: nothing changed
  kNoRoom,          // the measures were cleared, nothing inserted (the undo step restores them)
  kConverted,
};

inline constexpr std::string_view kRecordingTitle = "設定・録音後、パートを指定して音符変換してください。";
inline constexpr std::string_view kNoTakeText = "録音後、パートを指定して音符変換してください。";
inline constexpr std::string_view kCheckSettingsText = "設定を確認してください。";
// The message of an input error code.
std::string_view RecordingErrorText(uint32_t code);

// The counter line: sign, three digits and the beat cells (full-width, UTF-8).
std::string RecordingCounterText(int measure_index, int beat, uint32_t first_measure, bool numbering_from_zero);

class RecordingWindow {
 public:
  RecordingWindow(SettingsStore& store, playback::MidiDevices& devices, platform::MidiSystem& system,
                  RecordingHost& host);
  ~RecordingWindow();
  RecordingWindow(const RecordingWindow&) = delete;
  RecordingWindow& operator=(const RecordingWindow&) = delete;

  // measure_numbering: the song header's byte 0x0E; at 1 the measure fields show one lower.
  void Open(uint8_t measure_numbering);
  void Close();  // stores the values; a running take goes on
  bool is_open() const { return open_; }

  // The values as the controls show them (measure fields lowered when numbering from 0).
  uint32_t Shown(int index) const { return shown_[static_cast<size_t>(index)]; }
  RecordingRange ShownRange(int index) const;
  // A control's changed value, clamped to its range; the denominator applies its rule.
  void SetShown(int index, uint32_t value);
  uint32_t numerator_max() const { return numerator_max_; }

  // Transport buttons.
  void Play();
  bool Record();  // false when the input could not be opened or started (message shown)
  void Stop();
  // The view's start and stop of any playback.
  void OnPlayStarted();
  void OnPlayStopped();
  // The follow timer: the counter text when it changed since the last drawing.
  std::optional<std::string> CounterTick(uint32_t walked_ticks);

  // "変換": the take into the destination staff, as one undo step.
  ConvertOutcome Convert(doc::Document& doc, RecordingConverter converter, const doc::UndoCursor& cursor);

  bool playing() const { return playing_; }
  bool recording_active() const { return active_; }
  bool take_recorded() const { return take_recorded_; }
  const RecordingBuffer& buffer() const { return buffer_; }
  const RTConvArg& conv_arg() const { return conv_; }

 private:
  struct Target {
    doc::Pos entry = 0;
    doc::Pos insertion = 0;
  };
  void Gather();
  uint32_t Stored(int index) const;
  uint32_t MeasureTicks() const;
  void StartTakePlayback();
  void StopRecording();
  std::optional<Target> FindRecordingTarget(const doc::Document& doc) const;
  void FillRecordingConvArg(doc::Document& doc, const Target& target);

  SettingsStore& store_;
  playback::MidiDevices& devices_;
  platform::MidiSystem& system_;
  RecordingHost& host_;
  RecordingBuffer buffer_;
  TakeRecorder recorder_{buffer_};
  std::unique_ptr<platform::MidiInPort> input_;
  std::array<uint32_t, rec::kValueCount> shown_{};
  std::array<uint32_t, rec::kValueCount> working_{};
  uint32_t numerator_max_ = 12;
  uint8_t numbering_ = 0;
  bool open_ = false;
  bool playing_ = false;
  bool active_ = false;
  bool take_recorded_ = false;
  uint32_t record_start_ms_ = 0;
  uint32_t count_in_ = 0;
  int counter_measure_ = -2, counter_beat_ = 1;
  std::optional<std::pair<int, int>> counter_drawn_;
  RTConvArg conv_{};
};

}  // namespace melodar::forms
