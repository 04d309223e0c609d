/*
 * Converts text between a legacy byte encoding and Unicode, with UTF-32 as the hub: the UTF-8 and
 * UTF-16 entry points of the codec go through Decode and Encode. Both run iconv in a loop that
 * keeps what was converted, writes a substitute for the failing unit, steps past it and resumes.
 * The descriptors carry state between calls, so a conversion starts by resetting its own. The Utf
 * functions at the end are plain bit arithmetic and work without a codec.
 */
#include "platform/text/text_codec.h"

#include <cerrno>
#include <iconv.h>
#include <utility>

namespace melodar::platform {
namespace {

// Always the Microsoft table: "SHIFT_JIS" maps 0x5C, 0x7E and row 1 differently and
// lacks the NEC and IBM extensions.
constexpr const char* kCharsetName[] = {"CP932", "CP1252"};
// The byte order is part of the name so that iconv neither writes nor expects a byte order mark;
// AppendUtf32Le and Encode rely on exactly this layout.
constexpr const char* kUnicodeName = "UTF-32LE";

iconv_t Handle(void* p) { return static_cast<iconv_t>(p); }
// iconv_open reports failure as -1, not null. Mapping it to null lets the rest of the class test
// the handles as plain pointers.
void* Open(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  return cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd;
}

// How many bytes one undecodable unit covers. A lead byte takes its trail byte with it,
// unless that trail is ASCII: then the ASCII byte is read again as itself, so a broken
// pair never swallows a following letter or control byte.
std::size_t BadUnitLength(LegacyEncoding enc, std::string_view rest) {
  // For example, 0x81 0x20 gives 1, so the space is decoded on the next round, while 0x81 0xFF
  // gives 2 and both bytes become one U+FFFD.
  if (enc == LegacyEncoding::Cp932 && rest.size() >= 2 &&
      IsShiftJisLeadByte(static_cast<std::uint8_t>(rest[0])) &&
      static_cast<std::uint8_t>(rest[1]) >= 0x80)
    return 2;
  return 1;
}

// Assembles the value from single bytes, so the result does not depend on the byte order or
// alignment rules of the host.
void AppendUtf32Le(std::u32string& out, const char* p, std::size_t bytes) {
  for (std::size_t i = 0; i + 4 <= bytes; i += 4) {
    auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<std::uint8_t>(p[i + k])); };
    out.push_back(b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24);
  }
}

}  // namespace

// The enum value indexes kCharsetName, so the order of the names must follow the order of
// LegacyEncoding.
TextCodec::TextCodec(LegacyEncoding encoding)
    : encoding_(encoding),
      to_unicode_(Open(kUnicodeName, kCharsetName[static_cast<int>(encoding)])),
      from_unicode_(Open(kCharsetName[static_cast<int>(encoding)], kUnicodeName)) {}

TextCodec::~TextCodec() {
  if (to_unicode_) iconv_close(Handle(to_unicode_));
  if (from_unicode_) iconv_close(Handle(from_unicode_));
}

// The source is left with null handles: its destructor closes nothing and its valid() turns false.
TextCodec::TextCodec(TextCodec&& other) noexcept
    : encoding_(other.encoding_),
      to_unicode_(std::exchange(other.to_unicode_, nullptr)),
      from_unicode_(std::exchange(other.from_unicode_, nullptr)) {}

// Swapping hands the old descriptors to the other object, whose destructor closes them, so none is
// leaked or closed twice.
TextCodec& TextCodec::operator=(TextCodec&& other) noexcept {
  if (this != &other) {
    std::swap(encoding_, other.encoding_);
    std::swap(to_unicode_, other.to_unicode_);
    std::swap(from_unicode_, other.from_unicode_);
  }
  return *this;
}

bool TextCodec::valid() const { return to_unicode_ != nullptr && from_unicode_ != nullptr; }

