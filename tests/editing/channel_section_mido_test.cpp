// The channel section of an extracted part file, read by mido as a MIDI track: the messages of
// the range at their times from the range start, and the track as long as the range.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/section.h"
#include "editing/part_file.h"
#include "editing/range_ops.h"
#include "tests/support/doc_builder.h"

namespace melodar::editing {
namespace {

using testing::Bytes;

// Returns what the command printed, or an empty string if it could not be started. The exit status
// is dropped, so callers judge success by the text; they add 2>&1 to get Python's error messages
// as lines too.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

// A format-0 file of one track holding the timed stream as it stands.
std::string WriteSmf(const Bytes& track, const std::string& name) {
  // The header gives a length of 6, format 0, one track and 96 ticks per quarter. The track length
  // that follows is big-endian, so 300 bytes are written as 00 00 01 2C.
  Bytes f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
  const uint32_t n = static_cast<uint32_t>(track.size());
  f.insert(f.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                     static_cast<uint8_t>(n)});
  f.insert(f.end(), track.begin(), track.end());
  const std::string path = std::string(MELODAR_BINARY_DIR) + "/" + name;
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // Python opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
  return path;
}

// One line per message: absolute tick and bytes; the last line the end-of-track tick.
std::vector<std::string> MidoLines(const std::string& path) {
  // The script is passed inside double quotes, so it may use only single quotes itself. Message
  // times are deltas in ticks, which t sums up. Any meta message prints as "end", which works
  // because the end of track is the only one these tracks hold.
  const std::string script =
      "import mido,sys\n"
      "t=0\n"
      "for m in mido.MidiFile(sys.argv[1]).tracks[0]:\n"
      "  t+=m.time\n"
      "  print(t, 'end' if m.is_meta else ' '.join(map(str,m.bytes())))\n";
  std::istringstream in(RunCommand("/usr/bin/python3 -c \"" + script + "\" " + path + " 2>&1"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

TEST(ChannelSectionMido, ExtractedRangeReadsAsTheRangeOfTheTrack) {
  // The "ok" is echoed only after the import succeeds; otherwise the test is skipped, not failed.
  if (RunCommand("/usr/bin/python3 -c 'import mido' 2>&1 && echo ok").find("ok") == std::string::npos)
    GTEST_SKIP() << "python3-mido is not installed";
  // The last note-on lies so far out that its delta needs three bytes and none of the ranges below
  // reaches it.
  const Bytes channel = testing::TimedStreamBuilder()
                            .Event(0, {0xC0, 5})
                            .Event(100, {0x90, 60, 100})
                            .Event(300, {0x80, 60, 0})
                            .Event(384, {0xB0, 7, 90})
                            .Event(20000, {0x90, 62, 80})
                            .EndAt(500)
                            .bytes();
  doc::Document d;
  testing::DocBuilder()
      .Staff(1, testing::StreamBuilder().N(1, 128).Bar().N(2, 128).Bar().N(3, 128).Bar().R(128).Bar().End())
      .ChannelEvents(1, channel)
      .BuildInto(d);
  const std::vector<std::string> whole = MidoLines(WriteSmf(channel, "editing_channel_whole.mid"));
  // Five messages and the end line. If Python failed, its first line of output is shown instead.
  ASSERT_EQ(whole.size(), 6u) << (whole.empty() ? "" : whole[0]);
  struct Range {
    uint32_t first, end, start_tick, end_tick;
  };
  // Bars count from 1 and the end bar is excluded. A bar of 128 score units lasts 384 ticks, so
  // bars 2 and 3 cover 384 to 1152. The last range holds no message and must come out as the
  // single line "384 end".
  for (const Range r : {Range{1, 2, 0, 384}, Range{2, 4, 384, 1152}, Range{4, 5, 1152, 1536}}) {
    Bytes out(0x1000);
    auto n = ExtractGroupToPartFile(d, {out, 1, r.first, r.end});
    ASSERT_TRUE(n);
    // The buffer is larger than needed; the returned size cuts it to the bytes really written
    // before it is parsed.
    out.resize(*n);
    const auto layout = ReadPartFile(out, PartFileForm::kGroup);
    ASSERT_TRUE(layout);
    const auto sec = layout->sections[0].Bytes(out);
    const std::vector<std::string> part = MidoLines(WriteSmf(Bytes(sec.begin(), sec.end()), "editing_channel_part.mid"));
    std::vector<std::string> expected;
    // stoul stops at the space after the tick, and the bytes behind it are kept as text. A message
    // on the end tick belongs to the next range. In the range from 384, a line at tick 400 is
    // expected at 16.
    for (const std::string& l : whole) {
      const uint32_t t = static_cast<uint32_t>(std::stoul(l));
      if (l.find("end") == std::string::npos && t >= r.start_tick && t < r.end_tick)
        expected.push_back(std::to_string(t - r.start_tick) + l.substr(l.find(' ')));
    }
    expected.push_back(std::to_string(r.end_tick - r.start_tick) + " end");
    EXPECT_EQ(part, expected) << r.first << ".." << r.end;
  }
}

}  // namespace
}  // namespace melodar::editing
