// Staves written by the import for small files whose staff bytes follow from the writer's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "core/doc/bytes.h"
#include "core/doc/format.h"
#include "core/doc/validate.h"
#include "smf_fixture.h"
#include "staff_decoder.h"

namespace vexil::testing {
namespace {

using melodar::doc::kLibrarySongHeaderOffset;

// A csvmidi file of one track on a violin (one treble staff) at 96 ticks per quarter; the event
// lines are put in time order (note-offs first at equal times, as they were given).
std::string Csv(const std::string& time_sig, const std::string& unordered, int end) {
  std::vector<std::pair<int, std::string>> lines;
  std::istringstream in(unordered);
  // Skipping three characters drops the "1, " of the track number, and stoi then stops at the
  // comma after the time. Lines for any other prefix length would be sorted by a wrong time.
  for (std::string l; std::getline(in, l);) lines.emplace_back(std::stoi(l.substr(3)), l);
  using Line = std::pair<int, std::string>;
  auto is_off = [](const Line& l) { return l.second.find("off") != std::string::npos; };
  std::stable_sort(lines.begin(), lines.end(), [&](const Line& a, const Line& b) {
    if (a.first != b.first) return a.first < b.first;
    // At equal times the end of a note must come before the start of the next one on the same key,
    // otherwise the note-off would cut the new note. The stable sort keeps the given order among
    // the rest.
    return is_off(a) && !is_off(b);
  });
  std::string events;
  for (const auto& l : lines) events += l.second + "\n";
  // The denominator is given as a power of two, so "4, 2" is 4/4 and a measure lasts 384 ticks.
  // The end time sets how long the track runs on after its last note.
  return "0, 0, Header, 0, 1, 96\n1, 0, Start_track\n1, 0, Time_signature, " + time_sig +
         ", 24, 8\n1, 0, Program_c, 0, 40\n" + events + "1, " + std::to_string(end) +
         ", End_track\n0, 0, End_of_file\n";
}
// Gives two lines, the note-on with velocity 100 and the note-off at at + len. Calls can be joined
// in any order, since Csv sorts the lines.
std::string Note(int at, int len, int key, int ch = 0) {
  return "1, " + std::to_string(at) + ", Note_on_c, " + std::to_string(ch) + ", " + std::to_string(key) + ", 100\n1, " +
         std::to_string(at + len) + ", Note_off_c, " + std::to_string(ch) + ", " + std::to_string(key) + ", 0\n";
}

// The bytes that open a 4/4 staff before its first note; cases with another meter or the drum clef
// spell out their own.
const Bytes kOpenTreble44 = {0xA4, 0x00, 0x00, 0xA0, 0x00, 0x40, 0x40, 0xA2, 0x04, 0x04};
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

struct StaffCase {
  const char* name;
  std::string csv;
  // The channel counts from 1, while Note takes it from 0, so drums written with ch = 9 are looked
  // up under channel 10. The entry picks one staff of that channel: the two drum voices are
  // entries 4 and 5.
  int channel, entry;
  // After the velocity 100 comes the gate in ticks, low seven bits first: 0x00, 0x03 is 3 * 128 =
  // 384 and 0x20, 0x02 is 32 + 2 * 128 = 288. A step holds its length minus one, so 0x7F is a
  // whole note of 128 units.
  Bytes expected;
};

TEST(StaffWriter, CsvFixturesGiveTheStaffBytesOfTheRules) {
  // In the triplet case a grid step is 12 ticks or 4 units. Tick 64 goes to point 5 (tick 60) with
  // offset 4; tick 128 goes to point 11 (tick 132), four ticks late, and the 0x40 beside its
  // offset marks the other direction. The steps are 16 + 4, 24, 16 + 4 and 64 units, which fill
  // the measure's 128 exactly. In the drum cases the step reaches to the next onset of the same
  // voice, although the gate is only 48 ticks.
  const std::vector<StaffCase> cases = {
      {"whole note keeps a whole step and gate 384", Csv("4, 2", Note(0, 384, 60), 384), 1, 4,
       Cat({kOpenTreble44, {0xC1, 58, 0x00, 0x00, 100, 0x00, 0x03, 0x00, 0xD0, 0x7F, 0x20, 0x00, 0x40, 0xA4, 0x50, 0x00, 0xFF}})},
      {"a note of two measures is tied at the bar line", Csv("4, 2", Note(0, 768, 72), 768), 1, 4,
       Cat({kOpenTreble44,
            {0xC1, 0x41, 0x40, 0x00, 100, 0x00, 0x03, 0x00, 0xD0, 0x7F, 0x20, 0x00, 0x40, 0xA4, 0x40, 0x00},
            {0xC1, 0x41, 0x20, 0x00, 100, 0x00, 0x03, 0x00, 0xD0, 0x7F, 0x20, 0x00, 0x40, 0xA4, 0x50, 0x00, 0xFF}})},
      {"a note of three measures: the middle one has both ties and no performance data",
       Csv("4, 2", Note(0, 1152, 72), 1152), 1, 4,
       Cat({kOpenTreble44,
            {0xC1, 0x41, 0x40, 0x00, 100, 0x00, 0x03, 0x00, 0xD0, 0x7F, 0x20, 0x00, 0x40, 0xA4, 0x40, 0x00},
            {0xC1, 0x41, 0x60, 0x00, 0xD0, 0x7F, 0x20, 0x00, 0x40, 0xA4, 0x40, 0x00},
            {0xC1, 0x41, 0x20, 0x00, 100, 0x00, 0x03, 0x00, 0xD0, 0x7F, 0x20, 0x00, 0x40, 0xA4, 0x50, 0x00, 0xFF}})},
      {"an empty 3/4 measure is a half and a quarter rest",
       Csv("3, 2", Note(0, 96, 72) + Note(96, 96, 72) + Note(192, 96, 72) + Note(576, 288, 72), 864), 1, 4,
       Cat({{0xA4, 0x00, 0x00, 0xA0, 0x00, 0x40, 0x40, 0xA2, 0x03, 0x04},
            {0xC1, 0x41, 0x00, 0x00, 100, 0x60, 0x00, 0x00, 0xD0, 0x1F, 0x20, 0x00, 0x40},
            {0xC1, 0x41, 0x00, 0x00, 100, 0x60, 0x00, 0x00, 0xD0, 0x1F, 0x20, 0x00, 0x40},
            {0xC1, 0x41, 0x00, 0x00, 100, 0x60, 0x00, 0x00, 0xD0, 0x1F, 0x20, 0x00, 0x40, 0xA4, 0x40, 0x00},
            {0xC0, 0x00, 0x40, 0x40, 0xD0, 0x3F, 0x20, 0x00, 0x40, 0xC0, 0x00, 0x40, 0x40, 0xD0, 0x1F, 0x20, 0x00, 0x40,
             0xA4, 0x40, 0x00},
            {0xC1, 0x41, 0x00, 0x00, 100, 0x20, 0x02, 0x00, 0xD0, 0x5F, 0x20, 0x00, 0x40, 0xA4, 0x50, 0x00, 0xFF}})},
      // The grid has no tuplets: each triplet lands on its nearest 32nd and keeps its offset.
      {"quarter-note triplets land on the nearest grid points",
       Csv("4, 2", Note(0, 64, 72) + Note(64, 64, 72) + Note(128, 64, 72) + Note(192, 192, 72), 384), 1, 4,
       Cat({kOpenTreble44,
            {0xC1, 0x41, 0x00, 0x00, 100, 0x40, 0x00, 0x00, 0xD0, 0x0F, 0x20, 0x00, 0x40},
            {0xC0, 0x00, 0x40, 0x40, 0xD0, 0x03, 0x20, 0x00, 0x40},
            {0xC1, 0x41, 0x00, 0x00, 100, 0x40, 0x00, 0x04, 0xD0, 0x17, 0x20, 0x00, 0x40},
            {0xC1, 0x41, 0x00, 0x00, 100, 0x40, 0x40, 0x04, 0xD0, 0x0F, 0x20, 0x00, 0x40},
            {0xC0, 0x00, 0x40, 0x40, 0xD0, 0x03, 0x20, 0x00, 0x40},
            {0xC1, 0x41, 0x00, 0x00, 100, 0x40, 0x01, 0x00, 0xD0, 0x3F, 0x20, 0x00, 0x40, 0xA4, 0x50, 0x00, 0xFF}})},
      {"drums on channel 10: hi-hats on the upper percussion voice",
       Csv("4, 2", Note(0, 48, 42, 9) + Note(96, 48, 42, 9) + Note(192, 48, 42, 9) + Note(288, 48, 42, 9) +
                       Note(0, 48, 36, 9) + Note(192, 48, 36, 9),
           384),
       10, 4,
       Cat({{0xA4, 0x00, 0x00, 0xA0, 0x06, 0x40, 0x40, 0x93, 0x01, 0xA2, 0x04, 0x04},
            {0xC2, 0x45, 0x00, 0x00, 0x00, 100, 0x30, 0x00, 0x00, 0xD0, 0x1F, 0x20, 0x00, 0x40},
            {0xC2, 0x45, 0x00, 0x00, 0x00, 100, 0x30, 0x00, 0x00, 0xD0, 0x1F, 0x20, 0x00, 0x40},
            {0xC2, 0x45, 0x00, 0x00, 0x00, 100, 0x30, 0x00, 0x00, 0xD0, 0x1F, 0x20, 0x00, 0x40},
            {0xC2, 0x45, 0x00, 0x00, 0x00, 100, 0x30, 0x00, 0x00, 0xD0, 0x1F, 0x20, 0x00, 0x40, 0xA4, 0x50, 0x00, 0xFF}})},
      {"drums on channel 10: bass drums on the lower voice",
       Csv("4, 2", Note(0, 48, 42, 9) + Note(0, 48, 36, 9) + Note(192, 48, 36, 9), 384), 10, 5,
       Cat({{0xA4, 0x00, 0x00, 0xA0, 0x06, 0x40, 0x40, 0x93, 0x02, 0xA2, 0x04, 0x04},
            {0xC1, 0x3D, 0x00, 0x00, 100, 0x30, 0x00, 0x00, 0xD0, 0x3F, 0x20, 0x00, 0x40},
            {0xC1, 0x3D, 0x00, 0x00, 100, 0x30, 0x00, 0x00, 0xD0, 0x3F, 0x20, 0x00, 0x40, 0xA4, 0x50, 0x00, 0xFF}})},
  };
  for (const StaffCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = FromCsv(c.csv);
    // A failed ASSERT leaves the whole test, so the remaining cases do not run either; the EXPECT
    // checks below let the loop go on.
    ASSERT_FALSE(file.empty()) << "csvmidi did not run";
    const ImportRun run = Import(file, ProgramRequest());
    ASSERT_GT(run.result, 0);
    EXPECT_TRUE(melodar::doc::ValidateDocument(run.out).ok);
    EXPECT_EQ(StaffBytes(run.out, c.channel, c.entry), c.expected);
  }
}

// The third byte of each note shows the accidental rules. The first F carries a sharp (1), the
// second nothing because the sharp still holds in the measure, and the third a natural (3). The F
// after the bar line again carries nothing, since the bar has put the key of C back in force.
TEST(StaffWriter, AbcSharpsAndNaturalsWithinAndAcrossBars) {
  // abc2midi starts each note one tick late (at 480 per quarter) and varies the velocities.
  const Bytes file = FromAbc("X:1\nT:Whole\nM:4/4\nL:1/4\nK:C\n^F ^F =F2 | F4 |\n");
  ASSERT_FALSE(file.empty()) << "abc2midi did not run";
  const ImportRun run = Import(file, ProgramRequest());
  ASSERT_GT(run.result, 0);
  // Program 0 gives joined staves; every note lies above the split and goes to the upper one.
  const Bytes top = {0xA4, 0x01, 0x00, 0xA0, 0x00, 0x40, 0x40, 0xA2, 0x04, 0x04,
                     0xC1, 0x3D, 0x01, 0x00, 105, 0x5F, 0x00, 0x01, 0xD0, 0x1F, 0x20, 0x00, 0x40,
                     0xC1, 0x3D, 0x00, 0x00, 80, 0x5F, 0x00, 0x01, 0xD0, 0x1F, 0x20, 0x00, 0x40,
                     0xC1, 0x3D, 0x03, 0x00, 95, 0x3F, 0x01, 0x01, 0xD0, 0x3F, 0x20, 0x00, 0x40, 0xA4, 0x41, 0x00,
                     0xC1, 0x3D, 0x00, 0x00, 105, 0x7F, 0x02, 0x01, 0xD0, 0x7F, 0x20, 0x00, 0x40, 0xA4, 0x51, 0x00, 0xFF};
  EXPECT_EQ(StaffBytes(run.out, 1, 4), top);
  const Bytes bottom = {0xA4, 0x03, 0x00, 0xA0, 0x06, 0x40, 0x40, 0xA2, 0x04, 0x04,
                        0xC0, 0x00, 0x40, 0x40, 0xD0, 0x7F, 0x20, 0x00, 0x40, 0xA4, 0x43, 0x00,
                        0xC0, 0x00, 0x40, 0x40, 0xD0, 0x7F, 0x20, 0x00, 0x40, 0xA4, 0x53, 0x00, 0xFF};
  // The lower staff has no notes but still gets a whole rest of 128 units in each of the two
  // measures, so both staves have the same length.
  EXPECT_EQ(StaffBytes(run.out, 1, 8), bottom);
  // The title is read as a C string, so the comparison ends at its zero byte and ignores what
  // follows in the field.
  const uint8_t* title = run.out.data() + melodar::doc::kTitleOffset;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(title)), "Whole");
}

