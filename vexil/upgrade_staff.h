#pragma once

#include <cstdint>

#include "vexil/output_writer.h"
#include "vexil/upgrade_input.h"

namespace vexil {

// The staff conversions of the version steps. Each writes events up to the stream's
// EV_END and refuses a section that has none.

// A staff of version 2.1 to 3.1 (or of a 2.2 part file) in the 4.1 layout: marks gain
// their nudges, the old prefix codes fold into the notes and rests they mark, and the
// old performance events fold into a note's performance tail.
UpgradeStatus UpgradeOldStaffStream(ByteView section, int version, OutputWriter& out);

// 4.0 to 4.1: tempo factors move to the scale where 1024 is the song's tempo.
UpgradeStatus UpgradeStaffStreamTo41(ByteView section, OutputWriter& out);

// 4.1 to 5.0: notes gain their attribute byte, steps and tuplet ends their full field.
UpgradeStatus UpgradeStaffStreamTo50(ByteView section, OutputWriter& out);

// Ticks of an old staff up to its end: steps count 3 ticks per unit, tuplet steps 2.
std::uint64_t OldStaffTicks(ByteView section);

}  // namespace vexil
