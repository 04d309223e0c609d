// Documents from files: validation over the exact bytes (a read past them is reported), then
// the accessors over the image, and the deeper walks when the document passed.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/doc/document.h"
#include "core/doc/validate.h"
#include "fuzz/doc_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static melodar::doc::Document doc;
  const std::span<const uint8_t> bytes(data, size);
  const melodar::doc::ValidationResult r = melodar::doc::ValidateDocument(bytes);
  if (!doc.Assign(bytes)) return 0;
  if (r.ok) {
    if (!melodar::doc::ValidateDocument(doc).ok) __builtin_trap();  // the image must agree with the bytes
    melodar::fuzz::WalkValidDocument(doc);
  } else {
    melodar::fuzz::WalkAnyDocument(doc);
  }
  return 0;
}