TEST(StaffWriter, EventsOneTickAroundTheMiddleOfAGridStep) {
  // 96 per quarter, 32nd grid: a step is 12 ticks, its middle 6.
  struct Case {
    int at;
    int position;  // NoteLength units
  };
  // An event exactly in the middle goes to the earlier point. Both 6 and 18 are needed to show it:
  // rounding halves to the even point would also send 6 to 0, but would send 18 (one and a half
  // steps) to 8 instead of 4.
  for (const Case c : {Case{5, 0}, Case{6, 0}, Case{7, 4}, Case{17, 4}, Case{18, 4}, Case{19, 8}}) {
    SCOPED_TRACE(c.at);
    const ImportRun run = Import(FromCsv(Csv("4, 2", Note(c.at, 96, 72), 384)), ProgramRequest());
    ASSERT_GT(run.result, 0);
    const auto notes = DecodeNotes(run.out);
    // DecodeNotes also returns tied continuations, so a count of one shows that the shifted
    // quarter was not split.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].position, c.position);
  }
}

// The file is that of the whole-note case above. Only the four bytes from the velocity on (100,
// 0x00, 0x03, 0x00) disappear; the step after the note stays, so the written length does not
// depend on them.
TEST(StaffWriter, NoteEncodingFlagLeavesNotesWithoutPerformanceData) {
  SmfImportRequest r = ProgramRequest();
  r.no_perf = true;
  const ImportRun run = Import(FromCsv(Csv("4, 2", Note(0, 384, 60), 384)), r);
  ASSERT_GT(run.result, 0);
  EXPECT_EQ(StaffBytes(run.out, 1, 4),
            Cat({kOpenTreble44, {0xC1, 58, 0x00, 0x00, 0xD0, 0x7F, 0x20, 0x00, 0x40, 0xA4, 0x50, 0x00, 0xFF}}));
}

