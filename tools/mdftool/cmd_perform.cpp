// mdftool perform: the note, tempo and system-exclusive lists the player would stream.
#include <cstdio>
#include <string>

#include "core/doc/document.h"
#include "core/doc/validate.h"
#include "playback/performance_builder.h"
#include "playback/performance_text.h"
#include "tools/mdftool/command.h"

namespace mdftool {
namespace {

using namespace melodar;

// The lists are built completely in memory before the first line is printed, so a document that
// fails to load prints nothing on standard output.
int Perform(const Args& args) {
  std::string problem;
  const auto parsed = ParseArgs(args, {.with_value = {}, .flags = {}, .positional = 1, .required = {}}, &problem);
  if (!parsed) return UsageError("perform", problem);
  doc::Document document;
  std::string reason;
  if (!LoadDocumentFile(parsed->positional[0], document, &reason)) return Refuse(reason);

  playback::Performance perf;
  playback::BuildPerformance(document, perf);
  for (const std::string& line : playback::PerformanceLines(perf)) std::printf("%s\n", line.c_str());
  // These notes go to standard error, which keeps standard output a plain list that can be piped
  // or compared. None of them changes the exit code: a cut performance still ends with kOk, so a
  // script that cares has to look at standard error.
  if (perf.notes.Overflowed()) std::fprintf(stderr, "note list full: the performance was cut\n");
  if (perf.tempo.Overflowed()) std::fprintf(stderr, "tempo list full: later tempo changes were left out\n");
  if (perf.sysex.Overflowed()) std::fprintf(stderr, "system-exclusive list full: later messages were left out\n");
  if (perf.parts_dropped) std::fprintf(stderr, "more than 256 staves: the later ones were left out\n");
  if (perf.walk_cut) std::fprintf(stderr, "the walk was cut at its bound\n");
  return kOk;
}

MDFTOOL_COMMAND("perform", "IN.mdf", Perform);

}  // namespace
}  // namespace mdftool
