#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "vexil.h"
#include "core/doc/format.h"

namespace vexil {

// What the caller may set on a new document; each value counts only with its flag.
struct ScoreOverrides {
  bool key = false, time = false, tempo = false, title = false, instruments = false, measures = false;
  std::array<std::uint8_t, 2> key_value{};    // kind, count
  std::array<std::uint8_t, 2> time_value{};   // numerator, denominator
  std::array<std::uint8_t, 2> tempo_value{};  // beat-unit code, beats per minute
  std::array<std::uint8_t, 40> title_value{};
  std::array<std::uint8_t, 16> instrument_types{};
  std::uint16_t measure_count = 0;
};

// The override fields stand alike in NewScoreArg and S2N_ConvArg.
template <class Record>
ScoreOverrides OverridesFrom(const Record& arg) {
  ScoreOverrides o;
  o.key = arg.override_key;
  o.time = arg.override_time;
  o.tempo = arg.override_tempo;
  o.title = arg.override_title;
  o.instruments = arg.override_instruments;
  o.measures = arg.override_measures;
  std::copy_n(arg.key, 2, o.key_value.begin());
  std::copy_n(arg.time, 2, o.time_value.begin());
  std::copy_n(arg.tempo, 2, o.tempo_value.begin());
  std::copy_n(arg.title, 40, o.title_value.begin());
  std::copy_n(arg.instrument_types, 16, o.instrument_types.begin());
  o.measure_count = arg.measure_count;
  return o;
}

// Header, directory and song header: the part every built document starts with.
inline constexpr std::uint32_t kSkeletonSize = melodar::doc::kDirEnd + melodar::doc::kSongHeaderSize;  // 9,808
// Bytes kept spare at the end of the caller's buffer, and the most one section may take.
inline constexpr std::uint32_t kSpareBytes = 128;
inline constexpr std::uint32_t kSectionRoom = 130000;

// The initial clef of every directory entry's template row, kept per conversion.
using EntryClefs = std::array<std::uint8_t, melodar::doc::kDirEntryCount>;

// Zeroes the skeleton and writes the magic, the song-header defaults and the directory.
// doc must hold at least kSkeletonSize bytes.
void InitNewDocument(std::span<std::uint8_t> doc, EntryClefs& clefs);
// Types, heights and gaps from the templates of the channels' InstrumentTypes; offsets 0.
void BuildDocDirectory(std::span<std::uint8_t> doc, EntryClefs& clefs);
void ApplyScoreSettings(std::span<std::uint8_t> doc, const ScoreOverrides& o, EntryClefs& clefs);

// A blank score: the document size, or -1 when the settings cannot be written (a key or
// time signature no stream can hold, a song longer than a timed stream can say, no
// channel in use) or the buffer is too small.
std::int32_t BuildNewScoreDocument(std::span<std::uint8_t> output, const ScoreOverrides& o);

}  // namespace vexil
