// Real files nobody here wrote: every file imports into a sound document or, when malformed, is
// refused; the notes of the document match what mido reads from the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "core/doc/validate.h"
#include "smf_fixture.h"
#include "staff_decoder.h"

namespace vexil::testing {
namespace {

namespace fs = std::filesystem;

struct MidoNote {
  int channel;
  int64_t tick;
  int key;
};
struct MidoSig {
  int64_t tick;
  int num, den;
};
struct MidoFile {
  // Set once a division line arrives for the file; it stays false when the script reports none.
  bool ok = false;
  int division = 0;
  std::vector<MidoNote> notes;
  std::vector<MidoSig> sigs;
  int64_t end = 0;
};

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  for (const char* dir : {MELODAR_OPENMSX_DIR, MELODAR_MIDIFILE_SOUNDS}) {
    std::error_code ec;
    // A directory that is not installed is passed over, so the list may be empty and the test is
    // then skipped.
    if (!fs::is_directory(dir, ec)) continue;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
      if (e.is_regular_file() && e.path().extension() == ".mid") files.push_back(e.path().string());
  }
  // Directory iteration has no fixed order; sorting keeps runs comparable.
  std::sort(files.begin(), files.end());
  return files;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  // A quote cannot be escaped inside single quotes, so it closes the string, adds an escaped quote
  // and reopens: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// One Python process reads all the files. Its output is a run of sections, each opened by a "file"
// line whose path is the key in the result.
std::map<std::string, MidoFile> ReadWithMido(const std::vector<std::string>& files) {
  std::string cmd = "/usr/bin/python3 " + Quote(std::string(MELODAR_SOURCE_DIR) + "/tests/vexil_smf/mido_notes.py");
  for (const auto& f : files) cmd += " " + Quote(f);
  std::istringstream in(RunCommand(cmd));
  std::map<std::string, MidoFile> out;
  MidoFile* cur = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string tag;
    l >> tag;
    if (tag == "file") {
      // Taking the rest of the line keeps paths with spaces whole. The pointer stays valid as more
      // files are added, because a std::map does not move its elements.
      cur = &out[line.substr(5)];
    } else if (!cur) {
      continue;
    } else if (tag == "division") {
      l >> cur->division;
      cur->ok = true;
    } else if (tag == "on") {
      MidoNote n{};
      l >> n.channel >> n.tick >> n.key;
      cur->notes.push_back(n);
    } else if (tag == "ts") {
      MidoSig s{};
      l >> s.tick >> s.num >> s.den;
      cur->sigs.push_back(s);
    } else if (tag == "end") {
      l >> cur->end;
    }
  }
  return out;
}

bool LooksMalformed(const std::string& path, const MidoFile& m, const Bytes& file) {
  // Bytes 8 and 9 of a Standard MIDI File hold its format, high byte first.
  const bool format2 = file.size() >= 10 && file[8] == 0 && file[9] == 2;
  return !m.ok || format2 || path.find("Bad") != std::string::npos;
}

// Where the grid puts each note: measure and position when every time signature falls on a bar
// line; otherwise only the position from the start (the writer then bends its measures to fit
// the signatures, which this model does not follow).
struct ExpectedNotes {
  std::map<int, std::vector<std::tuple<int64_t, int64_t, int>>> by_channel;
  bool regular = true;
  int64_t last_grid_units = 0;
};

// Positions are in units of 128 to a whole note, so a thirty-second is 4 units and a 4/4 measure
// 128.
ExpectedNotes Expect(const MidoFile& m) {
  constexpr int64_t kGrid = 4;  // 32nd-note grid
  const int64_t d = int64_t{m.division} * kGrid;
  // Rounds a tick to the nearest thirty-second, with exact halves going down. At division 96 a
  // step is 12 ticks and d is 384: tick 6 gives 767 / 768 = 0, tick 7 gives 831 / 768 = 1.
  auto grid = [&](int64_t t) { return (64 * t + d - 1) / (2 * d); };
  ExpectedNotes e;
  e.last_grid_units = grid(m.end) * kGrid;
  std::vector<std::pair<int64_t, int64_t>> sigs;  // unit position, measure length
  for (const MidoSig& s : m.sigs) {
    const bool pow2 = s.den >= 2 && s.den <= 32 && (s.den & (s.den - 1)) == 0;
    // Signatures outside these limits are ignored and the measure length stays as it was. 3/4
    // gives 3 * 32 = 96 units.
    if (pow2 && s.num >= 1 && s.num <= 2 * s.den) sigs.emplace_back(grid(s.tick) * kGrid, s.num * (128 / s.den));
  }
  // Stable, so that of several signatures on one grid point the last in the file wins.
  std::stable_sort(sigs.begin(), sigs.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<std::pair<int64_t, int64_t>> measures;
  size_t si = 0;
  for (int64_t cur = 0, len = 128; cur <= e.last_grid_units;) {
    while (si < sigs.size() && sigs[si].first == cur) len = sigs[si++].second;
    // A signature strictly inside a measure, such as one at unit 96 of an opening 4/4, makes the
    // bar lines unpredictable here. From then on only absolute positions are compared, for the
    // whole file.
    if (si < sigs.size() && sigs[si].first < cur + len) e.regular = false;
    while (si < sigs.size() && sigs[si].first < cur + len) len = sigs[si++].second;
    measures.emplace_back(cur, len);
    cur += len;
  }
  for (const MidoNote& n : m.notes) {
    const int64_t u = grid(n.tick) * kGrid;
    if (u >= e.last_grid_units) continue;  // nothing follows the last grid point: no step to hold it
    // INT64_MAX sorts the key after a measure that starts exactly at u, so one step back gives the
    // measure holding u. In 4/4, u = 128 falls in measure 1 at position 0, not at the end of
    // measure 0.
    auto it = std::upper_bound(measures.begin(), measures.end(), std::make_pair(u, INT64_MAX)) - 1;
    const int64_t mi = it - measures.begin();
    if (e.regular)
      e.by_channel[n.channel + 1].emplace_back(mi, u - it->first, n.key);
    else
      e.by_channel[n.channel + 1].emplace_back(0, u, n.key);
  }
  // Both sides are sorted before comparison, so the order in which notes were stored does not
  // matter.
  for (auto& [ch, v] : e.by_channel) std::sort(v.begin(), v.end());
  return e;
}

TEST(Corpus, EveryFileImportsOrIsRefusedAndMatchesMido) {
  const auto files = CorpusFiles();
  if (files.empty()) GTEST_SKIP() << "no corpus installed (scripts/setup.sh)";
  const auto mido = ReadWithMido(files);
  // One entry per file is also what lets the lookup by path below succeed.
  ASSERT_EQ(mido.size(), files.size()) << "mido reader did not run";
  int imported = 0, compared = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const Bytes file = ReadFile(path);
    const MidoFile& m = mido.at(path);
    const ImportRun run = Import(file, ProgramRequest());
    if (run.result < 0) {
      EXPECT_TRUE(run.result == -1 || run.result == -2);
      // A refusal is accepted only for a file that looks malformed, but such a file may also
      // import.
      EXPECT_TRUE(LooksMalformed(path, m, file)) << "a sound file was refused: " << run.result;
      continue;
    }
    ++imported;
    const auto v = melodar::doc::ValidateDocument(run.out);
    EXPECT_TRUE(v.ok) << v.reason;
    // The document has been validated by now, but without mido's reading there is nothing to
    // compare its notes with.
    if (!m.ok) continue;
    ExpectedNotes e = Expect(m);
    std::map<int, std::vector<std::tuple<int64_t, int64_t, int>>> got;
    for (const DecodedNote& n : DecodeNotes(run.out)) {
      // The end of a tie continues a note already counted, while mido shows one note-on. The
      // second test mirrors the cut-off in Expect.
      if (n.tie_end || n.absolute >= e.last_grid_units) continue;
      if (e.regular)
        got[n.channel].emplace_back(n.measure, n.position, n.key);
      else
        got[n.channel].emplace_back(0, n.absolute, n.key);
    }
    for (auto& [ch, vec] : got) std::sort(vec.begin(), vec.end());
    for (int ch = 1; ch <= 16; ++ch) {
      // Indexing creates an empty list for a channel without notes, so notes present on one side
      // only show up as a count mismatch.
      const auto& want = e.by_channel[ch];
      const auto& have = got[ch];
      EXPECT_EQ(have.size(), want.size()) << "channel " << ch;
      // Unequal counts were reported above; for equal ones the first differing note is enough.
      if (have != want && have.size() == want.size()) {
        for (size_t i = 0; i < have.size(); ++i) {
          if (have[i] != want[i]) {
            ADD_FAILURE() << "channel " << ch << " note " << i << ": document (" << std::get<0>(have[i]) << ", "
                          << std::get<1>(have[i]) << ", " << std::get<2>(have[i]) << ") mido ("
                          << std::get<0>(want[i]) << ", " << std::get<1>(want[i]) << ", " << std::get<2>(want[i])
                          << ")";
            break;
          }
        }
      }
    }
    ++compared;
  }
  // These floors keep the test from passing when few files were found, imported or compared.
  EXPECT_GT(imported, 100);
  EXPECT_GT(compared, 100);
}

}  // namespace
}  // namespace vexil::testing
