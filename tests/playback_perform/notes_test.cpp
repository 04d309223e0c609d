// Notes of one staff: keys, velocities, gates, ties, grace notes, tuplets, dynamics and
// articulations, each case with the exact note list it performs.
#include <gtest/gtest.h>

#include "tests/playback_perform/perform_fixture.h"

namespace melodar::testing {
namespace {

using namespace melodar::doc;

constexpr uint8_t C4 = 0x3A, D4 = 0x3B, E4 = 0x3C;

struct NoteCase {
  const char* name;
  Bytes stream;
  Lines expected;
};

StreamBuilder S() { return StreamBuilder(); }

class NoteListTest : public ::testing::TestWithParam<NoteCase> {};

TEST_P(NoteListTest, PerformsExactly) { EXPECT_EQ(PerformNotes(GetParam().stream), GetParam().expected); }

// Default gate 64 %: a quarter (96 ticks) sounds 61 ticks; base velocity 64 (0x40).
INSTANTIATE_TEST_SUITE_P(
    Staff, NoteListTest,
    ::testing::Values(
        NoteCase{"two_quarters", S().N(C4, 32).N(D4, 32).End(),
                 {"note 0 90 3C 40", "note 61 80 3C 40", "note 96 90 3E 40", "note 157 80 3E 40", "note 192 FF FF FF"}},
        NoteCase{"chord_and_rest", S().Note(C4).Note(E4).Step(16).R(16).End(),
                 {"note 0 90 3C 40", "note 0 90 40 40", "note 30 80 3C 40", "note 30 80 40 40", "note 96 FF FF FF"}},
        NoteCase{"shown_value_sets_gate", S().Note(C4).Step(32, 16).End(), {"note 0 90 3C 40", "note 30 80 3C 40", "note 96 FF FF FF"}},
        NoteCase{"tie_across_bar", S().Note(C4, NOTE_TIE_START).Step(32).Bar().Note(C4, NOTE_TIE_END).Step(32).End(),
                 {"note 0 90 3C 40", "note 157 80 3C 40", "note 192 FF FF FF"}},
        // The chain keeps the first note's key although the middle note is written natural.
        NoteCase{"tie_chain_keeps_first_key",
                 S().Note(C4, NOTE_TIE_START | ACC_SHARP).Step(32).Note(C4, NOTE_TIE_START | NOTE_TIE_END | ACC_NATURAL).Step(32)
                     .Note(C4, NOTE_TIE_END).Step(32).End(),
                 {"note 0 90 3D 40", "note 253 80 3D 40", "note 288 FF FF FF"}},
        // A tie that never ends is closed at the end instead of sounding on.
        NoteCase{"unended_tie_closed", S().Note(C4, NOTE_TIE_START).Step(32).End(),
                 {"note 0 90 3C 40", "note 96 80 3C 40", "note 96 FF FF FF"}},
        NoteCase{"cue_note_silent", S().Note(C4, NOTE_CUE).Step(32).N(D4, 32).End(),
                 {"note 96 90 3E 40", "note 157 80 3E 40", "note 192 FF FF FF"}},
        NoteCase{"measure_accidental_until_bar",
                 S().Note(C4, ACC_SHARP).Step(32).N(C4, 32).Bar().N(C4, 32).End(),
                 {"note 0 90 3D 40", "note 61 80 3D 40", "note 96 90 3D 40", "note 157 80 3D 40", "note 192 90 3C 40",
                  "note 253 80 3C 40", "note 288 FF FF FF"}},
        // G major: F is sharp everywhere.
        NoteCase{"key_signature", S().Key(1, 1).N(0x3D, 32).End(), {"note 0 90 42 40", "note 61 80 42 40", "note 96 FF FF FF"}},
        NoteCase{"bass_clef", S().Clef(6).N(0x40, 32).End(), {"note 0 90 32 40", "note 61 80 32 40", "note 96 FF FF FF"}},
        NoteCase{"octave_shift_up", S().Raw({EV_OCTAVE_SHIFT, 2, 0x40, 0x40}).N(C4, 32).Raw({EV_OCTAVE_SHIFT, 0, 0x40, 0x40}).N(C4, 32).End(),
                 {"note 0 90 48 40", "note 61 80 48 40", "note 96 90 3C 40", "note 157 80 3C 40", "note 192 FF FF FF"}},
        NoteCase{"note_perf_bytes", S().NoteWithPerf(C4, 100, 40, -10).Step(32).NoteWithPerf(D4, 90, 20, 5).Step(32).End(),
                 {"note 0 90 3C 64", "note 30 80 3C 40", "note 101 90 3E 5A", "note 121 80 3E 40", "note 192 FF FF FF"}},
        // Triplet eighths: 32 ticks each, written 32 ticks, gate 20.
        NoteCase{"triplet", S().TupletNote(C4).TupletStep(16, 3).TupletNote(D4).TupletStep(16, 3).TupletNote(E4).TupletStep(16, 3).TupletEnd(32).End(),
                 {"note 0 90 3C 40", "note 20 80 3C 40", "note 32 90 3E 40", "note 52 80 3E 40", "note 64 90 40 40",
                  "note 84 80 40 40", "note 96 FF FF FF"}},
        NoteCase{"dynamic_sets_base_velocity", S() << Dynamic(0x0A) << S().N(C4, 32).N(D4, 32).End().bytes(),
                 {"note 0 90 3C 68", "note 61 80 3C 40", "note 96 90 3E 68", "note 157 80 3E 40", "note 192 FF FF FF"}},
        // Accent scale 1500 for its column only.
        NoteCase{"accent_scales_one_column", S() << Dynamic(0x13) << S().N(C4, 32).N(D4, 32).End().bytes(),
                 {"note 0 90 3C 60", "note 61 80 3C 40", "note 96 90 3E 40", "note 157 80 3E 40", "note 192 FF FF FF"}},
        // Staccato 5000: 61 x 50 % = 30; tenuto 12500: 76.
        NoteCase{"articulation_gates", S() << Articulation(4) << S().N(C4, 32).bytes() << Articulation(0) << S().N(D4, 32).N(E4, 32).End().bytes(),
                 {"note 0 90 3C 40", "note 30 80 3C 40", "note 96 90 3E 40", "note 172 80 3E 40", "note 192 90 40 40",
                  "note 253 80 40 40", "note 288 FF FF FF"}},
        // Under a slur the notes sound their written length.
        NoteCase{"slur_full_length", S() << Slur(64) << S().N(C4, 32).N(D4, 32).N(E4, 32).End().bytes(),
                 {"note 0 90 3C 40", "note 96 80 3C 40", "note 96 90 3E 40", "note 192 80 3E 40", "note 192 90 40 40",
                  "note 253 80 40 40", "note 288 FF FF FF"}},
        // Slashed grace note of 24 ticks: it sounds 0-24 and the main note starts 24 late.
        NoteCase{"grace_on_beat_delays", S() << Grace(D4, 1, 7) << S().N(C4, 32).End().bytes(),
                 {"note 0 90 3E 40", "note 24 80 3E 40", "note 24 90 3C 40", "note 61 80 3C 40", "note 96 FF FF FF"}},
        NoteCase{"grace_before_beat", S().R(32) << Grace(D4, 0, 7) << S().N(C4, 32).End().bytes(),
                 {"note 84 90 3E 40", "note 96 80 3E 40", "note 96 90 3C 40", "note 157 80 3C 40", "note 192 FF FF FF"}},
        // A run of two grace eighths ending on the beat.
        NoteCase{"grace_run", S().R(32) << Grace(E4, 2 | 0 << 3, 15) << Grace(D4, 2 | 1 << 3, 15) << S().N(C4, 32).End().bytes(),
                 {"note 0 90 40 40", "note 48 80 40 40", "note 48 90 3E 40", "note 96 80 3E 40", "note 96 90 3C 40",
                  "note 157 80 3C 40", "note 192 FF FF FF"}},
        NoteCase{"grace_after", S() << Grace(D4, 4, 7) << S().N(C4, 32).End().bytes(),
                 {"note 0 90 3C 40", "note 61 80 3C 40", "note 72 90 3E 40", "note 96 80 3E 40", "note 96 FF FF FF"}},
        NoteCase{"pedal_down_up", S().Raw({EV_PEDAL, 0, 0x40, 0x40}).N(C4, 32).Raw({EV_PEDAL, 1, 0x40, 0x40}).Raw({EV_PEDAL, 0x40, 0x40, 0x40}).R(32).End(),
                 {"note 0 B0 40 7F", "note 0 90 3C 40", "note 61 80 3C 40", "note 96 B0 40 00", "note 192 FF FF FF"}},
        // A repeat sign replays the column before it.
        NoteCase{"replay_rest", S().N(C4, 32).Rest(0x10).Step(32).N(D4, 32).End(),
                 {"note 0 90 3C 40", "note 61 80 3C 40", "note 96 90 3C 40", "note 157 80 3C 40", "note 192 90 3E 40",
                  "note 253 80 3E 40", "note 288 FF FF FF"}},
        NoteCase{"tempo_mark_adds_no_notes", S() << TempoMark(2048) << S().N(C4, 32).End().bytes(),
                 {"note 0 90 3C 40", "note 61 80 3C 40", "note 96 FF FF FF"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NoteList, NoPlayableStaffGivesEmptyListsAtTickZero) {
  DocBuilder b;
  for (int part = 1; part <= 16; ++part) b.Section(part, 1, 0, SEC_EMPTY, {EV_END});
  const Performed r = Perform(b);
  EXPECT_EQ(r.notes, Lines{"note 0 FF FF FF"});
  EXPECT_EQ(r.tempo, Lines{"tempo end"});
  EXPECT_EQ(r.sysex, Lines{"sysex end 0"});
}

Bytes U32s(std::initializer_list<uint32_t> values) {
  Bytes b;
  for (uint32_t v : values)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return b;
}

TEST(NoteList, AccentOnBaseVelocity100ClampsTo127) {
  const Bytes blocks = HeaderBlocksBuilder().Add(HB_BASE_VELOCITY, {100}).Add(HB_DYN_SCALE_1, U32s({1500, 1000, 1000, 1000, 1000, 1000})).bytes();
  const Performed r = Perform(DocBuilder().HeaderBlocks(blocks).Staff(1, S() << Dynamic(0x10) << S().N(C4, 32).N(D4, 32).End().bytes()));
  EXPECT_EQ(r.notes, (Lines{"note 0 90 3C 7F", "note 61 80 3C 40", "note 96 90 3E 64", "note 157 80 3E 40", "note 192 FF FF FF"}));
}

TEST(NoteList, MarksLeftOutOfPlaybackChangeNothing) {
  const Bytes stream = S() << Dynamic(0x0A) << Articulation(4) << S().N(C4, 32).End().bytes();
  const Performed r = Perform(DocBuilder().SongHeaderByte(0x0B, 1).Staff(1, stream));
  EXPECT_EQ(r.notes, (Lines{"note 0 90 3C 40", "note 61 80 3C 40", "note 96 FF FF FF"}));
}

TEST(NoteList, PartGateComesFromTheChannelStaffSetup) {
  // 5000 (50 %) on channel 1: a quarter sounds 48 ticks.
  const Performed r = Perform(DocBuilder().SongHeaderByte(0x22, 0x88).SongHeaderByte(0x23, 0x13).Staff(1, S().N(C4, 32).End()));
  EXPECT_EQ(r.notes, (Lines{"note 0 90 3C 40", "note 48 80 3C 40", "note 96 FF FF FF"}));
}

TEST(NoteList, PartsPlayOnTheirChannels) {
  const Performed r = Perform(DocBuilder().Staff(1, S().N(C4, 32).End()).Staff(3, S().N(D4, 32).End()));
  EXPECT_EQ(r.notes, (Lines{"note 0 90 3C 40", "note 0 92 3E 40", "note 61 80 3C 40", "note 61 82 3E 40", "note 96 FF FF FF"}));
}

TEST(NoteList, OverlappingNotesOfOneKeyAndChannelMerge) {
  // Two staves of part 1: a half note and, from the second beat, a quarter of the same key.
  const Performed r = Perform(DocBuilder().Staff(1, S().N(C4, 64).End()).Staff(1, S().R(32).N(C4, 32).End(), SEC_STAFF_FIVE_LINE, 2));
  EXPECT_EQ(r.notes, (Lines{"note 0 90 3C 40", "note 157 80 3C 40", "note 192 FF FF FF"}));
}

TEST(NoteList, PartnerStaffNotesTakeTheClefOfTheirStaff) {
  // Row 1 treble; row 2 bass. A row-1 note written for the staff below reads in bass clef, a
  // row-2 note written for the staff above in treble; at the top of a group the staff above is
  // treble.
  const uint8_t below = 2 << 5, above = 1 << 5;
  const Performed r = Perform(DocBuilder()
                                  .Staff(1, S().Note(0x40, 0, below).Step(32).Note(0x40, 0, above).Step(32).End())
                                  .Staff(1, S().Clef(6).R(32).Note(0x3E, 0, above).Step(32).End(), SEC_STAFF_FIVE_LINE, 2));
  EXPECT_EQ(r.notes, (Lines{"note 0 90 32 40", "note 61 80 32 40", "note 96 90 47 40", "note 96 90 43 40", "note 157 80 47 40",
                            "note 157 80 43 40", "note 192 FF FF FF"}));
}

}  // namespace
}  // namespace melodar::testing
