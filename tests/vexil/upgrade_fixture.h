// Helpers shared by the upgrader tests: run a conversion and read the result's sections.
#pragma once

#include <cstdint>
#include <vector>

#include "core/doc/header_blocks.h"
#include "tests/support/old_doc_builder.h"
#include "vexil/output_writer.h"
#include "vexil/upgrade.h"
#include "vexil/upgrade_input.h"

namespace vexil::testing {

using melodar::testing::Bytes;
using melodar::testing::EmptyTimed;
using melodar::testing::OldDocBuilder;

constexpr std::uint8_t kUntouched = 0xEE;

struct Upgraded {
  std::int32_t result = 0;
  Bytes out;  // the whole output buffer
  Bytes doc;  // its first `result` bytes when positive
};

inline Upgraded RunUpgrade(const Bytes& input, std::size_t capacity = 0x200000, bool part_file = false) {
  Upgraded u;
  u.out.assign(capacity, kUntouched);
  u.result = part_file ? UpgradePartFile(u.out, input) : UpgradeDocument(u.out, input);
  if (u.result > 0) u.doc.assign(u.out.begin(), u.out.begin() + u.result);
  return u;
}

inline std::uint32_t U32(const Bytes& d, std::size_t at) {
  return d.at(at) | d.at(at + 1) << 8 | d.at(at + 2) << 16 | static_cast<std::uint32_t>(d.at(at + 3)) << 24;
}
inline std::uint16_t U16(const Bytes& d, std::size_t at) { return static_cast<std::uint16_t>(d.at(at) | d.at(at + 1) << 8); }
inline std::uint32_t EntryAt(std::uint32_t index) { return 0x40 + 16 * index; }
inline Bytes SectionOf(const Bytes& d, std::uint32_t index) {
  return Bytes(d.begin() + U32(d, EntryAt(index) + 2), d.begin() + U32(d, EntryAt(index + 1) + 2));
}
inline std::uint16_t TypeOf(const Bytes& d, std::uint32_t index) { return U16(d, EntryAt(index)); }

// A converter that writes into a buffer, run into an ample one.
template <typename F>
std::pair<UpgradeStatus, Bytes> Convert(F&& f) {
  Bytes buf(0x10000);
  OutputWriter out(buf);
  const UpgradeStatus s = f(out);
  buf.resize(out.pos());
  return {s, buf};
}

}  // namespace vexil::testing