TEST(StaffWriter, StepsAfterTheLastBarLineAreDropped) {
  // The file goes on half a measure after the last note: that half measure is filled and closed.
  // A file that ends exactly on a bar line leaves nothing behind it.
  const ImportRun run = Import(FromCsv(Csv("4, 2", Note(0, 96, 72), 576)), ProgramRequest());
  ASSERT_GT(run.result, 0);
  const Bytes s = StaffBytes(run.out, 1, 4);
  // The iterator arithmetic below needs at least four bytes.
  ASSERT_GE(s.size(), 4u);
  EXPECT_EQ(Bytes(s.end() - 4, s.end()), (Bytes{0xA4, 0x50, 0x00, 0xFF}));
  int bars = 0;
  // Counting single bytes is enough because data bytes stay below 0x80 and cannot be taken for a
  // bar line.
  for (uint8_t b : s) bars += b == 0xA4;
  EXPECT_EQ(bars, 3);  // opening, first measure, second (filled) measure
}

// Divisions below 8 or not a multiple of 8 used to round the grid step: it neither loops nor drifts.
TEST(StaffWriter, GridIsExactForEveryDivision) {
  // A 32nd is an eighth of the division: 0.125 ticks for 1, 1.5 for 12, 47.875 for 383. Only 960
  // gives a whole number, 120.
  for (int division : {1, 3, 7, 12, 100, 383, 960}) {
    SCOPED_TRACE(division);
    TrackBuilder t;
    t.Raw(0, {0xC0, 40});
    // Times here are deltas, so each note lasts one quarter and the next starts on the tick where
    // it ends. The 32 quarters fill eight measures of 4/4, the meter a MIDI file has when it names
    // none.
    for (int i = 0; i < 32; ++i) t.On(i == 0 ? 0 : 0, 0, 72).Off(static_cast<uint32_t>(division), 0, 72);
    const ImportRun run = Import(SmfFile(0, division, {t.Chunk()}), ProgramRequest());
    ASSERT_GT(run.result, 0);
    const auto notes = DecodeNotes(run.out);
    ASSERT_EQ(notes.size(), 32u);
    for (int i = 0; i < 32; ++i) {
      // A quarter is 32 units, so note 5 stands in measure 1 at 32 and note 31 in measure 7 at 96.
      // An error that built up along the track would show in the later notes.
      EXPECT_EQ(notes[i].measure, i / 4);
      EXPECT_EQ(notes[i].position, 32 * (i % 4));
    }
    EXPECT_EQ(melodar::doc::LoadU16(run.out, kLibrarySongHeaderOffset + 6), 8);
  }
}


