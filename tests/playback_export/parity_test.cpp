// The exported file sounds as playback does: every playback-order and ornament fixture of the
// performance tests, and every real file of the corpus, gives the same note-ons (tick, channel,
// key) and the same tempo from tick to tick through `mdftool perform` and through
// `mdftool export` read back by mido.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/playback_export/parity_support.h"
#include "tests/playback_perform/perform_cases.h"

namespace melodar::testing {
namespace {

namespace fs = std::filesystem;
using namespace melodar::doc;

struct Fixture {
  std::string name;
  Bytes stream;
  friend void PrintTo(const Fixture& f, std::ostream* os) { *os << f.name; }
};

std::vector<Fixture> Fixtures() {
  std::vector<Fixture> all;
  for (const OrderCase& c : OrderCases()) all.push_back({std::string("order_") + c.name, c.stream});
  for (const OrnamentCase& c : OrnamentCases()) all.push_back({std::string("ornament_") + c.name, c.stream});
  all.push_back({"order_tangled_jumps", TangledJumps()});
  // Fermatas: the tempo they set lasts for their own column.
  constexpr uint8_t C4 = 0x3A, E4 = 0x3C, G4 = 0x3E;
  const Bytes fermata = {EV_ARTICULATION, 8, 0x40, 0x40};
  const Bytes tempo_mark = {EV_TEMPO, 31, 2048 & 0x7F, 2048 >> 7, 0x40, 0x40};  // twice the base tempo
  all.push_back({"fermata_quarter", StreamBuilder().Clef(0).Raw(fermata).N(C4, 32).N(E4, 32).N(G4, 32).End()});
  all.push_back({"fermata_before_bar_line",
                 StreamBuilder().Clef(0).N(C4, 32).N(E4, 32).N(G4, 32).Raw(fermata).N(C4, 32).Bar().N(E4, 64).End()});
  all.push_back({"fermata_on_the_last_note", StreamBuilder().Clef(0).N(C4, 32).Raw(fermata).N(E4, 64).End()});
  all.push_back({"fermata_after_tempo_mark",
                 StreamBuilder().Clef(0).Raw(tempo_mark).N(C4, 32).Raw(fermata).N(E4, 16).N(G4, 16).N(C4, 32).End()});
  return all;
}

// Note ticks alone would not see a tempo that comes back late: every later note of the file
// would then sound late although its tick agrees.
void ExpectSamePerformance(const std::string& mdf) {
  const Onsets performed = PerformedOnsets(mdf);
  std::string error;
  const Onsets exported = ExportedOnsets(mdf, &error);
  ASSERT_EQ(error, "");
  ASSERT_FALSE(performed.empty());
  EXPECT_EQ(OnlyIn(performed, exported), "") << "performed, not exported";
  EXPECT_EQ(OnlyIn(exported, performed), "") << "exported, not performed";
  const TempoMap exported_tempos = ExportedTempos(mdf, &error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(Describe(exported_tempos), Describe(PerformedTempos(mdf)));
}

class FixtureParity : public ::testing::TestWithParam<Fixture> {};

TEST_P(FixtureParity, ExportSoundsAsPerformed) {
  ExpectSamePerformance(WriteDocument(DocBuilder().Staff(1, GetParam().stream).Build(), GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Player, FixtureParity, ::testing::ValuesIn(Fixtures()),
                         [](const auto& info) { return info.param.name; });

// The one ornament rule where the library's export is meant to differ: a two-note tremolo takes
// any total length of its two steps, where the player takes only the listed ones (here a quarter
// and a sixteenth, 40 units, which the player plays as two plain notes).
TEST(ExportOwnRules, TwoNoteTremoloOfAnUnlistedLength) {
  constexpr uint8_t C4 = 0x3A, E4 = 0x3C;
  Bytes stream = Ornament(2, 8);
  const Bytes notes = StreamBuilder().N(C4, 32).N(E4, 8).End().bytes();
  stream.insert(stream.end(), notes.begin(), notes.end());
  const std::string mdf = WriteDocument(DocBuilder().Staff(1, stream).Build(), "tremolo_unlisted");
  std::string error;
  EXPECT_EQ(PerformedOnsets(mdf), (Onsets{{0, 0, 0x3C}, {96, 0, 0x40}}));
  // Two slots over the 120 ticks of both columns.
  EXPECT_EQ(ExportedOnsets(mdf, &error), (Onsets{{0, 0, 0x3C}, {60, 0, 0x40}}));
  EXPECT_EQ(error, "");
}

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  if (fs::is_directory(MELODAR_OPENMSX_DIR))
    for (const auto& e : fs::directory_iterator(MELODAR_OPENMSX_DIR))
      if (e.path().extension() == ".mid") files.push_back(e.path().stem().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Imported real files: none of the library's own rules (transposition codes, part settings,
// grace-note forms, the dynamics switch) is carried by an import, so nothing may differ.
class CorpusParity : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusParity, ExportSoundsAsPerformed) {
  const std::string mdf = std::string(MELODAR_BINARY_DIR) + "/parity_corpus_" + GetParam() + ".mdf";
  fs::remove(mdf);
  RunTool("import '" MELODAR_OPENMSX_DIR "/" + GetParam() + ".mid' -o '" + mdf + "'");
  ASSERT_TRUE(fs::exists(mdf));
  ExpectSamePerformance(mdf);
}

INSTANTIATE_TEST_SUITE_P(Openmsx, CorpusParity, ::testing::ValuesIn(CorpusFiles()),
                         [](const auto& info) { return info.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusParity);

}  // namespace
}  // namespace melodar::testing
