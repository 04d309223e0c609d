// An exported score with ornaments, rendered by timidity: in every second the keys that the
// performance sounds for a good part of it are heard, and the keys it leaves silent are not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "tests/playback_export/parity_support.h"
#include "tests/playback_perform/perform_fixture.h"

namespace melodar::testing {
namespace {

namespace fs = std::filesystem;

constexpr uint8_t C4 = 0x3A, E4 = 0x3C, G4 = 0x3E, A4 = 0x3F;
constexpr int64_t kTicksPerSecond = 192;  // 120 quarters per minute, the document's tempo
constexpr int kSeconds = 6;

// Ticks each key sounds within each second, from the performance's note list.
std::map<std::pair<int, int>, int64_t> SoundingTicks(const std::string& mdf) {
  std::map<std::pair<int, int>, int64_t> ticks;
  std::map<int, int64_t> on;
  std::istringstream in(RunTool("perform '" + mdf + "'"));
  for (std::string line; std::getline(in, line);) {
    unsigned tick, status, key, velocity;
    if (std::sscanf(line.c_str(), "note %u %x %x %x", &tick, &status, &key, &velocity) != 4) continue;
    if ((status & 0xF0) == 0x90 && velocity > 0) {
      on[static_cast<int>(key)] = tick;
    } else if ((status & 0xF0) == 0x80 && on.count(static_cast<int>(key))) {
      for (int64_t t = on[static_cast<int>(key)]; t < tick; ++t) ++ticks[{static_cast<int>(t / kTicksPerSecond), static_cast<int>(key)}];
      on.erase(static_cast<int>(key));
    }
  }
  return ticks;
}

TEST(ExportSound, OrnamentsSoundAsPerformed) {
  if (!fs::exists("/usr/bin/timidity")) GTEST_SKIP() << "timidity is not installed";
  // Second 0: a glissando C-D-E-F into G; 2: a trill on E (with F, and D before its end);
  // 4: a plain A; rests between, so that one second's release does not reach the next.
  Bytes stream = Ornament(1, 0);
  for (const Bytes& part : {StreamBuilder().N(C4, 32).N(G4, 32).R(64).bytes(), Ornament(7, 0),
                            StreamBuilder().N(E4, 64).R(64).N(A4, 64).R(64).End().bytes()})
    stream.insert(stream.end(), part.begin(), part.end());
  const std::string mdf = WriteDocument(DocBuilder().Staff(1, stream).Build(), "sound");
  const std::string mid = mdf + ".mid", wav = mdf + ".wav";
  fs::remove(wav);
  // Without the set-up measure, the file's first second is the music's (timidity does not render
  // the silence before the first note either).
  RunTool("export '" + mdf + "' -o '" + mid + "' --no-setup");
  Shell("timidity -Ow -o '" + wav + "' '" + mid + "' >/dev/null 2>&1");
  ASSERT_TRUE(fs::exists(wav));

  const std::set<int> keys = {60, 62, 64, 65, 67, 69};
  std::string command = "/usr/bin/python3 '" MELODAR_SOURCE_DIR "/tests/playback_export/key_energy.py' '" + wav + "' 0 " +
                        std::to_string(kSeconds);
  for (int k : keys) command += " " + std::to_string(k);
  std::map<std::pair<int, int>, double> power;
  std::istringstream in(Shell(command + " 2>&1"));
  for (std::string line; std::getline(in, line);) {
    int second, key;
    double p;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %lf", &second, &key, &p), 3) << line;
    power[{second, key}] = p;
  }
  ASSERT_EQ(power.size(), keys.size() * kSeconds);

  const auto sounding = SoundingTicks(mdf);
  int heard = 0;
  for (int second = 0; second < kSeconds; ++second) {
    double loudest = 0;
    for (int k : keys) loudest = std::max(loudest, power[{second, k}]);
    for (int k : keys) {
      SCOPED_TRACE("second " + std::to_string(second) + " key " + std::to_string(k));
      const auto it = sounding.find({second, k});
      const int64_t ticks = it == sounding.end() ? 0 : it->second;
      const auto before = sounding.find({second - 1, k});
      if (ticks >= kTicksPerSecond / 8) {  // an eighth of the second or more
        EXPECT_GT((power[{second, k}]), 0.01 * loudest);
        ++heard;
      } else if (ticks == 0 && before == sounding.end()) {
        EXPECT_LT((power[{second, k}]), 0.001) << "loudest " << loudest;
      }
    }
  }
  EXPECT_GT(heard, 0);
}

}  // namespace
}  // namespace melodar::testing
