// Typing the syllables of a lyric line in place. The caret is a byte offset from the start of
// the line's text and may stand beyond its 0xFF terminator: a character typed there lands that
// many syllable slots further on, the gap filled with TABs. Every change goes through the edit
// primitives; each typed character is its own undo step. Caret drawing, hit testing and moving
// the staff cursor are the view's.
#pragma once

#include <cstdint>
#include <optional>

#include "core/doc/document.h"
#include "core/doc/edit.h"
#include "core/doc/section.h"
#include "core/doc/undo_log.h"
#include "platform/text/doc_text.h"

namespace melodar::editing {

struct LyricsEditState {
  doc::Pos line = 0;      // the lyric line's directory entry
  uint32_t caret = 0;     // bytes from the text start
  bool insert_mode = true;
  uint8_t pending_lead = 0;  // first byte of a Shift-JIS pair typed in two messages
};

// The line's text: from its section start to its 0xFF terminator, the section's last byte.
// Nothing when the entry is not a lyric line or its section does not end with the terminator.
struct LyricBounds {
  doc::Pos start = 0;
  doc::Pos end = 0;  // the terminator
};
std::optional<LyricBounds> GetLyricBounds(const doc::Document& doc, doc::Pos line);

// The first lyric line at or after the entry.
std::optional<doc::Pos> FindLyricLineFrom(const doc::Document& doc, doc::Pos entry);

class LyricsEditor {
 public:
  LyricsEditor(doc::Document& doc, LyricsEditState& state, const doc::UndoCursor& at)
      : doc_(doc), state_(state), at_(at) {}

  // One typed character in a lyric font of this character set; starts an undo step.
  doc::EditOutcome Char(uint8_t code, platform::FontCharset charset);
  // Deletes the character at the caret; nothing at or beyond the terminator.
  doc::EditOutcome Delete();
  void ToggleInsert() { state_.insert_mode = !state_.insert_mode; }
  bool CaretLeft();
  bool CaretRight();

 private:
  doc::EditOutcome Write(const uint8_t* bytes, uint32_t n);
  bool MakeRoom(uint32_t n);
  bool InsertRoom(uint32_t n, const LyricBounds& b);
  bool OpenFilled(doc::Pos at, uint32_t tabs, uint32_t spaces);

  doc::Document& doc_;
  LyricsEditState& state_;
  doc::UndoCursor at_;
};

}  // namespace melodar::editing
