/*
 * Checks the fixed-width text made from numbers, key names and hex digits, in ASCII and in
 * two-byte wide characters. Wide results go through FromCp932 first, so the expected texts can be
 * written as readable UTF-8. The hex stores write into a caller's buffer and report whether the
 * digits fit.
 */
#include "core/doc/number_text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <string>

namespace melodar::doc {
namespace {

// The wide texts decoded by glibc's CP932 converter, so the byte tables are checked by a reader
// that is not ours.
std::string FromCp932(const std::string& in) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  // Failures come back as marker texts, which then show up in the failed comparison instead of
  // ending the test run.
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no converter>";
  std::string src = in;
  // A CP932 character takes at most three bytes in UTF-8, so four per input byte leaves room to
  // spare.
  std::string out(in.size() * 4 + 4, '\0');
  char* ip = src.data();
  char* op = out.data();
  size_t il = src.size(), ol = out.size();
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return "<invalid>";
  // iconv counts ol down as it writes, so the size minus what is left is the number of bytes
  // produced.
  out.resize(out.size() - ol);
  return out;
}

TEST(NumberText, SignedFormats) {
  struct Case {
    int16_t v;
    const char* ascii;
    const char* wide;
  };
  const Case cases[] = {
      {42, "   +42", "　　　＋４２"},
      {-42, "   -42", "　　　－４２"},
      {0, "    +0", "　　　　＋０"},
      {5, "    +5", "　　　　＋５"},
      {12345, "+12345", "＋１２３４５"},
      {-32768, "-32768", "－３２７６８"},
      {1000, " +1000", "　＋１０００"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(FormatSigned(c.v), c.ascii);
    EXPECT_EQ(FromCp932(FormatSignedWide(c.v)), c.wide);
    // Six places of two bytes each, blanks included, whatever the number of digits.
    EXPECT_EQ(FormatSignedWide(c.v).size(), 12u);
  }
  // A later call starts from a blank first place again.
  EXPECT_EQ(FromCp932(FormatSignedWide(-42)), "　　　－４２");
  EXPECT_EQ(FromCp932(FormatSignedWide(5)), "　　　　＋５");
}

TEST(NumberText, UnsignedAndDigitFormats) {
  EXPECT_EQ(FormatUnsigned(0), "    0");
  EXPECT_EQ(FormatUnsigned(65535), "65535");
  EXPECT_EQ(FormatUnsigned(907), "  907");
  EXPECT_EQ(FromCp932(FormatUnsignedWide(907)), "　　９０７");
  EXPECT_EQ(FromCp932(FormatUnsignedWide(0)), "　　　　０");
  // The digit functions keep leading zeros and the Format ones below blank them, except in the
  // last place: 0 becomes two blanks and a 0.
  EXPECT_EQ(ByteToDigits(7), "007");
  EXPECT_EQ(ByteToDigits(255), "255");
  EXPECT_EQ(WordToDigits(42), "00042");
  EXPECT_EQ(FormatByteDigits(7), "  7");
  EXPECT_EQ(FormatByteDigits(0), "  0");
  EXPECT_EQ(FormatByteDigits(100), "100");
  EXPECT_EQ(FormatWordDigits(42), "   42");
}

TEST(NumberText, KeyNames) {
  struct Case {
    int key;
    const char* ascii;
    const char* wide;
  };
  // Two places for the note and two for the octave, with dots filling gaps. The octave is key / 12
  // - 1: 60 gives 4, while 0 gives -1 and uses both octave places.
  const Case cases[] = {
      {60, "C..4", "Ｃ．．４"}, {61, "C#.4", "Ｃ＃．４"}, {71, "B..4", "Ｂ．．４"}, {0, "C.-1", "Ｃ．－１"},
      {11, "B.-1", "Ｂ．－１"}, {12, "C..0", "Ｃ．．０"}, {70, "Bb.4", "Ｂｂ．４"}, {127, "G..9", "Ｇ．．９"},
      {63, "Eb.4", "Ｅｂ．４"}, {68, "Ab.4", "Ａｂ．４"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(FormatKeyName(c.key), c.ascii);
    ASSERT_TRUE(FormatKeyNameWide(c.key));
    EXPECT_EQ(FromCp932(*FormatKeyNameWide(c.key)), c.wide);
  }
  EXPECT_FALSE(FormatKeyName(128));
  EXPECT_FALSE(FormatKeyName(-1));
  EXPECT_FALSE(FormatKeyNameWide(200));
}

TEST(NumberText, Hex) {
  EXPECT_EQ(HexDigit(0x0A), 'A');
  // Only the low four bits count, so 0x39 gives 9.
  EXPECT_EQ(HexDigit(0x39), '9');
  EXPECT_EQ(ByteToHex(0x0F), "0F");
  EXPECT_EQ(WordToHex(0xBEEF), "BEEF");
  std::array<char, 8> buf{};
  ASSERT_TRUE(StoreDwordHex(buf, 0x12AB00FE));
  EXPECT_EQ(std::string(buf.data(), 8), "12AB00FE");
  ASSERT_TRUE(StoreWordHex(buf, 0x00C1));
  EXPECT_EQ(std::string(buf.data(), 4), "00C1");
  // Writes places 6 and 7 only. The result below still has 00 in places 4 and 5 from the dword
  // stored first, which shows that the shorter stores leave the rest of the buffer alone.
  ASSERT_TRUE(StoreByteHex(std::span(buf).subspan(6), 0x7F));
  EXPECT_EQ(std::string(buf.data(), 8), "00C1007F");
  EXPECT_FALSE(StoreDwordHex(std::span(buf).subspan(1), 1));
}

}  // namespace
}  // namespace melodar::doc
