#pragma once

#include <array>
#include <cstdint>

namespace vexil {

// One row of a staff template: row i becomes entry i of a channel's part group.
struct TemplateRow {
  std::uint16_t type = 0;
  std::uint8_t clef = 0;  // initial ClefKind of the staff
  std::int16_t height = 0;
  std::uint16_t gap = 0;
};

inline constexpr int kTemplateRows = 24;
using StaffTemplate = std::array<TemplateRow, kTemplateRows>;

inline constexpr std::uint8_t kInstrumentUnused = 255;

// The template a channel (1-16) gets for its InstrumentType; values without a template of
// their own build channel 10 as a percussion staff and every other channel as type 0.
const StaffTemplate& TemplateFor(std::uint8_t instrument_type, int channel);

}  // namespace vexil
