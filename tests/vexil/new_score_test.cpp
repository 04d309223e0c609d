/*
 * Tests the blank-score builder by running it into a filled buffer and reading the finished
 * document back through its directory. Build passes the caller's overrides to
 * BuildNewScoreDocument and keeps only the bytes reported as written; SectionOf then cuts out
 * single sections. One small score is compared byte for byte with a document assembled here by
 * hand. The other tests check parts of the result: staff templates, key signatures, title, limits
 * and capacity. Offsets are little-endian and found through directory entries, so the helpers must
 * match the directory layout.
 */
#include "vexil/new_score.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/doc/validate.h"
#include "tests/vexil/expected_blocks.h"

namespace vexil {
namespace {

using namespace expected;

constexpr std::uint8_t kUnused = 255;

// Marks all 16 channels unused first, then sets the listed ones. Channels count from 1, so {2, 6}
// writes type 6 to byte 1. An empty list leaves no channel in use.
void SetTypes(NewScoreArg& a, std::initializer_list<std::pair<int, std::uint8_t>> used) {
  a.override_instruments = 1;
  std::memset(a.instrument_types, kUnused, 16);
  for (auto [ch, type] : used) a.instrument_types[ch - 1] = type;
}

struct Built {
  std::int32_t size = 0;
  Bytes doc;
};

// Takes the record by value, so the output pointer and capacity set here never reach the caller's
// copy. On refusal doc stays empty, and tests must check size before they index it.
Built Build(NewScoreArg a, std::size_t capacity = 0x200000) {
  Bytes out(capacity, 0xEE);
  a.output = out.data();
  a.capacity = static_cast<std::uint32_t>(out.size());
  Built b;
  b.size = BuildNewScoreDocument(out, OverridesFrom(a));
  if (b.size > 0) b.doc.assign(out.begin(), out.begin() + b.size);
  return b;
}

std::uint32_t U32At(const Bytes& d, std::size_t at) {
  // The top byte is widened to unsigned before the shift, because 0x80 or more shifted by 24 does
  // not fit a signed int.
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}
std::uint16_t U16At(const Bytes& d, std::size_t at) { return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8); }
// A group is 32 entries of 16 bytes, group 0 for the song and 1 to 16 for the channels. An index
// may run past 31: Entry(0, 544) is the same place as Entry(17, 0), the closing entry.
std::size_t Entry(int group, int index) { return 0x40 + 0x200 * group + 0x10 * index; }
Bytes SectionOf(const Bytes& d, int group, int index) {
  // Entries store no length, so a section ends where the next entry's section begins. For the last
  // one, row 31 of group 16, the closing entry supplies the end.
  const std::size_t e = Entry(group, index);
  return Bytes(d.begin() + U32At(d, e + 2), d.begin() + U32At(d, e + 16 + 2));
}

// --- The expected blank score, stated from the format description. ---

struct Row {
  int row;
  std::uint16_t type;
  std::int16_t height;
  std::uint16_t gap;
};

// The four rows that carry a type, height or gap in a one-staff group; the others stay zero.
std::vector<Row> OneStaffRows(std::uint16_t type) {
  return {{0, 0x4020, 0, 0}, {4, type, 0, 50}, {7, 0, 60, 0}, {20, 0x1000, 30, 50}};
}

Bytes TimedStream(std::uint32_t ticks) {
  Bytes b;
  Bytes groups;
  // Writes the ticks as a MIDI variable-length number, seven bits per byte with the highest group
  // first. The loop body runs at least once, so zero still gives one byte. 1,152 ticks is 9 × 128
  // + 0 and becomes 89 00.
  do {
    groups.insert(groups.begin(), static_cast<std::uint8_t>(ticks & 0x7F));
    ticks >>= 7;
  } while (ticks);
  // The high bit means that another byte follows, so the last group must not have it.
  for (std::size_t k = 0; k + 1 < groups.size(); ++k) groups[k] |= 0x80;
  b = groups;
  b.insert(b.end(), {0xFF, 0x2F, 0x00});
  return b;
}

Bytes BlankStaff(std::uint8_t clef, int num, int den, int measures) {
  Bytes s = {0xA4, 0x00, 0x00, 0xA0, clef, 0x40, 0x40, 0xA2, static_cast<std::uint8_t>(num),
             static_cast<std::uint8_t>(den)};
  // Each beat takes nine bytes and each bar line three: four measures of 3/4 need 10 + 4 × (3 × 9
  // + 3) + 1 = 131 bytes. The last bar line has 0x50 in place of 0x40. With zero measures only the
  // opening and the end byte remain.
  for (int m = 1; m <= measures; ++m) {
    for (int b = 0; b < num; ++b)
      s.insert(s.end(), {0xC0, 0x00, 0x40, 0x40, 0xD0, static_cast<std::uint8_t>(128 / den - 1), 0x20, 0x00, 0x40});
    s.insert(s.end(), {0xA4, static_cast<std::uint8_t>(m == measures ? 0x50 : 0x40), 0x00});
  }
  s.push_back(0xFF);
  return s;
}

// 3/4, four measures, a treble staff on channel 1 and a bass staff on channel 2.
Bytes ExpectedSmallScore() {
  const int num = 3, den = 4, measures = 4;
  Bytes d(0x2250 + 1024, 0);
  std::memcpy(d.data(), "Vorna ver5.0 Dsc", 16);
  // Song header.
  const std::size_t sh = 0x2250;
  const std::pair<std::size_t, std::uint8_t> bytes[] = {
      {0, 1}, {2, 3}, {3, 4}, {4, 120}, {5, 31}, {6, 4}, {0xA, 32}, {0xD, 2}, {0x10, 0xB8}, {0x11, 0x01},
      {0x12, 75}, {0x13, 64}, {0x14, 64}, {0x15, 4}, {0x16, 2}};
  // Lists only the non-zero bytes; the buffer starts as zeros. Offsets 2 and 3 hold the time
  // signature and 6 the measure count.
  for (auto [o, v] : bytes) d[sh + o] = v;
  for (int ch = 0; ch < 16; ++ch) {
    // Two tables of 16 eight-byte records, at 0x20 and 0xA0. The last four bytes of a record in
    // the first table number on across the channels: 3 to 6 for channel 1, 7 to 10 for channel 2.
    const std::size_t st = sh + 0x20 + 8 * ch;
    d[st] = ch == 0 ? 0 : ch == 1 ? 6 : kUnused;
    d[st + 2] = 6400 & 0xFF;
    d[st + 3] = 6400 >> 8;
    for (int k = 0; k < 4; ++k) d[st + 4 + k] = static_cast<std::uint8_t>(4 * ch + 3 + k);
    const std::uint8_t setup[] = {0xFE, 0, 0, 0, 100, 64, 40, 0};
    std::memcpy(&d[sh + 0xA0 + 8 * ch], setup, 8);
  }
  const int keymap[][3] = {{0, 45, 36}, {0, 47, 41}, {0, 48, 43}, {0, 50, 45}, {0, 52, 38}, {0, 53, 47},
                           {0, 55, 50}, {0, 64, 66}, {0, 65, 65}, {0, 69, 64}, {0, 71, 63}, {0, 72, 62},
                           {0, 76, 61}, {0, 77, 60}, {1, 41, 44}, {1, 52, 37}, {1, 55, 39}, {1, 57, 56},
                           {1, 59, 42}, {1, 60, 51}, {1, 64, 33}, {1, 65, 82}, {1, 69, 68}, {1, 71, 67},
                           {1, 72, 76}, {1, 74, 54}, {1, 76, 70}, {1, 79, 80}, {2, 59, 46}, {2, 64, 34},
                           {2, 79, 81}, {3, 62, 49}};
  // Each triple is a table of 128 bytes, an index in it and the value: {1, 41, 44} puts 44 at
  // 0x120 + 128 + 41. Positions not listed stay zero.
  for (auto& k : keymap) d[sh + 0x120 + 128 * k[0] + k[1]] = static_cast<std::uint8_t>(k[2]);

  // Directory types, heights and gaps.
  auto set = [&](std::size_t e, std::uint16_t type, std::int16_t h, std::uint16_t g) {
    // Leaves bytes 2 to 5 alone, because the section's offset is known only once the sections are
    // laid out.
    d[e] = type & 0xFF;
    d[e + 1] = type >> 8;
    d[e + 6] = static_cast<std::uint8_t>(h);
    d[e + 7] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(h) >> 8);
    d[e + 14] = g & 0xFF;
    d[e + 15] = g >> 8;
  };
  const std::uint16_t head[] = {0x5000, 0x4000, 0x4010, 0x5010};
  for (int i = 0; i < 4; ++i) set(Entry(0, i), head[i], 0, 0);
  // Unused channels get the same directory rows as used ones; only their staff sections differ.
  // Channel 10 has its own staff type.
  for (int ch = 1; ch <= 16; ++ch)
    for (const Row& r : OneStaffRows(ch == 10 ? 0x2015 : 0x2005)) set(Entry(ch, r.row), r.type, r.height, r.gap);
  set(Entry(0, 544), 0xFFFF, 0, 0);

