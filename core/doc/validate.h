// The checks every document passes before anything walks it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/doc/document.h"

namespace melodar::doc {

struct ValidationResult {
  bool ok = false;
  std::string reason;  // empty when ok
  explicit operator bool() const { return ok; }
};

// Checks the document's bytes: long enough for header, directory and song header, at most
// 2 MB, the end entry in place with the length inside the bytes, directory offsets rising and
// inside the document, the header-block list ended inside its section, every staff and lyric
// section ended by its terminator inside the section, every timed stream ended inside its
// section. It refuses what would make a walk leave its section, and nothing more.
ValidationResult ValidateDocument(std::span<const uint8_t> bytes);
// The same on the image of an open document.
ValidationResult ValidateDocument(const Document& doc);

}  // namespace melodar::doc
