/*
 * Checks how the bytes of a lyric line are split into items, searched, stepped through by
 * character and joined again. Items are separated by TAB and the line is closed by 0xFF; two bytes
 * can form one character, a lead with its trail or the 0x0E escape with the byte after it. One
 * table of sections drives both the split and the finders, so the two ways of locating an item
 * have to agree.
 */
#include "platform/text/lyric_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace melodar::platform {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

struct SplitCase {
  const char* name;
  std::string section;
  std::vector<std::string> items;
  bool terminated;
};

// An end mark closes an item even if that is empty, so 0xFF alone gives one empty item and two
// TABs before it give three. Without the mark, nothing after the last TAB means no further item:
// "ab" and a TAB give one.
const SplitCase kSplitCases[] = {
    {"only_end", "\xFF", {""}, true},
    {"two_items", "la\tli\xFF", {"la", "li"}, true},
    {"empty_items", "\t\t\xFF", {"", "", ""}, true},
    {"kanji_and_escape", "\x8A\xBF\t\x0E\x83x\xFF", {"\x8A\xBF", "\x0E\x83x"}, true},
    {"stops_at_end_mark", "a\xFFjunk\tmore", {"a"}, true},
    {"no_end_mark", "ab\tcd", {"ab", "cd"}, false},
    {"empty_section", "", {}, false},
    {"trailing_tab_unterminated", "ab\t", {"ab"}, false},
};

TEST(LyricText, SplitsItemsAtTabsUpToTheEndMark) {
  for (const SplitCase& c : kSplitCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> section = Bytes(c.section);
    LyricLine line = SplitLyricItems(section);
    EXPECT_EQ(line.terminated, c.terminated);
    ASSERT_EQ(line.items.size(), c.items.size());
    for (std::size_t k = 0; k < c.items.size(); ++k) {
      EXPECT_EQ(LyricItemText(section, line.items[k]), c.items[k]) << k;
      // An item is separated when a TAB follows it. That holds for all but the last one; the
      // second condition covers a last item with a TAB after it, as in the unterminated "ab" case.
      EXPECT_EQ(line.items[k].separated, k + 1 < c.items.size() || c.section.find('\t', line.items[k].start) == line.items[k].start + line.items[k].length) << k;
    }
  }
}

// The item finders agree with the split for every index and every offset.
TEST(LyricText, FindersAgreeWithSplit) {
  for (const SplitCase& c : kSplitCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> section = Bytes(c.section);
    LyricLine line = SplitLyricItems(section);
    // Goes two past the last index, so that indexes without an item are checked to find nothing.
    for (std::size_t k = 0; k <= line.items.size() + 1; ++k) {
      std::optional<LyricItem> found = FindLyricItem(section, k);
      ASSERT_EQ(found.has_value(), k < line.items.size()) << k;
      if (found) {
        EXPECT_EQ(found->start, line.items[k].start);
        EXPECT_EQ(found->length, line.items[k].length);
        EXPECT_EQ(found->separated, line.items[k].separated);
      }
    }
    for (std::size_t pos = 0; pos <= section.size() + 1; ++pos) {
      std::optional<LyricItemAt> at = LyricItemIndexAt(section, pos);
      if (pos >= line.end) {
        EXPECT_FALSE(at.has_value()) << pos;
        continue;
      }
      ASSERT_TRUE(at.has_value()) << pos;
      // A TAB belongs to the item before it: in "la", TAB, "li" position 2 must give item 0, since
      // item 1 starts only at 3.
      const LyricItem& it = line.items[at->index];
      EXPECT_GE(pos, it.start);
      EXPECT_LT(pos, it.start + it.span());
    }
  }
}

// A lead at the end of the text has no trail and still counts as one character.
TEST(LyricText, TwoByteUnitsCountAsOneCharacter) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t chars;
  };
  const Case cases[] = {
      {"ascii", "abc", 3},
      {"kanji", "\x8A\xBF\x8E\x9A", 2},
      {"escape_pair", "\x0E\x83x", 2},
      {"halfwidth_kana", "\xB1\xB2", 2},
      {"truncated_lead", "a\x8A", 2},
      {"fullwidth_space", "\x81\x40" "a", 2},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CountLyricChars(std::string_view(c.text)), c.chars);
  }
}

TEST(LyricText, CharacterStepsStayInsideTheLine) {
  // a, kanji, escape pair, TAB, lone lead before the end mark.
  std::vector<std::uint8_t> s = Bytes("a\x8A\xBF\x0E\x83\t\x8A\xFF");
  std::vector<std::size_t> starts;
  // The loop ends only because each step moves forward, up to the size of the section.
  for (std::size_t p = 0; p < s.size(); p = NextLyricChar(s, p)) starts.push_back(p);
  EXPECT_EQ(starts, (std::vector<std::size_t>{0, 1, 3, 5, 6, 7}));
  EXPECT_EQ(NextLyricChar(s, s.size()), s.size());
  EXPECT_EQ(NextLyricChar(s, s.size() + 5), s.size());

  // Positions 2 and 4 are second bytes and go back to the start of their character. A position
  // past the end is brought down to the size, 8.
  const std::pair<std::size_t, std::size_t> align[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3},
                                                       {5, 5}, {6, 6}, {7, 7}, {100, 8}};
  for (auto [pos, start] : align) EXPECT_EQ(AlignLyricChar(s, pos), start) << pos;

  // A unit whose second byte would be the TAB or the end mark stands alone.
  std::vector<std::uint8_t> broken = Bytes("\x0E\t\x81");
  EXPECT_EQ(NextLyricChar(broken, 0), 1u);
  EXPECT_EQ(NextLyricChar(broken, 2), 3u);
}

TEST(LyricText, JoinAndSplitRoundTrip) {
  // The last item ends in 0xE9, a lead byte directly before the end mark. The split must not take
  // 0xFF as its trail, or the line would lose its end.
  const std::vector<std::string> items = {"\x82\xA0", "", "la", "\x0E\xE9t\xE9"};
  std::vector<std::uint8_t> section = JoinLyricItems(items);
  EXPECT_EQ(section, Bytes("\x82\xA0\t\tla\t\x0E\xE9t\xE9\xFF"));
  LyricLine line = SplitLyricItems(section);
  ASSERT_TRUE(line.terminated);
  ASSERT_EQ(line.items.size(), items.size());
  for (std::size_t k = 0; k < items.size(); ++k) EXPECT_EQ(LyricItemText(section, line.items[k]), items[k]);
  // No items still give an end mark. Splitting that yields one empty item, so an empty list does
  // not survive the round trip.
  EXPECT_EQ(JoinLyricItems({}), Bytes("\xFF"));
}

}  // namespace
}  // namespace melodar::platform
