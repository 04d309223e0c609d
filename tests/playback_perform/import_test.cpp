// Real Standard MIDI Files nobody here wrote, imported and performed: the performed note-ons
// match what mido reads from the source, up to the import's quantisation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

int Shell(const std::string& command) { return std::system(command.c_str()); }

TEST(ImportedPerformance, MatchesMidoOnEveryOpenMsxFile) {
  const fs::path dir = MELODAR_OPENMSX_DIR;
  if (!fs::is_directory(dir)) GTEST_SKIP() << "openttd-openmsx is not installed";
  if (Shell("/usr/bin/python3 -c 'import mido' 2>/dev/null") != 0) GTEST_SKIP() << "python3-mido is not installed";
  const fs::path tmp = fs::temp_directory_path() / ("perform_import_" + std::to_string(::getpid()));
  fs::create_directories(tmp);
  const std::string script = std::string(MELODAR_SOURCE_DIR) + "/tests/playback_perform/compare_with_mido.py";
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() != ".mid") continue;
    ++files;
    const std::string mdf = (tmp / "in.mdf").string(), txt = (tmp / "perform.txt").string();
    const std::string src = "'" + e.path().string() + "'";
    ASSERT_EQ(Shell(std::string(MDFTOOL_PATH) + " import " + src + " -o " + mdf + " > /dev/null"), 0) << e.path();
    ASSERT_EQ(Shell(std::string(MDFTOOL_PATH) + " perform " + mdf + " > " + txt), 0) << e.path();
    // One tick of 96 per quarter: the import's grid lands every onset within it.
    EXPECT_EQ(Shell("/usr/bin/python3 " + script + " " + src + " " + txt + " 1 > /dev/null"), 0) << e.path();
  }
  fs::remove_all(tmp);
  EXPECT_GT(files, 0);
}

}  // namespace
