#include "vexil/exports_impl.h"

#include <cstring>

#include "vexil/new_score.h"

namespace vexil {

std::int32_t RunNewScore(const NewScoreArg& arg) {
  std::uint8_t* output = arg.output;
  if (output == nullptr) return VEXIL_FAILED;
  return BuildNewScoreDocument({output, arg.capacity}, OverridesFrom(arg));
}

namespace {

// A document or part file already in its current version needs nothing; no older version
// is converted yet, so every other input is refused. Only the 16 magic bytes are read.
std::int32_t CurrentOrRefused(const N2N_ConvArg& arg, const char* current_magic) {
  const std::uint8_t* input = arg.input;
  if (input == nullptr) return VEXIL_FAILED;
  return std::memcmp(input, current_magic, 16) == 0 ? VEXIL_N2N_ALREADY_CURRENT : VEXIL_FAILED;
}

}  // namespace

std::int32_t RunUpgradeDocument(const N2N_ConvArg& arg) { return CurrentOrRefused(arg, "Vorna ver5.0 Dsc"); }
std::int32_t RunUpgradePartFile(const N2N_ConvArg& arg) { return CurrentOrRefused(arg, "Vorna ver3.1 Prt"); }

// Conversions that this library does not carry yet refuse every input.
std::int32_t RunSmfExport(const N2S_ConvArg&) { return VEXIL_FAILED; }

}  // namespace vexil
