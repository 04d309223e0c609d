// Older documents and part files through the version upgrader: a refusal leaves the output
// untouched, a document it hands out is sound, and one byte less room gives "output full".
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "core/doc/format.h"
#include "core/doc/validate.h"
#include "vexil.h"
#include "vexil/exports_impl.h"
#include "vexil/upgrade.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr uint8_t kUntouched = 0xA5;
// Room for what inputs of the fuzzed sizes become; the program passes its 2 MB scratch.
constexpr std::size_t kCapacity = 1u << 18;

// Whether every byte is b, through memcmp (the sanitizers' own fast path).
bool AllAre(std::span<const uint8_t> bytes, uint8_t b) {
  static const std::vector<uint8_t> pattern_a5(kCapacity, kUntouched), pattern_0(kCapacity, 0);
  const std::vector<uint8_t>& p = b == 0 ? pattern_0 : pattern_a5;
  return bytes.size() <= p.size() && std::memcmp(bytes.data(), p.data(), bytes.size()) == 0;
}

void FuzzOne(std::span<const uint8_t> input, bool part_file) {
  static std::vector<uint8_t> out(kCapacity);
  std::fill(out.begin(), out.end(), kUntouched);
  const auto run = [&](std::span<uint8_t> o) {
    return part_file ? vexil::UpgradePartFile(o, input) : vexil::UpgradeDocument(o, input);
  };
  const int32_t r = run(out);
  if (r <= 0) {
    Check(r == VEXIL_N2N_ALREADY_CURRENT || r == VEXIL_FAILED || r == VEXIL_N2N_OUTPUT_FULL);
    Check(AllAre(out, kUntouched));
    return;
  }
  Check(static_cast<std::size_t>(r) <= out.size());
  Check(AllAre(std::span<const uint8_t>(out).subspan(r), 0));
  if (!part_file) Check(melodar::doc::ValidateDocument(std::span<const uint8_t>(out).first(r)).ok);
  // The same input into one byte less: refused as full, nothing written.
  std::vector<uint8_t> small(static_cast<std::size_t>(r) - 1, kUntouched);
  Check(run(small) == VEXIL_N2N_OUTPUT_FULL);
  Check(AllAre(small, kUntouched));
}

// The exports take the input by its address alone and read as much as its directory declares:
// the program hands over its 2 MB buffer, zero after the file.
void FuzzExport(std::span<const uint8_t> input, bool part_file) {
  static std::vector<uint8_t> image(melodar::doc::kImageSize);
  static std::vector<uint8_t> out(kCapacity);
  if (input.size() > image.size()) return;
  std::memcpy(image.data(), input.data(), input.size());
  std::memset(image.data() + input.size(), 0, image.size() - input.size());
  const std::size_t declared = part_file ? vexil::DeclaredPartFileSize(image.data()) : vexil::DeclaredDocumentSize(image.data());
  Check(declared <= image.size());
  N2N_ConvArg arg{};
  arg.output = out.data();
  arg.capacity = static_cast<uint32_t>(out.size());
  arg.input = image.data();
  const int32_t r = part_file ? vexil::RunUpgradePartFile(arg) : vexil::RunUpgradeDocument(arg);
  Check(r <= static_cast<int32_t>(out.size()));
  if (r > 0 && !part_file) Check(melodar::doc::ValidateDocument(std::span<const uint8_t>(out).first(r)).ok);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  FuzzOne(input, false);
  FuzzOne(input, true);
  FuzzExport(input, false);
  FuzzExport(input, true);
  return 0;
}