  // Sections in directory order.
  Bytes print = DefaultPrint();
  // Differs from the default print block in its first two bytes; channels 1 and 2 are the ones in
  // use here.
  print[0] = print[1] = 1;
  // 17 groups of 32 rows make 544 sections. Each starts as a lone end byte, so even a row with
  // nothing in it takes up one byte.
  std::vector<Bytes> sections(544, Bytes{0xFF});
  // Must be copied before the resize below, which cuts the song header off the end of d.
  sections[0] = Bytes(d.begin() + sh, d.end());
  // 96 ticks per beat is right only for quarter beats: 96 × 3 × 4 = 1,152.
  sections[1] = sections[2] = TimedStream(96 * num * measures);
  sections[3] = ExpectedSection(print);
  for (int ch = 1; ch <= 16; ++ch) sections[32 * ch] = TimedStream(96 * num * measures);
  sections[32 * 1 + 4] = BlankStaff(0, num, den, measures);
  sections[32 * 2 + 4] = BlankStaff(6, num, den, measures);

  // Back to header and directory alone, so that the loop can append every section, the song header
  // included, at its final offset.
  d.resize(0x2250);
  for (int i = 0; i < 544; ++i) {
    // The offset is taken before the append, so it points at the section's first byte.
    const std::uint32_t at = static_cast<std::uint32_t>(d.size());
    for (int k = 0; k < 4; ++k) d[Entry(0, i) + 2 + k] = static_cast<std::uint8_t>(at >> (8 * k));
    d.insert(d.end(), sections[i].begin(), sections[i].end());
  }
  const std::uint32_t len = static_cast<std::uint32_t>(d.size());
  for (int k = 0; k < 4; ++k) d[Entry(0, 544) + 2 + k] = static_cast<std::uint8_t>(len >> (8 * k));
  return d;
}

