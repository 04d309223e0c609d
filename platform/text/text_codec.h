#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace melodar::platform {

// Shown in place of bytes that do not decode.
inline constexpr char32_t kReplacementChar = U'\uFFFD';
// Written in place of characters the legacy encoding cannot hold.
inline constexpr char kEncodeFallback = '?';

// The legacy byte encodings that document texts use.
enum class LegacyEncoding : std::uint8_t {
  Cp932,   // Windows Shift-JIS, the text of Japanese fonts
  Cp1252,  // Windows Latin-1, the text of every other font
};

struct EncodeResult {
  std::string bytes;
  std::size_t replaced = 0;  // characters written as kEncodeFallback
  bool truncated = false;    // characters left out because the field was full
  bool lossless() const { return replaced == 0; }
};

// One legacy encoding through glibc iconv. Decoding never stops: every byte that does
// not decode becomes one U+FFFD and the walk goes on. Holds two iconv descriptors, so
// one codec serves one thread; make one per owner.
class TextCodec {
 public:
  explicit TextCodec(LegacyEncoding encoding);
  ~TextCodec();
  TextCodec(const TextCodec&) = delete;
  TextCodec& operator=(const TextCodec&) = delete;
  TextCodec(TextCodec&& other) noexcept;
  TextCodec& operator=(TextCodec&& other) noexcept;

  // False when the C library lacks the table; every call then decodes to U+FFFD and
  // encodes to kEncodeFallback, so nothing breaks further out.
  bool valid() const;
  LegacyEncoding encoding() const { return encoding_; }

  std::u32string Decode(std::string_view bytes);
  std::string DecodeToUtf8(std::string_view bytes);
  std::u16string DecodeToUtf16(std::string_view bytes);

  EncodeResult Encode(std::u32string_view text);
  // Ill-formed UTF-8 or UTF-16 counts as one replaced character per bad unit.
  EncodeResult EncodeUtf8(std::string_view utf8);
  EncodeResult EncodeUtf16(std::u16string_view utf16);

 private:
  LegacyEncoding encoding_;
  void* to_unicode_;    // iconv_t
  void* from_unicode_;  // iconv_t
};

// Unicode forms, independent of iconv. Decoding replaces ill-formed units with U+FFFD
// and counts them in *bad when given.
std::string Utf32ToUtf8(std::u32string_view text);
std::u16string Utf32ToUtf16(std::u32string_view text);
std::u32string Utf8ToUtf32(std::string_view utf8, std::size_t* bad = nullptr);
std::u32string Utf16ToUtf32(std::u16string_view utf16, std::size_t* bad = nullptr);

// Shift-JIS lead bytes: the first byte of a two-byte character.
constexpr bool IsShiftJisLeadByte(std::uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

}  // namespace melodar::platform
