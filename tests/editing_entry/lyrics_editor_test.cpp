/*
 * Checks typing and caret movement in a lyric line. A case places the caret in a line, sends a
 * list of keys through one editor and compares the text, the caret and, after undo, the whole
 * document. Offsets count bytes, while the caret moves by characters, so a Shift-JIS pair takes
 * two. The editor works on a state owned by the test, and the final caret is read from there.
 */
#include "editing/lyrics_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/edit.h"
#include "core/doc/format.h"
#include "core/doc/lyric_walk.h"
#include "core/doc/validate.h"
#include "tests/support/doc_builder.h"

namespace melodar::editing {
namespace {

using platform::FontCharset;
using testing::Bytes;
using testing::DocBuilder;
using testing::StreamBuilder;

const doc::Pos kLine = doc::DirEntryAddress(1, 2, 0);

// Keys beyond the character codes: caret moves and the Delete and Insert keys.
enum : int { kLeft = 0x100, kRight, kDelete, kInsert };

// Values below 0x100 in keys are character codes for Char; the named keys start at 0x100, so the
// two can't collide.
struct Case {
  std::string name;
  std::string text;  // the line before its 0xFF
  uint32_t caret;
  FontCharset charset;
  std::vector<int> keys;
  std::string expected;
  uint32_t expected_caret;
  bool overwrite = false;
};

// Adds the terminator that an editable line needs, so the cases can give plain text.
Bytes LineBytes(const std::string& text) {
  Bytes b(text.begin(), text.end());
  b.push_back(doc::kLyricEnd);
  return b;
}

void RunCase(const Case& c) {
  SCOPED_TRACE(c.name);
  doc::Document d;
  DocBuilder().Staff(1, StreamBuilder().R(32).End()).Section(1, 2, 0, doc::SEC_LYRIC_LINE, LineBytes(c.text)).BuildInto(d);
  const Bytes before(d.Bytes().begin(), d.Bytes().end());
  doc::ResetUndo(d);
  // The third member is the insert mode, hence the negated overwrite flag.
  LyricsEditState state{kLine, c.caret, !c.overwrite, 0};
  LyricsEditor ed(d, state, doc::UndoCursor{});
  for (int k : c.keys) {
    switch (k) {
      case kLeft: ed.CaretLeft(); break;
      case kRight: ed.CaretRight(); break;
      // Delete is given an undo step here, whereas Char opens its own.
      case kDelete: doc::BeginUndoStep(d); ed.Delete(); break;
      case kInsert: ed.ToggleInsert(); break;
      default: ed.Char(static_cast<uint8_t>(k), c.charset);
    }
    // Checked after each key, so the state between the two halves of a pair has to be valid as
    // well.
    EXPECT_TRUE(doc::ValidateDocument(d));
  }
  const doc::StreamView s = doc::EntryStream(d, kLine);
  EXPECT_EQ(Bytes(s.bytes().begin() + s.begin(), s.bytes().begin() + s.end()), LineBytes(c.expected));
  EXPECT_EQ(state.caret, c.expected_caret);
  while (d.History().CanUndo()) ASSERT_TRUE(doc::Undo(d));
  EXPECT_EQ(Bytes(d.Bytes().begin(), d.Bytes().end()), before);
}

TEST(LyricsEditor, Typing) {
  constexpr auto kSjis = FontCharset::ShiftJis;
  constexpr auto kOther = FontCharset::Other;
  // Moving right past the end is allowed, and typing there fills the gap with TABs: from caret 4
  // on "ka", two TABs go in before the character and the caret ends at 5. Strings such as
  // "\x82\xa0" "b" are split because a hex escape would otherwise take the b as another digit.
  const Case cases[] = {
      {"insert in front of a syllable", "ka\tna", 3, kOther, {'x'}, "ka\txna", 4},
      {"overwrite on the terminator adds", "ka", 2, kOther, {'a'}, "kaa", 3, true},
      {"overwrite replaces a one-byte character", "ka", 0, kOther, {'s'}, "sa", 1, true},
      {"overwrite replaces a whole pair", "\x82\xa0z", 0, kSjis, {'s'}, "sz", 1, true},
      {"two steps beyond the end", "ka", 2, kOther, {kRight, kRight, 'a'}, "ka\t\ta", 5},
      {"a lead code in another font is escaped", "", 0, kOther, {0x82}, "\x0e\x82", 2},
      {"a Shift-JIS pair from two messages", "a", 1, kSjis, {0x82, 0xA0}, "a\x82\xa0", 3},
      {"the first half alone changes nothing", "a", 1, kSjis, {0x82}, "a", 1},
      {"TAB inserts even in overwrite mode", "ab", 1, kOther, {0x09}, "a\tb", 2, true},
      {"other control codes do nothing", "ab", 1, kOther, {0x01, 0x0D, 0x1F}, "ab", 1},
      {"backspace at offset 0", "ab", 0, kOther, {0x08}, "ab", 0},
      {"backspace takes the pair before", "\x82\xa0" "b", 2, kSjis, {0x08}, "b", 0},
      {"delete the pair at the caret", "a\x82\xa0" "b", 1, kSjis, {kDelete}, "ab", 1},
      {"delete at the terminator", "ab", 2, kSjis, {kDelete}, "ab", 2},
      {"right over a pair, left back", "\x82\xa0\tb", 0, kSjis, {kRight, kRight, kLeft}, "\x82\xa0\tb", 2},
      {"left over the terminator", "ab", 4, kOther, {kLeft, kLeft, kLeft}, "ab", 1},
      {"insert key switches to overwrite", "ab", 0, kOther, {kInsert, 'x'}, "xb", 1},
      {"a lead byte before TAB is one character", "\x82\tb", 0, kSjis, {kRight, kRight}, "\x82\tb", 2},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(LyricsEditor, EachCharacterIsOneUndoStep) {
  doc::Document d;
  DocBuilder().Section(1, 2, 0, doc::SEC_LYRIC_LINE, LineBytes("")).BuildInto(d);
  doc::ResetUndo(d);
  LyricsEditState state{kLine};
  LyricsEditor ed(d, state, doc::UndoCursor{});
  // No undo step is opened by the test, so a single undo that removes just the c shows that Char
  // starts one for each character.
  for (char ch : std::string("abc")) ed.Char(static_cast<uint8_t>(ch), FontCharset::Other);
  ASSERT_TRUE(doc::Undo(d));
  const doc::StreamView s = doc::EntryStream(d, kLine);
  EXPECT_EQ(Bytes(s.bytes().begin() + s.begin(), s.bytes().begin() + s.end()), LineBytes("ab"));
}

TEST(LyricsEditor, RefusesWhatIsNoLyricLine) {
  doc::Document d;
  DocBuilder()
      .Staff(1, StreamBuilder().R(32).End())
      .Section(1, 2, 0, doc::SEC_LYRIC_LINE, Bytes{'a', 'b'})  // no terminator
      .BuildInto(d);
  const Bytes before(d.Bytes().begin(), d.Bytes().end());
  // In turn: a lyric line without its terminator, a staff, and two addresses that are not
  // directory entries of a lyric line, one of them near the top of the 32-bit range.
  const doc::Pos lines[] = {kLine, doc::DirEntryAddress(1, 1, 0), 3, 0xFFFFFFF0u};
  for (doc::Pos line : lines) {
    LyricsEditState state{line, 1};
    LyricsEditor ed(d, state, doc::UndoCursor{});
    EXPECT_EQ(ed.Char('x', FontCharset::Other), doc::EditOutcome::kRefused);
    EXPECT_EQ(ed.Delete(), doc::EditOutcome::kRefused);
    EXPECT_FALSE(ed.CaretRight());
  }
  EXPECT_EQ(Bytes(d.Bytes().begin(), d.Bytes().end()), before);
  // The search still finds the line that has no terminator, so a found line is not necessarily one
  // that can be edited. Part 2 has no line to find.
  EXPECT_EQ(FindLyricLineFrom(d, doc::DirEntryAddress(1, 1, 0)), kLine);
  EXPECT_EQ(FindLyricLineFrom(d, doc::DirEntryAddress(2, 1, 0)), std::nullopt);
}

}  // namespace
}  // namespace melodar::editing
