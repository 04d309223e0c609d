// Typing the text of a free-text object (EV_FREE_TEXT) of the cursor's column in place. The text
// is stored as nibble pairs (low nibble first), so every stored byte stays a data byte; the caret
// counts stored bytes from the text start and always stands on a character boundary. Drawing the
// caret and measuring the font are the view's; the font's character set comes from the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/doc/document.h"
#include "core/doc/edit.h"
#include "core/doc/undo_log.h"
#include "editing/note_editing.h"
#include "platform/text/doc_text.h"

namespace melodar::editing {

inline constexpr uint32_t kTextObjectMaxStored = 0x1FE;

struct TextObjectEditState {
  uint32_t caret = 0;  // stored bytes from the text start
  uint8_t pending_lead = 0;
};

struct TextObject {
  doc::Pos event = 0;
  doc::Pos text_start = 0;
  doc::Pos text_end = 0;  // the next event's code byte
  uint32_t Size() const { return text_end - text_start; }
};

// The first EV_FREE_TEXT from the cursor event to the end of its column, with its text; nothing
// when there is none or its two leading strings are not terminated inside the event.
std::optional<TextObject> FindTextObject(const doc::Document& doc, const NoteCursor& cursor);

// The text as bytes (each nibble pair read back as the byte it stores).
std::vector<uint8_t> TextObjectBytes(const doc::Document& doc, const TextObject& t);

// Width in pixels of a run of text bytes in the object's font.
using TextRunWidth = std::function<int32_t(std::span<const uint8_t> text)>;

// The caret's line: its index (line breaks before the caret), where it starts (stored bytes from
// the text start) and the width of its text before the caret.
struct TextObjectCaretLine {
  uint32_t index = 0;
  uint32_t start = 0;
  int32_t width = 0;
};
TextObjectCaretLine MeasureTextObjectCaretLine(const doc::Document& doc, const TextObject& t, uint32_t caret,
                                               const TextRunWidth& width);

class TextObjectEditor {
 public:
  TextObjectEditor(doc::Document& doc, TextObjectEditState& state, const doc::UndoCursor& at, const NoteCursor& cursor)
      : doc_(doc), state_(state), at_(at), cursor_(cursor) {}

  // One typed character; Return with Shift or Ctrl held stores nothing. Starts an undo step.
  doc::EditOutcome Char(uint8_t code, platform::FontCharset charset, bool shift_or_ctrl = false);
  doc::EditOutcome Delete();
  bool CaretLeft();
  bool CaretRight();
  // One line up or down, to the character nearest the caret's x on its own line. False on the
  // first line (up), the last line (down), or without an object.
  bool CaretUp(const TextRunWidth& width);
  bool CaretDown(const TextRunWidth& width);

 private:
  bool CaretToLine(const TextRunWidth& width, int direction);
  std::optional<TextObject> Find();
  uint32_t CharLength(const TextObject& t, uint32_t offset) const;
  doc::EditOutcome Store(const TextObject& t, const uint8_t* bytes, uint32_t n);

  doc::Document& doc_;
  TextObjectEditState& state_;
  doc::UndoCursor at_;
  NoteCursor cursor_;
};

}  // namespace melodar::editing
