/*
 * Checks that play spaces notes by the tempo byte of the song header. For each tempo a document
 * with three equal notes is played into an events file. NoteOnTimes reduces that file to start
 * times, and the gaps between them are compared.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/doc/song_header.h"
#include "tests/mdftool/mdftool_support.h"
#include "tests/support/doc_builder.h"

namespace melodar::testing {
namespace {

// Times (ms) of the note-ons with a velocity in an --events file.
std::vector<double> NoteOnTimes(const std::filesystem::path& events) {
  std::vector<double> times;
  std::ifstream in(events);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    double ms;
    std::string tick, status, key, velocity;
    // A line without a leading number or with fewer than five fields is skipped. Status 90 is a
    // note-on for the first MIDI channel only; with velocity 00 it means note-off.
    if (f >> ms >> tick >> status >> key >> velocity && status == "90" && velocity != "00") times.push_back(ms);
  }
  return times;
}

TEST(MdftoolPlay, PlaysAtTheSongHeaderTempo) {
  const auto dir = TestDir("play-tempo");
  // A quarter lasts 60000 / bpm ms, so 200 gives 300.
  struct Case { uint8_t bpm; double quarter_ms; };
  for (const Case c : {Case{60, 1000.0}, Case{120, 500.0}, Case{200, 300.0}}) {
    const auto file = dir / ("t" + std::to_string(c.bpm) + ".mdf");
    WriteBytes(file, DocBuilder()
                         .SongHeaderByte(doc::sh::kTempo, c.bpm)
                         .Staff(1, StreamBuilder().Clef(0).Time(4, 4).N(0x40, 32).N(0x42, 32).N(0x44, 32).Bar(0x50).End())
                         .Build());
    const auto events = dir / ("t" + std::to_string(c.bpm) + ".txt");
    ToolRun r = RunMdftool("play " + file.string() + " --events " + events.string());
    ASSERT_EQ(r.status, 0) << r.out;
    const auto times = NoteOnTimes(events);
    ASSERT_EQ(times.size(), 3u) << c.bpm;
    // Comparing gaps keeps a delay before the first note out of the result.
    EXPECT_NEAR(times[1] - times[0], c.quarter_ms, 2.0) << c.bpm;
    EXPECT_NEAR(times[2] - times[1], c.quarter_ms, 2.0) << c.bpm;
  }
}

}  // namespace
}  // namespace melodar::testing
