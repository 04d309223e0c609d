#include "vexil/exports_impl.h"

#include "vexil/new_score.h"

namespace vexil {

std::int32_t RunNewScore(const NewScoreArg& arg) {
  std::uint8_t* output = arg.output;
  if (output == nullptr) return VEXIL_FAILED;
  return BuildNewScoreDocument({output, arg.capacity}, OverridesFrom(arg));
}

// Conversions that this library does not carry yet refuse every input.
std::int32_t RunSmfImport(const S2N_ConvArg&, bool) { return VEXIL_FAILED; }
std::int32_t RunSmfExport(const N2S_ConvArg&) { return VEXIL_FAILED; }
std::int32_t RunUpgradeDocument(const N2N_ConvArg&) { return VEXIL_FAILED; }
std::int32_t RunUpgradePartFile(const N2N_ConvArg&) { return VEXIL_FAILED; }
std::int32_t RunRecordingToStaff(const RTConvArg&) { return VEXIL_FAILED; }
std::int32_t RunRecordingToEvents(const RTConvArg&) { return VEXIL_FAILED; }

}  // namespace vexil
