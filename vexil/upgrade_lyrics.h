#pragma once

#include <cstdint>
#include <vector>

#include "vexil/output_writer.h"
#include "vexil/upgrade_input.h"

namespace vexil {

// The syllable slots of a current-format staff, as widths in lyric units (a half-width
// character is 8): steps twice their length, tuplet steps twice their share of the
// tuplet's span, clefs, time signatures and bar lines 24, key signatures 8 per
// accidental, spaces their width rounded down to whole characters. Events without width
// make no slot.
std::vector<std::uint32_t> SyllableSlotWidths(ByteView staff);

// A 4.1 lyric line (text placed by position) as one TAB-separated item per slot of its
// staff. Refused when the old line has no 0xFF end.
UpgradeStatus UpgradeLyricLineTo50(ByteView old_line, ByteView staff, OutputWriter& out);

}  // namespace vexil
