/*
 * Checks the directory of an older document and cuts its sections into events for the upgrade
 * steps. Read tests the offsets once and keeps them, so Section can slice without testing again.
 * An event runs from its code byte to just before the next byte of 0x80 or more; FirstEvent finds
 * where a walk can start, and next carries it on.
 */
#include "vexil/upgrade_input.h"

#include <algorithm>

#include "vexil/byte_io.h"

namespace vexil {

std::optional<OldDirectory> OldDirectory::Read(ByteView doc, std::uint32_t sections, std::uint32_t first_section) {
  std::vector<std::uint32_t> offsets;
  offsets.reserve(sections + 1);
  std::uint32_t prev = first_section;
  for (std::uint32_t i = 0; i <= sections; ++i) {
    std::optional<std::uint32_t> off = GetU32(doc, OldEntry(i) + 2);
    // Equal offsets pass and give an empty section; a falling one would make Section's length
    // wrap.
    if (!off || *off < prev || *off > doc.size()) return std::nullopt;
    offsets.push_back(*off);
    prev = *off;
  }
  return OldDirectory(doc, std::move(offsets));
}

// The directory itself was read whole by Read, so these fields are inside the document.
std::uint16_t OldDirectory::Type(std::uint32_t i) const { return GetU16(doc_, OldEntry(i)).value_or(0); }
std::uint16_t OldDirectory::Height(std::uint32_t i) const { return GetU16(doc_, OldEntry(i) + 6).value_or(0); }
std::uint16_t OldDirectory::Gap(std::uint32_t i) const { return GetU16(doc_, OldEntry(i) + 14).value_or(0); }

OldEvent EventAt(ByteView section, std::size_t at) {
  OldEvent e;
  e.code = section[at];
  std::size_t end = at + 1;
  while (end < section.size() && section[end] < 0x80) ++end;
  // Empty when another code follows at once; D then returns its fallback.
  e.data = section.subspan(at + 1, end - at - 1);
  e.next = end;
  return e;
}

std::size_t FirstEvent(ByteView section) {
  std::size_t at = 0;
  while (at < section.size() && section[at] < 0x80) ++at;
  return at;
}

std::optional<ByteView> UpToTerminator(ByteView section) {
  auto end = std::find(section.begin(), section.end(), std::uint8_t{0xFF});
  if (end == section.end()) return std::nullopt;
  return section.first(static_cast<std::size_t>(end - section.begin()) + 1);
}

}  // namespace vexil
