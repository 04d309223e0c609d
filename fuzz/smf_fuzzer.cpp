// Standard MIDI Files through the import: any file is imported as a sound document or refused
// with one of its codes. The last byte of the input picks the import options, so the real
// files (which end in an end of track, 00) run with the defaults.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "core/doc/format.h"
#include "core/doc/validate.h"
#include "vexil/smf/smf_import.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> out(melodar::doc::kImageSize);
  const uint8_t options = size > 0 ? data[size - 1] : 0;
  vexil::SmfImportRequest request;
  request.read = [data, size](uint8_t* dest, uint32_t offset, uint32_t count) {
    // Past the end the caller delivers zeros, as the program does.
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t p = uint64_t{offset} + i;
      dest[i] = p < size ? data[p] : 0;
    }
  };
  request.input_size = (options & 0x80) ? 0 : static_cast<uint32_t>(size);
  static constexpr uint16_t kQuantize[] = {0, 32, 16, 8, 4, 3, 1, 7};
  request.quantize = kQuantize[options & 7];
  request.flats = options & 0x08;
  request.drum_mode = options & 0x10;
  request.no_perf = options & 0x20;
  request.max_measures = (options & 0x40) ? 3 : 0;
  vexil::SmfImporter importer;
  const int32_t r = importer.Run(request, out);
  if (r <= 0) {
    Check(r == vexil::kImportFailed || r == vexil::kImportHeaderRefused);
    return 0;
  }
  Check(static_cast<std::size_t>(r) <= out.size());
  const melodar::doc::ValidationResult v = melodar::doc::ValidateDocument(std::span<const uint8_t>(out).first(r));
  Check(v.ok);
  return 0;
}
