#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/doc/document.h"
#include "core/doc/header_blocks.h"

namespace vexil {

struct ExportChannel {
  std::uint16_t gate = 6400;  // 1/100 % of the written length
  std::uint8_t flags = 0, program = 0, bank_msb = 0, bank_lsb = 0, volume = 100, pan = 64;
  std::uint8_t expression = 100, reverb_send = 40, chorus_send = 0;
  std::uint8_t transpose_code = 0, sound_module = 0;
};

// The song settings an export works with: reset to the library's values, then read from the
// document's song header and header blocks when the directory walk meets them.
struct ExportSettings {
  std::uint8_t numerator = 4, denominator = 4;
  std::uint8_t tempo = 120;  // beats per minute; the base of tempo factors
  std::uint16_t master_tune = 440;
  std::uint8_t master_volume = 75;
  std::uint8_t key_shift = 64;  // + 64
  std::uint8_t reverb_type = 4, chorus_type = 2;
  std::array<ExportChannel, 16> channels{};
  std::array<std::uint8_t, 512> percussion_map{};
  std::uint8_t base_velocity = 64;
  std::array<std::uint8_t, 18> tempo_terms{};
  std::vector<std::uint8_t> dyn_velocity;
  std::vector<std::uint32_t> dyn_scale1, dyn_scale2, artic_gate, mark_tempo;
  std::array<melodar::doc::DrumMap, 16> drum_maps{};
  std::array<std::array<melodar::doc::FretTable, 3>, 16> fret_tables{};  // 4, 5, 6 strings
  std::vector<std::uint8_t> title;

  void Reset();
  void ReadSongHeader(const melodar::doc::Document& doc);
  void ReadHeaderBlocks(const melodar::doc::Document& doc);
  void ReadTitle(const melodar::doc::Document& doc);

  int KeyShift() const { return static_cast<int>(key_shift) - 64; }
  const melodar::doc::FretTable& FretTableFor(int part, std::uint16_t type) const;
};

}  // namespace vexil
