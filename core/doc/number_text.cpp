/*
 * Builds fixed-width decimal, hexadecimal and key-name text. The decimal and key-name formatters
 * take a glyph set as a parameter, so one routine serves both the ASCII and the full-width form;
 * the public functions just choose the glyphs, the width and the number of zeros to blank. Decimal
 * values are first split into a digit array, then the leading zeros are counted, then glyphs are
 * appended. Hexadecimal output is ASCII and shares StoreHex between strings and caller buffers.
 */
#include "core/doc/number_text.h"

#include <array>
#include <string_view>

namespace melodar::doc {

namespace {

// Glyphs are string views because one may take one byte or two; code that appends them must count
// places, not bytes.
struct Glyphs {
  std::string_view blank, plus, minus, point;
  std::array<std::string_view, 10> digits;
  std::array<std::string_view, 12> key_names;
};

constexpr Glyphs kAscii{" ", "+", "-", ".",
                        {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
                        {"C.", "C#", "D.", "Eb", "E.", "F.", "F#", "G.", "Ab", "A.", "Bb", "B."}};

// Full-width characters in CP932: "　", "＋", "－", "．", "０"-"９", and "Ｃ．", "Ｃ＃", ...
constexpr Glyphs kWide{"\x81\x40", "\x81\x7B", "\x81\x7C", "\x81\x44",
                       {"\x82\x4F", "\x82\x50", "\x82\x51", "\x82\x52", "\x82\x53", "\x82\x54", "\x82\x55", "\x82\x56",
                        "\x82\x57", "\x82\x58"},
                       {"\x82\x62\x81\x44", "\x82\x62\x81\x94", "\x82\x63\x81\x44", "\x82\x64\x82\x82",
                        "\x82\x64\x81\x44", "\x82\x65\x81\x44", "\x82\x65\x81\x94", "\x82\x66\x81\x44",
                        "\x82\x60\x82\x82", "\x82\x60\x81\x44", "\x82\x61\x82\x82", "\x82\x61\x81\x44"}};

// `width` decimal digits of v, most significant first.
std::array<uint8_t, 5> DigitsOf(uint32_t v, int width) {
  // The width may be 5 at most. A value too large for it loses its high digits: 1234 in width 3
  // gives 2, 3, 4.
  std::array<uint8_t, 5> d{};
  for (int i = width - 1; i >= 0; --i) {
    d[i] = static_cast<uint8_t>(v % 10);
    v /= 10;
  }
  return d;
}

// With max_blank one below the width the last digit is never blanked, so zero still shows as 0.
int LeadingZeros(const std::array<uint8_t, 5>& d, int width, int max_blank) {
  int n = 0;
  while (n < max_blank && n < width && d[n] == 0) ++n;
  return n;
}

std::string Unsigned(const Glyphs& g, uint32_t v, int width, int max_blank) {
  const auto d = DigitsOf(v, width);
  const int blanks = LeadingZeros(d, width, max_blank);
  std::string out;
  for (int i = 0; i < width; ++i) out += i < blanks ? g.blank : g.digits[d[i]];
  return out;
}

std::string Signed(const Glyphs& g, int16_t v) {
  // Widening before the negation lets -32768 become 32768, which int16_t cannot hold.
  const uint32_t mag = v < 0 ? static_cast<uint32_t>(-int32_t{v}) : static_cast<uint32_t>(v);
  const auto d = DigitsOf(mag, 5);
  const int blanks = LeadingZeros(d, 5, 4);
  // Place 0 is a blank; places 1-5 the digits; the sign takes the place before the first shown.
  std::string out;
  // For -42 the digits are 0, 0, 0, 4, 2 and blanks is 3: places 0-2 are blank, place 3 is the
  // minus, places 4 and 5 show 42. Zero gets a plus.
  for (int place = 0; place < 6; ++place) {
    if (place == blanks) out += v < 0 ? g.minus : g.plus;
    else if (place == 0 || place - 1 < blanks) out += g.blank;
    else out += g.digits[d[place - 1]];
  }
  return out;
}

std::optional<std::string> KeyName(const Glyphs& g, int key) {
  if (key < 0 || key > 127) return std::nullopt;
  std::string out(g.key_names[key % 12]);
  if (key < 12) {
    out += g.minus;
    out += g.digits[1];
  } else {
    out += g.point;
    // Keys 12-127 give octave digits 0-9, so the index stays inside the table. Key 61 reads "C#.4"
    // in ASCII; key 0 takes the other branch and reads "C.-1".
    out += g.digits[key / 12 - 1];
  }
  return out;
}

bool StoreHex(std::span<char> out, uint32_t v, int digits) {
  // Testing the size first means a short buffer is left untouched. No terminating zero is written.
  if (out.size() < static_cast<size_t>(digits)) return false;
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = HexDigit(static_cast<uint8_t>(v));
    v >>= 4;
  }
  return true;
}

std::string Hex(uint32_t v, int digits) {
  std::string out(digits, '0');
  // The string already has the full size, so the store cannot fail and its result is not needed.
  StoreHex(out, v, digits);
  return out;
}

}  // namespace

std::string FormatSigned(int16_t v) { return Signed(kAscii, v); }
std::string FormatSignedWide(int16_t v) { return Signed(kWide, v); }
std::string FormatUnsigned(uint16_t v) { return Unsigned(kAscii, v, 5, 4); }
std::string FormatUnsignedWide(uint16_t v) { return Unsigned(kWide, v, 5, 4); }
std::optional<std::string> FormatKeyName(int key) { return KeyName(kAscii, key); }
std::optional<std::string> FormatKeyNameWide(int key) { return KeyName(kWide, key); }

std::string ByteToDigits(uint8_t v) { return Unsigned(kAscii, v, 3, 0); }
std::string WordToDigits(uint16_t v) { return Unsigned(kAscii, v, 5, 0); }
std::string FormatByteDigits(uint8_t v) { return Unsigned(kAscii, v, 3, 2); }
std::string FormatWordDigits(uint16_t v) { return Unsigned(kAscii, v, 5, 4); }

char HexDigit(uint8_t v) { return "0123456789ABCDEF"[v & 0x0F]; }
std::string ByteToHex(uint8_t v) { return Hex(v, 2); }
std::string WordToHex(uint16_t v) { return Hex(v, 4); }
bool StoreByteHex(std::span<char> out, uint8_t v) { return StoreHex(out, v, 2); }
bool StoreWordHex(std::span<char> out, uint16_t v) { return StoreHex(out, v, 4); }
bool StoreDwordHex(std::span<char> out, uint32_t v) { return StoreHex(out, v, 8); }

}  // namespace melodar::doc
