// The skeleton every imported document starts from: header, directory built from the staff
// templates of each channel's instrument type, the song header with its defaults, the caller's
// overrides, and the default header-block list.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "vexil/smf/section_output.h"

namespace vexil {

inline constexpr uint32_t kSkeletonSize = 9808;  // header, directory and song header

// The caller's replacements for what the file says; each item only when its flag is set.
struct ScoreSettings {
  bool key = false, time = false, tempo = false, title = false, instruments = false, measures = false;
  uint8_t key_kind = 0, key_count = 0;
  uint8_t time_numerator = 4, time_denominator = 4;
  uint8_t tempo_beat = 31, tempo_bpm = 120;
  std::array<uint8_t, 40> title_text{};
  std::array<uint8_t, 16> instrument_types{};
  uint16_t measure_count = 0;
};

// Writes the first kSkeletonSize bytes of `doc` (all else of them zero) and builds the directory.
void InitNewDocument(std::span<uint8_t> doc);
// Types, heights and gaps of every entry from the song header's instrument types; offsets 0.
void BuildDocDirectory(std::span<uint8_t> doc);
// The initial clef of a channel's entry (entry 0-31 of its group) in its template.
uint8_t TemplateClef(std::span<const uint8_t> doc, int channel, int entry);
void ApplyScoreSettings(std::span<uint8_t> doc, const ScoreSettings& settings);
// The percussion key map of a drum-mode import.
void InstallDrumModeKeyMap(std::span<uint8_t> doc);

// Copies up to 40 bytes of Shift-JIS text into a zero-filled title, whole characters only:
// `byte(i)` gives byte i of the source, `length` its size (a zero byte ends it earlier).
void CopyTitle(std::span<uint8_t, 40> title, uint32_t length, const std::function<uint8_t(uint32_t)>& byte);

// The header-block list of an imported document: the default blocks with the print flag of every
// channel that has notes. False when no channel has notes or the list does not fit.
bool WriteImportHeaderBlocks(std::span<const uint8_t> doc, SectionOutput& out);

}  // namespace vexil
