// Score documents to Standard MIDI Files: any document bytes are exported or refused, the
// writes stay inside the file's largest size, and a file handed out imports back as a sound
// document or is refused. Inputs without the magic become built documents (structured_doc.h).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "core/doc/document.h"
#include "core/doc/format.h"
#include "core/doc/validate.h"
#include "fuzz/structured_doc.h"
#include "vexil.h"
#include "vexil/export_smf.h"
#include "vexil/smf/smf_import.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static melodar::doc::Document doc;
  static std::vector<uint8_t> file(vexil::kMaxSmfSize);
  static std::vector<uint8_t> reimported(melodar::doc::kImageSize);
  std::span<const uint8_t> document(data, size);
  const auto& magic = melodar::doc::kDocMagic;
  const bool structured = size < magic.size() || std::memcmp(data, magic.data(), magic.size()) != 0;
  if (structured) {
    melodar::fuzz::BuildStructuredDocument(document, doc);
    document = doc.Bytes();
  }
  vexil::SmfExportRequest request;
  request.document = document;
  request.setup = size > 0 && (data[size - 1] & 1);
  request.merge = size > 0 && (data[size - 1] & 2);
  uint32_t end = 0;
  request.write = [&end](const uint8_t* src, uint32_t offset, uint32_t count) {
    Check(uint64_t{offset} + count <= file.size());
    std::memcpy(file.data() + offset, src, count);
    end = std::max(end, offset + count);
  };
  const int32_t r = vexil::ExportSmf(request);
  if (r == VEXIL_FAILED || r == VEXIL_N2S_EARLY_EVENT) return 0;
  Check(r > 0 || r == VEXIL_N2S_QUEUE_OVERFLOW);
  if (r < 0) return 0;
  Check(static_cast<uint32_t>(r) <= end && std::memcmp(file.data(), "MThd", 4) == 0);
  vexil::SmfImportRequest back;
  back.read = [r](uint8_t* dest, uint32_t offset, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t p = uint64_t{offset} + i;
      dest[i] = p < static_cast<uint64_t>(r) ? file[p] : 0;
    }
  };
  back.input_size = static_cast<uint32_t>(r);
  vexil::SmfImporter importer;
  const int32_t n = importer.Run(back, reimported);
  if (n > 0) Check(melodar::doc::ValidateDocument(std::span<const uint8_t>(reimported).first(n)).ok);
  return 0;
}
