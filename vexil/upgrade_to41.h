#pragma once

#include <array>
#include <cstdint>

#include "vexil/upgrade_doc_writer.h"
#include "vexil/upgrade_input.h"

namespace vexil {

// Sections of a 2.1-3.1 directory; the offset of the entry after them ends the last.
inline constexpr std::uint32_t kOldDocSections = 67;

// Versions 2.1 to 4.0 rebuilt as a 4.1 document through the writer (a 4.1 input is the
// caller's to copy). Refused for any other version and for malformed input.
UpgradeStatus UpgradeDocTo41(ByteView input, int version, UpgradeDocWriter& w);

// The 1,024-byte song header of a 2.1 or 2.2 document, from the first 800 old bytes.
std::array<std::uint8_t, 1024> UpgradeOldSongHeader(ByteView old_header, int version);

// Ticks of the longest part of a 2.1-3.1 document or part file, from its staves.
std::uint64_t LongestStaffTicks(ByteView first_staff, ByteView second_staff);

}  // namespace vexil