TEST(NewScore, SmallBlankScoreIsByteExact) {
  NewScoreArg a{};
  a.override_time = 1;
  a.time[0] = 3;
  a.time[1] = 4;
  a.override_measures = 1;
  a.measure_count = 4;
  SetTypes(a, {{1, 0}, {2, 6}});
  Built b = Build(a);
  const Bytes expected = ExpectedSmallScore();
  // Equal sizes are required first, which keeps the loop below inside both buffers and lets it
  // name the first differing offset.
  ASSERT_EQ(b.size, static_cast<std::int32_t>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(b.doc[i], expected[i]) << "first difference at offset 0x" << std::hex << i;
  EXPECT_TRUE(melodar::doc::ValidateDocument(b.doc).ok);
}

TEST(NewScore, DefaultDocumentHasTheDocumentedSkeleton) {
  Built b = Build(NewScoreArg{});
  ASSERT_GT(b.size, 0);
  auto v = melodar::doc::ValidateDocument(b.doc);
  EXPECT_TRUE(v.ok) << v.reason;
  EXPECT_EQ(U32At(b.doc, 0x40 + 2), 0x2250u);
  EXPECT_EQ(U32At(b.doc, Entry(0, 544) + 2), static_cast<std::uint32_t>(b.size));
  EXPECT_EQ(U16At(b.doc, 0x2250 + 6), 20);  // measures
  // Channels 1-10 have staves with the opening; 11-16 only EV_END.
  for (int ch = 1; ch <= 16; ++ch) {
    const Bytes staff = SectionOf(b.doc, ch, 4);
    if (ch <= 10) {
      ASSERT_GT(staff.size(), 10u) << ch;
      EXPECT_EQ(staff[0], 0xA4) << ch;
    } else {
      EXPECT_EQ(staff, Bytes{0xFF}) << ch;
    }
  }
}

struct TemplateCase {
  std::uint8_t type;
  int channel;
  std::vector<std::pair<int, std::pair<std::uint16_t, std::uint8_t>>> staves;  // row: type, clef
  std::vector<std::pair<int, std::int16_t>> spaces;                            // row: height
};

// The lowest staff is followed by a space of 60 and a staff above it by one of 50. Types 20 and
// 200 have no template of their own here: they expect one plain staff, with the percussion type
// and clef 6 on channel 10 and clef 0 elsewhere.
const TemplateCase kTemplates[] = {
    {0, 1, {{4, {0x2005, 0}}}, {{7, 60}}},
    {1, 1, {{4, {0x2005, 1}}}, {{7, 60}}},
    {2, 1, {{4, {0x2005, 2}}}, {{7, 60}}},
    {3, 1, {{4, {0x2005, 3}}}, {{7, 60}}},
    {4, 1, {{4, {0x2005, 4}}}, {{7, 60}}},
    {5, 1, {{4, {0x2005, 5}}}, {{7, 60}}},
    {6, 1, {{4, {0x2005, 6}}}, {{7, 60}}},
    {7, 1, {{4, {0x2105, 0}}, {8, {0x2305, 6}}}, {{7, 50}, {11, 60}}},
    {8, 10, {{4, {0x2015, 6}}}, {{7, 60}}},
    {9, 1, {{4, {0x2105, 0}}, {8, {0x2205, 3}}, {12, {0x2305, 6}}}, {{7, 50}, {11, 50}, {15, 60}}},
    {10, 10, {{4, {0x2015, 6}}, {8, {0x2015, 6}}}, {{7, 50}, {11, 60}}},
    {11, 10, {{4, {0x2011, 6}}}, {{7, 60}}},
    {12, 1, {{4, {0x3004, 0}}}, {{7, 60}}},
    {13, 1, {{4, {0x3005, 0}}}, {{7, 60}}},
    {14, 1, {{4, {0x3006, 0}}}, {{7, 60}}},
    {90, 10, {{4, {0x2015, 6}}, {5, {0x2815, 6}}}, {{7, 60}}},
    {91, 10, {{4, {0x2015, 6}}, {5, {0x2815, 6}}, {8, {0x2005, 6}}}, {{7, 50}, {11, 60}}},
    {20, 10, {{4, {0x2015, 6}}}, {{7, 60}}},
    {20, 3, {{4, {0x2005, 0}}}, {{7, 60}}},
    {200, 16, {{4, {0x2005, 0}}}, {{7, 60}}},
};

TEST(NewScore, EveryInstrumentTypeBuildsItsTemplate) {
  for (const TemplateCase& c : kTemplates) {
    SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " channel " << c.channel);
    NewScoreArg a{};
    a.override_key = 1;
    a.key[0] = 2;  // two flats
    a.key[1] = 2;
    SetTypes(a, {{c.channel, c.type}});
    Built b = Build(a);
    ASSERT_GT(b.size, 0);
    auto v = melodar::doc::ValidateDocument(b.doc);
    EXPECT_TRUE(v.ok) << v.reason;
    for (int row = 0; row < 32; ++row) {
      const std::size_t e = Entry(c.channel, row);
      std::uint16_t type = 0, gap = 0;
      std::int16_t height = 0;
      // -1 stands for a row without a staff, since 0 is a real clef value.
      int clef = -1;
      if (row == 0) type = 0x4020;
      if (row == 20) type = 0x1000, height = 30, gap = 50;
      for (auto& [r, tc] : c.staves)
        if (r == row) type = tc.first, gap = 50, clef = tc.second;
      for (auto& [r, h] : c.spaces)
        if (r == row) height = h;
      EXPECT_EQ(U16At(b.doc, e), type) << "row " << row;
      EXPECT_EQ(static_cast<std::int16_t>(U16At(b.doc, e + 6)), height) << "row " << row;
      EXPECT_EQ(U16At(b.doc, e + 14), gap) << "row " << row;
      const Bytes s = SectionOf(b.doc, c.channel, row);
      if (clef < 0) {
        // Row 0 holds the channel's timed stream, so it is the one row without a staff that may be
        // longer than the end byte.
        if (row != 0) {
          EXPECT_EQ(s, Bytes{0xFF}) << "row " << row;
        }
        continue;
      }
      // Opening: bar line with the group position, the clef, the key, the time.
      const bool five_line = (type & 0xF00F) == 0x2005;
      // The low two bits of the type's high byte: 0x2105 gives 1, 0x2205 gives 2, 0x2305 gives 3,
      // and 0x2005 and 0x2815 give 0. Types without five lines expect 0.
      const std::uint8_t conn = five_line ? (type >> 8 & 3) : 0;
      const bool perc = (type & 0xF070) == 0x2010;
      // Three bytes of bar line, four of clef, three of key and three for each of the two flats
      // make 16, so 17 keeps the reads below in range.
      ASSERT_GE(s.size(), 17u);
      EXPECT_EQ(Bytes(s.begin(), s.begin() + 10),
                (Bytes{0xA4, conn, 0x00, 0xA0, static_cast<std::uint8_t>(clef), 0x40, 0x40, 0xA5, 2, 2}))
          << "row " << row;
      EXPECT_EQ(s[12], perc ? 0 : 2) << "row " << row;  // accidental byte of the first flat
      EXPECT_EQ(s.back(), 0xFF);
      // The last bar line is the final one with the staff's connection.
      EXPECT_EQ(Bytes(s.end() - 4, s.end()), (Bytes{0xA4, static_cast<std::uint8_t>(0x50 | conn), 0x00, 0xFF}));
    }
  }
}

