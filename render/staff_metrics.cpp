/*
 * Holds the fixed measures of six staff profiles and finds the one for a staff type.
 * ProfileForType reduces the type word to a StaffProfile, whose numeric value then indexes
 * kProfiles. The table rows must therefore stay in the order of the enum. Everything is constant,
 * so lookups share no changing state.
 */
#include "render/staff_metrics.h"

#include "core/doc/format.h"

namespace melodar::render {

namespace {

// Indexed by rest index, as in rest_y, and added on top of that offset.
constexpr std::array<int32_t, 9> kRestDotsStaff = {10250, 9750, 11250, 17250, 11250, 11250, 5250, 5250, 5250};
constexpr std::array<int32_t, 9> kRestDotsTab = {13250, 12250, 14250, 22250, 14250, 14250, 6250, 6250, 6250};

constexpr std::array<int32_t, 9> Filled(int32_t v) { return {v, v, v, v, v, v, v, v, v}; }

// Fields 0-27 of staves; the profiles differ in the stem-decision steps, height and lines.
constexpr std::array<int32_t, 28> StaffFields(int32_t step11, int32_t height, int32_t lines) {
  return {750, 7000, 0, 500, 0, -21000, 21000, 3000, 3000, 0x147, 0x146, step11, 0x139, 0x13A,
          13, 3000, -3000, 2, 3000, 0, 4500, 9000, 13500, 18000, height, 500, lines, 6000};
}

// s12 fills both field 12 and field 13. Lines are 8000 apart, so six strings give a height of 5 *
// 8000 = 40000.
constexpr std::array<int32_t, 28> TabFields(int32_t s11, int32_t s12, int32_t height, int32_t lines) {
  return {7000, 4000, 4000, 500, 1, -28000, 28000, 4000, 8000, 0x144, 0x144, s11, s12, s12,
          13, 4000, -4000, 2, 4000, 0, 6000, 12000, 18000, 24000, height, 500, lines, 8000};
}

// Rows follow StaffProfile: A, B, T3, T4, T5, T6.
constexpr StaffMetrics kProfiles[] = {
    // A: one-line and other kinds
    {StaffFields(0x145, 0, 1), Filled(-12000), kRestDotsStaff, glyph_row::kRests, -2750, 3250, 6000, -12000, -1, 0,
     glyph_row::kTimeSymbols, 250, 250, -6000},
    // B: five-line staves
    {StaffFields(0x140, 24000, 5), Filled(0), kRestDotsStaff, glyph_row::kRests, 9250, 15250, 0, 0, -1, 0,
     glyph_row::kTimeSymbols, 12250, 12250, 6000},
    // T3: tablature of three (or an unknown number of) strings
    {TabFields(0x142, 0x13F, 16000, 3), Filled(-8000), kRestDotsTab, glyph_row::kTabRests, 4250, 12250, 0, 0,
     glyph_row::kTabClefs, 8250, glyph_row::kTabTimeSymbols, 8250, 8250, 0},
    {TabFields(0x141, 0x13E, 24000, 4), Filled(-8000), kRestDotsTab, glyph_row::kTabRests, 4250, 20250, 0, 0,
     glyph_row::kTabClefs, 12250, glyph_row::kTabTimeSymbols, 8250, 12250, 0},
    {TabFields(0x140, 0x13C, 32000, 5), Filled(0), kRestDotsTab, glyph_row::kTabRests, 12250, 20250, 0, 0,
     glyph_row::kTabClefs + 1, 16250, glyph_row::kTabTimeSymbols, 16250, 16250, 8000},
    {TabFields(0x13F, 0x13A, 40000, 6), Filled(0), kRestDotsTab, glyph_row::kTabRests, 12250, 28250, 0, 0,
     glyph_row::kTabClefs + 2, 20250, glyph_row::kTabTimeSymbols, 16250, 16250, 8000},
};

}  // namespace

// The low four bits carry the line or string count. A count of 5 gives T5 for tablature and B
// otherwise; tablature with 2 falls back to T3.
StaffProfile ProfileForType(uint16_t type) {
  if (doc::IsTabStaffType(type)) {
    switch (type & 0x0F) {
      case 6: return StaffProfile::T6;
      case 5: return StaffProfile::T5;
      case 4: return StaffProfile::T4;
      default: return StaffProfile::T3;
    }
  }
  return (type & 0x0F) == 5 ? StaffProfile::B : StaffProfile::A;
}

// The index isn't range-checked, so only the enum's named values are valid. The reference points
// to static data and never expires.
const StaffMetrics& StaffMetricsFor(StaffProfile profile) { return kProfiles[static_cast<size_t>(profile)]; }

}  // namespace melodar::render