std::u32string TextCodec::Decode(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  // Without a table the length is the only thing known, so the result has one U+FFFD per input
  // byte.
  if (!to_unicode_) {
    out.assign(bytes.size(), kReplacementChar);
    return out;
  }
  iconv_t cd = Handle(to_unicode_);
  // Puts the descriptor back into its initial state, so nothing from an earlier call can affect
  // this text.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // Each input byte yields at most one character, so one buffer is always enough.
  std::string buf(4 * bytes.size() + 4, '\0');
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    char* in = const_cast<char*>(bytes.data() + pos);
    std::size_t in_left = bytes.size() - pos;
    char* outp = buf.data();
    std::size_t out_left = buf.size();
    std::size_t r = iconv(cd, &in, &in_left, &outp, &out_left);
    // Saved at once, because the append below may allocate and change errno.
    const int err = errno;
    // iconv may stop midway; what it wrote up to that point is valid and must be kept before the
    // buffer is reused from its start.
    AppendUtf32Le(out, buf.data(), buf.size() - out_left);
    pos = bytes.size() - in_left;
    if (r != static_cast<std::size_t>(-1)) break;
    if (err == E2BIG) continue;
    // EILSEQ: a bad unit; EINVAL: a unit cut off at the end. Either way one U+FFFD.
    out.push_back(kReplacementChar);
    // After EINVAL the whole rest is the cut-off unit, which ends the loop: 0x41 0x81 gives "A"
    // and one U+FFFD. Otherwise pos moves on by at least one byte, so the loop always ends.
    pos += err == EINVAL ? in_left : BadUnitLength(encoding_, bytes.substr(pos));
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

std::string TextCodec::DecodeToUtf8(std::string_view bytes) { return Utf32ToUtf8(Decode(bytes)); }
std::u16string TextCodec::DecodeToUtf16(std::string_view bytes) { return Utf32ToUtf16(Decode(bytes)); }

EncodeResult TextCodec::Encode(std::u32string_view text) {
  EncodeResult result;
  if (!from_unicode_) {
    result.bytes.assign(text.size(), kEncodeFallback);
    result.replaced = text.size();
    return result;
  }
  std::string in_bytes;
  in_bytes.reserve(text.size() * 4);
  // Lays out the code points low byte first to match kUnicodeName: U+3042 becomes 42 30 00 00.
  for (char32_t c : text)
    for (int k = 0; k < 4; ++k) in_bytes.push_back(static_cast<char>((c >> (8 * k)) & 0xFF));

  iconv_t cd = Handle(from_unicode_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // Both tables write at most two bytes per character, so the buffer holds the whole result.
  std::string buf(2 * text.size() + 16, '\0');
  std::size_t pos = 0;
  while (pos < in_bytes.size()) {
    char* in = in_bytes.data() + pos;
    std::size_t in_left = in_bytes.size() - pos;
    char* outp = buf.data();
    std::size_t out_left = buf.size();
    std::size_t r = iconv(cd, &in, &in_left, &outp, &out_left);
    const int err = errno;
    result.bytes.append(buf.data(), buf.size() - out_left);
    pos = in_bytes.size() - in_left;
    if (r != static_cast<std::size_t>(-1)) break;
    if (err == E2BIG) continue;
    // A character the table lacks (or a code point that is no character).
    result.bytes.push_back(kEncodeFallback);
    ++result.replaced;
    // Input units are four bytes wide and iconv stops at the start of one, so this skips exactly
    // the character that failed.
    pos += 4;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return result;
}

EncodeResult TextCodec::EncodeUtf8(std::string_view utf8) {
  // Ill-formed units become U+FFFD, which no legacy table holds: counted once there.
  return Encode(Utf8ToUtf32(utf8));
}

EncodeResult TextCodec::EncodeUtf16(std::u16string_view utf16) {
  // Ill-formed units become U+FFFD, which no legacy table holds: counted once there.
  return Encode(Utf16ToUtf32(utf16));
}

std::string Utf32ToUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    // Surrogates and values above 0x10FFFF have no well-formed UTF-8; they are replaced first, so
    // the length below is chosen for U+FFFD.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementChar;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | c >> 6));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // For example, U+3042 splits into 3, 1 and 2 and gives E3 81 82.
      out.push_back(static_cast<char>(0xE0 | c >> 12));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | c >> 18));
      out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string Utf32ToUtf16(std::u32string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementChar;
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      // The 20 bits left after the subtraction are split in half: U+1F600 leaves 0xF600, which
      // gives D83D DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 | c >> 10));
      out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    }
  }
  return out;
}

std::u32string Utf8ToUtf32(std::string_view utf8, std::size_t* bad) {
  std::u32string out;
  out.reserve(utf8.size());
  std::size_t bad_count = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto b = static_cast<std::uint8_t>(utf8[i]);
    // Length 0 marks bytes that cannot start a character: continuation bytes, C0 and C1 (only
    // overlong forms), and F5 upwards (beyond 0x10FFFF).
    std::size_t len = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3
                    : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    std::size_t k = 1;
    // Stops at the first byte that is no continuation or at the end of the text; k then counts the
    // bytes that belong together, lead included.
    for (; len > 1 && k < len && i + k < utf8.size(); ++k) {
      auto t = static_cast<std::uint8_t>(utf8[i + k]);
      if ((t & 0xC0) != 0x80) break;
      c = c << 6 | (t & 0x3F);
    }
    bool ok = len != 0 && k == len;
    // The right number of bytes is not enough: overlong forms, surrogates and values beyond
    // 0x10FFFF are refused here and below. Overlong two-byte forms were already ruled out by the
    // lead byte.
    if (ok && len == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (ok && len == 4 && (c < 0x10000 || c > 0x10FFFF)) ok = false;
    if (ok) {
      out.push_back(c);
      i += len;
    } else {
      // One replacement per maximal bad prefix, and never skip a byte that may start a character.
      out.push_back(kReplacementChar);
      ++bad_count;
      // For example, E3 81 41 stops with k at 2: one U+FFFD stands for E3 81, and 41 is read next
      // as "A".
      i += len == 0 ? 1 : k;
    }
  }
  if (bad) *bad = bad_count;
  return out;
}

std::u32string Utf16ToUtf32(std::u16string_view utf16, std::size_t* bad) {
  std::u32string out;
  out.reserve(utf16.size());
  std::size_t bad_count = 0;
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char16_t u = utf16[i];
    // Only a high surrogate directly followed by a low one forms a pair: D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200 = U+1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      out.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // Only this unit is consumed, so D83D 0041 gives U+FFFD and then "A".
      out.push_back(kReplacementChar);
      ++bad_count;
    } else {
      out.push_back(u);
    }
  }
  if (bad) *bad = bad_count;
  return out;
}

}  // namespace melodar::platform
