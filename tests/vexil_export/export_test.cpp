// The Standard MIDI File export read back by mido: documents made with the fixture builders.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/doc/format.h"
#include "tests/support/doc_builder.h"
#include "tests/vexil_export/export_fixture.h"
#include "vexil.h"
#include "vexil/export_queue.h"

namespace melodar::testing {
namespace {

using doc::SEC_STAFF_FIVE_LINE;

// Treble-clef staff steps of some naturals.
constexpr uint8_t kC4 = 58, kE4 = 60, kG4 = 62;

std::vector<std::string> Notes(const std::vector<std::string>& dump) {
  std::vector<std::string> out;
  for (const std::string& l : dump)
    if (l.rfind("on ", 0) == 0 || l.rfind("off ", 0) == 0) out.push_back(l);
  return out;
}

Bytes OnePart(const StreamBuilder& stream) { return DocBuilder().Staff(1, stream).Build(); }

struct NoteCase {
  const char* name;
  StreamBuilder stream;
  std::vector<std::string> expected;  // mido's on/off lines, in file order
};

class ExportNotes : public ::testing::TestWithParam<NoteCase> {};

TEST_P(ExportNotes, MidoReadsTheNotesTheStaffHolds) {
  const NoteCase& c = GetParam();
  const ExportResult r = RunExport(OnePart(c.stream), false, false);
  ASSERT_GT(r.result, 0);
  EXPECT_EQ(Notes(MidoDump(r.file, c.name)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Staves, ExportNotes,
    ::testing::Values(
        // A quarter at the default gate of 64 %: 96 * 6400 / 10000 = 61 ticks.
        NoteCase{"quarter", StreamBuilder().Clef(0).N(kC4, 32).End(), {"on 0 0 60 64", "off 0 61 60"}},
        // A tie sounds once, to the gate of the last note.
        NoteCase{"tie",
                 StreamBuilder().Clef(0).Note(kC4, doc::NOTE_TIE_START).Step(32).Note(kC4, doc::NOTE_TIE_END).Step(32).End(),
                 {"on 0 0 60 64", "off 0 157 60"}},
        // A sharp holds to the bar line.
        NoteCase{"accidentals",
                 StreamBuilder().Clef(0).Note(kC4, 1).Step(32).N(kC4, 32).Bar().N(kC4, 32).End(),
                 {"on 0 0 61 64", "off 0 61 61", "on 0 96 61 64", "off 0 157 61", "on 0 192 60 64", "off 0 253 60"}},
        // Under a slur the note lasts its whole length.
        NoteCase{"slur",
                 StreamBuilder().Clef(0).Raw({doc::EV_SLUR, 64, 0, 0, 0, 0, 0, 0x40, 0x40, 0x40, 0x40, 0x40}).N(kC4, 32).N(kE4, 32).End(),
                 {"on 0 0 60 64", "off 0 96 60", "on 0 96 64 64", "off 0 192 64"}},
        // Part setting 5: a delay of 5000 is 96 ticks.
        NoteCase{"delay",
                 StreamBuilder().Clef(0).Raw({doc::EV_PART_SETTING, 5, 5000 & 0x7F, 5000 >> 7}).N(kC4, 32).End(),
                 {"on 0 96 60 64", "off 0 157 60"}},
        // A grace note on the beat (form 1, an eighth) delays the main note by its value.
        NoteCase{"grace_on_beat",
                 StreamBuilder().Clef(0).Raw({doc::EV_GRACE_NOTE, kC4, 0, 0, 1, 0x0F}).N(kE4, 32).End(),
                 {"on 0 0 60 64", "off 0 48 60", "on 0 48 64 64", "off 0 61 64"}},
        // Dynamic 10 takes its velocity from the table (104).
        NoteCase{"dynamic", StreamBuilder().Clef(0).Raw({doc::EV_DYNAMIC, 10, 0x40, 0x40}).N(kG4, 32).End(),
                 {"on 0 0 67 104", "off 0 61 67"}},
        // Repeat start and end: the bar is played twice.
        NoteCase{"repeat", StreamBuilder().Clef(0).Bar(0x58).N(kC4, 32).Bar(0x60).N(kE4, 32).End(),
                 {"on 0 0 60 64", "off 0 61 60", "on 0 96 60 64", "off 0 157 60", "on 0 192 64 64", "off 0 253 64"}},
        // First and second endings: A B A C.
        NoteCase{"voltas",
                 StreamBuilder()
                     .Clef(0).Bar(0x58).N(kC4, 32)
                     .Raw({doc::EV_REPEAT_CONTROL, 0, 1, 0, 0x40, 0x40}).N(kE4, 32)
                     .Raw({doc::EV_REPEAT_CONTROL, 0, 0, 0x40, 0x40, 0x40}).Bar(0x60)
                     .Raw({doc::EV_REPEAT_CONTROL, 0, 2, 0, 0x40, 0x40}).N(kG4, 32)
                     .Raw({doc::EV_REPEAT_CONTROL, 0, 1, 0x40, 0x40, 0x40}).End(),
                 {"on 0 0 60 64", "off 0 61 60", "on 0 96 64 64", "off 0 157 64", "on 0 192 60 64", "off 0 253 60",
                  "on 0 288 67 64", "off 0 349 67"}},
        // D.C. al Fine: back to the start, then up to the Fine.
        NoteCase{"dc_al_fine",
                 StreamBuilder().Clef(0).N(kC4, 32).Raw({doc::EV_NAV_MARK, 0x10, 0x40, 0x40}).N(kE4, 32)
                     .Raw({doc::EV_NAV_MARK, 0x20, 0x40, 0x40}).End(),
                 {"on 0 0 60 64", "off 0 61 60", "on 0 96 64 64", "off 0 157 64", "on 0 192 60 64", "off 0 253 60"}},
        // The D.C. lands on the opening bass clef, so the repeat is read in bass clef again.
        NoteCase{"dc_rereads_opening_clef",
                 StreamBuilder().Clef(6).N(0x40, 32).Clef(0).N(0x40, 32).Raw({doc::EV_NAV_MARK, 0x20, 0x40, 0x40}).End(),
                 {"on 0 0 50 64", "off 0 61 50", "on 0 96 71 64", "off 0 157 71", "on 0 192 50 64", "off 0 253 50",
                  "on 0 288 71 64", "off 0 349 71"}},
        // The D.C. lands on the opening note, which sounds again.
        NoteCase{"dc_replays_opening_note",
                 StreamBuilder().N(kC4, 32).N(kE4, 32).Raw({doc::EV_NAV_MARK, 0x20, 0x40, 0x40}).End(),
                 {"on 0 0 60 64", "off 0 61 60", "on 0 96 64 64", "off 0 157 64", "on 0 192 60 64", "off 0 253 60",
                  "on 0 288 64 64", "off 0 349 64"}},
        // A trill on a quarter: nine slots, main and upper, then lower and main.
        NoteCase{"trill", StreamBuilder().Clef(0).Raw({doc::EV_NOTE_ORNAMENT, 7, 0, 0, 0x40, 0x40}).N(kC4, 32).End(),
                 {"on 0 0 60 64", "off 0 10 60", "on 0 10 62 64", "off 0 21 62", "on 0 21 60 64", "off 0 32 60",
                  "on 0 32 62 64", "off 0 42 62", "on 0 42 60 64", "off 0 53 60", "on 0 53 62 64", "off 0 64 62",
                  "on 0 64 60 64", "off 0 74 60", "on 0 74 59 64", "off 0 85 59", "on 0 85 60 64", "off 0 96 60"}},
        // A tie that never ends is closed with the music rather than left sounding.
        NoteCase{"unended_tie", StreamBuilder().Clef(0).Note(kC4, doc::NOTE_TIE_START).Step(32).End(), {"on 0 0 60 64", "off 0 96 60"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two staves of one part sound the same key over each other: one note, from the first note-on
// to the note-off of the last.
TEST(ExportFile, OverlappingNotesOfOneKeyAndChannelAreWrittenOnce) {
  const Bytes doc = DocBuilder()
                        .Staff(1, StreamBuilder().Clef(0).N(kC4, 64).End())
                        .Staff(1, StreamBuilder().Clef(0).R(32).N(kC4, 32).End(), SEC_STAFF_FIVE_LINE, 2)
                        .Build();
  const ExportResult r = RunExport(doc, false, false);
  ASSERT_GT(r.result, 0);
  EXPECT_EQ(Notes(MidoDump(r.file, "overlap")), (std::vector<std::string>{"on 0 0 60 64", "off 0 157 60"}));
}

TEST(ExportFile, EmptyDocumentWithoutSetupIsTrackNameAndEnd) {
  const ExportResult r = RunExport(DocBuilder().Title("Song").Build(), false, false);
  const std::vector<uint8_t> expected = {0x4D, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60,  // MThd
                                         0x4D, 0x54, 0x72, 0x6B, 0, 0, 0, 12,                     // MTrk
                                         0, 0xFF, 0x03, 4, 'S', 'o', 'n', 'g', 0, 0xFF, 0x2F, 0};
  EXPECT_EQ(r.result, static_cast<int32_t>(expected.size()));
  EXPECT_EQ(r.file, expected);
}

TEST(ExportFile, SetupOpensWithGsMessagesAndChannelSetup) {
  const ExportResult r = RunExport(OnePart(StreamBuilder().Clef(0).N(kC4, 32).End()), true, false);
  ASSERT_GT(r.result, 0);
  const auto dump = MidoDump(r.file, "setup_gs");
  EXPECT_EQ(Lines(dump, "ts"), std::vector<std::string>{"ts 0 4 4"});
  EXPECT_EQ(Lines(dump, "tempo"), std::vector<std::string>{"tempo 0 120"});
  // Reset, master volume (75 % gives 95 = 0x5F), master tune 440 (0x400), reverb 4, chorus 2.
  EXPECT_EQ(Lines(dump, "sysex"), (std::vector<std::string>{"sysex 0 4110421240007f0041", "sysex 96 411042124000045f5d",
                                                             "sysex 98 41104212400000000400003c",
                                                             "sysex 100 41104212400130040b", "sysex 102 411042124001380205"}));
  int setup_messages = 0;
  for (const std::string& l : dump) {
    if (l.rfind("cc ", 0) != 0 && l.rfind("program ", 0) != 0) continue;
    const int tick = std::stoi(l.substr(l.find(' ', l.find(' ') + 1) + 1));
    EXPECT_GE(tick, 192) << l;
    EXPECT_LE(tick, 381) << l;
    ++setup_messages;
  }
  EXPECT_EQ(setup_messages, 144);
  EXPECT_EQ(Notes(dump).front(), "on 0 384 60 64");
  // The track length field is the file size less the 22 bytes of the headers.
  const uint32_t length = r.file[18] << 24 | r.file[19] << 16 | r.file[20] << 8 | r.file[21];
  EXPECT_EQ(length, r.file.size() - 22);
}

TEST(ExportFile, TempoMarksScaleByTheBaseTempo) {
  // Beat code 15 (eighth) at 120 is 60 quarters a minute; factor 2048 doubles that new base.
  const auto stream = StreamBuilder().Clef(0).Raw({doc::EV_TEMPO_BPM, 15, 120, 0, 0x40, 0x40}).N(kC4, 32)
                          .Raw({doc::EV_TEMPO, 31, 0, 16, 0x40, 0x40}).N(kC4, 32).End();
  const ExportResult r = RunExport(OnePart(stream), false, false);
  EXPECT_EQ(Lines(MidoDump(r.file, "tempo_marks"), "tempo"), (std::vector<std::string>{"tempo 0 60", "tempo 96 120"}));
}

TEST(ExportFile, TimeSignaturesAreWrittenOncePerChange) {
  const auto a = StreamBuilder().Clef(0).Time(3, 4).N(kC4, 96).Bar().Time(4, 4).N(kC4, 128).Bar().Time(3, 4).N(kC4, 96).End();
  const auto b = StreamBuilder().Clef(0).Time(3, 4).N(kE4, 96).Bar().Time(4, 4).N(kE4, 128).Bar().Time(3, 4).N(kE4, 96).End();
  const ExportResult r = RunExport(DocBuilder().Staff(1, a).Staff(2, b).Build(), false, false);
  EXPECT_EQ(Lines(MidoDump(r.file, "time_sigs"), "ts"), (std::vector<std::string>{"ts 0 3 4", "ts 288 4 4", "ts 672 3 4"}));
}

TEST(ExportFile, MergeFlagBringsInTheTimedStreams) {
  const Bytes doc = DocBuilder()
                        .Staff(1, StreamBuilder().Clef(0).N(kC4, 32).N(kC4, 32).End())
                        .Tempo(TimedStreamBuilder().Event(96, {0xC0, 32}).bytes())
                        .ChannelEvents(1, TimedStreamBuilder().Event(0, {0xB0, 7, 90}).Event(96, {0xC0, 5}).bytes())
                        .Sysex(TimedStreamBuilder().Event(0, {0xF0, 3, 0x7E, 0x01, 0xF7}).bytes())
                        .Build();
  const auto merged = MidoDump(RunExport(doc, false, true).file, "merged");
  EXPECT_EQ(Lines(merged, "cc"), std::vector<std::string>{"cc 0 0 7 90"});
  EXPECT_EQ(Lines(merged, "program"), std::vector<std::string>{"program 0 96 5"});
  EXPECT_EQ(Lines(merged, "tempo"), std::vector<std::string>{"tempo 96 60"});  // 32 * 120 / 64
  EXPECT_EQ(Lines(merged, "sysex"), std::vector<std::string>{"sysex 0 7e01"});
  const auto plain = MidoDump(RunExport(doc, false, false).file, "unmerged");
  EXPECT_TRUE(Lines(plain, "cc").empty());
  EXPECT_TRUE(Lines(plain, "tempo").empty());
  EXPECT_TRUE(Lines(plain, "sysex").empty());
  EXPECT_EQ(Notes(plain), Notes(merged));
}

TEST(ExportFile, OutputThatDoesNotFitIsRefusedWithoutWritingPastTheRoom) {
  const Bytes doc = OnePart(StreamBuilder().Clef(0).N(kC4, 32).N(kE4, 32).N(kG4, 32).End());
  for (uint32_t room : {0u, 10u, 22u, 40u}) {
    const ExportResult r = RunExport(doc, true, true, nullptr, room);
    EXPECT_EQ(r.result, VEXIL_FAILED) << room;
    EXPECT_LE(r.highest_offset, room) << room;
  }
  const ExportResult whole = RunExport(doc, true, true);
  ASSERT_GT(whole.result, 0);
  EXPECT_EQ(RunExport(doc, true, true, nullptr, static_cast<uint32_t>(whole.result)).result, whole.result);
  EXPECT_EQ(RunExport(doc, true, true, nullptr, static_cast<uint32_t>(whole.result) - 1).result, VEXIL_FAILED);
}

TEST(ExportFile, ProgressThatAsksToStopStillGivesACompleteFile) {
  const Bytes doc = OnePart(StreamBuilder().Clef(0).N(kC4, 32).N(kE4, 32).N(kG4, 32).End());
  std::vector<int32_t> values;
  const ExportResult r = RunExport(doc, true, false, [&](int32_t v) {
    values.push_back(v);
    return 1;
  });
  ASSERT_GT(r.result, 0);
  EXPECT_EQ(values, std::vector<int32_t>{1});  // the set-up measure counts as the first
  const auto dump = MidoDump(r.file, "stopped");
  ASSERT_FALSE(dump.empty());
  EXPECT_EQ(dump.front(), "format 0 1 96");
  EXPECT_FALSE(Lines(dump, "end").empty());
  const uint32_t length = r.file[18] << 24 | r.file[19] << 16 | r.file[20] << 8 | r.file[21];
  EXPECT_EQ(length, r.file.size() - 22);
}

TEST(ExportFile, DocumentsThatAreNotScoresAreRefused) {
  Bytes doc = OnePart(StreamBuilder().Clef(0).N(kC4, 32).End());
  const std::vector<Bytes> refused = {
      {},
      Bytes(doc.begin(), doc.begin() + 100),
      DocBuilder().Magic("Vorna ver1.2 Dsc").Build(),
      DocBuilder().Magic("Vorna ver3.1 Prt").Build(),
      DocBuilder().Magic("Not a document!!").Build(),
  };
  for (const Bytes& b : refused) {
    const ExportResult r = RunExport(b, true, true);
    EXPECT_EQ(r.result, VEXIL_FAILED);
    EXPECT_TRUE(r.file.empty());
  }
}

TEST(ExportQueue, AnythingButNotesGoesBeforeTheNotesOfItsTick) {
  std::vector<vexil::ExportEvent> written;
  vexil::ExportQueue q([&](const vexil::ExportEvent& e) {
    written.push_back(e);
    return true;
  });
  q.Queue({10, 0x90, 60, 64, 0}, 0);
  q.Queue({10, 0x80, 59, 64, 0}, 0);
  q.Queue({10, 0xB0, 7, 100, 0}, 0);
  q.Queue({5, 0x90, 61, 64, 0}, 0);
  q.Queue({10, vexil::kQueueTempo, 100, 0, 0}, 0);
  q.Queue({10, 0x90, 62, 64, 0}, 0);
  ASSERT_TRUE(q.Flush(0));
  std::vector<std::pair<uint32_t, uint8_t>> order;
  for (const auto& e : written) order.emplace_back(e.time, e.status == 0x90 ? e.data1 : e.status);
  const std::vector<std::pair<uint32_t, uint8_t>> expected = {{5, 61}, {10, 0xB0}, {10, vexil::kQueueTempo}, {10, 60}, {10, 0x80}, {10, 62}};
  EXPECT_EQ(order, expected);
}

TEST(ExportQueue, AFullQueueWritesWhatLiesAMeasureBehindAndThenOverflows) {
  size_t written = 0;
  vexil::ExportQueue q([&](const vexil::ExportEvent&) {
    ++written;
    return true;
  });
  for (uint32_t i = 0; i < vexil::ExportQueue::kCapacity; ++i) q.Queue({i / 10, 0x90, 60, 64, 0}, i / 10);
  EXPECT_EQ(written, 0u);
  // Everything before tick 1000 - 384 goes out to make room.
  q.Queue({1000, 0x90, 60, 64, 0}, 1000);
  EXPECT_EQ(written, 6160u);
  EXPECT_FALSE(q.overflowed());
  // Nothing lies far enough behind a part at tick 0: the entry is dropped.
  vexil::ExportQueue full([](const vexil::ExportEvent&) { return true; });
  for (uint32_t i = 0; i <= vexil::ExportQueue::kCapacity; ++i) full.Queue({0, 0x90, 60, 64, 0}, 0);
  EXPECT_TRUE(full.overflowed());
  EXPECT_EQ(full.size(), vexil::ExportQueue::kCapacity);
}

}  // namespace
}  // namespace melodar::testing
