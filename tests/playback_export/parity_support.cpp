/*
 * Gives tests two comparable views of one song: what mdftool performs, and what the MIDI file it
 * exports contains. The performance is read from the tool's text lines, the export from the text
 * that a mido script prints for the file. Both sides end as ticks at 96 per quarter from the start
 * of the music, sorted or normalised so that they can be compared directly. Failures on the export
 * side come back through an error string, and the last two functions word the differences for test
 * messages.
 */
#include "tests/playback_export/parity_support.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <sstream>

#include "core/doc/document.h"
#include "core/doc/song_header.h"
#include "tests/vexil_export/export_fixture.h"

namespace melodar::testing {

// Error output is dropped so that callers parse the tool's standard output alone.
std::string RunTool(const std::string& arguments) { return RunCommand("'" MDFTOOL_PATH "' " + arguments + " 2>/dev/null"); }

std::string Shell(const std::string& command) { return RunCommand(command); }

std::string WriteDocument(const Bytes& doc, const std::string& name) { return WriteTemp(doc, "parity_" + name + ".mdf"); }

Onsets PerformedOnsets(const std::string& mdf) {
  Onsets out;
  std::istringstream in(RunTool("perform '" + mdf + "'"));
  for (std::string line; std::getline(in, line);) {
    unsigned tick, status, key, velocity;
    // The tick is decimal and the other three fields are hex. Lines of another shape fail the
    // scan, and a note-on with velocity 0 is skipped because it is a release.
    if (std::sscanf(line.c_str(), "note %u %x %x %x", &tick, &status, &key, &velocity) == 4 && (status & 0xF0) == 0x90 &&
        velocity > 0)
      out.push_back({tick, static_cast<int>(status & 0x0F), static_cast<int>(key)});
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> PerformedLines(const std::string& mdf) {
  std::vector<std::string> lines;
  std::istringstream in(RunTool("perform '" + mdf + "'"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> ExportedLines(const std::string& mdf, const std::string& options, std::string* error) {
  const std::string mid = mdf + ".mid";
  // Removes the result of an earlier run. Otherwise the check below could take an old file for a
  // successful export.
  std::remove(mid.c_str());
  RunTool("export '" + mdf + "' -o '" + mid + "'" + (options.empty() ? "" : " " + options));
  if (!std::ifstream(mid)) {
    *error = "mdftool export wrote no file";
    return {};
  }
  std::vector<std::string> lines;
  std::istringstream dump(
      RunCommand("/usr/bin/python3 '" MELODAR_SOURCE_DIR "/tests/vexil_export/mido_dump.py' '" + mid + "' 2>&1"));
  for (std::string line; std::getline(dump, line);) {
    // The script's error output is merged into the dump, so its message can be picked up here. If
    // several lines start this way, the last one is kept.
    if (line.rfind("error", 0) == 0) *error = line;
    if (line.rfind("file ", 0) != 0) lines.push_back(line);
  }
  return lines;
}

namespace {

// Calls `f(word, rest of the line, tick at 96 per quarter from the start of the music)` for each
// of the export's events; false when mido read no header.
template <class F>
bool ForEachExported(const std::vector<std::string>& lines, F&& f) {
  // Stays 0 until the format line has been read. Events before that line are passed over, since
  // their ticks could not be converted.
  int64_t division = 0;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "format") {
      int format, tracks;
      in >> format >> tracks >> division;
    } else if (division > 0) {
      f(word, in, division);
    }
  }
  return division > 0;
}

// Multiplies before dividing to keep precision: at 480 per quarter, file tick 960 becomes 960 * 96
// / 480 = 192. Taking off the set-up measure then puts the start of the music at 0, so events
// inside that measure come out negative.
int64_t MusicTick(int64_t file_tick, int64_t division) { return file_tick * kPlayerTicksPerQuarter / division - kSetupMeasure; }

// Sorted by tick (the same tick in the order given), the last of a tick taken, repeats dropped.
TempoMap Normalise(int opening, std::vector<TempoChange> raw) {
  // The sort must be stable, because the last change on a tick wins and equal ticks have to keep
  // their order.
  std::stable_sort(raw.begin(), raw.end(), [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
  TempoMap m{{0, opening}};
  for (TempoChange c : raw) {
    // Changes before the music are moved to tick 0, where they replace the opening tempo. With
    // opening 120, the changes (-10: 100), (0: 120), (96: 120), (192: 90) give (0: 120), (192:
    // 90).
    c.tick = std::max<int64_t>(c.tick, 0);
    if (m.back().tick == c.tick) m.back().bpm = c.bpm;
    else m.push_back(c);
    // Also covers an entry overwritten on its own tick that now equals the one before it.
    if (m.size() > 1 && m[m.size() - 2].bpm == m.back().bpm) m.pop_back();
  }
  return m;
}

int SongTempo(const std::string& mdf) {
  std::ifstream in(mdf, std::ios::binary);
  const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  doc::Document d;
  // 0 stands for a document that could not be read.
  return d.Assign(bytes) ? doc::SongHeader(d).Tempo() : 0;
}

}  // namespace

Onsets ExportedOnsets(const std::string& mdf, std::string* error) {
  Onsets out;
  const bool read = ForEachExported(ExportedLines(mdf, "", error), [&](const std::string& word, std::istream& in, int64_t division) {
    if (word != "on") return;
    Onset o{};
    in >> o.channel >> o.tick >> o.key;
    // File ticks become music ticks here, so these onsets line up with those of PerformedOnsets.
    o.tick = MusicTick(o.tick, division);
    out.push_back(o);
  });
  // An error already reported by the export or the script says more, so it is kept.
  if (!read && error->empty()) *error = "mido read no header";
  std::sort(out.begin(), out.end());
  return out;
}

TempoMap PerformedTempos(const std::string& mdf) {
  const int base = SongTempo(mdf);
  std::vector<TempoChange> raw;
  for (const std::string& line : PerformedLines(mdf)) {
    long long tick;
    unsigned factor;
    // The factor is in 1024ths of the song's tempo: 512 at a base of 120 gives 60. Results above
    // 255 are cut to 255.
    if (std::sscanf(line.c_str(), "tempo %lld %u", &tick, &factor) == 2)
      raw.push_back({tick, static_cast<int>(std::min<int64_t>(255, int64_t{factor} * base / 1024))});
  }
  return Normalise(base, raw);
}

TempoMap ExportedTempos(const std::string& mdf, std::string* error) {
  std::vector<TempoChange> raw;
  const bool read = ForEachExported(ExportedLines(mdf, "", error), [&](const std::string& word, std::istream& in, int64_t division) {
    if (word != "tempo") return;
    TempoChange c{};
    in >> c.tick >> c.bpm;
    c.tick = MusicTick(c.tick, division);
    raw.push_back(c);
  });
  if (!read && error->empty()) *error = "mido read no header";
  // A file without any tempo event plays at the standard 120.
  return Normalise(120, raw);
}

std::string Describe(const TempoMap& m) {
  std::string text;
  for (const TempoChange& c : m) text += "(" + std::to_string(c.tick) + ": " + std::to_string(c.bpm) + ") ";
  return text;
}

std::string OnlyIn(const Onsets& a, const Onsets& b) {
  Onsets d;
  // Needs both lists sorted, as the two onset functions return them. Repeats count: an onset found
  // twice in a and once in b is listed once.
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(d));
  std::string text;
  for (size_t i = 0; i < d.size() && i < 8; ++i)
    text += "(tick " + std::to_string(d[i].tick) + " ch " + std::to_string(d[i].channel) + " key " + std::to_string(d[i].key) + ") ";
  // At most eight onsets are spelled out; ten differences end in "and 2 more".
  if (d.size() > 8) text += "and " + std::to_string(d.size() - 8) + " more";
  return text;
}

}  // namespace melodar::testing
