// The vertical measures of each staff kind, in score units.
#pragma once

#include <array>
#include <cstdint>

#include "render/glyph_table.h"

namespace melodar::render {

struct StaffMetrics {
  std::array<int32_t, 28> f{};     // fields 0-27: beams, stems, staff height (24), lines (25-27)
  std::array<int32_t, 9> rest_y{};      // by rest index
  std::array<int32_t, 9> rest_dot_y{};  // added to the rest's y for its dots
  GlyphSlot first_rest = 0;
  int32_t repeat_dot_upper = 0;
  int32_t repeat_dot_lower = 0;
  int32_t mark_offset = 0;  // marks stand this far above the top line
  int32_t clef_y = 0;
  GlyphSlot tab_clef = -1;  // -1: none
  int32_t tab_clef_y = 0;
  GlyphSlot first_time_symbol = 0;
  int32_t time_symbol_y = 0;
  int32_t time_number_y = 0;
  int32_t repeat_sign_y = 0;

  int32_t staff_height() const { return f[24]; }
  int32_t line_thickness() const { return f[25]; }
  int32_t line_count() const { return f[26]; }
  int32_t line_spacing() const { return f[27]; }
};

enum class StaffProfile : uint8_t { A, B, T3, T4, T5, T6 };

StaffProfile ProfileForType(uint16_t type);
const StaffMetrics& StaffMetricsFor(StaffProfile profile);
inline const StaffMetrics& SelectStaffMetrics(uint16_t type) { return StaffMetricsFor(ProfileForType(type)); }

}  // namespace melodar::render
