// The staff writer: walks time on a quantisation grid, collects the notes of each grid step as a
// chord and, at every bar line, runs the measure passes (merge and fit steps, split and tie long
// notes, accidentals, rests for empty steps, final layout) before the measure goes out.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "vexil/smf/section_output.h"

namespace vexil {

// Pitch to staff step for a clef (0 treble ... 6 bass) and spelling (false sharps, true flats).
struct SpelledStep {
  uint8_t step = 0;
  uint8_t accidental = 0;
};
SpelledStep KeyToStep(uint8_t key, uint8_t clef, bool flats);
constexpr uint8_t ClefBaseStep(uint8_t clef) { return static_cast<uint8_t>(23 + 2 * (clef > 6 ? 0 : clef)); }

// A time signature the grid can hold: a denominator 1-32 that is a power of two and a
// numerator 1 to twice the denominator (a measure of at most two whole notes).
constexpr bool IsUsableTimeSignature(uint32_t numerator, uint32_t denominator) {
  return denominator >= 1 && denominator <= 32 && (denominator & (denominator - 1)) == 0 && numerator >= 1 &&
         numerator <= 2 * denominator;
}

class NoteWriter {
 public:
  explicit NoteWriter(SectionOutput& out) : out_(out) {}

  // Everything written before goes out as it is; the grid starts at time 0.
  void Init(uint32_t division, uint8_t clef, uint16_t quantize, bool no_perf, bool flats);
  // Bar-line connection bits (the staff's group position).
  void SetConnection(uint8_t bits) { connection_ = bits & 3; }

  // Moves the grid to `time` (ticks of the input): the event lands on the nearest grid point,
  // exactly half a step rounding down.
  void AdvanceGrid(int64_t time, bool fitting, int rest_nudge);

  // Notes at the current grid point; lengths in 96 ticks per quarter.
  void WriteImportNote(uint8_t key, uint8_t velocity, int64_t length);
  void WriteDrumNote(uint8_t index, uint8_t velocity, int64_t length, int row);

  void WriteClef(uint8_t clef);
  void WriteBarLine(uint8_t kind);
  void WriteKeySignature(uint8_t kind, uint8_t count, bool percussion);
  void WriteTimeSignature(uint8_t numerator, uint8_t denominator);
  void WriteMark(std::initializer_list<uint8_t> bytes);
  // The current measure ends `ticks_ahead` input ticks after the current time when that comes
  // before its end (a time signature follows there).
  void ShortenMeasure(int64_t ticks_ahead);

  // Moves the grid on until `count` measures are closed.
  void CloseMeasuresUpTo(uint32_t count);
  // Closes a begun measure and drops what follows the last bar line.
  void FinishStaff();
  // The last bar line, when it is a plain one, becomes a final bar line.
  void MakeLastBarFinal();
  // Drops everything collected and written so far; the settings stay in force.
  void DiscardOutput();

  uint32_t measure_count() const { return measure_count_; }
  uint32_t measure_length() const { return measure_length_; }
  uint8_t time_numerator() const { return time_num_; }
  uint8_t time_denominator() const { return time_den_; }
  bool error() const { return out_.error(); }

 private:
  struct Item {
    enum Kind : uint8_t { kNote, kStep, kMark, kRest } kind = kStep;
    uint8_t code = 0, step = 0, flags = 0, head = 0, velocity = 0;
    int64_t length = 0;  // note length, 96 ticks per quarter
    int32_t offset = 0;  // note start minus its grid point, 96 ticks per quarter
    uint32_t units = 0;  // step length in NoteLength
    uint8_t mark_size = 0;
    std::array<uint8_t, 24> mark{};
  };

  void Push(const Item& item);
  void InsertBeforeChord(const Item& mark);
  void AddNote(uint8_t code, uint8_t step, uint8_t accidental, uint8_t head, uint8_t velocity, int64_t length);
  void EmitGridStep();
  void CloseMeasure();
  void FitAndSplit(size_t region);
  void SplitLongNotes(size_t first_note, size_t step_index, size_t region);
  void FinishNotes(size_t region);
  void RestsForEmptySteps(size_t region);
  void WriteRestRun(uint32_t a, uint32_t b, uint32_t rs, uint32_t re, std::vector<Item>& rests) const;
  void Serialize(const Item& item);
  void Flush();

  SectionOutput& out_;
  std::vector<Item> items_;  // the current measure
  std::vector<Item> carried_;

  uint32_t division_ = 96;
  uint32_t grid_units_ = 4;   // one grid step in NoteLength units
  int64_t grid_index_ = 0;    // grid steps emitted since Init
  int64_t time_ = 0;
  uint32_t nominal_length_ = 128;
  uint32_t measure_length_ = 128;
  uint32_t position_ = 0;
  uint32_t measure_count_ = 0;
  uint8_t time_num_ = 0, time_den_ = 0;
  uint8_t clef_ = 0;
  bool flats_ = false;
  bool no_perf_ = false;
  bool fitting_ = true;
  int rest_nudge_ = 0;
  uint8_t connection_ = 0;
  std::array<uint8_t, 77> key_acc_{};
  std::array<uint8_t, 77> measure_acc_{};
};

}  // namespace vexil
