// The print-titles dialog's logic: the title and the three credit texts of the document as the
// edits show them, and written back in place as one undo step.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/dialog_forms.h"
#include "core/doc/document.h"
#include "core/doc/undo_log.h"

namespace melodar::app {

inline constexpr uint32_t kTitleFieldSize = 40;
inline constexpr int kTitleEditControls[4] = {101, 104, 105, 106};

// The character set a font of this face gets: faces named in Shift-JIS (the Japanese faces)
// are Shift-JIS fonts, faces named in plain ASCII are not.
uint8_t FontCharset(const doc::FontRecord& font);

// A stored field (up to its first zero byte) as edit text of a font of this character set:
// two-byte units the font cannot show become 0x7F, and a 0x0E pair (a lead-range byte kept
// for a non-Shift-JIS font) becomes its byte again.
std::string DocTextToEditText(std::span<const uint8_t> field, uint8_t charset);
// Edit text (ended by its end or a byte below 0x20) into a zero-filled field; a character
// that does not fit whole ends the copy.
void EditTextToDocText(std::string_view text, std::span<uint8_t> field, uint8_t charset);

PrintTitlesForm LoadPrintTitles(const doc::Document& doc);
// Begins an undo step and writes every present field; false when nothing could be written.
bool StorePrintTitles(doc::Document& doc, const doc::UndoCursor& at, const PrintTitlesForm& form);

}  // namespace melodar::app
