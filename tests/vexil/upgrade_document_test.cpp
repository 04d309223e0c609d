// Whole documents through each version step: directory, song header, header blocks and
// streams of the result, which must pass the document checks.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/doc/format.h"
#include "core/doc/validate.h"
#include "tests/vexil/upgrade_fixture.h"
#include "vexil/prop_bag.h"

namespace vexil::testing {
namespace {

using melodar::doc::ValidateDocument;
using melodar::testing::StreamBuilder;
using melodar::testing::TimedStreamBuilder;
using B = OldDocBuilder;

// A 5.0 document has 0x40 bytes of head, then 545 directory entries of 16 bytes, so the first
// section, the song header, starts at 0x40 + 16 * 545 = 0x2250. Entry 544 marks the end, which
// puts its offset field at 0x2242.
constexpr std::uint32_t kSh = 0x2250;

// Ids come back in stored order, so comparing them with a list also checks the order of the
// blocks. A section that does not parse records a failure here but does not stop the calling test.
std::vector<std::uint32_t> BlockIds(const Bytes& section) {
  PropBag bag;
  EXPECT_TRUE(bag.Read(section).has_value());
  std::vector<std::uint32_t> ids;
  for (const PropItem& p : bag.items()) ids.push_back(p.id);
  return ids;
}

std::vector<std::uint32_t> PartBlockIds() {
  std::vector<std::uint32_t> ids;
  // The part is the outer loop, giving 0x20110000, 0x30040000, 0x30050000, 0x30060000, then
  // 0x20110001 and so on. The 64 ids are compared in this order, so swapping the loops would fail
  // both 4.x tests.
  for (std::uint32_t n = 0; n < 16; ++n)
    for (std::uint32_t base : {0x20110000u, 0x30040000u, 0x30050000u, 0x30060000u}) ids.push_back(base + n);
  return ids;
}

// Runs an upgrade that has to succeed and checks what holds for any converted document, leaving
// the caller to look at the sections that matter to it.
Upgraded Checked(const Bytes& input) {
  Upgraded u = RunUpgrade(input);
  EXPECT_GT(u.result, 0);
  // RunUpgrade fills doc only for a positive result. Going on with an empty doc would read 16
  // bytes that are not there.
  if (u.result <= 0) return u;
  const auto v = ValidateDocument(u.doc);
  EXPECT_TRUE(v.ok) << v.reason;
  EXPECT_EQ(std::string(u.doc.begin(), u.doc.begin() + 16), "Vorna ver5.0 Dsc");
  EXPECT_EQ(U32(u.doc, 0x2242), static_cast<std::uint32_t>(u.result)) << "end entry holds the length";
  // The buffer starts out filled with 0xEE, so zeros after the document can only have been written
  // by the upgrade. The count must equal the whole remainder, 0x200000 less the document's length.
  EXPECT_EQ(std::count(u.out.begin() + u.result, u.out.end(), 0), static_cast<std::ptrdiff_t>(u.out.size() - u.doc.size()))
      << "output zeroed past the document";
  return u;
}

TEST(UpgradeDocument, CurrentDocumentNeedsNothing) {
  const Bytes current = melodar::testing::DocBuilder().Build();
  Upgraded u = RunUpgrade(current);
  EXPECT_EQ(u.result, 0);
  // Zero means nothing to do, and the caller keeps using its input: no copy is placed in the
  // output, which must still hold the fill byte throughout.
  EXPECT_EQ(u.out, Bytes(u.out.size(), kUntouched));
}

TEST(UpgradeDocument, FourOneBecomesFiveZero) {
  // One event of each length that changes: a two-byte step (D0 1F) and one with a third byte (D0
  // 1F 05). The note C1 40 00 is three bytes long and has to grow to four.
  const Bytes staff = {0xA0, 0x00, 0x40, 0x40, 0xC1, 0x40, 0x00, 0xD0, 0x1F, 0xD0, 0x1F, 0x05, 0xFF};
  const Bytes overlay = {0xC2, 0x40, 0x00, 0x01, 0xD0, 0x1F, 0xFF};
  const Bytes lyricist = melodar::testing::HeaderBlocksBuilder().Add(0x110, Bytes(40, 'x')).bytes();
  const Bytes channel = TimedStreamBuilder().Event(0, {0xB0, 0x07, 0x64}).EndAt(96).bytes();
  B b = B::Doc4x("Vorna ver4.1 Dsc");
  b.Title("Old song")
      .Entry(3, 0x0501, lyricist)
      .Entry(B::Index4x(1, 0), 0x0402, channel)
      .Entry(B::Index4x(1, 4), 0x0200, staff, 0, 50)
      .Entry(B::Index4x(1, 5), 0x0208, overlay, 0, 0)
      .Entry(B::Index4x(1, 20), 0x0100, {'l', 'a', 0xFF}, 30, 50)
      .HeaderByte(0, 0x04, 99);
  const Bytes input = b.Build();
  Upgraded u = Checked(input);
  const Bytes& d = u.doc;

  EXPECT_EQ(std::string(d.begin() + 0x10, d.begin() + 0x18), "Old song");
  // Outside the staves the old type moves up four bits: 0x0402 becomes 0x4020 and 0x0501 becomes
  // 0x5010. Staff types also gain a low digit of 5, and the 8 of 0x0208 moves to the third digit,
  // giving 0x2805.
  const std::pair<std::uint32_t, std::uint16_t> types[] = {
      {0, 0x5000}, {1, 0x4000}, {2, 0x4010}, {3, 0x5010}, {4, 0}, {B::Index4x(1, 0), 0x4020},
      {B::Index4x(1, 4), 0x2005}, {B::Index4x(1, 5), 0x2805}, {B::Index4x(1, 20), 0x1000}, {544, 0xFFFF}};
  for (auto [index, type] : types) EXPECT_EQ(TypeOf(d, index), type) << index;
  EXPECT_EQ(U32(d, EntryAt(0) + 2), kSh);
  EXPECT_EQ(U16(d, EntryAt(B::Index4x(1, 7)) + 6), 60) << "heights kept";
  // The last two arguments of Entry are the height, stored at byte 6 of the directory entry, and
  // the gap, stored at byte 14. The lyric line was given 30 and 50.
  EXPECT_EQ(U16(d, EntryAt(B::Index4x(1, 20)) + 14), 50) << "gaps kept";

  EXPECT_EQ(SectionOf(d, 0), b.ContentOf(0)) << "song header copied";
  EXPECT_EQ(d[kSh + 4], 99);
  EXPECT_EQ(SectionOf(d, B::Index4x(1, 0)), channel);
  // The note gains a zero after its third byte. The plain step D0 1F gains 20 00 40, while D0 1F
  // 05 keeps its 05 within 65 and gains only 00 40.
  EXPECT_EQ(SectionOf(d, B::Index4x(1, 4)), (Bytes{0xA0, 0x00, 0x40, 0x40, 0xC1, 0x40, 0x00, 0x00, 0xD0, 0x1F, 0x20, 0x00,
                                                   0x40, 0xD0, 0x1F, 0x65, 0x00, 0x40, 0xFF}));
  // The new byte goes in after the note's third byte, not at its end, so the old trailing 01 moves
  // one place along: C2 40 00 01 becomes C2 40 00 00 01.
  EXPECT_EQ(SectionOf(d, B::Index4x(1, 5)), (Bytes{0xC2, 0x40, 0x00, 0x00, 0x01, 0xD0, 0x1F, 0x20, 0x00, 0x40, 0xFF}));
  EXPECT_EQ(SectionOf(d, B::Index4x(1, 20)), (Bytes{'l', 'a', 0xFF}));

  std::vector<std::uint32_t> want = {0x110};
  for (std::uint32_t id : PartBlockIds()) want.push_back(id);
  EXPECT_EQ(BlockIds(SectionOf(d, 3)), want) << "the old list, then the part blocks";
}

TEST(UpgradeDocument, FourZeroScalesTempoAndGainsFontBlocks) {
  // The tempo is held as two 7-bit digits, low digit first: 40 00 is 64. Multiplied by 16 it is
  // 1024, or 8 * 128, and is written as 00 08.
  const Bytes staff = {0xA3, 0x1F, 0x40, 0x00, 0x40, 0x40, 0xC1, 0x40, 0x00, 0xD0, 0x1F, 0xFF};
  const Bytes arranger = melodar::testing::HeaderBlocksBuilder().Add(0x310, Bytes(40, 0)).bytes();
  B b = B::Doc4x("Vorna ver4.0 Dsc");
  b.Entry(3, 0x0501, arranger).Entry(B::Index4x(2, 4), 0x0201, staff, 0, 50);
  Upgraded u = Checked(b.Build());
  EXPECT_EQ(TypeOf(u.doc, B::Index4x(2, 4)), 0x2015);
  EXPECT_EQ(SectionOf(u.doc, B::Index4x(2, 4)),
            (Bytes{0xA3, 0x1F, 0x00, 0x08, 0x40, 0x40, 0xC1, 0x40, 0x00, 0x00, 0xD0, 0x1F, 0x20, 0x00, 0x40, 0xFF}))
      << "tempo 64 becomes 1024";
  // Three blocks are put in front of the document's own 0x310, and the part blocks follow it. The
  // 4.1 test expects no such leading blocks, so they belong to the step from 4.0.
  std::vector<std::uint32_t> want = {0x18, 0x10010, 0x10110, 0x310};
  for (std::uint32_t id : PartBlockIds()) want.push_back(id);
  EXPECT_EQ(BlockIds(SectionOf(u.doc, 3)), want);
}

// An old document with one part that plays: two quarters on its first staff.
B OldDocWithMusic(const std::string& magic) {
  // A D0 1F step lasts 96 ticks, so the first staff sets part 1 to 192. The event streams run up
  // to or past that point on purpose, to show where they are cut. Part 2 has a program change but
  // no music.
  B b = B::DocOld(magic);
  b.Title("Old")
      .Content(B::OldStaff(1, 0), {0xA0, 0x06, 0x92, 0xC0, 0xD0, 0x1F, 0xB0, 0xC1, 0x40, 0x01, 0xC8, 0x64, 0xD9, 0x44, 0x13,
                                   0xD0, 0x1F, 0xA4, 0x50, 0xFF})
      .Content(B::OldStaff(1, 1), {0xD0, 0x0F, 0xFF})
      .Content(B::OldChannelEvents(1), {0x00, 0xB0, 0x07, 0x64, 0x81, 0x40, 0x0A, 0x40, 0x00, 0xFF, 0x2F, 0x00})
      .Content(B::OldChannelEvents(2), {0x00, 0xC0, 0x05, 0x00, 0xFF, 0x2F, 0x00})
      .Content(1, {0x10, 0xF0, 0x02, 0x41, 0xF7, 0x82, 0x00, 0xF0, 0x02, 0x42, 0xF7, 0x00, 0xFF, 0x2F, 0x00})
      .Content(2, {0x00, 0xE1, 0x40, 0x60, 0x20, 0x83, 0x00, 0x10, 0x00, 0xFF, 0x2F, 0x00})
      .Content(B::OldLyric(1), {'l', 'a', 0xFF, 'x'});
  return b;
}

TEST(UpgradeDocument, TwoTwoIsRebuiltInTheCurrentLayout) {
  B b = OldDocWithMusic("Vorna ver2.2 Dsc");
  Upgraded u = Checked(b.Build());
  const Bytes& d = u.doc;
  const std::uint32_t g1 = 32;
  EXPECT_EQ(std::string(d.begin() + 0x10, d.begin() + 0x13), "Old");

  // Part 1 lasts 192 ticks (two quarters); so does the song.
  EXPECT_EQ(SectionOf(d, g1 + 0), (Bytes{0x00, 0xB0, 0x07, 0x64, 0x81, 0x40, 0xFF, 0x2F, 0x00})) << "cut at the part";
  // Part 2's program change sits at tick 0, which is already the end of a part of length 0, so
  // even that event is dropped and just the end of track is left.
  EXPECT_EQ(SectionOf(d, 2 * 32), (Bytes{0x00, 0xFF, 0x2F, 0x00})) << "an empty part lasts 0";
  // The first message is at tick 16 and the second at 16 + 256 = 272, beyond the song's 192. The
  // end of track therefore follows the first by 176 ticks, written as 81 30.
  EXPECT_EQ(SectionOf(d, 1), (Bytes{0x10, 0xF0, 0x02, 0x41, 0xF7, 0x81, 0x30, 0xFF, 0x2F, 0x00}));
  // The old stream gives values 40 at tick 0, 20 at 96 and 10 at 480, the last two by running
  // status. The result spells out a C0 status for each event, drops the third, and ends 96 ticks
  // after the second.
  EXPECT_EQ(SectionOf(d, 2), (Bytes{0x00, 0xC0, 0x40, 0x60, 0xC0, 0x20, 0x60, 0xFF, 0x2F, 0x00}));

  // The B0 before the second note goes away, and so do the separate C8 and D9 events after it:
  // their values now travel inside the note. C8 64 supplies the velocity, and the note's flag byte
  // turns from 01 to 41.
  EXPECT_EQ(SectionOf(d, g1 + 4),
            (Bytes{0xA0, 0x06, 0x40, 0x40, 0xC0, 0x01, 0x40, 0x40, 0xD0, 0x1F, 0x20, 0x00, 0x40, 0xC1, 0x40, 0x41, 0x00,
                   0x64, 0x00, 0x00, 0x30, 0xD0, 0x1F, 0x20, 0x00, 0x40, 0xA4, 0x50, 0x00, 0xFF}))
      << "velocity 100 and offset 48 in the note's tail";
  EXPECT_EQ(SectionOf(d, g1 + 8), (Bytes{0xD0, 0x0F, 0x20, 0x00, 0x40, 0xFF}));
  // Everything after the first FF of a lyric line is left behind, here the stray 'x'.
  EXPECT_EQ(SectionOf(d, g1 + 20), (Bytes{'l', 'a', 0xFF}));

  struct EntryWant {
    std::uint32_t row;
    std::uint16_t type, height, gap;
  };
  // The old staves 0 and 1 of the part land in rows 4 and 8, each with a gap of 40, and the lyric
  // line in row 20. Rows 7 and 11 have no type but still carry a height.
  const EntryWant entries[] = {{0, 0x4020, 0, 0}, {4, 0x2005, 0, 40}, {7, 0, 50, 0},  {8, 0x2005, 0, 40},
                               {11, 0, 60, 0},    {20, 0x1000, 30, 50}, {1, 0, 0, 0}, {24, 0, 0, 0}};
  for (const EntryWant& e : entries) {
    SCOPED_TRACE(e.row);
    EXPECT_EQ(TypeOf(d, g1 + e.row), e.type);
    EXPECT_EQ(U16(d, EntryAt(g1 + e.row) + 6), e.height);
    EXPECT_EQ(U16(d, EntryAt(g1 + e.row) + 14), e.gap);
  }
  EXPECT_EQ(SectionOf(d, g1 + 1), Bytes{0xFF});

  // Fonts, document defaults and part blocks; only part 1 is printed.
  const Bytes blocks = SectionOf(d, 3);
  // 64 of these are the part blocks, four for each of 16 parts. The other 18 are the fonts and
  // defaults, which an old document has no list of its own to supply.
  EXPECT_EQ(BlockIds(blocks).size(), 82u);
  PropBag bag;
  bag.Read(blocks);
  const PropItem* ps = bag.Find(0x20);
  // These two checks are fatal because the loop below dereferences the item and reads its first 16
  // bytes, one for each part.
  ASSERT_NE(ps, nullptr);
  ASSERT_EQ(ps->length(), 30u);
  for (int p = 0; p < 16; ++p) EXPECT_EQ(ps->data[p], p == 0 ? 1 : 0) << p;
}

struct SongHeaderCase {
  const char* name;
  std::string magic;
  std::uint8_t module;           // old byte 0x0C
  std::vector<std::pair<int, std::pair<std::uint8_t, std::uint8_t>>> setups;  // channel -> program, bank MSB
  std::vector<std::uint8_t> want_modules;  // channels 1-16
  std::uint16_t want_gate;       // of channel 1 (old value 1234)
};

TEST(UpgradeDocument, OldSongHeadersGainTheirCurrentFields) {
  const std::vector<std::uint8_t> all0(16, 0);
  // Module 1 gives channels 1-10 a 1 and channels 11-16 a 2. Under module 2 a bank of 127 counts
  // on channels 2 and 9 (giving 1) and on 11 (giving 2), but not on channel 1. Channel 10 goes by
  // its program instead: program 127 gives 1, while bank 127 with program 0 gives 0.
  const SongHeaderCase cases[] = {
      {"2.2 module 0", "Vorna ver2.2 Dsc", 0, {}, all0, 1234},
      {"2.1 gates become 6400", "Vorna ver2.1 Dsc", 0, {}, all0, 6400},
      {"module 1", "Vorna ver2.2 Dsc", 1, {}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}, 1234},
      {"module 2 by banks and programs", "Vorna ver2.2 Dsc", 2,
       {{1, {0, 127}}, {2, {0, 127}}, {3, {0, 5}}, {9, {0, 127}}, {10, {127, 0}}, {11, {0, 127}}, {12, {0, 1}}},
       {0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 2, 0, 0, 0, 0, 0}, 1234},
      {"module 2, drum channel by program only", "Vorna ver2.2 Dsc", 2, {{10, {0, 127}}}, all0, 1234},
      {"unknown module byte", "Vorna ver2.2 Dsc", 7, {}, all0, 1234},
  };
  for (const SongHeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    B b = B::DocOld(c.magic);
    b.HeaderByte(0, 0x0C, c.module);
    for (int ch = 1; ch <= 16; ++ch) {
      b.HeaderByte(0, 0x20 + 8 * (ch - 1) + 2, 1234 & 0xFF).HeaderByte(0, 0x20 + 8 * (ch - 1) + 3, 1234 >> 8);
      b.HeaderByte(0, 0xA0 + 8 * (ch - 1) + 7, 55);  // chorus send
    }
    // Old types 0 to 5 go to channels 1 to 6, one each, so a single conversion covers the mapping
    // checked below: 0, 3, 6, 7, 8, and 255 for type 5.
    for (int ch = 1; ch <= 6; ++ch) b.HeaderByte(0, 0x20 + 8 * (ch - 1), static_cast<std::uint8_t>(ch - 1));
    for (auto [ch, pb] : c.setups)
      b.HeaderByte(0, 0xA0 + 8 * (ch - 1) + 1, pb.first).HeaderByte(0, 0xA0 + 8 * (ch - 1) + 2, pb.second);
    Upgraded u = Checked(b.Build());
    const Bytes h = SectionOf(u.doc, 0);
    // The old header is shorter than this and is extended to 1024 bytes. The check is fatal
    // because the lines below index up to 0x33F and build a range from 0x340.
    ASSERT_EQ(h.size(), 1024u);
    EXPECT_EQ(h[0x0D], 2);
    EXPECT_EQ(h[0x15], 4);
    EXPECT_EQ(h[0x16], 2);
    EXPECT_EQ(h[0x0C], c.module) << "the old byte stays";
    EXPECT_EQ(U16(h, 0x20 + 2), c.want_gate);
    const std::uint8_t want_types[] = {0, 3, 6, 7, 8, 255};
    for (int ch = 1; ch <= 6; ++ch) EXPECT_EQ(h[0x20 + 8 * (ch - 1)], want_types[ch - 1]) << ch;
    for (int ch = 1; ch <= 16; ++ch) {
      EXPECT_EQ(h[0xA0 + 8 * (ch - 1) + 6], 40) << ch;
      // The 55 put here before the upgrade must be gone; a plain copy of the old setup bytes would
      // leave it.
      EXPECT_EQ(h[0xA0 + 8 * (ch - 1) + 7], 0) << ch;
      EXPECT_EQ(h[0x330 + ch - 1], c.want_modules[ch - 1]) << ch;
      EXPECT_EQ(h[0x320 + ch - 1], 0) << ch;
    }
    // The module bytes end at 0x33F, so from 0x340 on the header is padding and has to be zero.
    EXPECT_EQ(Bytes(h.begin() + 0x340, h.end()), Bytes(1024 - 0x340, 0));
  }
}

TEST(UpgradeDocument, ThreeOneKeepsItsSongHeaderAndNotes) {
  B b = OldDocWithMusic("Vorna ver3.1 Dsc");
  // This is the last byte of a 1024-byte header. A 3.1 header already has the full size, so the
  // marker shows that it is copied to its end and not rebuilt like a 2.x one.
  b.HeaderByte(0, 0x3FF, 0x5A);
  Upgraded u = Checked(b.Build());
  EXPECT_EQ(SectionOf(u.doc, 0), b.ContentOf(0));
  // 3.1 notes are copied: the tie prefix is dropped, the flags and old events stay.
  EXPECT_EQ(SectionOf(u.doc, 32 + 4),
            (Bytes{0xA0, 0x06, 0x40, 0x40, 0xC0, 0x01, 0x40, 0x40, 0xD0, 0x1F, 0x20, 0x00, 0x40, 0xC1, 0x40, 0x01, 0x00,
                   0xC8, 0x64, 0xD9, 0x44, 0x13, 0xD0, 0x1F, 0x20, 0x00, 0x40, 0xA4, 0x50, 0x00, 0xFF}));
}

TEST(UpgradeDocument, TwoOneAndTwoTwoDifferOnlyInGates) {
  auto build = [](const std::string& magic) {
    B b = OldDocWithMusic(magic);
    // 1234 is 0x04D2 and the 6400 that 2.1 turns it into is 0x1900. Both bytes differ, which is
    // why exactly two differences are expected below.
    b.HeaderByte(0, 0x20 + 8 * 2 + 2, 0xD2).HeaderByte(0, 0x20 + 8 * 2 + 3, 0x04);  // channel 3: 1234
    return Checked(b.Build());
  };
  Upgraded a = build("Vorna ver2.1 Dsc");
  Upgraded b = build("Vorna ver2.2 Dsc");
  // The loop indexes both documents by the length of the first, so unequal sizes have to stop the
  // test here.
  ASSERT_EQ(a.doc.size(), b.doc.size());
  std::vector<std::size_t> differ;
  for (std::size_t i = 0; i < a.doc.size(); ++i)
    if (a.doc[i] != b.doc[i]) differ.push_back(i);
  EXPECT_EQ(differ.size(), 2u);
  // The gates are bytes 2 and 3 of each of the sixteen 8-byte channel records at 0x20 to 0x9F of
  // the song header.
  for (std::size_t i : differ) EXPECT_TRUE(i >= kSh + 0x20 && i < kSh + 0xA0 && (i - kSh - 0x20) % 8 >= 2 && (i - kSh - 0x20) % 8 < 4) << i;
}

TEST(UpgradeDocument, OutputFullIsReportedAndTheOutputUntouched) {
  const Bytes input = OldDocWithMusic("Vorna ver2.2 Dsc").Build();
  const std::int32_t size = RunUpgrade(input).result;
  ASSERT_GT(size, 0);
  for (std::size_t capacity : {std::size_t(size), std::size_t(size) + 1}) EXPECT_EQ(RunUpgrade(input, capacity).result, size);
  // One byte short, room for the head and directory alone, room for the magic alone, and nothing.
  // Each must give -3 without a partial document being left in the buffer.
  for (std::size_t capacity : {std::size_t(size) - 1, std::size_t(0x2250), std::size_t(16), std::size_t(0)}) {
    SCOPED_TRACE(capacity);
    Upgraded u = RunUpgrade(input, capacity);
    EXPECT_EQ(u.result, -3);
    EXPECT_EQ(u.out, Bytes(capacity, kUntouched));
  }
}

TEST(UpgradePartFile, TwoTwoBecomesThreeOne) {
  B b = B::PartFile22();
  b.Content(0, {0x00, 0xB0, 0x07, 0x64, 0x60, 0xB0, 0x0A, 0x40, 0x00, 0xFF, 0x2F, 0x00})
      .Content(1, {0xB1, 0xC1, 0x40, 0x02, 0xD0, 0x1F, 0xFF})
      .Content(2, {0xD0, 0x0F, 0xFF})
      .Content(3, {'l', 'a', 0xFF, 'z'});
  Bytes input = b.Build();
  // Scatters a pattern over the head beyond the directory, up to 8784 where the sections start, so
  // that a region cleared or moved by the upgrade shows in the comparison below.
  for (std::size_t i = 0x100; i < 8784; i += 97) input[i] = static_cast<std::uint8_t>(i);  // carried as they are
  Upgraded u = RunUpgrade(input, 0x200000, true);
  ASSERT_GT(u.result, 0);
  const Bytes& d = u.doc;
  EXPECT_EQ(std::string(d.begin(), d.begin() + 16), "Vorna ver3.1 Prt");
  EXPECT_EQ(Bytes(d.begin() + 16, d.begin() + 0x40), Bytes(input.begin() + 16, input.begin() + 0x40));
  EXPECT_EQ(Bytes(d.begin() + 0x100, d.begin() + 8784), Bytes(input.begin() + 0x100, input.begin() + 8784));
  EXPECT_EQ(U32(d, EntryAt(0) + 2), 8784u);
  EXPECT_EQ(SectionOf(d, 0), (Bytes{0x00, 0xB0, 0x07, 0x64, 0x60, 0xFF, 0x2F, 0x00})) << "cut at 96 ticks";
  // The prefix B1 is dropped and the flag byte 02 becomes 22. The step keeps its two bytes, since
  // the target is 3.1 and not the longer 5.0 form.
  EXPECT_EQ(SectionOf(d, 1), (Bytes{0xC1, 0x40, 0x22, 0xD0, 0x1F, 0xFF}));
  EXPECT_EQ(SectionOf(d, 2), (Bytes{0xD0, 0x0F, 0xFF}));
  EXPECT_EQ(SectionOf(d, 3), (Bytes{'l', 'a', 0xFF}));
  EXPECT_EQ(U32(d, EntryAt(4) + 2), static_cast<std::uint32_t>(u.result));

  // The 0x1000 bytes offered are fewer than the file's own length, yet the answer is 0 and not -3:
  // a file that is already current needs no room.
  Upgraded current = RunUpgrade(d, 0x1000, true);
  EXPECT_EQ(current.result, 0);
  EXPECT_EQ(current.out, Bytes(0x1000, kUntouched));
  EXPECT_EQ(RunUpgrade(d).result, -1) << "a part file is no document";
  EXPECT_EQ(RunUpgrade(OldDocWithMusic("Vorna ver2.2 Dsc").Build(), 0x200000, true).result, -1) << "nor the reverse";
}

}  // namespace
}  // namespace vexil::testing
