// A section of the document seen as a stream: reads outside the section give EV_END, so every
// walk over it stops at the section's end even when its terminator is missing.
#pragma once

#include <cstdint>
#include <span>

#include "core/doc/document.h"

namespace melodar::doc {

struct Section {
  Pos begin = 0;
  Pos end = 0;  // one past the last byte
  bool Contains(uint64_t p) const { return p >= begin && p < end; }
  uint32_t Size() const { return end > begin ? end - begin : 0; }
};

class StreamView {
 public:
  // `bytes` is the whole image (or a document's bytes); positions are offsets into it.
  StreamView(std::span<const uint8_t> bytes, Section section) : bytes_(bytes), section_(section) {
    if (section_.end > bytes_.size()) section_.end = static_cast<Pos>(bytes_.size());
    if (section_.begin > section_.end) section_.begin = section_.end;
  }
  StreamView(const Document& doc, Section section) : StreamView(doc.Image(), section) {}

  uint8_t At(uint64_t p) const { return section_.Contains(p) ? bytes_[p] : EV_END; }
  bool Contains(uint64_t p) const { return section_.Contains(p); }
  Pos begin() const { return section_.begin; }
  Pos end() const { return section_.end; }
  const Section& section() const { return section_; }
  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  std::span<const uint8_t> bytes_;
  Section section_;
};

}  // namespace melodar::doc
