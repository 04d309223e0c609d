// Documents from files: validation over the exact bytes (a read past them is reported), then
// the accessors over the image, and the deeper walks when the document passed. An input that
// does not start with the magic is cut at its 0xFF bytes into the sections of a built
// document instead, so that most inputs validate and reach the deeper walks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/doc/document.h"
#include "core/doc/format.h"
#include "core/doc/validate.h"
#include "fuzz/doc_walk.h"
#include "fuzz/structured_doc.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static melodar::doc::Document doc;
  const std::span<const uint8_t> bytes(data, size);
  const auto& magic = melodar::doc::kDocMagic;
  if (size < magic.size() || std::memcmp(data, magic.data(), magic.size()) != 0) {
    melodar::fuzz::BuildStructuredDocument(bytes, doc);
    if (melodar::doc::ValidateDocument(doc).ok) {
      melodar::fuzz::WalkValidDocument(doc);
    } else {
      melodar::fuzz::WalkAnyDocument(doc);
    }
    return 0;
  }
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
