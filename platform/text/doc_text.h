#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/text/text_codec.h"

namespace melodar::platform {

// Document texts are bytes: Shift-JIS for Japanese fonts. For any other font a byte in
// the Shift-JIS lead ranges is stored as the pair 0x0E c, so that no reader takes it for
// the first half of a two-byte character.
inline constexpr std::uint8_t kDocTextEscape = 0x0E;
// What the system shows for a unit the font cannot show.
inline constexpr std::uint8_t kUnshownChar = 0x7F;

// The character set of the font a text belongs to.
enum class FontCharset : std::uint8_t { ShiftJis, Other };

// Windows character-set byte of a font (128 is SHIFTJIS_CHARSET).
constexpr FontCharset FontCharsetFromWindows(std::uint8_t charset) {
  return charset == 128 ? FontCharset::ShiftJis : FontCharset::Other;
}

// A byte that starts a two-byte unit: the escape or a Shift-JIS lead byte.
constexpr bool IsDocTextTwoByteUnit(std::uint8_t b) {
  return b == kDocTextEscape || IsShiftJisLeadByte(b);
}

// Bytes of the unit at pos: 2 for a two-byte unit whose second byte lies inside the
// text, 1 otherwise (a lead byte cut off by the end stands alone).
std::size_t DocTextUnitLength(std::string_view text, std::size_t pos);

// A fixed-size zero-padded field (title 40, face name 32 ...): the text up to its first
// zero byte, and never past the field when every byte is used.
std::string_view DocTextField(std::span<const std::uint8_t> field);
std::string_view DocTextField(std::string_view field);

// Stored text to the bytes an edit control in a font of that character set shows. Ends
// at the text's end or first zero byte; a unit the font cannot show becomes 0x7F.
std::string DocTextToEditText(std::string_view text, FontCharset charset);

// Edit-control bytes to a stored field of field_size bytes, zero-padded. The copy ends
// at a byte below 0x20, when the field is full, or at a character that does not fit whole.
std::string EditTextToDocText(std::string_view edit, std::size_t field_size, FontCharset charset);

// Document texts to and from Unicode at the user-interface edge. Japanese fonts read
// CP932, other fonts CP1252. A unit the font cannot show decodes to U+FFFD. Encoding
// stops at the first control character below U+0020 (the stored forms end at one) and
// writes '?' for characters the encoding lacks and for a byte 0xFF, which ends lyric lines.
class DocTextCodec {
 public:
  DocTextCodec();

  bool valid() const { return cp932_.valid() && cp1252_.valid(); }

  std::u32string Decode(std::string_view text, FontCharset charset);
  std::string DecodeToUtf8(std::string_view text, FontCharset charset);
  std::u16string DecodeToUtf16(std::string_view text, FontCharset charset);

  EncodeResult Encode(std::u32string_view text, FontCharset charset);
  EncodeResult EncodeUtf8(std::string_view utf8, FontCharset charset);
  EncodeResult EncodeUtf16(std::u16string_view utf16, FontCharset charset);

  // Exactly field_size bytes, zero-padded; a character that does not fit whole is left
  // out with every one after it (truncated is then set).
  EncodeResult EncodeField(std::string_view utf8, std::size_t field_size, FontCharset charset);

 private:
  TextCodec cp932_;
  TextCodec cp1252_;
};

}  // namespace melodar::platform
