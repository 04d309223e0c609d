/*
 * Turns a finished performance into lines of text without changing it. Each list has its own
 * function that formats the entries in stored order, and PerformanceLines joins the three results.
 */
#include "playback/performance_text.h"

#include <cstdio>

namespace melodar::playback {

namespace {
std::string Hex(uint8_t b) {
  // Two digits and the terminator need three bytes, so the buffer is large enough for any value.
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", b);
  return buf;
}
}  // namespace

std::vector<std::string> NoteListLines(const Performance& perf) {
  std::vector<std::string> lines;
  for (const PlaybackNoteEntry& e : perf.notes.Entries())
    lines.push_back("note " + std::to_string(e.tick) + " " + Hex(e.status) + " " + Hex(e.data1) + " " + Hex(e.data2));
  return lines;
}

std::vector<std::string> TempoListLines(const Performance& perf) {
  std::vector<std::string> lines;
  for (const PlaybackTempoEntry& e : perf.tempo.Entries()) {
    // Both fields must match; a list that was never terminated gets no end line.
    if (e.tick == kTempoListEndTick && e.factor == kTempoListEndFactor) lines.push_back("tempo end");
    else lines.push_back("tempo " + std::to_string(e.tick) + " " + std::to_string(e.factor));
  }
  return lines;
}

std::vector<std::string> SysExListLines(const Performance& perf) {
  std::vector<std::string> lines;
  for (const PlaybackSysExRecord& r : perf.sysex.Records()) {
    std::string line = "sysex " + std::to_string(r.tick);
    for (uint8_t b : r.message) line += " " + Hex(b);
    lines.push_back(line);
  }
  // The end record is not among Records, so this line is written even for an empty list.
  lines.push_back("sysex end " + std::to_string(perf.sysex.EndTick()));
  return lines;
}

std::vector<std::string> PerformanceLines(const Performance& perf) {
  std::vector<std::string> lines = NoteListLines(perf);
  for (auto* f : {&TempoListLines, &SysExListLines}) {
    auto more = f(perf);
    lines.insert(lines.end(), more.begin(), more.end());
  }
  return lines;
}

}  // namespace melodar::playback
