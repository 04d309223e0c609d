#pragma once

#include <array>
#include <cstdint>

#include "vexil.h"

namespace vexil {

// The conversions behind the exports, taking the caller's record. Each returns the
// export's result code.
// The import also counts the drum keys it looked up into the counters.
std::int32_t RunSmfImport(const S2N_ConvArg& arg, bool second_form, std::array<std::uint16_t, 128>& drum_key_counts);
std::int32_t RunSmfExport(const N2S_ConvArg& arg);
std::int32_t RunNewScore(const NewScoreArg& arg);
std::int32_t RunUpgradeDocument(const N2N_ConvArg& arg);
std::int32_t RunUpgradePartFile(const N2N_ConvArg& arg);
std::int32_t RunRecordingToStaff(const RTConvArg& arg);
std::int32_t RunRecordingToEvents(const RTConvArg& arg);

}  // namespace vexil
