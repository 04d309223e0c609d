/*
 * Holds constant tables of section types, clefs and spacing for the instrument types, built at
 * compile time by MakeTemplate; TemplateFor picks one by type or, for types without a table, by
 * channel.
 */
#include "vexil/staff_templates.h"

#include <initializer_list>

namespace vexil {
namespace {

constexpr std::uint16_t kChannelEvents = 0x4020;
constexpr std::uint16_t kLyricLine = 0x1000;
constexpr std::int16_t kGroupSpace = 50;  // between the staves of a group
constexpr std::int16_t kLastSpace = 60;   // after the last staff
constexpr std::uint16_t kStaffGap = 50;

struct StaffAt {
  int row;
  std::uint16_t type;
  std::uint8_t clef;
};
struct SpaceAt {
  int row;
  std::int16_t height;
};

// Row 0 the channel's events, row 20 the lyric line; staff rows have height 0 and gap 50,
// and type-0 rows carry the space after a staff.
constexpr StaffTemplate MakeTemplate(std::initializer_list<StaffAt> staves, std::initializer_list<SpaceAt> spaces) {
  // Rows that are not named stay zero. The calls below are constant expressions, so a row outside
  // the 24 does not compile.
  StaffTemplate t{};
  t[0] = {kChannelEvents, 0, 0, 0};
  t[20] = {kLyricLine, 0, 30, 50};
  for (const StaffAt& s : staves) t[s.row] = {s.type, s.clef, 0, kStaffGap};
  for (const SpaceAt& s : spaces) t[s.row].height = s.height;
  return t;
}

// The index is both the instrument type and the clef, which lets TemplateFor use types 0-6
// directly.
constexpr StaffTemplate kOneStaff[7] = {
    MakeTemplate({{4, 0x2005, 0}}, {{7, kLastSpace}}), MakeTemplate({{4, 0x2005, 1}}, {{7, kLastSpace}}),
    MakeTemplate({{4, 0x2005, 2}}, {{7, kLastSpace}}), MakeTemplate({{4, 0x2005, 3}}, {{7, kLastSpace}}),
    MakeTemplate({{4, 0x2005, 4}}, {{7, kLastSpace}}), MakeTemplate({{4, 0x2005, 5}}, {{7, kLastSpace}}),
    MakeTemplate({{4, 0x2005, 6}}, {{7, kLastSpace}}),
};
// Staves sit four rows apart, each with its space three rows further on: staves in 4 and 8, spaces
// in 7 and 11. The second hex digit of the type is 1 for the first staff of a joined group, 2 for
// the middle one and 3 for the last.
constexpr StaffTemplate kGrandStaff =
    MakeTemplate({{4, 0x2105, 0}, {8, 0x2305, 6}}, {{7, kGroupSpace}, {11, kLastSpace}});
constexpr StaffTemplate kPercussion = MakeTemplate({{4, 0x2015, 6}}, {{7, kLastSpace}});
constexpr StaffTemplate kThreeStaves = MakeTemplate({{4, 0x2105, 0}, {8, 0x2205, 3}, {12, 0x2305, 6}},
                                                    {{7, kGroupSpace}, {11, kGroupSpace}, {15, kLastSpace}});
constexpr StaffTemplate kTwoPercussion =
    MakeTemplate({{4, 0x2015, 6}, {8, 0x2015, 6}}, {{7, kGroupSpace}, {11, kLastSpace}});
constexpr StaffTemplate kOneLinePercussion = MakeTemplate({{4, 0x2011, 6}}, {{7, kLastSpace}});
constexpr StaffTemplate kTab[3] = {
    MakeTemplate({{4, 0x3004, 0}}, {{7, kLastSpace}}),
    MakeTemplate({{4, 0x3005, 0}}, {{7, kLastSpace}}),
    MakeTemplate({{4, 0x3006, 0}}, {{7, kLastSpace}}),
};
// The second staff takes row 5, right after the first, without a space row between them; the space
// in row 7 follows both.
constexpr StaffTemplate kDrumSet = MakeTemplate({{4, 0x2015, 6}, {5, 0x2815, 6}}, {{7, kLastSpace}});
constexpr StaffTemplate kDrumSetWithBass =
    MakeTemplate({{4, 0x2015, 6}, {5, 0x2815, 6}, {8, 0x2005, 6}}, {{7, kGroupSpace}, {11, kLastSpace}});

}  // namespace

// The result refers to a constant that lives as long as the program. Type 13 gives kTab[1]; type
// 255 gives the percussion staff on channel 10 and the clef-0 staff elsewhere.
const StaffTemplate& TemplateFor(std::uint8_t instrument_type, int channel) {
  if (instrument_type <= 6) return kOneStaff[instrument_type];
  switch (instrument_type) {
    case 7: return kGrandStaff;
    case 8: return kPercussion;
    case 9: return kThreeStaves;
    case 10: return kTwoPercussion;
    case 11: return kOneLinePercussion;
    case 12: case 13: case 14: return kTab[instrument_type - 12];
    case 90: return kDrumSet;
    case 91: return kDrumSetWithBass;
    default: return channel == 10 ? kPercussion : kOneStaff[0];
  }
}

}  // namespace vexil
