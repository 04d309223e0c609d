#include "platform/text/text_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>

namespace melodar::platform {
namespace {

class TextCodecTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(cp932.valid()) << "glibc lacks the CP932 table"; }
  TextCodec cp932{LegacyEncoding::Cp932};
};

struct RoundTrip {
  const char* name;
  std::string bytes;
  std::string utf8;
};

// Both directions agree: these are the characters whose CP932 form is unique.
const RoundTrip kRoundTrips[] = {
    {"ascii", "Score 1: a/b", "Score 1: a/b"},
    // CP932 keeps backslash and tilde where SHIFT_JIS has yen and overline.
    {"backslash_tilde", "\x5C\x7E", "\\~"},
    {"halfwidth_kana", "\xA1\xB1\xB2\xDD\xDF", "｡ｱｲﾝﾟ"},
    {"kanji", "\x8A\xBF\x8E\x9A\x88\x9F\xEA\xA4", "漢字亜熙"},
    {"hiragana_katakana", "\x82\xA0\x83\x41", "あア"},
    // Row 1 characters that SHIFT_JIS maps to other code points.
    {"wave_dash", "\x81\x60", "～"},
    {"minus", "\x81\x7C", "－"},
    {"cent_pound_not", "\x81\x91\x81\x92\x81\xCA", "￠￡￢"},
    {"fullwidth_backslash", "\x81\x5F", "＼"},
    {"parallel", "\x81\x61", "∥"},
    // NEC special characters (row 13) and IBM extensions.
    {"nec_row13", "\x87\x40\x87\x54\x87\x82", "①Ⅰ№"},
    {"ibm_extension", "\xFA\x40\xFA\x5C\xFC\x4B", "ⅰ纊黑"},
    {"user_defined_area", "\xF0\x40", "\xEE\x80\x80"},
    {"mixed", "Op.\x82\x50 \xB2", "Op.１ ｲ"},
    {"empty", "", ""},
};

TEST_F(TextCodecTest, RoundTripsBothWays) {
  for (const RoundTrip& c : kRoundTrips) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cp932.DecodeToUtf8(c.bytes), c.utf8);
    EncodeResult e = cp932.EncodeUtf8(c.utf8);
    EXPECT_EQ(e.bytes, c.bytes);
    EXPECT_TRUE(e.lossless());
  }
}

struct OneWay {
  const char* name;
  std::string bytes;
  std::string utf8;
};

// Bytes that decode but are not what encoding gives back, and bytes that do not decode.
const OneWay kDecodes[] = {
    // NEC-selected IBM extensions duplicate the IBM ones; encoding picks the IBM form.
    {"nec_selected_ibm", "\xED\x40\xEE\xEF", "纊ⅰ"},
    // Row 13 duplicates of row 2 symbols.
    {"row13_duplicates", "\x87\x90\x87\x9A", "≒∵"},
    {"lone_80_a0", "\x80\xA0", "\uFFFD\uFFFD"},
    {"fd_fe_ff", "\xFD\xFE\xFF", "\uFFFD\uFFFD\uFFFD"},
    {"truncated_lead_at_end", "A\x81", "A\uFFFD"},
    {"truncated_lead_only", "\xE0", "\uFFFD"},
    // A broken pair never swallows the ASCII byte after the lead.
    {"lead_then_space", "\x81\x20" "B", "\uFFFD B"},
    {"lead_then_newline", "\x88\x0A", "\uFFFD\n"},
    {"unassigned_pair_ascii_trail", "\x85\x41", "\uFFFD" "A"},
    {"unassigned_pair_high_trail", "\x85\x90" "x", "\uFFFDx"},
    {"lead_then_lead", "\x81\x81\x81", "＝\uFFFD"},
    {"decoding_goes_on", "\xFF\x8A\xBF\xFF" "a", "\uFFFD漢\uFFFD" "a"},
};

TEST_F(TextCodecTest, DecodesEveryByteAndReplacesBadOnes) {
  for (const OneWay& c : kDecodes) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cp932.DecodeToUtf8(c.bytes), c.utf8);
  }
}

TEST_F(TextCodecTest, EncodesDuplicatesToTheirPreferredForm) {
  const OneWay cases[] = {
      {"ibm_over_nec_selected", "\xFA\x5C\xFA\x40", "纊ⅰ"},
      {"row2_over_row13", "\x81\xE0\x81\xE6", "≒∵"},
  };
  for (const OneWay& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cp932.EncodeUtf8(c.utf8).bytes, c.bytes);
  }
}

