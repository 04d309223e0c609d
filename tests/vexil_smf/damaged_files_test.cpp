// Truncated and bit-flipped copies of real files: each is imported into a sound document or
// refused, and none crashes or hangs (the suite runs under the sanitizers).
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "core/doc/validate.h"
#include "smf_fixture.h"

namespace vexil::testing {
namespace {

// A few small files of both collections with several tracks, drums and system exclusive.
std::vector<Bytes> Samples() {
  std::vector<Bytes> out;
  for (const std::string& p : {std::string(MELODAR_OPENMSX_DIR) + "/tttheme2.mid",
                               std::string(MELODAR_OPENMSX_DIR) + "/careless_perc_redfarn.mid",
                               std::string(MELODAR_MIDIFILE_SOUNDS) + "/MIDIOkFormat1.mid",
                               std::string(MELODAR_MIDIFILE_SOUNDS) + "/MIDIOkFormat0.mid"}) {
    Bytes b = ReadFile(p);
    if (!b.empty()) out.push_back(std::move(b));
  }
  return out;
}

void ExpectImportedOrRefused(const Bytes& f, bool with_size) {
  SmfImportRequest r = ProgramRequest();
  if (with_size) r.input_size = static_cast<uint32_t>(f.size());
  const ImportRun run = Import(f, r);
  if (run.result >= 0) {
    const auto v = melodar::doc::ValidateDocument(run.out);
    EXPECT_TRUE(v.ok) << v.reason;
  } else {
    EXPECT_TRUE(run.result == -1 || run.result == -2) << run.result;
  }
}

TEST(DamagedFiles, TruncatedCopies) {
  const auto samples = Samples();
  if (samples.empty()) GTEST_SKIP() << "no corpus installed";
  for (const Bytes& s : samples) {
    for (int k = 0; k <= 24; ++k) {
      const size_t cut = s.size() * static_cast<size_t>(k) / 24;
      SCOPED_TRACE(cut);
      const Bytes f(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(cut));
      ExpectImportedOrRefused(f, k % 2 == 0);
    }
  }
}

TEST(DamagedFiles, BitFlippedCopies) {
  const auto samples = Samples();
  if (samples.empty()) GTEST_SKIP() << "no corpus installed";
  std::mt19937 rng(20261218);
  for (const Bytes& s : samples) {
    for (int k = 0; k < 40; ++k) {
      Bytes f = s;
      const int flips = 1 + k % 8;
      for (int i = 0; i < flips; ++i) {
        // Half of the flips hit the headers and first events, where they do the most damage.
        const size_t limit = i % 2 ? f.size() : std::min<size_t>(f.size(), 64);
        f[rng() % limit] ^= static_cast<uint8_t>(1u << (rng() % 8));
      }
      SCOPED_TRACE(k);
      ExpectImportedOrRefused(f, k % 2 == 0);
    }
  }
}

// Passes leave out the tracks they have no use for, except under a measure limit: the document
// is the same either way.
TEST(DamagedFiles, PassesOverFewerTracksWriteTheSameDocument) {
  const auto samples = Samples();
  if (samples.empty()) GTEST_SKIP() << "no corpus installed";
  for (const Bytes& s : samples) {
    SmfImportRequest all = ProgramRequest();
    all.max_measures = 0xFFFF;
    const ImportRun filtered = Import(s, ProgramRequest()), every_track = Import(s, all);
    ASSERT_GT(filtered.result, 0);
    EXPECT_EQ(filtered.out, every_track.out);
  }
}

}  // namespace
}  // namespace vexil::testing
