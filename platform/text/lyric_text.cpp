/*
 * Treats a lyric line as items parted by TAB and closed by 0xFF, each described by its offset and
 * length in the caller's bytes. SplitLyricItems lists them in one scan and LyricItemIndexAt
 * searches that list; FindLyricItem reaches one item by the same rules without building it. The
 * character functions step by DocTextUnitLength, so escaped and Shift-JIS pairs stay whole.
 */
#include "platform/text/lyric_text.h"

#include <algorithm>

namespace melodar::platform {
namespace {

std::string_view View(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

LyricLine SplitLyricItems(std::span<const std::uint8_t> section) {
  LyricLine line;
  LyricItem item;
  std::uint32_t i = 0;
  const auto size = static_cast<std::uint32_t>(section.size());
  for (; i < size; ++i) {
    // TAB and 0xFF are never the second byte of a Shift-JIS character, so a byte scan
    // finds them without tracking character boundaries.
    if (section[i] == kLyricEnd) {
      line.terminated = true;
      break;
    }
    if (section[i] == kLyricSeparator) {
      item.length = i - item.start;
      item.separated = true;
      line.items.push_back(item);
      item = LyricItem{i + 1, 0, false};
    }
  }
  line.end = i;
  // An empty last item counts only in a terminated line: a, TAB, 0xFF gives two items, while a,
  // TAB alone gives one. An empty section gives none.
  if (line.terminated || item.start < size) {
    item.length = i - item.start;
    line.items.push_back(item);
  }
  return line;
}

std::optional<LyricItem> FindLyricItem(std::span<const std::uint8_t> section, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t n = 0; n < index; ++n) {
    const std::size_t tab = View(section).find_first_of("\x09\xFF", start);
    // The line ended before enough TABs were passed, so the index is past the last item.
    if (tab == std::string_view::npos || section[tab] == kLyricEnd) return std::nullopt;
    start = tab + 1;
  }
  const std::size_t stop = View(section).find_first_of("\x09\xFF", start);
  if (stop == std::string_view::npos) {
    // Unterminated: the last item runs to the section end, if anything is left of it.
    if (start >= section.size()) return std::nullopt;
    return LyricItem{static_cast<std::uint32_t>(start),
                     static_cast<std::uint32_t>(section.size() - start), false};
  }
  return LyricItem{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(stop - start),
                   section[stop] == kLyricSeparator};
}

std::optional<LyricItemAt> LyricItemIndexAt(std::span<const std::uint8_t> section, std::size_t pos) {
  LyricLine line = SplitLyricItems(section);
  // The 0xFF itself and everything after it belong to no item.
  if (pos >= line.end) return std::nullopt;
  for (std::size_t k = 0; k < line.items.size(); ++k) {
    const LyricItem& it = line.items[k];
    if (pos < it.start + it.span()) return LyricItemAt{k, it};
  }
  return std::nullopt;
}

std::string_view LyricItemText(std::span<const std::uint8_t> section, const LyricItem& item) {
  // substr throws when the start lies past the end, so a stale item yields empty text instead.
  if (item.start >= section.size()) return {};
  return View(section).substr(item.start, item.length);
}

std::size_t NextLyricChar(std::span<const std::uint8_t> section, std::size_t pos) {
  if (pos >= section.size()) return section.size();
  return pos + DocTextUnitLength(View(section), pos);
}

// Walks from the start because a byte alone does not tell whether it is the second half of a pair.
// In 82 A0 41, position 1 moves back to 0 and position 2 stays.
std::size_t AlignLyricChar(std::span<const std::uint8_t> section, std::size_t pos) {
  pos = std::min(pos, section.size());
  std::size_t at = 0;
  while (at < pos) {
    const std::size_t next = NextLyricChar(section, at);
    if (next > pos) break;
    at = next;
  }
  return at;
}

std::size_t CountLyricChars(std::span<const std::uint8_t> text) { return CountLyricChars(View(text)); }

std::size_t CountLyricChars(std::string_view text) {
  std::size_t n = 0;
  // Inside the text a unit is at least one byte long, so the loop always advances.
  for (std::size_t i = 0; i < text.size(); i += DocTextUnitLength(text, i)) ++n;
  return n;
}

// Items are copied as they are, so a TAB or 0xFF inside one would split differently when read
// back. No items gives a lone 0xFF, which reads back as one empty item.
std::vector<std::uint8_t> JoinLyricItems(std::span<const std::string> items) {
  std::vector<std::uint8_t> out;
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k) out.push_back(kLyricSeparator);
    out.insert(out.end(), items[k].begin(), items[k].end());
  }
  out.push_back(kLyricEnd);
  return out;
}

}  // namespace melodar::platform
