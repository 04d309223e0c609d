/*
 * Checks the conversion between staff steps and MIDI keys in both directions, the accidental to
 * show for a note, and the clefs in force on a staff and its neighbours. Most tests build a
 * document from raw events, locate one with Nth, compute a PitchContext there and hand it to the
 * conversions. The context gathers what precedes the event: clef, octave mark, key signature,
 * accidentals since the bar line, and the ticks by which neighbouring staves are followed. The
 * last test repeats this over random bytes.
 */
#include "core/doc/pitch.h"

#include <gtest/gtest.h>

#include <random>

#include "core/doc/directory.h"
#include "core/doc/score_stream.h"
#include "tests/support/doc_builder.h"

namespace melodar::doc {
namespace {

using testing::Bytes;
using testing::DocBuilder;
using testing::StreamBuilder;

const Pos kStaff = DirEntryAddress(1, 1, 0);
const Pos kBelow = DirEntryAddress(1, 2, 0);

// The position of the n-th event with this code in the staff.
Pos Nth(const Document& doc, Pos entry, uint8_t code, int n = 0) {
  const StreamView s = EntryStream(doc, entry);
  // SkipEvent stays put on EV_END, so the loop itself has to stop there. n falls only when the
  // code matches, because && stops early; n = 0 therefore means the first match.
  for (Pos p = s.begin(); s.At(p) != EV_END; p = SkipEvent(s, p))
    if (s.At(p) == code && n-- == 0) return p;
  // With too few matches the result is the end of the stream, and a context computed there covers
  // the whole staff.
  return s.end();
}

// A key signature as written on a staff of the given clef.
StreamBuilder& KeyFor(StreamBuilder& b, int clef, int count, int kind) {
  b.Raw({EV_KEY_SIGNATURE, static_cast<uint8_t>(count), static_cast<uint8_t>(kind)});
  // Kind 3 takes the flat order but writes naturals, so order and accidental are chosen
  // separately. Kind 1 writes sharps and kind 2 flats.
  const bool flats = kind == 2 || kind == 3;
  const uint8_t acc = kind == 1 ? ACC_SHARP : kind == 2 ? ACC_FLAT : ACC_NATURAL;
  for (int i = 0; i < count; ++i)
    b.Raw({EV_KEY_ACCIDENTAL, static_cast<uint8_t>((flats ? kFlatOrderSteps : kSharpOrderSteps)[i] + kClefKeyOffsets[clef]), acc});
  return b;
}

TEST(KeySpellingTable, BlocksFollowTheExamples) {
  // A key's block has 48 entries in four runs of 12, indexed by pitch class: sharp step, sharp
  // accidental, flat step, flat accidental. Block 0 is C major, blocks 1 to 7 add sharps and 8 to
  // 14 flats.
  for (int pc = 0; pc < 12; ++pc) {
    EXPECT_EQ(KeySpellingTable[pc], CMajorSpelling.sharp_step[pc]);
    EXPECT_EQ(KeySpellingTable[12 + pc], CMajorSpelling.sharp_accidental[pc]);
    EXPECT_EQ(KeySpellingTable[24 + pc], CMajorSpelling.flat_step[pc]);
    EXPECT_EQ(KeySpellingTable[36 + pc], CMajorSpelling.flat_accidental[pc]);
  }
  // The block for one sharp. Steps count from C = 0, so pitch class 5 is step 2 with a sharp
  // (E-sharp) in the sharp runs and step 3 with a natural (F) in the flat runs.
  const int32_t* g = &KeySpellingTable[48];
  EXPECT_EQ(g[5], 2);
  EXPECT_EQ(g[12 + 5], ACC_SHARP);
  EXPECT_EQ(g[6], 3);
  EXPECT_EQ(g[12 + 6], ACC_SHARP);
  EXPECT_EQ(g[24 + 5], 3);
  EXPECT_EQ(g[36 + 5], ACC_NATURAL);
  EXPECT_EQ(g[24 + 6], 3);
  EXPECT_EQ(g[36 + 6], ACC_SHARP);
  // Across the octave: C in seven sharps is B-sharp below, B in seven flats C-flat above.
  EXPECT_EQ(KeySpellingTable[7 * 48 + 0], -1);
  EXPECT_EQ(KeySpellingTable[7 * 48 + 12 + 0], ACC_SHARP);
  // Block 14 is seven flats. Step 7 is the C above, so pitch class 11 is written as that C with a
  // flat.
  EXPECT_EQ(KeySpellingTable[14 * 48 + 24 + 11], 7);
  EXPECT_EQ(KeySpellingTable[14 * 48 + 36 + 11], ACC_FLAT);
  for (int32_t v : KeySpellingTable) {
    EXPECT_GE(v, -1);
    EXPECT_LE(v, 7);
  }
}

// Every MIDI key written in every key signature reads back as itself, on both clefs, for the
// sharp and the flat spelling and for the spelling the key itself chooses.
TEST(PitchRoundTrip, EveryKeyInEveryKeySignature) {
  struct Sig {
    int count, kind;
  };
  // C major stands in the list once, then seven sharp and seven flat keys make 15, one for each
  // block of the spelling table.
  std::vector<Sig> sigs{{0, 0}};
  for (int n = 1; n <= 7; ++n) sigs.push_back({n, 1});
  for (int n = 1; n <= 7; ++n) sigs.push_back({n, 2});
  ASSERT_EQ(sigs.size(), 15u);
  for (int clef : {0, 3, 6}) {
    for (const Sig& sig : sigs) {
      SCOPED_TRACE(::testing::Message() << "clef " << clef << " key " << sig.count << "/" << sig.kind);
      StreamBuilder b;
      b.Clef(static_cast<uint8_t>(clef));
      KeyFor(b, clef, sig.count, sig.kind).N(0x40, 32).End();
      Document doc;
      DocBuilder().Staff(1, b).BuildInto(doc);
      const PitchContext ctx = ComputePitchContext(doc, kStaff, Nth(doc, kStaff, EV_NOTE));
      ASSERT_EQ(ctx.clef_base, ClefBaseSteps[clef]);
      ASSERT_EQ(ctx.key_count, sig.count);
      for (uint8_t mode : {0, 1, 2}) {
        for (int key = 0; key < 128; ++key) {
          auto written = MidiKeyToStep(ctx, key, kLinkOwn, mode);
          ASSERT_TRUE(written) << key;
          // The accidental goes back in with the step, so a spelling that departs from the key
          // signature still returns its own key. Step and accidental only have to name the same
          // sound; which spelling was chosen is not checked here.
          auto back = StepToMidiKey(ctx, written->step, kLinkOwn, written->accidental);
          ASSERT_TRUE(back) << key;
          ASSERT_EQ(*back, key) << "mode " << int(mode) << " step " << int(written->step) << " acc "
                                << int(written->accidental);
        }
      }
    }
  }
}

TEST(PitchContext, StepToMidiKeyExamples) {
  struct Case {
    const char* name;
    Bytes stream;
    int link;
    int step;
    uint8_t accidental;
    std::optional<uint8_t> key;
  };
  // Two rows need arithmetic. In treble, step 64 is key 71 and step 22 lies 42 steps or six
  // octaves lower, so 71 - 72 = -1 is refused. In the last row the key accidental stands on step
  // 20, 49 steps or seven octaves below 69; both are G, so its sharp raises 79 to 80.
  const Case cases[] = {
      {"treble middle line is B4", StreamBuilder().Clef(0).N(64, 32).End(), 0, 64, 0, 71},
      {"bass top line is A3", StreamBuilder().Clef(6).N(68, 32).End(), 0, 68, 0, 57},
      {"an 8va mark before the note raises it an octave", StreamBuilder().Clef(0).Raw({EV_OCTAVE_SHIFT, 2, 0x40, 0x40}).N(64, 32).End(), 0, 64, 0, 83},
      {"8vb kind 3 lowers", StreamBuilder().Clef(0).Raw({EV_OCTAVE_SHIFT, 3, 0x40, 0x40}).N(64, 32).End(), 0, 64, 0, 59},
      {"shift kind 20 is outside the table and ignored", StreamBuilder().Clef(0).Raw({EV_OCTAVE_SHIFT, 20, 0x40, 0x40}).N(64, 32).End(), 0, 64, 0, 71},
      {"clef kind 7 is outside the table and ignored", StreamBuilder().Clef(6).Clef(7).N(68, 32).End(), 0, 68, 0, 57},
      {"small clef change before the note counts", StreamBuilder().Clef(0).R(32).Clef(6 + 8).N(68, 32).End(), 0, 68, 0, 57},
      {"explicit double flat", StreamBuilder().Clef(0).N(64, 32).End(), 0, 64, ACC_DOUBLE_FLAT, 69},
      {"accidental code 10 is refused", StreamBuilder().Clef(0).N(64, 32).End(), 0, 64, 10, std::nullopt},
      {"link 3 is refused", StreamBuilder().Clef(0).N(64, 32).End(), 3, 64, 0, std::nullopt},
      {"below MIDI key 0 is refused, not read below the table", StreamBuilder().Clef(0).N(64, 32).End(), 0, 22, 0, std::nullopt},
      {"above MIDI key 127 is refused", StreamBuilder().Clef(6).Raw({EV_OCTAVE_SHIFT, 14, 0x40, 0x40}).N(64, 32).End(), 0, 127, 0, std::nullopt},
      {"a key accidental below the clef base marks the right degree",
       StreamBuilder().Clef(0).Raw({EV_KEY_SIGNATURE, 1, 1, EV_KEY_ACCIDENTAL, 20, ACC_SHARP}).N(69, 32).End(), 0, 69, 0, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    DocBuilder().Staff(1, c.stream).BuildInto(doc);
    // Only events before the first note shape the context, so each row puts its clefs, marks and
    // key ahead of that note.
    const PitchContext ctx = ComputePitchContext(doc, kStaff, Nth(doc, kStaff, EV_NOTE));
    EXPECT_EQ(StepToMidiKey(ctx, c.step, c.link, c.accidental), c.key);
  }
}

TEST(PitchContext, AccidentalsLastUntilTheBarLine) {
  Document doc;
  DocBuilder()
      .Staff(1, StreamBuilder().Clef(0).Note(61, ACC_SHARP).Step(32).N(61, 32).Bar().N(61, 32).End())
      .BuildInto(doc);
  // Nth counts from 0, so 1 is the second note, in the same bar as the sharp, and 2 further down
  // is the note after the bar line. A length of 32 is worth 96 ticks, so the two steps make 192.
  const PitchContext same = ComputePitchContext(doc, kStaff, Nth(doc, kStaff, EV_NOTE, 1));
  EXPECT_EQ(StepToMidiKey(same, 61, 0, 0), 66);  // F-sharp
  EXPECT_EQ(StepToMidiKey(same, 68, 0, 0), 77);  // only on its own step
  // The sharp is still in force on this step, so a plain F has to show a natural.
  EXPECT_EQ(DisplayAccidental(same, 61, 0, ACC_NONE), ACC_NATURAL);
  const PitchContext next = ComputePitchContext(doc, kStaff, Nth(doc, kStaff, EV_NOTE, 2));
  EXPECT_EQ(StepToMidiKey(next, 61, 0, 0), 65);
  // The ticks of the two steps before the bar line.
  EXPECT_EQ(next.ticks, 192);
}

TEST(PitchContext, DisplayAccidentalInGMajor) {
  Document doc;
  DocBuilder().Staff(1, StreamBuilder().Clef(0).Key(1, 1).N(68, 32).End()).BuildInto(doc);
  const PitchContext ctx = ComputePitchContext(doc, kStaff, Nth(doc, kStaff, EV_NOTE));
  struct Case {
    int step;
    uint8_t wanted, shown;
  };
  // The key's F-sharp holds in both octaves, steps 68 and 61, so a plain F shows a natural and a
  // sharp F shows nothing. On B, step 64, a natural that is asked for is shown although the key
  // does not alter B.
  const Case cases[] = {
      {68, ACC_NONE, ACC_NATURAL}, {68, ACC_SHARP, ACC_NONE}, {68, ACC_FLAT, ACC_FLAT}, {61, ACC_NONE, ACC_NATURAL},
      {64, ACC_NONE, ACC_NONE},    {64, ACC_SHARP, ACC_SHARP}, {64, ACC_NATURAL, ACC_NATURAL},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayAccidental(ctx, c.step, 0, c.wanted), c.shown) << c.step << " " << int(c.wanted);
  // In G major the F is spelt E-sharp with sharps and F-natural with flats.
  EXPECT_EQ(MidiKeyToStep(ctx, 65, 0, 1), (StaffPitch{60, ACC_SHARP}));
  EXPECT_EQ(MidiKeyToStep(ctx, 65, 0, 2), (StaffPitch{61, ACC_NATURAL}));
  EXPECT_EQ(MidiKeyToStep(ctx, 66, 0, 0), (StaffPitch{61, ACC_SHARP}));
  // The simple variant spells without regard to the key signature: key 65 with sharps is a bare F
  // here, where MidiKeyToStep gave E-sharp.
  EXPECT_EQ(MidiKeyToStepSimple(ctx, 65, 0, 1), (StaffPitch{61, ACC_NONE}));
  EXPECT_EQ(MidiKeyToStepSimple(ctx, 61, 0, 0), (StaffPitch{58, ACC_SHARP}));
  EXPECT_EQ(MidiKeyToStepSimple(ctx, 61, 0, 5), (StaffPitch{59, ACC_FLAT}));
  EXPECT_FALSE(MidiKeyToStep(ctx, 128, 0));
  EXPECT_FALSE(MidiKeyToStep(ctx, -1, 0));
  EXPECT_FALSE(MidiKeyToStep(ctx, 60, 3));
}

TEST(PitchContext, KeyCountBitsAboveTheCountStayInTheTable) {
  Document doc;
  DocBuilder().Staff(1, StreamBuilder().Clef(0).Raw({EV_KEY_SIGNATURE, 0x7A, 2}).N(64, 32).End()).BuildInto(doc);
  const PitchContext ctx = ComputePitchContext(doc, kStaff, Nth(doc, kStaff, EV_NOTE));
  // 0x7A has 2 in its low three bits, so the count is taken as two flats and the row starts at 9 *
  // 48 = 432. Used whole, 122 would point far beyond the 15 blocks.
  EXPECT_EQ(KeySpellingRow(ctx, 0), (7 + 2) * 48u);
  EXPECT_TRUE(MidiKeyToStep(ctx, 60, 0));
}

// Holds a document whose own staff is fixed while each test supplies the staff below. The document
// stays empty until Build runs, so a test has to call it before computing a context. The triplet's
// span of 32 lasts 96 ticks, which puts its members at 0, 32 and 64 and the following note at 96.
class PartnerStaves : public ::testing::Test {
 protected:
  // The own staff: a triplet of eighths over a quarter, then a note written on the staff below.
  // The staff below: a quarter rest, then a treble clef.
  void Build(const Bytes& below) {
    DocBuilder()
        .Staff(1, StreamBuilder()
                      .Clef(0)
                      .TupletNote(64)
                      .TupletStep(16, 3)
                      .TupletNote(64)
                      .TupletStep(16, 3)
                      .TupletNote(64)
                      .TupletStep(16, 3)
                      .TupletEnd(32)
                      .Note(60, 0, 0x40)
                      .Step(32)
                      .End())
        .Staff(1, below, SEC_STAFF_FIVE_LINE, 2)
        .BuildInto(doc);
  }
  Document doc;
};

TEST_F(PartnerStaves, NoteOnTheStaffBelowWithoutClefIsReadInBass) {
  Build(StreamBuilder().R(128).End());
  const PitchContext ctx = ComputePitchContext(doc, kStaff, Nth(doc, kStaff, EV_NOTE));
  EXPECT_EQ(ctx.ticks, 96);
  EXPECT_EQ(ctx.partners[1].type, SEC_STAFF_FIVE_LINE);
  // Index 0 is the staff above and 1 the staff below. Without a clef event the lower staff falls
  // back to bass, so step 60 reads as 43; in treble it would be 64.
  EXPECT_EQ(ctx.partners[1].clef_base, kBassClefBase);
  EXPECT_EQ(StepToMidiKey(ctx, 60, kLinkBelow, 0), 43);  // G2
  EXPECT_EQ(ctx.partners[0].type, 0);                    // row 1 has no staff above
  // ClefContext reports kind 0 for the lower staff here, although the pitch context reads that
  // staff in bass.
  EXPECT_EQ(ClefContext(doc, kStaff, Nth(doc, kStaff, EV_NOTE)), (ClefKinds{0, 0, 0}));
}

TEST_F(PartnerStaves, PartnerClefIsFollowedByTime) {
  // The first rest lasts 96 ticks, so the treble clef falls on the same tick as the note after the
  // triplet. The checks below expect it to count already at that tick, and not yet at tick 32.
  Build(StreamBuilder().Clef(6).R(32).Clef(0).R(96).End());
  // After the triplet (96 ticks) the treble clef of the staff below is in force.
  PitchContext ctx = ComputePitchContext(doc, kStaff, Nth(doc, kStaff, EV_NOTE));
  EXPECT_EQ(ctx.partners[1].clef_base, kTrebleClefBase);
  EXPECT_EQ(StepToMidiKey(ctx, 60, kLinkBelow, 0), 64);
  EXPECT_EQ(ClefContext(doc, kStaff, Nth(doc, kStaff, EV_NOTE)).below, 0);
  // At the second triplet member (32 ticks) it is not yet.
  ctx = ComputePitchContext(doc, kStaff, Nth(doc, kStaff, EV_TUPLET_NOTE, 1));
  EXPECT_EQ(ctx.ticks, 32);
  EXPECT_EQ(ctx.partners[1].clef_base, kBassClefBase);
  EXPECT_EQ(ClefContext(doc, kStaff, Nth(doc, kStaff, EV_TUPLET_NOTE, 1)).below, 6);
  // The staff below sees this one as its partner above.
  const PitchContext from_below = ComputePitchContext(doc, kBelow, Nth(doc, kBelow, EV_REST, 1));
  EXPECT_EQ(from_below.partners[0].entry, kStaff);
  EXPECT_EQ(from_below.partners[0].clef_base, kTrebleClefBase);
}

TEST(ClefContext, OneLinePercussionStartsWithKindSix) {
  Document doc;
  DocBuilder()
      .Staff(1, StreamBuilder().N(0x3C, 32).End(), SEC_STAFF_PERC_ONE_LINE)
      .Staff(2, StreamBuilder().Clef(3).N(0x3C, 32).Clef(4 + 8).N(0x3C, 32).End())
      .BuildInto(doc);
  EXPECT_EQ(ClefContext(doc, kStaff, Nth(doc, kStaff, EV_NOTE)).own, 6);
  const Pos staff2 = DirEntryAddress(2, 1, 0);
  EXPECT_EQ(ClefContext(doc, staff2, Nth(doc, staff2, EV_NOTE, 0)).own, 3);
  // The 8 that marks a small clef stays in the reported kind, so 4 + 8 comes back as 12.
  EXPECT_EQ(ClefContext(doc, staff2, Nth(doc, staff2, EV_NOTE, 1)).own, 12);
}

}  // namespace
}  // namespace melodar::doc

namespace melodar::doc {
namespace {

// Random bytes as staves: every position reads without leaving the sections.
TEST(PitchContext, SurvivesAnyStream) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(5);
  for (int round = 0; round < 40; ++round) {
    Bytes junk(64);
    for (auto& b : junk) b = static_cast<uint8_t>(rng());
    Document doc;
    // The middle row is the one under test, so that both of its partners exist and hold the same
    // random bytes.
    DocBuilder().Staff(1, junk).Staff(1, junk, SEC_STAFF_FIVE_LINE, 2).Staff(1, junk, SEC_STAFF_FIVE_LINE, 3).BuildInto(doc);
    const Pos mid = DirEntryAddress(1, 2, 0);
    const Section sec = EntrySection(doc, mid);
    // Starts two bytes before the section and ends two bytes after it, so positions outside the
    // stream and inside events are tried too. Most results are dropped; that the calls return is
    // the point.
    for (Pos p = sec.begin - 2; p <= sec.end + 2; ++p) {
      const PitchContext ctx = ComputePitchContext(doc, mid, p);
      for (int link = 0; link <= 3; ++link) {
        for (int step = 0; step < 128; step += 5) {
          if (auto key = StepToMidiKey(ctx, step, link, 0)) {
            EXPECT_LE(*key, 127);
          }
          (void)DisplayAccidental(ctx, step, link, ACC_SHARP);
        }
        if (auto st = MidiKeyToStep(ctx, 64, link)) {
          EXPECT_LE(st->step, 127);
        }
      }
      (void)ClefContext(doc, mid, p);
    }
  }
}

}  // namespace
}  // namespace melodar::doc