TEST_F(TextCodecTest, UnencodableCharactersBecomeQuestionMarks) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string bytes;
    std::size_t replaced;
  };
  const Case cases[] = {
      {"latin_accent", "caf\xC3\xA9", "caf?", 1},
      {"emoji", "a\xF0\x9F\x98\x80" "b", "a?b", 1},
      {"hangul", "\xED\x95\x9C\x8A", "??", 2},  // a valid syllable then a stray continuation
      {"truncated_utf8", "\xE6\xBC", "?", 1},
      {"surrogate_in_utf8", "\xED\xA0\x80", "?", 1},
      {"overlong", "\xC0\xAF", "??", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncodeResult e = cp932.EncodeUtf8(c.utf8);
    EXPECT_EQ(e.bytes, c.bytes);
    EXPECT_EQ(e.replaced, c.replaced);
  }
}

TEST_F(TextCodecTest, Utf16Forms) {
  EXPECT_EQ(cp932.DecodeToUtf16("\x8A\xBF" "a\xB1"), u"漢aｱ");
  EXPECT_EQ(cp932.EncodeUtf16(u"漢aｱ").bytes, "\x8A\xBF" "a\xB1");
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  EncodeResult e = cp932.EncodeUtf16(lone);
  EXPECT_EQ(e.bytes, "a?b");
  EXPECT_EQ(e.replaced, 1u);
  EXPECT_EQ(Utf32ToUtf16(U"\U0001F600"), u"\U0001F600");
  EXPECT_EQ(Utf16ToUtf32(u"\U0001F600"), U"\U0001F600");
}

TEST_F(TextCodecTest, Cp1252ForOtherFonts) {
  TextCodec latin(LegacyEncoding::Cp1252);
  ASSERT_TRUE(latin.valid());
  EXPECT_EQ(latin.DecodeToUtf8("caf\xE9 \x80 \x85"), "café € …");
  EXPECT_EQ(latin.EncodeUtf8("café € …").bytes, "caf\xE9 \x80 \x85");
  EXPECT_EQ(latin.DecodeToUtf8("\x81"), "\uFFFD");  // unassigned in the Windows table
}

TEST_F(TextCodecTest, RandomBytesNeverStopDecoding) {
  std::mt19937 rng(932);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(rng() % 40, '\0');
    for (char& b : bytes) b = static_cast<char>(rng() % 256);
    std::u32string text = cp932.Decode(bytes);
    ASSERT_LE(text.size(), bytes.size());
    ASSERT_EQ(text.empty(), bytes.empty());
    // Whatever decodes encodes again, losing only the replacement characters.
    std::size_t replacements = std::count(text.begin(), text.end(), kReplacementChar);
    EXPECT_EQ(cp932.Encode(text).replaced, replacements);
  }
}

// Python's cp932 codec is an independent implementation of the same Microsoft table.
TEST_F(TextCodecTest, EveryPairDecodesAsPythonCp932) {
  const char* python = "/usr/bin/python3";
  if (!std::filesystem::exists(python)) GTEST_SKIP() << "no /usr/bin/python3";
  const std::string cmd = std::string(python) +
      " -c \"import sys\n"
      "for l in list(range(0x81,0xa0))+list(range(0xe0,0xfd)):\n"
      " for t in range(0x40,0xfd):\n"
      "  try: u=bytes([l,t]).decode('cp932'); print(l*256+t, ord(u))\n"
      "  except UnicodeDecodeError: print(l*256+t, -1)\"";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::map<int, long> expected;
  int code = 0;
  long cp = 0;
  while (std::fscanf(pipe, "%d %ld", &code, &cp) == 2) expected[code] = cp;
  ASSERT_EQ(pclose(pipe), 0);
  ASSERT_EQ(expected.size(), 60u * 189u);

  std::size_t mapped = 0;
  for (auto [pair, want] : expected) {
    const std::string bytes{static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF)};
    std::u32string got = cp932.Decode(bytes);
    if (want < 0) {
      ASSERT_FALSE(got.empty()) << std::hex << pair;
      EXPECT_EQ(got[0], kReplacementChar) << std::hex << pair;
      continue;
    }
    ++mapped;
    ASSERT_EQ(got, std::u32string(1, static_cast<char32_t>(want))) << std::hex << pair;
    // Encoding gives a pair that decodes to the same character.
    EncodeResult e = cp932.Encode(got);
    EXPECT_TRUE(e.lossless()) << std::hex << pair;
    EXPECT_EQ(cp932.Decode(e.bytes), got) << std::hex << pair;
  }
  EXPECT_GT(mapped, 7000u);
}

}  // namespace
}  // namespace melodar::platform