// The key signatures of a staff in order (count, kind), each with its accidentals (step,
// accidental); data bytes stay below 0x80, so every byte from 0x80 starts an event.
struct KeyMark {
  // The kind uses the same values as the accidentals: 1 for sharps, 2 for flats, 3 for naturals
  // that cancel. In a cancelling mark the count is the number of accidentals taken back.
  int count, kind;
  std::vector<std::pair<int, int>> accidentals;
  bool operator==(const KeyMark&) const = default;
};
std::vector<KeyMark> KeyMarks(const Bytes& s) {
  std::vector<KeyMark> out;
  // The bound keeps both data bytes of an event inside the staff. The end byte behind the last
  // event means that no complete mark is missed by it.
  for (size_t i = 0; i + 2 < s.size(); ++i) {
    if (s[i] == melodar::doc::EV_KEY_SIGNATURE) {
      out.push_back({s[i + 1], s[i + 2], {}});
    } else if (s[i] == melodar::doc::EV_KEY_ACCIDENTAL && !out.empty()) {
      // An accidental belongs to the latest signature before it, so the order in which the writer
      // puts them is compared too.
      out.back().accidentals.emplace_back(s[i + 1], s[i + 2]);
    }
  }
  return out;
}

TEST(StaffWriter, KeySignaturesAreWrittenOnlyWhereTheKeyChanges) {
  // Under the treble clef, (68 - 23) % 7 = 3 and (65 - 23) % 7 = 0, which are F and C.
  const std::vector<std::pair<int, int>> kTwoSharps = {{68, 1}, {65, 1}};
  const std::vector<std::pair<int, int>> kThreeFlats = {{64, 2}, {67, 2}, {63, 2}};
  // These are the steps of the three flats in the same order, because a cancel names just the
  // notes that were altered.
  const std::vector<std::pair<int, int>> kThreeNaturals = {{64, 3}, {67, 3}, {63, 3}};
  struct Case {
    const char* name;
    // A plain function pointer is enough since the lambdas capture nothing; one with a capture
    // would not convert.
    void (*events)(TrackBuilder&);
    std::vector<KeyMark> expected;
  };
  // Each case plays a note per measure between its key events.
  const std::vector<Case> cases = {
      {"the same key twice at time 0", [](TrackBuilder& t) { t.KeySig(0, 2).KeySig(0, 2).On(0, 0, 72).Off(384, 0, 72); },
       {{2, 1, kTwoSharps}}},
      {"the same key again a measure later",
       [](TrackBuilder& t) { t.KeySig(0, -3).On(0, 0, 72).Off(384, 0, 72).KeySig(0, -3).On(0, 0, 72).Off(384, 0, 72); },
       {{3, 2, kThreeFlats}}},
      {"a real change of key",
       [](TrackBuilder& t) { t.KeySig(0, 2).On(0, 0, 72).Off(384, 0, 72).KeySig(0, -3).On(0, 0, 72).Off(384, 0, 72); },
       {{2, 1, kTwoSharps}, {3, 2, kThreeFlats}}},
      {"no accidentals after three flats cancels them once",
       [](TrackBuilder& t) {
         // The key event after the second note falls on a bar line, 384 ticks in, and writes the
         // naturals. The last KeySig(0, 0) repeats a key already in force and must add no mark.
         t.KeySig(0, -3).On(0, 0, 72).Off(384, 0, 72).KeySig(0, 0).On(0, 0, 72).Off(384, 0, 72).KeySig(0, 0);
         t.On(0, 0, 72).Off(384, 0, 72);
       },
       {{3, 2, kThreeFlats}, {3, 3, kThreeNaturals}}},
      {"no accidentals at time 0 writes no signature",
       [](TrackBuilder& t) { t.KeySig(0, 0).KeySig(0, 0).On(0, 0, 72).Off(384, 0, 72); }, {}},
      {"flats again after the cancel",
       [](TrackBuilder& t) {
         // The cancel makes no accidentals the current key, so the same three flats count as a
         // change again and are written a second time.
         t.KeySig(0, -3).On(0, 0, 72).Off(384, 0, 72).KeySig(0, 0).On(0, 0, 72).Off(384, 0, 72).KeySig(0, -3);
         t.On(0, 0, 72).Off(384, 0, 72);
       },
       {{3, 2, kThreeFlats}, {3, 3, kThreeNaturals}, {3, 2, kThreeFlats}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackBuilder t;
    t.Raw(0, {0xC0, 40}).TimeSig(0, 4, 2);
    c.events(t);
    const ImportRun run = Import(SmfFile(0, 96, {t.Chunk()}), ProgramRequest());
    ASSERT_GT(run.result, 0);
    EXPECT_TRUE(melodar::doc::ValidateDocument(run.out).ok);
    const Bytes s = StaffBytes(run.out, 1, 4);
    EXPECT_EQ(KeyMarks(s), c.expected);
  }
}

TEST(StaffWriter, KeySignatureStandsBeforeTheTimeSignatureOfItsPoint) {
  // The file gives the time signature first, the key second, both at time 0.
  TrackBuilder t;
  // The meter is 12/8, given as 12 and the power 3. A measure is 576 ticks, so the note fills two.
  // The key is sent twice, but the opening holds it once.
  t.Raw(0, {0xC0, 40}).TimeSig(0, 12, 3).KeySig(0, -3).KeySig(0, -3).On(0, 0, 72).Off(1152, 0, 72);
  const ImportRun run = Import(SmfFile(0, 96, {t.Chunk()}), ProgramRequest());
  ASSERT_GT(run.result, 0);
  const Bytes s = StaffBytes(run.out, 1, 4);
  const Bytes opening = {0xA4, 0x00, 0x00, 0xA0, 0x00, 0x40, 0x40, 0xA5, 0x03, 0x02, 0xA1, 64, 2,
                         0xA1, 67, 2, 0xA1, 63, 2, 0xA2, 12, 8};
  // Only the start of the staff is compared, so it has to be at least as long as the expected
  // opening before the range is cut out.
  ASSERT_GE(s.size(), opening.size());
  EXPECT_EQ(Bytes(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(opening.size())), opening);
}

}  // namespace
}  // namespace vexil::testing
