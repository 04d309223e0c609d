/*
 * Applies typed characters, TABs and backspaces to one lyric line of the document. Each edit finds
 * the line's bounds afresh, turns the caret offset into a position, opens room filled with spaces,
 * writes the bytes over it and moves the caret on. The caret is kept in the caller's state, as is
 * a lead byte waiting for its second half.
 */
#include "editing/lyrics_editor.h"

#include <vector>

#include "core/doc/directory.h"
#include "core/doc/format.h"
#include "editing/entry_typing.h"
#include "core/doc/lyric_walk.h"

namespace melodar::editing {

using doc::EditOutcome;
using doc::Pos;

namespace {

constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kSpace = 0x20;

}  // namespace

std::optional<LyricBounds> GetLyricBounds(const doc::Document& doc, Pos line) {
  if (!doc::IsEntryAddress(line) || !doc::IsLyricLineEntry(doc, line)) return std::nullopt;
  const doc::StreamView s = doc::EntryStream(doc, line);
  if (s.end() <= s.begin() || !s.Contains(s.end() - 1) || s.At(s.end() - 1) != doc::kLyricEnd) return std::nullopt;
  return LyricBounds{s.begin(), s.end() - 1};
}

std::optional<Pos> FindLyricLineFrom(const doc::Document& doc, Pos entry) {
  if (!doc::IsEntryAddress(entry)) return std::nullopt;
  for (Pos e = entry; e < doc::kEndEntry; e += doc::kDirEntrySize)
    if (doc::IsLyricLineEntry(doc, e)) return e;
  return std::nullopt;
}

bool LyricsEditor::CaretRight() {
  const auto b = GetLyricBounds(doc_, state_.line);
  if (!b) return false;
  // Summed in 64 bits, since the caret has no upper limit beyond the terminator.
  const uint64_t p = uint64_t{b->start} + state_.caret;
  if (p >= b->end) {
    ++state_.caret;
  } else {
    state_.caret = doc::NextLyricChar(doc::EntryStream(doc_, state_.line), static_cast<Pos>(p)) - b->start;
  }
  return true;
}

bool LyricsEditor::CaretLeft() {
  const auto b = GetLyricBounds(doc_, state_.line);
  if (!b || state_.caret == 0) return false;
  const uint64_t p = uint64_t{b->start} + state_.caret;
  if (p > b->end) {
    --state_.caret;
  } else {
    // p - 1 may be the second byte of a pair, so it is aligned back to the character's start.
    state_.caret = doc::AlignLyricChar(doc::EntryStream(doc_, state_.line), static_cast<Pos>(p - 1)) - b->start;
  }
  return true;
}

EditOutcome LyricsEditor::Delete() {
  const auto b = GetLyricBounds(doc_, state_.line);
  if (!b) return EditOutcome::kRefused;
  const uint64_t p = uint64_t{b->start} + state_.caret;
  if (p >= b->end) return EditOutcome::kNothing;
  const Pos q = static_cast<Pos>(p);
  const Pos next = doc::NextLyricChar(doc::EntryStream(doc_, state_.line), q);
  if (next <= q) return EditOutcome::kNothing;
  return doc::DeleteDocBytes(doc_, at_, q, next - q) ? EditOutcome::kDone : EditOutcome::kRefused;
}

bool LyricsEditor::OpenFilled(Pos at, uint32_t tabs, uint32_t spaces) {
  std::vector<uint8_t> fill(tabs, doc::kLyricSeparator);
  fill.insert(fill.end(), spaces, kSpace);
  return doc::InsertDocData(doc_, at_, at, fill);
}

bool LyricsEditor::InsertRoom(uint32_t n, const LyricBounds& b) {
  const uint64_t p = uint64_t{b.start} + state_.caret;
  if (p > b.end) {
    // With three bytes of text, caret 5 and n = 1, the gap is 2: two TABs and a space go in before
    // the terminator, and the space lands at offset 5. The room test comes before the gap is
    // narrowed to 32 bits.
    const uint64_t gap = p - b.end;
    if (!doc::HasRoomFor(doc_, gap + n)) return false;
    return OpenFilled(b.end, static_cast<uint32_t>(gap), n);
  }
  return OpenFilled(static_cast<Pos>(p), 0, n);
}

bool LyricsEditor::MakeRoom(uint32_t n) {
  const auto b = GetLyricBounds(doc_, state_.line);
  if (!b) return false;
  const uint64_t p = uint64_t{b->start} + state_.caret;
  if (state_.insert_mode || p >= b->end) return InsertRoom(n, *b);
  // Overwrite inside the text: the character at the caret gives way.
  if (!doc::HasRoomFor(doc_, n)) return false;
  if (Delete() != EditOutcome::kDone) return false;
  return OpenFilled(static_cast<Pos>(p), 0, n);
}

EditOutcome LyricsEditor::Write(const uint8_t* bytes, uint32_t n) {
  if (!MakeRoom(n)) return EditOutcome::kRefused;
  // The bounds are read again because MakeRoom has moved the terminator. The caret now lies inside
  // the text even if it stood beyond it.
  const auto b = GetLyricBounds(doc_, state_.line);
  if (!b) return EditOutcome::kRefused;
  const Pos p = b->start + state_.caret;
  if (!doc::OverwriteDocData(doc_, at_, p, std::span<const uint8_t>(bytes, n))) return EditOutcome::kRefused;
  CaretRight();
  return EditOutcome::kDone;
}

EditOutcome LyricsEditor::Char(uint8_t code, platform::FontCharset charset) {
  if (!GetLyricBounds(doc_, state_.line)) return EditOutcome::kRefused;
  doc::BeginUndoStep(doc_);
  if (code == kBackspace) {
    if (state_.caret == 0) return EditOutcome::kNothing;
    // Beyond the terminator this only steps the caret back one slot, and Delete then finds nothing
    // to remove.
    CaretLeft();
    return Delete();
  }
  if (code == doc::kLyricSeparator) {
    const auto b = GetLyricBounds(doc_, state_.line);
    // Calls InsertRoom directly, so a TAB pushes the text along in overwrite mode too instead of
    // replacing a character.
    if (!InsertRoom(1, *b)) return EditOutcome::kRefused;
    const uint8_t tab = doc::kLyricSeparator;
    if (!doc::OverwriteDocData(doc_, at_, b->start + state_.caret, std::span<const uint8_t>(&tab, 1)))
      return EditOutcome::kRefused;
    CaretRight();
    return EditOutcome::kDone;
  }
  if (code < kSpace) return EditOutcome::kNothing;
  const TypedChar typed = EncodeTypedChar(code, charset, state_.pending_lead);
  // A lead byte changes nothing in the text yet; the next call writes both bytes.
  if (typed.size == 0) return EditOutcome::kNothing;
  return Write(typed.bytes.data(), typed.size);
}

}  // namespace melodar::editing
