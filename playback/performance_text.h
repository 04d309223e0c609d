// The lists of a performance as text, one line per entry, for mdftool and the tests:
//   note TICK SS D1 D2      (hex bytes; the end entry has status FF)
//   tempo TICK FACTOR       (the end entry is "tempo end")
//   sysex TICK F0 .. F7     (the end record is "sysex end TICK")
#pragma once

#include <string>
#include <vector>

#include "playback/perf_context.h"

namespace melodar::playback {

std::vector<std::string> NoteListLines(const Performance& perf);
std::vector<std::string> TempoListLines(const Performance& perf);
std::vector<std::string> SysExListLines(const Performance& perf);
// All three, notes first.
std::vector<std::string> PerformanceLines(const Performance& perf);

}  // namespace melodar::playback
