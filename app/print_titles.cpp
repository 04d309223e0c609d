/*
 * Moves the title and the three credits between fixed 40-byte document fields and the edits of a
 * form. FieldPos gives each edit index its field for both loading and storing. The charset found
 * at loading travels in the form and is used again at storing, because it decides how bytes in the
 * lead range are coded.
 */
#include "app/print_titles.h"

#include <algorithm>
#include <optional>

#include "core/doc/edit.h"
#include "core/doc/format.h"
#include "core/doc/header_blocks.h"

namespace melodar::app {
namespace {

constexpr uint8_t kKeptLeadMark = 0x0E;
constexpr uint8_t kUnshowable = 0x7F;

bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The field positions in the order of the edits: title, lyricist, composer, arranger.
std::optional<doc::Pos> FieldPos(const doc::Document& doc, size_t index) {
  std::optional<doc::HeaderBlock> block;
  switch (index) {
    case 0:
      return doc::kTitleOffset;
    case 1: block = doc::GetLyricistText(doc); break;
    case 2: block = doc::GetComposerText(doc); break;
    default: block = doc::GetArrangerText(doc); break;
  }
  if (!block) return std::nullopt;
  return block->data;
}

}  // namespace

// One byte of 0x80 or above makes the face Shift-JIS, and so does an empty face name.
uint8_t FontCharset(const doc::FontRecord& font) {
  const auto face = font.FaceBytes();
  const bool ascii = std::all_of(face.begin(), face.end(), [](uint8_t b) { return b < 0x80; });
  return ascii && !face.empty() ? kAnsiCharset : kShiftJisCharset;
}

// For a non-Shift-JIS charset 41 0E 93 42 becomes 41 93 42, and the pair 82 A0 becomes a single
// 7F. For Shift-JIS the first gives 41 7F 42 and the second stays as it is.
std::string DocTextToEditText(std::span<const uint8_t> field, uint8_t charset) {
  std::string out;
  const bool sjis = charset == kShiftJisCharset;
  for (size_t i = 0; i < field.size() && field[i] != 0;) {
    const uint8_t b = field[i];
    if (!IsLeadByte(b) && b != kKeptLeadMark) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // A two-byte unit cut off by the field's end is not read past it.
    if (i + 1 >= field.size()) break;
    if (b == kKeptLeadMark) {
      out.push_back(static_cast<char>(sjis ? kUnshowable : field[i + 1]));
    } else if (sjis) {
      out.push_back(static_cast<char>(b));
      out.push_back(static_cast<char>(field[i + 1]));
    } else {
      out.push_back(static_cast<char>(kUnshowable));
    }
    i += 2;
  }
  return out;
}

void EditTextToDocText(std::string_view text, std::span<uint8_t> field, uint8_t charset) {
  // Clearing the whole field removes the tail of a longer old text. A text that fills the field
  // has no zero after it, so readers must also stop at the field's end.
  std::fill(field.begin(), field.end(), 0);
  const bool sjis = charset == kShiftJisCharset;
  size_t out = 0;
  for (size_t i = 0; i < text.size() && out < field.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    // This also keeps a lone 0x0E out of the field, where it would be read back as the start of a
    // pair.
    if (b < 0x20) break;
    if (!IsLeadByte(b)) {
      field[out++] = b;
      ++i;
      continue;
    }
    // Both branches below write two bytes: with 39 of 40 used, 39 + 2 > 40 ends the copy and the
    // last byte stays zero.
    if (out + 2 > field.size()) break;
    if (sjis) {
      if (i + 1 >= text.size()) break;  // a lead byte without its trail byte
      field[out++] = b;
      field[out++] = static_cast<uint8_t>(text[i + 1]);
      i += 2;
    } else {
      field[out++] = kKeptLeadMark;
      field[out++] = b;
      ++i;
    }
  }
}

PrintTitlesForm LoadPrintTitles(const doc::Document& doc) {
  PrintTitlesForm form;
  const doc::FontRecord title_font = doc::GetTitleFont(doc);
  const doc::FontRecord credits_font = doc::GetCreditsFont(doc);
  for (size_t i = 0; i < form.edits.size(); ++i) {
    TitleEdit& e = form.edits[i];
    e.control = kTitleEditControls[i];
    e.font = i == 0 ? title_font : credits_font;
    e.charset = FontCharset(e.font);
    const auto pos = FieldPos(doc, i);
    e.present = pos.has_value();
    // An absent credit keeps its control, font and charset, but its text stays empty.
    if (!pos) continue;
    e.text = DocTextToEditText(doc.Image().subspan(*pos, kTitleFieldSize), e.charset);
  }
  return form;
}

bool StorePrintTitles(doc::Document& doc, const doc::UndoCursor& at, const PrintTitlesForm& form) {
  doc::BeginUndoStep(doc);
  bool stored = false;
  for (size_t i = 0; i < form.edits.size(); ++i) {
    const auto pos = FieldPos(doc, i);
    // The overwrite is recorded before the bytes change; when that is refused, the field is left
    // alone and the loop goes on to the next.
    if (!pos || !doc::RecordOverwrite(doc, at, *pos, kTitleFieldSize)) continue;
    const TitleEdit& e = form.edits[i];
    EditTextToDocText(std::string_view(e.text).substr(0, kTitleFieldSize), doc.Image().subspan(*pos, kTitleFieldSize),
                      e.charset);
    stored = true;
  }
  return stored;
}

}  // namespace melodar::app
