#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/doc_text.h"

namespace melodar::platform {

// A lyric line holds one item per syllable slot, separated by TAB and ended by 0xFF.
// Items are document text; a Shift-JIS pair and a 0x0E pair are each one character.
inline constexpr std::uint8_t kLyricSeparator = 0x09;
inline constexpr std::uint8_t kLyricEnd = 0xFF;

// Bytes [start, start + length) of the line, without the TAB that may follow.
struct LyricItem {
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  bool separated = false;  // a TAB follows the item
  std::uint32_t span() const { return length + (separated ? 1u : 0u); }
};

struct LyricLine {
  std::vector<LyricItem> items;
  bool terminated = false;  // the 0xFF lies inside the section
  std::uint32_t end = 0;    // offset of the 0xFF, or the section size without one
};

// The items of a lyric-line section, never reading past it. A section without its 0xFF
// yields the items found before the section end with terminated false.
LyricLine SplitLyricItems(std::span<const std::uint8_t> section);

// Item number index (from 0); nothing when the line ends first.
std::optional<LyricItem> FindLyricItem(std::span<const std::uint8_t> section, std::size_t index);

struct LyricItemAt {
  std::size_t index = 0;
  LyricItem item;
};
// The item that holds offset pos (its separator counts as part of it); nothing when the
// line's 0xFF or the section end comes first.
std::optional<LyricItemAt> LyricItemIndexAt(std::span<const std::uint8_t> section, std::size_t pos);

std::string_view LyricItemText(std::span<const std::uint8_t> section, const LyricItem& item);

constexpr bool IsLyricTwoByteUnit(std::uint8_t b) { return IsDocTextTwoByteUnit(b); }

// Offset of the next character; a two-byte unit is passed whole unless its second byte
// would be a TAB, the 0xFF or beyond the section. Never beyond section.size().
std::size_t NextLyricChar(std::span<const std::uint8_t> section, std::size_t pos);
// Start of the character at or before pos, found by walking from the section start.
std::size_t AlignLyricChar(std::span<const std::uint8_t> section, std::size_t pos);
// Characters in a run of item bytes.
std::size_t CountLyricChars(std::span<const std::uint8_t> text);
std::size_t CountLyricChars(std::string_view text);

// A lyric-line section from its items (document text bytes, without TAB or 0xFF).
std::vector<std::uint8_t> JoinLyricItems(std::span<const std::string> items);

}  // namespace melodar::platform
