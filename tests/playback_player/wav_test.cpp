// mdftool play --wav through TimGM6mb, measured: sound where notes sound (from the event list
// of the same stream), silence in rests and after the end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/doc_builder.h"

namespace melodar::testing {
namespace {

const std::string kTimGM = "/usr/share/sounds/sf2/TimGM6mb.sf2";

int RunTool(const std::string& args) {
  const std::string cmd = "MELODAR_SOUNDFONT=" + kTimGM + " " MDFTOOL_PATH " " + args + " 2>/dev/null";
  return std::system(cmd.c_str());
}

// RMS of both channels over [from, to) seconds, full scale 1.
struct Wav {
  std::vector<int16_t> samples;  // interleaved stereo, 44100 Hz
  double Seconds() const { return static_cast<double>(samples.size()) / 2 / 44100; }
  double Rms(double from, double to) const {
    const size_t a = static_cast<size_t>(from * 44100) * 2, b = std::min(samples.size(), static_cast<size_t>(to * 44100) * 2);
    if (b <= a) return 0;
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += (samples[i] / 32768.0) * (samples[i] / 32768.0);
    return std::sqrt(sum / static_cast<double>(b - a));
  }
};

Wav ReadWav(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), {});
  Wav w;
  if (bytes.size() < 44) return w;
  w.samples.resize((bytes.size() - 44) / 2);
  std::memcpy(w.samples.data(), bytes.data() + 44, w.samples.size() * 2);
  return w;
}

std::string Temp(const std::string& name) { return std::string(MELODAR_BINARY_DIR) + "/player_" + name; }

TEST(PlayWav, SmallDocumentSoundsInItsNotesAndIsSilentInRestsAndAfterTheEnd) {
  StreamBuilder s;
  s.N(0x3A, 32).N(0x3B, 32).N(0x3C, 32).N(0x3D, 32).Bar().R(128).Bar().R(128).Bar().N(0x3A, 32).End();
  const Bytes doc = DocBuilder().Staff(1, s).Build();
  const std::string in = Temp("small.mdf"), out = Temp("small.wav");
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(doc.data()), static_cast<long>(doc.size()));
  ASSERT_EQ(RunTool("play " + in + " --wav " + out), 0);
  const Wav w = ReadWav(out);
  // 0.5 s lead-in, four quarters to 2.5 s, rests to 6.5 s, a quarter, the end at 7 s, 2 s tail.
  ASSERT_NEAR(w.Seconds(), 9.0, 0.05);
  EXPECT_LT(w.Rms(0.0, 0.45), 1e-4);
  for (double t = 0.5; t < 2.5; t += 0.5) EXPECT_GT(w.Rms(t, t + 0.3), 1e-3) << t;
  EXPECT_LT(w.Rms(4.0, 6.4), 1e-4);
  EXPECT_GT(w.Rms(6.5, 6.8), 1e-3);
  EXPECT_LT(w.Rms(8.5, 9.0), 1e-4);
}

TEST(PlayWav, ImportedOpenmsxFileSoundsWhereItsNotesSound) {
  const std::string mid = std::string(MELODAR_OPENMSX_DIR) + "/5432gone_redfarn.mid";
  if (!std::ifstream(mid)) GTEST_SKIP() << "openttd-openmsx is not installed";
  const std::string mdf = Temp("gone.mdf"), wav = Temp("gone.wav"), events = Temp("gone.txt");
  ASSERT_EQ(RunTool("import " + mid + " -o " + mdf), 0);
  ASSERT_EQ(RunTool("play " + mdf + " --wav " + wav + " --events " + events), 0);
  // Sounding intervals from the note messages of the same stream.
  std::ifstream ev(events);
  std::string line;
  std::map<int, double> on;  // channel * 128 + key -> start
  std::vector<std::pair<double, double>> sounding;
  double last_off = 0;
  while (std::getline(ev, line)) {
    std::istringstream ls(line);
    double ms;
    std::string tick;
    unsigned status = 0, key = 0, velocity = 0;
    ls >> ms >> tick >> std::hex >> status >> key >> velocity;
    if (tick == "-") continue;
    const int id = static_cast<int>((status & 0x0F) * 128 + key);
    if ((status & 0xF0) == 0x90 && velocity > 0) {
      on[id] = ms / 1000;
    } else if ((status & 0xF0) == 0x80 || (status & 0xF0) == 0x90) {
      if (on.count(id)) sounding.emplace_back(on[id], ms / 1000), on.erase(id);
      last_off = std::max(last_off, ms / 1000);
    }
  }
  ASSERT_GT(sounding.size(), 100u);
  const Wav w = ReadWav(wav);
  ASSERT_GT(w.Seconds(), last_off);
  // Every second that some note sounds for at least half of is not silent.
  int checked = 0;
  for (double t = 0; t + 1 <= last_off; t += 1) {
    double covered = 0;
    for (const auto& [a, b] : sounding) covered = std::max(covered, std::min(b, t + 1) - std::max(a, t));
    if (covered < 0.5) continue;
    ++checked;
    EXPECT_GT(w.Rms(t, t + 1), 1e-3) << "second " << t;
  }
  EXPECT_GT(checked, 30);
  EXPECT_LT(w.Rms(w.Seconds() - 0.3, w.Seconds()), 1e-4);
}

}  // namespace
}  // namespace melodar::testing
