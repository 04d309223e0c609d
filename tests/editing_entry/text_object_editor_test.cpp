/*
 * Checks typing, deleting and caret movement on a free text stored in a staff's event stream. The
 * first test holds its cases as rows: RunCase builds a document from the row's text, feeds the
 * keys to one editor, then compares the whole stream and the caret with what the row expects.
 * After that it undoes all steps and wants the starting bytes back. The second test puts the
 * cursor where there is no usable text, and there the document must stay as it was. Carets count
 * stored bytes, two for each byte of text.
 */
#include "editing/text_object_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/edit.h"
#include "core/doc/format.h"
#include "core/doc/validate.h"
#include "tests/support/doc_builder.h"

namespace melodar::editing {
namespace {

using doc::EditOutcome;
using platform::FontCharset;
using testing::Bytes;
using testing::DocBuilder;
using testing::StreamBuilder;

const doc::Pos kEntry = doc::DirEntryAddress(1, 1, 0);

// Stores each byte as two, low four bits first: 'A' is 0x41 and becomes 1, 4. A caret behind n
// bytes of text therefore stands at 2n.
Bytes Pairs(const std::string& text) {
  Bytes b;
  for (unsigned char c : text) {
    b.push_back(c & 0x0F);
    b.push_back(static_cast<uint8_t>(c >> 4));
  }
  return b;
}

// A free text above the staff in face "Ab", then the stored text, then a rest.
Bytes FreeText(const Bytes& stored) {
  Bytes e = {doc::EV_FREE_TEXT, 0, 0x40, 0x40, 0, 0, 0, 0, 0, 0, 0x0C, 0x00, 1, 0, 0, 0};
  for (uint8_t b : Pairs("Ab")) e.push_back(b);
  e.insert(e.end(), {0, 0, 0, 0});
  e.insert(e.end(), stored.begin(), stored.end());
  return e;
}

Bytes Stream(const Bytes& stored) { return StreamBuilder().Raw(FreeText(stored)).R(32).End(); }

// These start above 0xFF, so they cannot collide with a character code, and the cast to uint8_t in
// RunCase loses nothing.
enum : int { kLeft = 0x100, kRight, kDelete, kShiftReturn };

struct Case {
  std::string name;
  std::string text;
  uint32_t caret;
  FontCharset charset;
  std::vector<int> keys;
  Bytes expected;  // stored text after
  uint32_t expected_caret;
};

void RunCase(const Case& c) {
  SCOPED_TRACE(c.name);
  doc::Document d;
  DocBuilder().Staff(1, Stream(Pairs(c.text))).BuildInto(d);
  const Bytes before(d.Bytes().begin(), d.Bytes().end());
  // The history has to begin at the built document, because the undo loop below runs until nothing
  // is left and then compares with the copy taken above.
  doc::ResetUndo(d);
  TextObjectEditState state{c.caret};
  const NoteCursor cursor{kEntry, doc::EntryStream(d, kEntry).begin()};
  TextObjectEditor ed(d, state, doc::UndoCursor{}, cursor);
  for (int k : c.keys) {
    switch (k) {
      case kLeft: ed.CaretLeft(); break;
      case kRight: ed.CaretRight(); break;
      // The test opens an undo step itself before Delete, while Char is called without one.
      case kDelete: doc::BeginUndoStep(d); ed.Delete(); break;
      case kShiftReturn: ed.Char(0x0D, c.charset, true); break;
      default: ed.Char(static_cast<uint8_t>(k), c.charset);
    }
    EXPECT_TRUE(doc::ValidateDocument(d));
  }
  const doc::StreamView s = doc::EntryStream(d, kEntry);
  // Comparing the full stream also catches damage to the text's header and face, or to the rest
  // behind it.
  EXPECT_EQ(Bytes(s.bytes().begin() + s.begin(), s.bytes().begin() + s.end()), Stream(c.expected));
  EXPECT_EQ(state.caret, c.expected_caret);
  while (d.History().CanUndo()) ASSERT_TRUE(doc::Undo(d));
  EXPECT_EQ(Bytes(d.Bytes().begin(), d.Bytes().end()), before);
}

TEST(TextObjectEditor, Typing) {
  constexpr auto kSjis = FontCharset::ShiftJis;
  constexpr auto kOther = FontCharset::Other;
  // 254 characters take 508 bytes. One more 'y' makes 510, but 0x82 outside Shift-JIS is stored
  // with 0x0E before it; that would need 512, so neither byte goes in.
  const std::string long_text(254, 'x');
  // Carets move by whole characters: in the pair-and-back row the text is 6 bytes long and the
  // caret runs 0, 4, 6, 6, 4.
  const Case cases[] = {
      {"A and B into an empty text", "", 0, kOther, {'A', 'B'}, {1, 4, 2, 4}, 4},
      {"insert in the middle", "ac", 2, kOther, {'b'}, Pairs("abc"), 4},
      {"Return breaks the line", "ab", 4, kOther, {0x0D}, Pairs("ab\r"), 6},
      {"Return with Shift stores nothing", "ab", 4, kOther, {kShiftReturn}, Pairs("ab"), 4},
      {"other control codes store nothing", "ab", 4, kOther, {0x01, 0x09}, Pairs("ab"), 4},
      {"a lead code in another font", "", 0, kOther, {0x82}, Pairs("\x0e\x82"), 4},
      {"a Shift-JIS pair from two messages", "", 0, kSjis, {0x82, 0xA0}, Pairs("\x82\xa0"), 4},
      {"backspace takes the pair before", "a\x82\xa0", 6, kSjis, {0x08}, Pairs("a"), 2},
      {"backspace at the start", "ab", 0, kSjis, {0x08}, Pairs("ab"), 0},
      {"delete at the caret", "a\x82\xa0" "b", 2, kSjis, {kDelete}, Pairs("ab"), 2},
      {"delete at the end", "ab", 4, kSjis, {kDelete}, Pairs("ab"), 4},
      {"a caret inside a pair moves to its end", "\x82\xa0" "b", 1, kSjis, {'c'}, Pairs("\x82\xa0" "cb"), 6},
      {"a caret beyond the text snaps to its end", "ab", 40, kOther, {'c'}, Pairs("abc"), 6},
      {"caret over a pair and back", "\x82\xa0" "b", 0, kSjis, {kRight, kRight, kRight, kLeft}, Pairs("\x82\xa0" "b"), 4},
      {"one more one-byte character fits", long_text, 508, kOther, {'y'}, Pairs(long_text + "y"), 510},
      {"a two-byte one does not", long_text, 508, kOther, {0x82}, Pairs(long_text), 508},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(TextObjectEditor, NothingWithoutAnObject) {
  const Bytes unterminated = {doc::EV_FREE_TEXT, 0, 0x40, 0x40, 0, 0, 0, 0, 0, 0, 0x0C, 0, 0, 0, 0, 0, 1, 4};
  // Here the text sits behind a rest, so a cursor at the start of the stream stands on the rest
  // and not on the text.
  const Bytes streams[] = {StreamBuilder().R(32).Raw(FreeText({})).R(32).End(),
                           StreamBuilder().Raw(unterminated).R(32).End()};
  for (const Bytes& stream : streams) {
    doc::Document d;
    DocBuilder().Staff(1, stream).BuildInto(d);
    const Bytes before(d.Bytes().begin(), d.Bytes().end());
    TextObjectEditState state{6};
    TextObjectEditor ed(d, state, doc::UndoCursor{}, {kEntry, doc::EntryStream(d, kEntry).begin()});
    EXPECT_EQ(ed.Char('a', FontCharset::Other), EditOutcome::kNothing);
    // The caret of 6 drops to 0 even though nothing was stored.
    EXPECT_EQ(state.caret, 0u);
    EXPECT_EQ(ed.Delete(), EditOutcome::kNothing);
    EXPECT_FALSE(ed.CaretRight());
    EXPECT_EQ(Bytes(d.Bytes().begin(), d.Bytes().end()), before);
  }
}

}  // namespace
}  // namespace melodar::editing
