/*
 * Converts between stored document bytes, edit-control bytes and Unicode. Stored text is walked
 * unit by unit with DocTextUnitLength, and the font's character set decides whether a lead byte
 * opens a Shift-JIS pair or needs the escape before it. The UTF-8 and UTF-16 methods of
 * DocTextCodec pass through UTF-32 to Decode and Encode, which pick one of the two code pages.
 * Field readers stop at the first zero; field writers pad with zeros.
 */
#include "platform/text/doc_text.h"

#include <algorithm>

namespace melodar::platform {
namespace {

// char may be signed, so bytes from 0x80 up must become unsigned before they are compared with
// lead-byte ranges.
std::uint8_t At(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

// Bytes that end texts (zero), lyric items (TAB) and lyric lines (0xFF): never the second
// half of a unit, so a stray lead byte cannot swallow them.
constexpr bool EndsText(std::uint8_t b) { return b == 0x00 || b == 0x09 || b == 0xFF; }

}  // namespace

std::size_t DocTextUnitLength(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  if (!IsDocTextTwoByteUnit(At(text, pos))) return 1;
  // 0x81 followed by TAB counts as a unit of one byte, and the TAB is then a unit of its own.
  return pos + 1 < text.size() && !EndsText(At(text, pos + 1)) ? 2 : 1;
}

std::string_view DocTextField(std::span<const std::uint8_t> field) {
  return DocTextField(std::string_view(reinterpret_cast<const char*>(field.data()), field.size()));
}

std::string_view DocTextField(std::string_view field) {
  // Without a zero, find returns npos and min picks the field size.
  return field.substr(0, std::min(field.find('\0'), field.size()));
}

std::string DocTextToEditText(std::string_view text, FontCharset charset) {
  text = DocTextField(text);
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::uint8_t b = At(text, i);
    const std::size_t len = DocTextUnitLength(text, i);
    if (!IsDocTextTwoByteUnit(b)) {
      out.push_back(static_cast<char>(b));
    } else if (len == 1) {
      out.push_back(static_cast<char>(kUnshownChar));
    } else if (b == kDocTextEscape) {
      // The pair 0x0E 0xE9 shows as the single byte 0xE9 in a non-Japanese font and as one 0x7F in
      // a Japanese one.
      out.push_back(charset == FontCharset::Other ? text[i + 1] : static_cast<char>(kUnshownChar));
    } else if (charset == FontCharset::ShiftJis) {
      out.append(text.substr(i, 2));
    } else {
      // A Shift-JIS pair in another font gives one 0x7F for both bytes, so the result can be
      // shorter than the text.
      out.push_back(static_cast<char>(kUnshownChar));
    }
    i += len;
  }
  return out;
}

std::string EditTextToDocText(std::string_view edit, std::size_t field_size, FontCharset charset) {
  std::string field(field_size, '\0');
  std::size_t o = 0;
  for (std::size_t i = 0; i < edit.size() && At(edit, i) >= 0x20;) {
    const std::uint8_t b = At(edit, i);
    if (!IsShiftJisLeadByte(b)) {
      if (o + 1 > field_size) break;
      field[o++] = static_cast<char>(b);
      ++i;
    } else if (charset == FontCharset::Other) {
      // Room is counted in stored bytes: 0xE9 needs two here, and with one left the copy stops
      // rather than store an escape alone. A full field has no closing zero.
      if (o + 2 > field_size) break;
      field[o++] = static_cast<char>(kDocTextEscape);
      field[o++] = static_cast<char>(b);
      ++i;
    } else {
      // A lead byte without its trail is not a character: the copy ends there.
      if (o + 2 > field_size || i + 1 >= edit.size() || At(edit, i + 1) < 0x20) break;
      field[o++] = static_cast<char>(b);
      field[o++] = edit[i + 1];
      i += 2;
    }
  }
  return field;
}

DocTextCodec::DocTextCodec() : cp932_(LegacyEncoding::Cp932), cp1252_(LegacyEncoding::Cp1252) {}

// Bytes the code page can read gather in pending and are decoded as a run. A unit that cannot be
// shown flushes that run first, which keeps the order: in a non-Japanese font A, 0x81 0x40, B
// gives A, U+FFFD, B.
std::u32string DocTextCodec::Decode(std::string_view text, FontCharset charset) {
  text = DocTextField(text);
  TextCodec& codec = charset == FontCharset::ShiftJis ? cp932_ : cp1252_;
  std::u32string out;
  std::string pending;
  auto flush = [&] {
    out += codec.Decode(pending);
    pending.clear();
  };
  auto unshown = [&] {
    flush();
    out.push_back(kReplacementChar);
  };
  for (std::size_t i = 0; i < text.size();) {
    const std::uint8_t b = At(text, i);
    const std::size_t len = DocTextUnitLength(text, i);
    if (!IsDocTextTwoByteUnit(b)) {
      pending.push_back(text[i]);
    } else if (b == kDocTextEscape) {
      if (len == 2 && charset == FontCharset::Other)
        pending.push_back(text[i + 1]);
      else
        unshown();
    } else if (charset == FontCharset::ShiftJis) {
      pending.append(text.substr(i, len));
      // Without this flush the TAB or 0xFF that follows would join the lead byte in pending, and
      // the codec could read the two as a pair.
      if (len == 1) flush();  // a lone lead byte decodes to U+FFFD by itself
    } else {
      unshown();
    }
    i += len;
  }
  flush();
  return out;
}

std::string DocTextCodec::DecodeToUtf8(std::string_view text, FontCharset charset) {
  return Utf32ToUtf8(Decode(text, charset));
}

std::u16string DocTextCodec::DecodeToUtf16(std::string_view text, FontCharset charset) {
  return Utf32ToUtf16(Decode(text, charset));
}

EncodeResult DocTextCodec::Encode(std::u32string_view text, FontCharset charset) {
  const auto control = std::find_if(text.begin(), text.end(), [](char32_t c) { return c < 0x20; });
  text = text.substr(0, static_cast<std::size_t>(control - text.begin()));
  // Lead bytes here open real pairs, so no escapes are added.
  if (charset == FontCharset::ShiftJis) return cp932_.Encode(text);
  EncodeResult single = cp1252_.Encode(text);
  EncodeResult r;
  r.replaced = single.replaced;
  for (char ch : single.bytes) {
    const auto b = static_cast<std::uint8_t>(ch);
    // CP1252 has a character at 0xFF, but stored it would end a lyric line, so it is replaced and
    // counted too.
    if (b == 0xFF) {
      r.bytes.push_back(kEncodeFallback);
      ++r.replaced;
      continue;
    }
    // U+00E9 encodes to 0xE9, a lead byte, and is stored as 0x0E 0xE9.
    if (IsShiftJisLeadByte(b)) r.bytes.push_back(static_cast<char>(kDocTextEscape));
    r.bytes.push_back(ch);
  }
  return r;
}

EncodeResult DocTextCodec::EncodeUtf8(std::string_view utf8, FontCharset charset) {
  // Ill-formed units become U+FFFD, which no legacy table holds: counted once there.
  return Encode(Utf8ToUtf32(utf8), charset);
}

EncodeResult DocTextCodec::EncodeUtf16(std::u16string_view utf16, FontCharset charset) {
  // Ill-formed units become U+FFFD, which no legacy table holds: counted once there.
  return Encode(Utf16ToUtf32(utf16), charset);
}

EncodeResult DocTextCodec::EncodeField(std::string_view utf8, std::size_t field_size,
                                       FontCharset charset) {
  EncodeResult whole = EncodeUtf8(utf8, charset);
  EncodeResult r;
  // Counts replacements in the whole text, including characters cut off below.
  r.replaced = whole.replaced;
  std::size_t used = 0;
  while (used < whole.bytes.size()) {
    const std::size_t len = DocTextUnitLength(whole.bytes, used);
    // For 61 0E E9 0E E9 and a field of 4, used goes 1, 3 and stops, since 3 + 2 exceeds 4; the
    // last byte becomes padding.
    if (used + len > field_size) break;
    used += len;
  }
  r.truncated = used < whole.bytes.size();
  r.bytes = whole.bytes.substr(0, used);
  r.bytes.resize(field_size, '\0');
  return r;
}

}  // namespace melodar::platform
