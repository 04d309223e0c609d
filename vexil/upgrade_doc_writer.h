#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/doc/format.h"
#include "vexil/byte_io.h"
#include "vexil/output_writer.h"
#include "vexil/upgrade_input.h"

namespace vexil {

// Builds a document of the 5.0 directory layout section by section: each entry's offset
// is the running end when its section starts.
class UpgradeDocWriter {
 public:
  explicit UpgradeDocWriter(std::span<std::uint8_t> buffer) : doc_(buffer), out_(buffer) {}

  // Header and directory, zeroed; false when they do not fit.
  bool Start(std::string_view magic, ByteView title) {
    std::span<std::uint8_t> head = out_.Claim(melodar::doc::kDirEnd);
    if (head.empty()) return false;
    std::fill(head.begin(), head.end(), 0);
    std::copy(magic.begin(), magic.end(), head.begin());
    std::copy(title.begin(), title.end(), head.begin() + melodar::doc::kTitleOffset);
    return true;
  }
  void Entry(std::uint32_t index, std::uint16_t type, std::uint16_t height = 0, std::uint16_t gap = 0) {
    const std::uint32_t e = OldEntry(index);
    PutU16(doc_, e, type);
    PutU32(doc_, e + 2, out_.pos());
    PutU16(doc_, e + 6, height);
    PutU16(doc_, e + 14, gap);
  }
  std::uint32_t Finish() {
    Entry(melodar::doc::kEndEntryIndex, melodar::doc::SEC_END);
    return out_.pos();
  }
  // The section written so far for an entry whose successor has started.
  ByteView Written(std::uint32_t index) const {
    const std::uint32_t begin = GetU32(doc_, OldEntry(index) + 2).value_or(0);
    const std::uint32_t end = GetU32(doc_, OldEntry(index + 1) + 2).value_or(0);
    return ByteView(doc_).subspan(begin, end > begin ? end - begin : 0);
  }

  OutputWriter& out() { return out_; }

 private:
  std::span<std::uint8_t> doc_;
  OutputWriter out_;
};

}  // namespace vexil
