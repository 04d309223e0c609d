#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vexil {

// How one step of an upgrade ended. Every step refuses what it cannot read whole rather
// than guessing, and reports a full output apart from a refusal.
enum class UpgradeStatus { kOk, kRefused, kFull };

using ByteView = std::span<const std::uint8_t>;

// The directory of an older document or part file: entries of 16 bytes from 0x40 (u16
// type, u32 offset, s16 height at +6, u16 gap at +14), each entry's section ending where
// the next begins.
class OldDirectory {
 public:
  // Reads `sections` entries and the entry after them, whose offset ends the last
  // section. Refused unless every offset lies at or after first_section, none falls below
  // the one before, and the last is inside the document.
  static std::optional<OldDirectory> Read(ByteView doc, std::uint32_t sections, std::uint32_t first_section);

  std::uint16_t Type(std::uint32_t i) const;
  std::uint16_t Height(std::uint32_t i) const;  // s16 as stored
  std::uint16_t Gap(std::uint32_t i) const;
  ByteView Section(std::uint32_t i) const { return doc_.subspan(offsets_[i], offsets_[i + 1] - offsets_[i]); }
  std::uint32_t End() const { return offsets_.back(); }

 private:
  OldDirectory(ByteView doc, std::vector<std::uint32_t> offsets) : doc_(doc), offsets_(std::move(offsets)) {}
  ByteView doc_;
  std::vector<std::uint32_t> offsets_;
};

// Offset of directory entry i.
constexpr std::uint32_t OldEntry(std::uint32_t i) { return 0x40 + 16 * i; }

// One score event inside a section: its code and the data bytes (below 0x80) after it.
struct OldEvent {
  std::uint8_t code = 0;
  ByteView data;
  std::size_t next = 0;  // offset of the next event in the section
  std::uint8_t D(std::size_t i, std::uint8_t missing = 0) const { return i < data.size() ? data[i] : missing; }
};
// The event at `at`, which must be inside the section.
OldEvent EventAt(ByteView section, std::size_t at);
// Offset of the first code byte (data bytes before it belong to no event).
std::size_t FirstEvent(ByteView section);

// Length of a step or tuplet step as stored: b1 and bit 0 of b2 hold length - 1.
inline std::uint32_t StoredLength(const OldEvent& e) {
  return (static_cast<std::uint32_t>(e.D(1) & 1) << 7 | e.D(0)) + 1;
}

// ByteView up to and including the first 0xFF; not found without one.
std::optional<ByteView> UpToTerminator(ByteView section);

// The longest time four bytes of variable-length delta can carry.
inline constexpr std::uint32_t kMaxTicks = 0x0FFFFFFF;

}  // namespace vexil