TEST(NewScore, KeySignaturesFollowTheClef) {
  NewScoreArg a{};
  a.override_key = 1;
  a.key[0] = 1;
  a.key[1] = 2;  // two sharps
  SetTypes(a, {{1, 0}, {2, 6}, {10, 8}});
  Built b = Build(a);
  ASSERT_GT(b.size, 0);
  const Bytes treble = SectionOf(b.doc, 1, 4), bass = SectionOf(b.doc, 2, 4), perc = SectionOf(b.doc, 10, 4);
  // After the three-byte key event comes one A1 event per accidental: position, then sign. Clef 6
  // places both sharps two lower than clef 0, 66 and 63 against 68 and 65. The percussion staff
  // keeps the clef 6 positions but has sign 0.
  EXPECT_EQ(Bytes(treble.begin() + 7, treble.begin() + 16), (Bytes{0xA5, 2, 1, 0xA1, 68, 1, 0xA1, 65, 1}));
  EXPECT_EQ(Bytes(bass.begin() + 7, bass.begin() + 16), (Bytes{0xA5, 2, 1, 0xA1, 66, 1, 0xA1, 63, 1}));
  EXPECT_EQ(Bytes(perc.begin() + 7, perc.begin() + 16), (Bytes{0xA5, 2, 1, 0xA1, 66, 0, 0xA1, 63, 0}));
}

