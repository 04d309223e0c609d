// Round trip over real files: import, export, and mido's reading of both.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <tuple>
#include <vector>

#include "core/doc/validate.h"
#include "tests/vexil_export/export_fixture.h"
#include "vexil/smf/smf_import.h"

namespace melodar::testing {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Import(const std::vector<uint8_t>& file) {
  vexil::SmfImportRequest r;
  r.read = [&file](uint8_t* dest, uint32_t offset, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) dest[i] = uint64_t{offset} + i < file.size() ? file[offset + i] : 0;
  };
  r.input_size = static_cast<uint32_t>(file.size());
  r.drum_mode = true;
  std::vector<uint8_t> out(0x200000);
  vexil::SmfImporter importer;
  const int32_t size = importer.Run(r, out);
  if (size < 0) return {};
  out.resize(static_cast<size_t>(size));
  return out;
}

struct Note {
  int channel;
  int64_t tick;
  int key;
};

// The note-ons of a mido dump. With `join_overlaps`, a note-on of a key that already sounds on
// its channel joins the note before it (each note-off closes the earliest open note-on of its
// key), as the player and the export sound it.
std::vector<Note> OnsetsOf(const std::vector<std::string>& dump, int* division, bool join_overlaps = false) {
  std::vector<Note> notes;
  std::map<std::pair<int, int>, std::vector<std::pair<int64_t, int64_t>>> spans;  // closed notes per key
  std::map<std::pair<int, int>, std::vector<int64_t>> open;
  for (const std::string& l : dump) {
    std::istringstream in(l);
    std::string word;
    in >> word;
    if (word == "format") {
      int f, t;
      in >> f >> t >> *division;
    } else if (word == "on" || word == "off") {
      Note n{};
      in >> n.channel >> n.tick >> n.key;
      auto& starts = open[{n.channel, n.key}];
      if (word == "on") {
        starts.push_back(n.tick);
        if (!join_overlaps) notes.push_back(n);
      } else if (!starts.empty()) {
        spans[{n.channel, n.key}].emplace_back(starts.front(), n.tick);
        starts.erase(starts.begin());
      }
    }
  }
  if (!join_overlaps) return notes;
  for (auto& [k, starts] : open)
    for (int64_t t : starts) spans[k].emplace_back(t, t);
  for (auto& [k, list] : spans) {
    std::sort(list.begin(), list.end());
    int64_t end = -1;
    for (const auto& [start, stop] : list) {
      if (start < end) {
        end = std::max(end, stop);
        continue;
      }
      notes.push_back({k.first, start, k.second});
      end = stop;
    }
  }
  return notes;
}

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  if (fs::is_directory(MELODAR_OPENMSX_DIR))
    for (const auto& e : fs::directory_iterator(MELODAR_OPENMSX_DIR))
      if (e.path().extension() == ".mid") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Every note of the file is exported on its channel and key, at its time on the grid of the
// import (thirty-second notes: 12 ticks at 96 per quarter), after the set-up measure.
TEST(ExportCorpus, ImportedFilesExportTheirNotesAndOnsets) {
  const auto files = CorpusFiles();
  if (files.empty()) GTEST_SKIP() << "openttd-openmsx is not installed";
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    const auto original = ReadAll(path);
    const auto doc = Import(original);
    ASSERT_FALSE(doc.empty());
    const ExportResult r = RunExport(doc, true, true);
    ASSERT_GT(r.result, 0);
    int division = 0, exported_division = 0;
    const auto source = MidoDump(original, "orig_" + path.stem().string());
    const auto want = OnsetsOf(source, &division, true);
    const auto got = OnsetsOf(MidoDump(r.file, "round_" + path.stem().string()), &exported_division);
    ASSERT_EQ(exported_division, 96);
    ASSERT_GT(division, 0);
    std::map<std::pair<int, int>, std::vector<int64_t>> by_key;
    for (const Note& n : got) by_key[{n.channel, n.key}].push_back(n.tick);
    size_t matched = 0;
    for (const Note& n : want) {
      const int64_t expected = 384 + (n.tick * 96 + division / 2) / division;
      auto& ticks = by_key[{n.channel, n.key}];
      auto it = std::find_if(ticks.begin(), ticks.end(), [&](int64_t t) { return std::abs(t - expected) <= 12; });
      if (it != ticks.end()) {
        ++matched;
        ticks.erase(it);
      }
    }
    // Notes that the quantised grid joins or parts are the only ones allowed to differ.
    EXPECT_GE(matched * 100, want.size() * 98) << matched << " of " << want.size();
    EXPECT_LE(got.size(), OnsetsOf(source, &division).size());
  }
}

TEST(ExportCorpus, TimidityRendersAnExportedFileWithSound) {
  const auto files = CorpusFiles();
  if (files.empty() || !fs::exists("/usr/bin/timidity") || !fs::exists("/usr/bin/sox")) GTEST_SKIP();
  const ExportResult r = RunExport(Import(ReadAll(files.front())), true, true);
  ASSERT_GT(r.result, 0);
  const std::string mid = WriteTemp(r.file, "timidity.mid");
  const std::string wav = std::string(MELODAR_BINARY_DIR) + "/vexil_export_timidity.wav";
  fs::remove(wav);
  RunCommand("timidity -Ow -o '" + wav + "' '" + mid + "' >/dev/null 2>&1");
  ASSERT_TRUE(fs::exists(wav));
  const std::string stat = RunCommand("sox '" + wav + "' -n stat 2>&1");
  const auto at = stat.find("RMS     amplitude:");
  ASSERT_NE(at, std::string::npos) << stat;
  EXPECT_GT(std::stod(stat.substr(at + 18)), 0.01) << stat;
  const auto len = stat.find("Length (seconds):");
  ASSERT_NE(len, std::string::npos);
  EXPECT_GT(std::stod(stat.substr(len + 17)), 10.0);
}

// Damaged documents that still pass the document checks export or are refused, and always end.
TEST(ExportCorpus, BitFlippedDocumentsEnd) {
  const auto files = CorpusFiles();
  if (files.empty()) GTEST_SKIP();
  const auto doc = Import(ReadAll(files.back()));
  ASSERT_FALSE(doc.empty());
  std::mt19937 rng(7);
  int exported = 0;
  for (int round = 0; round < 24; ++round) {
    auto damaged = doc;
    std::uniform_int_distribution<size_t> where(0x2650, damaged.size() - 1);
    for (int k = 0; k < 40; ++k) damaged[where(rng)] ^= static_cast<uint8_t>(1u << (rng() % 8));
    if (!doc::ValidateDocument(damaged).ok) continue;
    const ExportResult r = RunExport(damaged, true, true);
    if (r.result > 0) {
      ++exported;
      EXPECT_EQ(r.file.size(), static_cast<size_t>(r.result));
      const uint32_t length = r.file[18] << 24 | r.file[19] << 16 | r.file[20] << 8 | r.file[21];
      EXPECT_EQ(length, r.file.size() - 22);
    }
  }
  EXPECT_GT(exported, 0);
}

}  // namespace
}  // namespace melodar::testing
