/*
 * Edits the text of a free-text event where it is stored, as one nibble pair per text byte. The
 * editor's edits and caret moves start with Find, which locates the object anew and puts the
 * shared caret on a character boundary. Its positions hold only until the next insert or delete. A
 * typed character goes from Char through EncodeTypedChar to Store, and Backspace through CaretLeft
 * to Delete. The line code works in text bytes, half the stored offsets, and doubles its result
 * before writing the caret.
 */
#include "editing/text_object_editor.h"

#include <vector>

#include "core/doc/columns.h"
#include "core/doc/directory.h"
#include "core/doc/format.h"
#include "editing/entry_typing.h"
#include "core/doc/score_stream.h"

namespace melodar::editing {

using doc::EditOutcome;
using doc::Pos;

namespace {

constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kReturn = 0x0D;
// Offset from the event's code byte to the first of the two pair strings that stand in front of
// the text.
constexpr uint32_t kFaceNameAt = 16;

// Past the nibble-pair string at i, ended by the pair 00 00; nothing when the event ends first.
std::optional<uint32_t> SkipPairString(const doc::StreamView& s, Pos p, uint32_t i, uint32_t length) {
  // Steps by whole pairs, so two zeros that straddle pairs do not end the string: bytes 0x05 and
  // 0x10 are stored as 05 00 00 01.
  for (; i + 1 < length; i += 2)
    if (s.At(uint64_t{p} + i) == 0 && s.At(uint64_t{p} + i + 1) == 0) return i + 2;
  return std::nullopt;
}

// Low nibble first: 0x41 becomes 01 04.
void AppendPair(std::vector<uint8_t>& out, uint8_t b) {
  out.push_back(b & 0x0F);
  out.push_back(static_cast<uint8_t>(b >> 4));
}

}  // namespace

std::optional<TextObject> FindTextObject(const doc::Document& doc, const NoteCursor& cursor) {
  if (!doc::IsStaffEntry(doc, cursor.entry)) return std::nullopt;
  const doc::StreamView s = doc::EntryStream(doc, cursor.entry);
  if (!s.Contains(cursor.event)) return std::nullopt;
  for (Pos q = cursor.event;; q = doc::SkipEvent(s, q)) {
    if (s.At(q) == doc::EV_FREE_TEXT) {
      const uint32_t length = doc::GetEventLength(s, q);
      const auto face_end = SkipPairString(s, q, kFaceNameAt, length);
      const auto second_end = face_end ? SkipPairString(s, q, *face_end, length) : std::nullopt;
      if (!second_end) return std::nullopt;
      // An odd byte left at the end is no character; the text stops before it.
      const uint32_t text = (length - *second_end) & ~1u;
      return TextObject{q, q + *second_end, q + *second_end + text};
    }
    // Tested before SkipEvent runs again, so the walk never steps past the event that ends the
    // column.
    if (doc::IsColumnEnd(s, q)) return std::nullopt;
  }
}

std::vector<uint8_t> TextObjectBytes(const doc::Document& doc, const TextObject& t) {
  std::vector<uint8_t> out;
  const auto img = doc.Bytes();
  // A trailing half pair, or a pair beyond the document's bytes, is left out.
  for (Pos p = t.text_start; p + 1 < t.text_end && p + 1 < img.size(); p += 2)
    out.push_back(static_cast<uint8_t>((img[p] & 0x0F) | (img[p + 1] & 0x0F) << 4));
  return out;
}

namespace {

// Byte length of the character at text byte i: a lead byte or the escape takes the next byte
// along when there is one.
size_t TextCharBytes(const std::vector<uint8_t>& text, size_t i) {
  const uint8_t b = text[i];
  const bool two = b == platform::kDocTextEscape || platform::IsShiftJisLeadByte(b);
  return two && i + 1 < text.size() ? 2 : 1;
}

std::span<const uint8_t> Run(const std::vector<uint8_t>& text, size_t from, size_t to) {
  return std::span<const uint8_t>(text).subspan(from, to - from);
}

}  // namespace

TextObjectCaretLine MeasureTextObjectCaretLine(const doc::Document& doc, const TextObject& t, uint32_t caret,
                                               const TextRunWidth& width) {
  const std::vector<uint8_t> text = TextObjectBytes(doc, t);
  // The caret counts stored bytes, two to a text byte: caret 6 is text byte 3.
  const size_t at = std::min<size_t>(caret / 2, text.size());
  TextObjectCaretLine line;
  size_t start = 0;
  // Steps by characters, so a 0x0D that is the second byte of an escape pair does not count as a
  // line break.
  for (size_t i = 0; i < at; i += TextCharBytes(text, i)) {
    if (text[i] == kReturn) {
      ++line.index;
      start = i + 1;
    }
  }
  line.start = static_cast<uint32_t>(start * 2);
  line.width = at > start && width ? width(Run(text, start, at)) : 0;
  return line;
}

bool TextObjectEditor::CaretUp(const TextRunWidth& width) { return CaretToLine(width, -1); }
bool TextObjectEditor::CaretDown(const TextRunWidth& width) { return CaretToLine(width, 1); }

bool TextObjectEditor::CaretToLine(const TextRunWidth& width, int direction) {
  const auto t = Find();
  if (!t || !width) return false;
  const TextObjectCaretLine line = MeasureTextObjectCaretLine(doc_, *t, state_.caret, width);
  // The index is unsigned, so 0 - 1 would wrap round to a huge target.
  if (direction < 0 && line.index == 0) return false;
  const uint32_t target = direction < 0 ? line.index - 1 : line.index + 1;
  const std::vector<uint8_t> text = TextObjectBytes(doc_, *t);
  // The start of the target line.
  size_t start = 0;
  uint32_t index = 0;
  for (size_t i = 0; i < text.size() && index < target; i += TextCharBytes(text, i)) {
    if (text[i] == kReturn) {
      ++index;
      start = i + 1;
    }
  }
  // On the last line the text runs out before the target is reached, and the caret stays where
  // Find put it.
  if (index != target) return false;
  // The character whose middle lies before the caret's x goes before the caret.
  size_t caret = start;
  int32_t before = 0;
  for (size_t i = start; i < text.size() && text[i] != kReturn;) {
    const size_t next = i + TextCharBytes(text, i);
    // Measures the whole run from the line start, which gives the x of this character's right
    // edge.
    const int32_t after = width(Run(text, start, next));
    if (after >= line.width) {
      // With characters 10 wide and x at 17, the second one spans 10 to 20; its middle, 15, lies
      // before 17, so the caret goes after it. At x 14 it goes before it. A line that ends short
      // of x leaves the caret at its end.
      caret = (int64_t{before} + after) / 2 < line.width ? next : i;
      break;
    }
    before = after;
    caret = i = next;
  }
  state_.caret = static_cast<uint32_t>(caret * 2);
  return true;
}

std::optional<TextObject> TextObjectEditor::Find() {
  const auto t = FindTextObject(doc_, cursor_);
  if (!t) return std::nullopt;
  // Onto the next character boundary, and never beyond the text.
  uint32_t o = 0;
  while (o < state_.caret && o < t->Size()) o += CharLength(*t, o);
  // A caret inside a character moves to that character's end: 2 becomes 4 when the first character
  // takes 4 stored bytes.
  state_.caret = std::min(o, t->Size());
  return t;
}

uint32_t TextObjectEditor::CharLength(const TextObject& t, uint32_t offset) const {
  const auto img = doc_.Bytes();
  const Pos p = t.text_start + offset;
  const uint8_t b = static_cast<uint8_t>((img[p] & 0x0F) | (img[p + 1] & 0x0F) << 4);
  const bool two = b == platform::kDocTextEscape || platform::IsShiftJisLeadByte(b);
  // A lead byte with no pair after it counts as one pair, so a step never goes beyond the text.
  return two && offset + 4 <= t.Size() ? 4 : 2;
}

bool TextObjectEditor::CaretLeft() {
  const auto t = Find();
  if (!t || state_.caret == 0) return false;
  // Walks from the text start, because a byte seen from behind does not tell whether it begins a
  // character or ends one.
  uint32_t o = 0, prev = 0;
  while (o < state_.caret) {
    prev = o;
    o += CharLength(*t, o);
  }
  state_.caret = prev;
  return true;
}

bool TextObjectEditor::CaretRight() {
  const auto t = Find();
  if (!t || state_.caret >= t->Size()) return false;
  state_.caret += CharLength(*t, state_.caret);
  return true;
}

// Removes the character after the caret, which stays in place. Begins no undo step itself, unlike
// Char.
EditOutcome TextObjectEditor::Delete() {
  const auto t = Find();
  if (!t) return EditOutcome::kNothing;
  if (state_.caret >= t->Size()) return EditOutcome::kNothing;
  return doc::DeleteDocBytes(doc_, at_, t->text_start + state_.caret, CharLength(*t, state_.caret))
             ? EditOutcome::kDone
             : EditOutcome::kRefused;
}

EditOutcome TextObjectEditor::Store(const TextObject& t, const uint8_t* bytes, uint32_t n) {
  std::vector<uint8_t> stored;
  for (uint32_t i = 0; i < n; ++i) AppendPair(stored, bytes[i]);
  // Both limits count stored bytes and are tested before anything changes. At 508 stored bytes a
  // one-byte character still fits (510), a two-byte one (512) is refused.
  if (t.Size() + stored.size() > kTextObjectMaxStored || !doc::HasRoomFor(doc_, stored.size()))
    return EditOutcome::kRefused;
  if (!doc::InsertDocData(doc_, at_, t.text_start + state_.caret, stored)) return EditOutcome::kRefused;
  state_.caret += static_cast<uint32_t>(stored.size());
  return EditOutcome::kDone;
}

EditOutcome TextObjectEditor::Char(uint8_t code, platform::FontCharset charset, bool shift_or_ctrl) {
  const auto t = Find();
  if (!t) {
    state_.caret = 0;
    return EditOutcome::kNothing;
  }
  // Begun before the code is looked at, so the delete behind a Backspace belongs to this step.
  doc::BeginUndoStep(doc_);
  // Backspace is a move left followed by a delete of what is then ahead; at the text start
  // CaretLeft fails and nothing is deleted.
  if (code == kBackspace) return CaretLeft() ? Delete() : EditOutcome::kNothing;
  if (code == kReturn && shift_or_ctrl) return EditOutcome::kNothing;
  if (code < 0x20 && code != kReturn) return EditOutcome::kNothing;
  const TypedChar typed = EncodeTypedChar(code, charset, state_.pending_lead);
  if (typed.size == 0) return EditOutcome::kNothing;
  return Store(*t, typed.bytes.data(), typed.size);
}

}  // namespace melodar::editing
