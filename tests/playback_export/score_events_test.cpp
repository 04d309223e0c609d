// Score events that the imported files do not hold, through `mdftool export` read back by mido
// and through `mdftool perform`: the library's own MIDI messages, a document without staves and
// the fermata's tempo.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/playback_export/parity_support.h"
#include "tests/vexil_export/export_fixture.h"

namespace melodar::testing {
namespace {

using namespace melodar::doc;

constexpr uint8_t kC4 = 0x3A, kE4 = 0x3C, kG4 = 0x3E;

// The lines of one kind of a tool's output.
std::vector<std::string> Only(const std::vector<std::string>& lines, std::initializer_list<const char*> words) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    for (const char* w : words)
      if (l.rfind(std::string(w) + " ", 0) == 0) out.push_back(l);
  return out;
}

// The channel messages the player streams to the test device after its channel set-up (which
// stands at tick 0): "SS D1 D2" of each, in order.
std::vector<std::string> PlayedAfterSetup(const std::string& mdf) {
  const std::string events = mdf + ".events";
  std::remove(events.c_str());
  RunTool("play '" + mdf + "' --events '" + events + "'");
  std::vector<std::string> out;
  std::ifstream in(events);
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string ms, tick, status, rest;
    if (!(f >> ms >> tick >> status) || tick == "-" || tick == "0" || status >= "F0") continue;
    std::getline(f, rest);
    out.push_back(status + rest);
  }
  return out;
}

struct MessageCase {
  const char* name;
  Bytes event;                        // the EV_MIDI_MESSAGE and what stands before it
  std::vector<std::string> exported;  // mido's lines of the part's channel 1, notes included
  friend void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }
};

class ScoreMidiMessage : public ::testing::TestWithParam<MessageCase> {};

// A quarter rest, the message, a quarter note C4: part 2 plays on channel 1.
TEST_P(ScoreMidiMessage, ExportWritesItsOwnStatusAndPlaybackPassesItOver) {
  const MessageCase& c = GetParam();
  const Bytes stream = StreamBuilder().Clef(0).R(32).Raw(c.event).N(kC4, 32).End();
  const std::string mdf = WriteDocument(DocBuilder().Staff(2, stream).Build(), std::string("message_") + c.name);
  std::string error;
  const auto exported = ExportedLines(mdf, "--no-setup", &error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(Only(exported, {"on", "off", "cc", "program", "poly", "pressure", "bend"}), c.exported);
  // The main program skips the event: its note list holds the note and nothing else, and the
  // player on the test device sends nothing else.
  const std::vector<std::string> notes = {"note 96 91 3C 40", "note 157 81 3C 40", "note 192 FF FF FF"};
  if (c.exported.empty()) return;  // an inactive part plays nothing either way
  EXPECT_EQ(Only(PerformedLines(mdf), {"note"}), notes);
  EXPECT_EQ(PlayedAfterSetup(mdf), (std::vector<std::string>{"91 3C 40", "81 3C 40"}));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ScoreMidiMessage,
    ::testing::Values(
        MessageCase{"poly_pressure", {EV_MIDI_MESSAGE, 10, 60, 90}, {"poly 1 96 60 90", "on 1 96 60 64", "off 1 157 60"}},
        MessageCase{"controller", {EV_MIDI_MESSAGE, 11, 7, 90}, {"cc 1 96 7 90", "on 1 96 60 64", "off 1 157 60"}},
        MessageCase{"program_change", {EV_MIDI_MESSAGE, 12, 5, 0}, {"program 1 96 5", "on 1 96 60 64", "off 1 157 60"}},
        MessageCase{"channel_pressure", {EV_MIDI_MESSAGE, 13, 70, 0}, {"pressure 1 96 70", "on 1 96 60 64", "off 1 157 60"}},
        MessageCase{"pitch_bend", {EV_MIDI_MESSAGE, 14, 0x00, 0x50}, {"bend 1 96 10240", "on 1 96 60 64", "off 1 157 60"}},
        // Kinds outside 10-14 write nothing.
        MessageCase{"kind_9", {EV_MIDI_MESSAGE, 9, 60, 90}, {"on 1 96 60 64", "off 1 157 60"}},
        MessageCase{"kind_15", {EV_MIDI_MESSAGE, 15, 60, 90}, {"on 1 96 60 64", "off 1 157 60"}},
        // A part switched off by its part setting sends no message.
        MessageCase{"inactive_part", {EV_PART_SETTING, 0, 0, 0, EV_MIDI_MESSAGE, 11, 7, 90}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

Bytes WithoutStaves() {
  DocBuilder b;
  for (int part = 1; part <= 16; ++part) b.Section(part, 1, 0, SEC_EMPTY, Bytes{EV_END});
  return b.Build();
}

Bytes FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(NoStaves, ExportEndsTheTrackWhereTheMusicWouldStart) {
  const std::string mdf = WriteDocument(WithoutStaves(), "no_staves");
  std::string error;
  EXPECT_EQ(Only(ExportedLines(mdf, "--no-setup", &error), {"end"}), std::vector<std::string>{"end 0"});
  ASSERT_EQ(error, "");
  const Bytes expected = {0x4D, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60,  // MThd
                          0x4D, 0x54, 0x72, 0x6B, 0, 0, 0, 8,                     // MTrk
                          0, 0xFF, 0x03, 0, 0, 0xFF, 0x2F, 0};
  EXPECT_EQ(FileBytes(mdf + ".mid"), expected);
  // With the set-up the file holds the set-up measure and nothing after it.
  EXPECT_EQ(Only(ExportedLines(mdf, "", &error), {"end"}), std::vector<std::string>{"end 384"});
  // Playback of the same document: empty lists ending at tick 0.
  EXPECT_EQ(Only(PerformedLines(mdf), {"note", "tempo", "sysex"}),
            (std::vector<std::string>{"note 0 FF FF FF", "tempo end", "sysex end 0"}));
}

// A fermata on the first quarter of three halves the tempo for that quarter only; in two parts
// at once it is still one fermata tempo and one restore.
TEST(Fermata, TempoComesBackWhereTheNextColumnStarts) {
  const Bytes stream = StreamBuilder().Clef(0).Raw({EV_ARTICULATION, 8, 0x40, 0x40}).N(kC4, 32).N(kE4, 32).N(kG4, 32).End();
  for (const int parts : {1, 2}) {
    SCOPED_TRACE(parts);
    DocBuilder doc;
    for (int part = 1; part <= parts; ++part) doc.Staff(part, stream);
    const std::string mdf = WriteDocument(doc.Build(), "fermata_parts_" + std::to_string(parts));
    EXPECT_EQ(Only(PerformedLines(mdf), {"tempo"}), (std::vector<std::string>{"tempo 0 512", "tempo 96 1024", "tempo end"}));
    std::string error;
    // The set-up tempo, then the fermata at the first note (tick 384) and back at the second.
    EXPECT_EQ(Only(ExportedLines(mdf, "", &error), {"tempo"}),
              (std::vector<std::string>{"tempo 0 120", "tempo 384 60", "tempo 480 120"}));
    EXPECT_EQ(error, "");
  }
}

}  // namespace
}  // namespace melodar::testing
