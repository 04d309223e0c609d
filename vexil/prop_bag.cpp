/*
 * Keeps an ordered list of id-and-data records and converts it to and from a flat byte form.
 * Lookups scan from the front, so with duplicate ids the oldest wins. Both writers share one loop
 * that stops at the first record that does not fit, and reading builds a separate list before it
 * touches the bag.
 */
#include "vexil/prop_bag.h"

#include <algorithm>
#include <cstring>

#include "vexil/byte_io.h"

namespace vexil {

const PropItem* PropBag::Find(std::uint32_t key, std::uint32_t mask) const {
  auto it = std::find_if(items_.begin(), items_.end(),
                         [&](const PropItem& p) { return (p.id & mask) == key; });
  // The pointer leads into the vector, so a later Append, Read or Clear can leave it dangling.
  return it == items_.end() ? nullptr : &*it;
}

PropItem* PropBag::Find(std::uint32_t key, std::uint32_t mask) {
  return const_cast<PropItem*>(static_cast<const PropBag*>(this)->Find(key, mask));
}

std::uint32_t PropBag::ItemsSize() const {
  std::uint32_t n = 0;
  for (const PropItem& p : items_) n += kRecordHeader + p.length();
  return n;
}

std::optional<std::uint32_t> PropBag::WriteItems(std::span<std::uint8_t> dest) const {
  std::size_t at = 0;
  for (const PropItem& p : items_) {
    if (dest.size() - at < kRecordHeader + std::size_t{p.length()}) return std::nullopt;
    PutU32(dest, at, p.id);
    PutU32(dest, at + 4, p.length());
    if (!p.data.empty()) std::memcpy(dest.data() + at + kRecordHeader, p.data.data(), p.data.size());
    at += kRecordHeader + p.length();
  }
  return static_cast<std::uint32_t>(at);
}

std::optional<std::uint32_t> PropBag::Write(std::span<std::uint8_t> dest) const {
  std::optional<std::uint32_t> n = WriteItems(dest);
  if (!n || dest.size() - *n < kRecordHeader) return std::nullopt;
  PutU32(dest, *n, kEndId);
  PutU32(dest, *n + 4, 0);
  return *n + kRecordHeader;
}

std::optional<std::uint32_t> PropBag::Read(std::span<const std::uint8_t> source) {
  std::vector<PropItem> read;
  std::size_t at = 0;
  while (true) {
    std::optional<std::uint32_t> id = GetU32(source, at);
    if (!id) return std::nullopt;  // no end record inside the source
    if (*id == kEndId) break;
    std::optional<std::uint32_t> length = GetU32(source, at + 4);
    if (!length || source.size() - (at + kRecordHeader) < *length) return std::nullopt;
    read.emplace_back(*id, source.subspan(at + kRecordHeader, *length));
    at += kRecordHeader + *length;
  }
  for (PropItem& p : read) items_.push_back(std::move(p));
  // The 4 counts the end id alone: after a single record of 3 data bytes the end id lies at 11 and
  // the result is 15.
  return static_cast<std::uint32_t>(at + 4);
}

}  // namespace vexil
