#include "vexil/exports_impl.h"

#include <cstring>

#include "vexil/new_score.h"
#include "vexil/upgrade.h"

namespace vexil {

std::int32_t RunNewScore(const NewScoreArg& arg) {
  std::uint8_t* output = arg.output;
  if (output == nullptr) return VEXIL_FAILED;
  return BuildNewScoreDocument({output, arg.capacity}, OverridesFrom(arg));
}

// The input is named by its address only: it is read up to the length its own
// directory declares (at most 2 MB), and everything inside is checked against that.
std::int32_t RunUpgradeDocument(const N2N_ConvArg& arg) {
  if (arg.input == nullptr || arg.output == nullptr) return VEXIL_FAILED;
  return UpgradeDocument({arg.output, arg.capacity}, {arg.input, DeclaredDocumentSize(arg.input)});
}

std::int32_t RunUpgradePartFile(const N2N_ConvArg& arg) {
  if (arg.input == nullptr || arg.output == nullptr) return VEXIL_FAILED;
  return UpgradePartFile({arg.output, arg.capacity}, {arg.input, DeclaredPartFileSize(arg.input)});
}

}  // namespace vexil
