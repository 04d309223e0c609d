/*
 * Checks the conversions between the bytes a document field stores and the text that is edited or
 * shown, for a Japanese and another font charset. Stored text ends at the first zero or at the end
 * of its field. With the Japanese charset a lead byte and its trail form one character; with the
 * other, a byte from the lead ranges is stored behind an 0x0E escape. The byte-level functions
 * come first, then DocTextCodec, which converts to and from Unicode and reports what it replaced
 * or cut.
 */
#include "platform/text/doc_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace melodar::platform {
namespace {

constexpr FontCharset kJp = FontCharset::ShiftJis;
constexpr FontCharset kOther = FontCharset::Other;

TEST(DocTextField, ReadsUpToFirstZeroAndNeverPastTheField) {
  struct Case {
    const char* name;
    std::string field;
    std::size_t expected_length;
  };
  // The explicit lengths keep the zeros in the strings. A field filled to its last byte has no
  // terminator, so its length is the full 40.
  const Case cases[] = {
      {"terminated", std::string("Sonata\0\0\0\0", 10), 6},
      {"all_zero", std::string(40, '\0'), 0},
      {"all_forty_used", std::string(40, 'T'), 40},
      {"zero_at_last_byte", std::string(39, 'T') + '\0', 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Heap copy of exactly the field: the sanitizer catches any read past it.
    std::vector<std::uint8_t> heap(c.field.begin(), c.field.end());
    EXPECT_EQ(DocTextField(std::span<const std::uint8_t>(heap)).size(), c.expected_length);
  }
}

TEST(DocTextField, FortyByteTitleIsNotJoinedWithTheBytesAfterIt) {
  // Header: 16 magic, 40 title with no terminator, then non-zero bytes where the reserved ones lie.
  std::string header = std::string("Vorna ver5.0 Dsc") + std::string(40, 'A') + "RESERVED";
  // The title takes bytes 16 to 55 and "RESERVED" follows at 56 with no zero between, so only the
  // length of the view can end it.
  std::string_view title = DocTextField(std::string_view(header).substr(16, 40));
  EXPECT_EQ(title, std::string(40, 'A'));
  DocTextCodec codec;
  EXPECT_EQ(codec.DecodeToUtf8(std::string_view(header).substr(16, 40), kJp), std::string(40, 'A'));
}

// One text put into a field: edit holds the bytes as typed, in the font's charset.
struct StoreCase {
  const char* name;
  std::string edit;
  FontCharset charset;
  std::size_t field_size;
  std::string stored;  // without the zero padding
};

// The escaped bytes lie in the Shift-JIS lead ranges 0x81-0x9F and 0xE0-0xFC; 0x80, 0xA0, 0xB1 and
// 0xFD lie outside and stay single. So "a", 0xE9, "b", 0xFC grows from 4 bytes to 6. The split
// literals keep a following letter from being read as part of the hex escape.
const StoreCase kStoreCases[] = {
    {"ascii", "Prelude", kOther, 40, "Prelude"},
    // Half-width katakana lie outside the lead ranges: stored as themselves.
    {"halfwidth_kana_other_font", "\xB1\xB2", kOther, 40, "\xB1\xB2"},
    {"lead_range_byte_escaped", "\x83", kOther, 40, "\x0E\x83"},
    {"upper_lead_range_escaped", "a\xE9" "b\xFC", kOther, 40, "a\x0E\xE9" "b\x0E\xFC"},
    {"above_lead_ranges_kept", "\xFD\xA0\x80", kOther, 40, "\xFD\xA0\x80"},
    {"kanji_japanese_font", "\x8A\xBF\x8E\x9A", kJp, 40, "\x8A\xBF\x8E\x9A"},
    {"ends_at_control_byte", "ab\ncd", kOther, 40, "ab"},
    // A two-byte character that would need bytes 40 and 41 ends the copy one byte early.
    {"pair_does_not_fit", std::string(39, 'x') + "\x8A\xBF", kJp, 40, std::string(39, 'x')},
    {"escape_does_not_fit", std::string(39, 'x') + "\x83", kOther, 40, std::string(39, 'x')},
    {"fills_exactly", std::string(38, 'x') + "\x8A\xBF", kJp, 40, std::string(38, 'x') + "\x8A\xBF"},
    {"cut_at_field_size", std::string(50, 'y'), kOther, 40, std::string(40, 'y')},
    {"lead_without_trail", "ab\x8A", kJp, 40, "ab"},
    {"lead_before_control", "ab\x8A\x0A" "c", kJp, 40, "ab"},
};

// The result has exactly the field size, whether the text was shorter or cut. A pair or an escape
// is stored whole or not at all: after 39 x's only one byte is left, so it stays zero.
TEST(DocTextEdit, EditTextToDocTextStoresByFontCharset) {
  for (const StoreCase& c : kStoreCases) {
    SCOPED_TRACE(c.name);
    std::string field = EditTextToDocText(c.edit, c.field_size, c.charset);
    ASSERT_EQ(field.size(), c.field_size);
    std::string padded = c.stored;
    padded.resize(c.field_size, '\0');
    EXPECT_EQ(field, padded);
  }
}

// A unit the font cannot show becomes a single 0x7F, however many bytes it takes: 0x8A 0xBF "c" in
// the other font gives 0x7F "c". An escape or lead with nothing after it does the same.
TEST(DocTextEdit, DocTextToEditTextShowsWhatTheFontCan) {
  struct Case {
    const char* name;
    std::string stored;
    FontCharset charset;
    std::string shown;
  };
  const Case cases[] = {
      {"escape_in_other_font", "a\x0E\x83" "b", kOther, "a\x83" "b"},
      {"escape_in_japanese_font", "a\x0E\x83" "b", kJp, "a\x7F" "b"},
      {"kanji_in_japanese_font", "\x8A\xBF", kJp, "\x8A\xBF"},
      {"kanji_in_other_font", "\x8A\xBF" "c", kOther, "\x7F" "c"},
      {"halfwidth_kana", "\xB1", kOther, "\xB1"},
      {"stops_at_zero", std::string("ab\0cd", 5), kOther, "ab"},
      {"truncated_lead", "a\x8A", kJp, "a\x7F"},
      {"lone_escape", "\x0E", kOther, "\x7F"},
      {"escape_before_zero", std::string("\x0E\0x", 3), kOther, "\x7F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DocTextToEditText(c.stored, c.charset), c.shown);
  }
}

// The three high bytes after "Allegro " are all in the lead ranges, so the stored form takes 8 + 3
// * 2 = 14 bytes, and the escapes must vanish again on the way back. In 0x81 0x40 the trail is an
// ASCII code and must stay with its lead.
TEST(DocTextEdit, EditTextSurvivesTheStoredForm) {
  const std::pair<std::string, FontCharset> texts[] = {
      {"Allegro \xE9\x85\x9F", kOther}, {"\xB1\xB2 \x8A\xBF", kJp}, {"", kOther}, {"\x81\x40", kJp}};
  for (const auto& [edit, charset] : texts) {
    EXPECT_EQ(DocTextToEditText(EditTextToDocText(edit, 40, charset), charset), edit);
  }
}

// Pairs a Unicode text with its stored bytes; the tests below use it for both directions or for
// decoding alone.
struct UnicodeCase {
  const char* name;
  std::string utf8;
  FontCharset charset;
  std::string stored;
};

// In Windows-1252, é is 0xE9 and needs the escape, while Ü (0xDC) and € (0x80) lie outside the
// lead ranges and do not. The wave dash row fixes 0x81 0x60 to the full-width tilde, as
// Microsoft's code page 932 maps it; other Shift-JIS tables give a different character.
const UnicodeCase kUnicodeRoundTrips[] = {
    {"latin_accent_escaped", "café", kOther, "caf\x0E\xE9"},
    {"umlaut_outside_lead_ranges", "Über", kOther, "\xDC" "ber"},
    {"ellipsis_and_quotes", "…“x”", kOther, "\x0E\x85\x0E\x93x\x0E\x94"},
    {"euro_not_a_lead", "€5", kOther, "\x80" "5"},
    {"katakana", "カナ", kJp, "\x83\x4A\x83\x69"},
    {"halfwidth_kana", "ｶﾅ", kJp, "\xB6\xC5"},
    {"wave_dash", "～", kJp, "\x81\x60"},
    {"mixed_japanese", "第1楽章", kJp, "\x91\xE6" "1\x8A\x79\x8F\xCD"},
};

TEST(DocTextUnicode, RoundTripsThroughStoredForm) {
  DocTextCodec codec;
  ASSERT_TRUE(codec.valid());
  for (const UnicodeCase& c : kUnicodeRoundTrips) {
    SCOPED_TRACE(c.name);
    EncodeResult e = codec.EncodeUtf8(c.utf8, c.charset);
    EXPECT_EQ(e.bytes, c.stored);
    EXPECT_TRUE(e.lossless());
    // Decodes the expected bytes rather than the encoder's output, so an error made alike in both
    // directions cannot cancel out.
    EXPECT_EQ(codec.DecodeToUtf8(c.stored, c.charset), c.utf8);
  }
}

// The escape and the byte after it are skipped together. In 0x0E 0x83 0x8A 0xBF this leaves the
// kanji intact; if only 0x0E were skipped, 0x83 would pair with 0x8A and the kanji would be lost.
TEST(DocTextUnicode, UnitsTheFontCannotShowDecodeToReplacement) {
  DocTextCodec codec;
  const UnicodeCase cases[] = {
      {"kanji_in_other_font", "a\uFFFD" "b", kOther, "a\x8A\xBF" "b"},
      {"escape_in_japanese_font", "a\uFFFD" "b", kJp, "a\x0E\x83" "b"},
      {"lone_escape", "\uFFFD", kJp, "\x0E"},
      {"truncated_lead_japanese", "x\uFFFD", kJp, "x\x8A"},
      {"truncated_lead_other", "x\uFFFD", kOther, "x\x8A"},
      {"stops_at_zero", "ab", kJp, std::string("ab\0\x8A\xBF", 5)},
      {"escape_then_kanji_jp", "\uFFFD漢", kJp, "\x0E\x83\x8A\xBF"},
  };
  for (const UnicodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(codec.DecodeToUtf8(c.stored, c.charset), c.utf8);
  }
}

// ÿ is 0xFF in Windows-1252, the byte that closes a lyric line, so it is replaced and counted. A
// control character ends the text instead, and what is cut off there does not count as replaced.
TEST(DocTextUnicode, EncodingNeverWritesBytesThatEndTexts) {
  DocTextCodec codec;
  struct Case {
    const char* name;
    std::string utf8;
    FontCharset charset;
    std::string stored;
    std::size_t replaced;
  };
  const Case cases[] = {
      {"y_diaeresis_would_end_a_lyric_line", "\xC3\xBF", kOther, "?", 1},
      {"tab_ends_the_text", "a\tb", kOther, "a", 0},
      {"newline_ends_the_text", "漢\n字", kJp, "\x8A\xBF", 0},
      {"kanji_in_other_font", "漢", kOther, "?", 1},
      {"accent_in_japanese_font", "é", kJp, "?", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncodeResult e = codec.EncodeUtf8(c.utf8, c.charset);
    EXPECT_EQ(e.bytes, c.stored);
    EXPECT_EQ(e.replaced, c.replaced);
  }
  // The UTF-16 functions have to use the same stored form as the UTF-8 ones.
  EXPECT_EQ(codec.EncodeUtf16(u"caf\u00E9", kOther).bytes, "caf\x0E\xE9");
  EXPECT_EQ(codec.DecodeToUtf16("caf\x0E\xE9", kOther), u"caf\u00E9");
}

// Filling all 40 bytes is not a truncation; losing any character is. After 39 letters a two-byte
// character does not fit, so the last byte stays zero and truncated is set, while after 38 it fits
// exactly.
TEST(DocTextUnicode, FieldKeepsWholeCharactersOnly) {
  DocTextCodec codec;
  struct Case {
    const char* name;
    std::string utf8;
    FontCharset charset;
    std::string stored;  // without padding
    bool truncated;
  };
  const Case cases[] = {
      {"forty_ascii_no_terminator", std::string(40, 'a'), kOther, std::string(40, 'a'), false},
      {"kanji_needs_bytes_40_41", std::string(39, 'a') + "漢", kJp, std::string(39, 'a'), true},
      {"escape_needs_bytes_40_41", std::string(39, 'a') + "é", kOther, std::string(39, 'a'), true},
      {"kanji_fits_38_39", std::string(38, 'a') + "漢", kJp, std::string(38, 'a') + "\x8A\xBF", false},
      {"too_long", std::string(41, 'b'), kOther, std::string(40, 'b'), true},
      {"empty", "", kJp, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncodeResult e = codec.EncodeField(c.utf8, 40, c.charset);
    ASSERT_EQ(e.bytes.size(), 40u);
    std::string padded = c.stored;
    padded.resize(40, '\0');
    EXPECT_EQ(e.bytes, padded);
    EXPECT_EQ(e.truncated, c.truncated);
  }
}

}  // namespace
}  // namespace melodar::platform
