// Document texts: CP932 and CP1252 decoding, the Unicode forms, the edit-control conversions
// and the lyric-line walks, over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "platform/text/doc_text.h"
#include "platform/text/lyric_text.h"
#include "platform/text/text_codec.h"

namespace {

using namespace melodar::platform;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void FuzzCodecs(std::string_view bytes) {
  // Static, so both codecs are built once and reused for every input.
  static TextCodec cp932(LegacyEncoding::Cp932);
  static TextCodec cp1252(LegacyEncoding::Cp1252);
  for (TextCodec* codec : {&cp932, &cp1252}) {
    const std::u32string text = codec->Decode(bytes);
    // Decoding never stops: every byte ends up in some character, two at most in one.
    Check(text.size() <= bytes.size());
    // Together with the check above, this bounds the result on both sides: 5 bytes must give 3 to
    // 5 characters. Dropped bytes would break this lower bound.
    Check(2 * text.size() >= bytes.size());
    // The direct conversions must agree with decoding to UTF-32 first.
    Check(codec->DecodeToUtf8(bytes) == Utf32ToUtf8(text));
    Check(codec->DecodeToUtf16(bytes) == Utf32ToUtf16(text));
    (void)codec->Encode(text);
  }
  std::size_t bad = 0;
  const std::u32string from8 = Utf8ToUtf32(bytes, &bad);
  Check(from8.size() <= bytes.size());
  (void)cp932.EncodeUtf8(bytes);
  // Each pair of bytes becomes one UTF-16 unit, so unpaired surrogates can occur; an odd last byte
  // is left out, and 5 bytes give 2 units. The copy avoids reading 16-bit units from an unaligned
  // address.
  std::u16string units(bytes.size() / 2, u'\0');
  std::memcpy(units.data(), bytes.data(), 2 * units.size());
  (void)Utf16ToUtf32(units, &bad);
  (void)cp932.EncodeUtf16(units);
}

void FuzzDocText(std::string_view bytes, std::size_t field_size) {
  static DocTextCodec codec;
  for (FontCharset charset : {FontCharset::ShiftJis, FontCharset::Other}) {
    // Advancing by the unit length relies on that length being at least 1.
    for (std::size_t pos = 0; pos < bytes.size(); pos += DocTextUnitLength(bytes, pos)) {
      Check(pos + DocTextUnitLength(bytes, pos) <= bytes.size());
    }
    const std::string_view field = DocTextField(bytes);
    Check(field.size() <= bytes.size());
    const std::string edit = DocTextToEditText(bytes, charset);
    const std::string stored = EditTextToDocText(bytes, field_size, charset);
    // A stored field has exactly the requested size, whether the text is shorter or longer, and
    // also when the size is 0.
    Check(stored.size() == field_size);
    (void)EditTextToDocText(edit, field_size, charset);
    (void)codec.DecodeToUtf8(bytes, charset);
    const EncodeResult f = codec.EncodeField(bytes, field_size, charset);
    Check(f.bytes.size() == field_size);
  }
}

void FuzzLyrics(std::span<const uint8_t> section) {
  const LyricLine line = SplitLyricItems(section);
  Check(line.end <= section.size());
  for (const LyricItem& item : line.items) {
    Check(item.start + item.span() <= section.size());
    (void)LyricItemText(section, item);
  }
  // Tries the first items, the index just past the last one and one usually far beyond the end.
  for (std::size_t i : {std::size_t{0}, std::size_t{1}, line.items.size(), std::size_t{1000}}) {
    if (auto item = FindLyricItem(section, i)) Check(item->start + item->length <= section.size());
  }
  // The step grows with the position: 1 below 64, 2 from 64 to 127, then 3. Long sections thus
  // cost far fewer calls, each of which may scan the line.
  for (std::size_t pos = 0; pos <= section.size(); pos += 1 + pos / 64) {
    if (auto at = LyricItemIndexAt(section, pos)) Check(at->item.start <= pos);
    Check(AlignLyricChar(section, pos) <= pos);
  }
  for (std::size_t pos = 0; pos < section.size();) {
    const std::size_t next = NextLyricChar(section, pos);
    // Strict progress is what ends this loop; a result equal to pos would otherwise repeat
    // forever.
    Check(next > pos && next <= section.size());
    pos = next;
  }
  (void)CountLyricChars(section);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Gives field sizes from 0 to 63. The byte is not part of the text, so all three walks start at
  // the second byte.
  const std::size_t field_size = data[0] % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  FuzzCodecs(bytes);
  FuzzDocText(bytes, field_size);
  FuzzLyrics({data + 1, size - 1});
  return 0;
}
