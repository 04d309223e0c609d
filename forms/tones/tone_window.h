// The logic of the six tone windows: which one opens for a part, the measure field and the
// tone position, enter, delete, move and close, the hand-back of the chosen tone, and the
// variants' own state (the melodic list, the drum-set grid, the program-number fields).
// The form declarations draw and route input to this model.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/doc/document.h"
#include "core/doc/undo_log.h"
#include "forms/settings_store.h"
#include "forms/tones/part_tones.h"
#include "forms/tones/tone_list.h"
#include "forms/tones/tone_tables.h"
#include "playback/midi_output.h"

namespace melodar::forms {

inline constexpr int CMD_TONE_WINDOW = 1043;

enum class ToneWindowKind : uint8_t { kNone, kToneGs, kDrumSetGs, kToneXg, kDrumKitXg, kToneGm, kProgramNumber };
inline constexpr size_t kToneWindowKinds = 7;

// By the document's sound module and whether the part (channel index 0-15) is a drum part:
// channel 10, or a part whose first staff is a percussion staff. kNone for a GM drum part and
// for an index outside 0-15.
ToneWindowKind ChooseToneWindow(const doc::Document& doc, uint32_t channel_index);
// The same choice from the sound-module code and whether the part is a drum part.
ToneWindowKind ToneWindowKindFor(uint8_t sound_module, bool drum);
// The name the window of that kind shows for a tone: the matching table entry, the program
// number for the program-number window; the blank name when no table names it, nothing for kNone.
std::optional<ToneName> ToneNameFor(uint8_t sound_module, bool drum, const Tone& tone);

// The ToneChoice record: u32 channel index, program, bank MSB, bank LSB, 28-byte name.
struct ToneChoiceRecord {
  uint32_t channel = 0;
  Tone tone;
  ToneName name = kBlankToneName;
  static ToneChoiceRecord From(std::span<const uint8_t, kToneChoiceSize> bytes);
  std::array<uint8_t, kToneChoiceSize> Bytes() const;
};

// "プログラムチェンジ　" and the program number 1-128 in three full-width digits, leading zeros as
// full-width spaces, then "　": 28 bytes.
ToneName ProgramNumberName(int program_number);

// The services outside the window; any left empty does nothing.
struct ToneWindowServices {
  std::function<void(int channel, uint8_t key)> audition;     // the options decide if it sounds
  std::function<void()> note_cursor;                          // before an edit
  std::function<void()> restore_cursor;                       // after it
  std::function<doc::UndoCursor()> undo_cursor;               // stored with the edit's records
  std::function<void(const ToneChoiceRecord&)> set_perf_channel_tone;
  std::function<void(const ToneChoiceRecord&)> set_perf_channel_drum_set;
};

class ToneWindows {
 public:
  ToneWindows(doc::Document& doc, playback::MidiSender& sender, SettingsStore& store, ToneWindowServices services);
  ~ToneWindows();

  // CMD_TONE_WINDOW: closes an open tone window first (its close hook for its own part), then
  // takes the request the ToneChoice held when the command came and opens the variant.
  // Returns what opened.
  ToneWindowKind Open();
  // The close hook.
  void Close();
  // Another document was loaded: the window's state belongs to the old one, so it is dropped
  // without writing or sending anything.
  void DocumentReplaced();

  bool IsOpen() const { return kind_ != ToneWindowKind::kNone; }
  ToneWindowKind kind() const { return kind_; }
  int channel_index() const { return static_cast<int>(work_.channel); }
  const ToneChoiceRecord& work_choice() const { return work_; }

  // Measure field, in shown numbers (one lower under the display offset). A value outside the
  // bounds is not taken (false).
  bool SetMeasureField(int shown);
  int measure_field() const { return field_; }
  int measure_min() const { return field_min_; }
  int measure_max() const { return field_max_; }
  const TonePosition& position() const { return position_; }

  // 0 toward the beginning, 1 toward the end; kept per window kind for the object's life.
  void SetDirection(int direction);
  int direction() const;

  // Each marks the device time; the window that ran one waits for the device before it
  // reacts again (SettleRemainingMs).
  void Enter();   // "入力"
  void Delete();  // "削除"
  void Move();    // "移動"
  uint32_t SettleRemainingMs();

  // Melodic windows.
  ToneListModel* list() { return list_.get(); }
  const Tone& current_tone() const { return current_; }

  // Drum windows: a new selected set is written into the channel set-up and sent.
  void SelectDrumSet(size_t index);
  size_t selected_drum_set() const { return drum_index_; }
  const Tone& saved_start_set() const { return saved_start_; }
  DrumSetList drum_sets() const;

  // Program-number window fields: program 1-128, banks 0-127; outside the bounds not taken.
  bool SetProgramField(int value);
  bool SetBankMsbField(int value);
  bool SetBankLsbField(int value);
  int program_field() const { return program_field_; }
  int bank_msb_field() const { return msb_field_; }
  int bank_lsb_field() const { return lsb_field_; }

 private:
  bool IsMelodic() const;
  bool IsDrum() const;
  int DisplayOffset() const;
  const ToneTable* Table() const;
  void ShowToneAtPosition();
  void ShowFields(const Tone& t);
  void HandBack(ToneName name, const Tone& tone, bool drum);
  doc::UndoCursor UndoAt() const;

  doc::Document& doc_;
  playback::MidiSender& sender_;
  SettingsStore& store_;
  ToneWindowServices services_;
  ToneWindowKind kind_ = ToneWindowKind::kNone;
  ToneChoiceRecord work_;
  std::unique_ptr<PartTones> part_;
  std::unique_ptr<ToneListModel> list_;
  std::array<uint8_t, kToneWindowKinds> directions_{};
  TonePosition position_;
  int field_ = 1, field_min_ = 1, field_max_ = 999;
  Tone current_;
  Tone saved_start_;
  size_t drum_index_ = 0;
  int program_field_ = 1, msb_field_ = 0, lsb_field_ = 0;
};

}  // namespace melodar::forms
