/*
 * Checks conversion between UTF-8 and UTF-16 in both directions, including malformed input, which
 * comes out as U+FFFD without losing the valid text around it.
 */
#include <gtest/gtest.h>

#include "platform/gfx/canvas.h"

namespace melodar::platform {
namespace {

struct Utf8Case {
  std::string utf8;
  std::u16string utf16;
};

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, Converts) { EXPECT_EQ(Utf8ToUtf16(GetParam().utf8), GetParam().utf16); }

// The number of U+FFFD depends on the damage: the two bytes of the cut-off sequence give two,
// while the two-byte overlong form and the three-byte surrogate give one each.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8Test,
    ::testing::Values(Utf8Case{"", u""}, Utf8Case{"Fine", u"Fine"}, Utf8Case{"ＭＳ Ｐ明朝", u"ＭＳ Ｐ明朝"},
                      Utf8Case{"\xF0\x9D\x84\x9E", u"\U0001D11E"},          // outside the BMP: a pair
                      Utf8Case{"a\xFF" "b", u"a\uFFFD" "b"},                // stray byte
                      Utf8Case{"\xE6\x98", u"\uFFFD\uFFFD"},                // cut-off sequence
                      Utf8Case{"\xC0\xAF", u"\uFFFD"},                      // overlong form
                      Utf8Case{"\xED\xA0\x80", u"\uFFFD"}));              // encoded surrogate

TEST(Utf16ToUtf8, RoundTripsAndReplacesLoneSurrogates) {
  const std::u16string text = u"Ｐ明朝 \U0001D11E x";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
  // EF BF BD is U+FFFD in UTF-8.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t{0xD800})), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace melodar::platform