TEST(NewScore, MeasureCountZeroGivesTheOpeningOnly) {
  NewScoreArg a{};
  a.override_measures = 1;
  a.measure_count = 0;
  SetTypes(a, {{1, 0}});
  Built b = Build(a);
  ASSERT_GT(b.size, 0);
  EXPECT_EQ(SectionOf(b.doc, 1, 4), (Bytes{0xA4, 0, 0, 0xA0, 0, 0x40, 0x40, 0xA2, 4, 4, 0xFF}));
  // A song of no length still has one delta byte, 0, before the end event.
  EXPECT_EQ(SectionOf(b.doc, 0, 1), (Bytes{0x00, 0xFF, 0x2F, 0x00}));
  EXPECT_TRUE(melodar::doc::ValidateDocument(b.doc).ok);
}

TEST(NewScore, TitleIsCopiedByWholeCharacters) {
  struct Case {
    const char* name;
    std::string title;
    std::string stored;
  };
  // A title has 40 bytes and ends early at a zero. A lead byte counts only with its second byte:
  // at byte 40, or right before a zero, it is dropped and not stored as half a character.
  const Case cases[] = {
      {"forty_single_bytes", std::string(40, 'A'), std::string(40, 'A')},
      {"lead_at_byte_40", std::string(39, 'A') + "\x8A", std::string(39, 'A')},
      {"pair_fits", std::string(38, 'A') + "\x8A\xBF", std::string(38, 'A') + "\x8A\xBF"},
      {"lead_before_zero", std::string("ab\x8A\0cd", 6), "ab"},
      {"stops_at_zero", std::string("ab\0cd", 5), "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScoreArg a{};
    a.override_title = 1;
    // No terminator is copied; the record starts zeroed, so shorter titles end by themselves.
    std::memcpy(a.title, c.title.data(), c.title.size());
    Built b = Build(a);
    ASSERT_GT(b.size, 0);
    std::string stored = c.stored;
    stored.resize(40, '\0');
    EXPECT_EQ(std::string(b.doc.begin() + 16, b.doc.begin() + 56), stored);
  }
}

TEST(NewScore, RefusesWhatNoStreamCanHold) {
  struct Case {
    const char* name;
    std::uint8_t num, den, key_kind, key_count;
    std::uint16_t measures;
  };
  // Each case has one value or combination out of range. The long song is 127 × 384 × 65,535
  // ticks, about 3.2 billion, while a four-byte MIDI delta ends at 268,435,455. By BlankStaff's
  // layout the long staff would need 10 + 200 × (100 × 9 + 3) + 1 = 180,611 bytes.
  const Case cases[] = {
      {"denominator_0", 4, 0, 1, 0, 4},
      {"denominator_128", 4, 128, 1, 0, 4},
      {"denominator_200", 4, 200, 1, 0, 4},
      {"numerator_0", 0, 4, 1, 0, 4},
      {"numerator_128", 128, 4, 1, 0, 4},
      {"eight_sharps", 4, 4, 1, 8, 4},
      {"key_kind_4", 4, 4, 4, 1, 4},
      {"song_too_long_for_a_delta", 127, 1, 1, 0, 65535},
      {"staff_too_long_for_a_section", 100, 4, 1, 0, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScoreArg a{};
    a.override_time = a.override_key = a.override_measures = 1;
    a.time[0] = c.num;
    a.time[1] = c.den;
    a.key[0] = c.key_kind;
    a.key[1] = c.key_count;
    a.measure_count = c.measures;
    EXPECT_EQ(Build(a).size, VEXIL_FAILED);
  }
  NewScoreArg none{};
  SetTypes(none, {});
  EXPECT_EQ(Build(none).size, VEXIL_FAILED) << "no channel in use";
}

TEST(NewScore, CapacityKeeps128BytesSpare) {
  NewScoreArg a{};
  SetTypes(a, {{1, 0}});
  const Built full = Build(a);
  ASSERT_GT(full.size, 0);
  // The builder wants 128 bytes beyond the document itself, so this is the smallest capacity that
  // works and one byte less is refused. A change in the spare amount must be made here too.
  const std::size_t need = static_cast<std::size_t>(full.size) + 128;
  EXPECT_EQ(Build(a, need).size, full.size);
  EXPECT_EQ(Build(a, need - 1).size, VEXIL_FAILED);
  EXPECT_EQ(Build(a, 9936).size, VEXIL_FAILED);
  EXPECT_EQ(Build(a, 100).size, VEXIL_FAILED);
  EXPECT_EQ(Build(a, 0).size, VEXIL_FAILED);
}

}  // namespace
}  // namespace vexil
