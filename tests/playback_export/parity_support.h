// Running `mdftool perform` and `mdftool export` on one document and reading both back: the
// performance from its note list, the export through mido.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/doc_builder.h"

namespace melodar::testing {

struct Onset {
  int64_t tick;  // 96 per quarter, from the start of the music
  int channel;
  int key;
  auto operator<=>(const Onset&) const = default;
};
using Onsets = std::vector<Onset>;  // sorted

// Where the outputs differ by design, accounted for here and nowhere else: the export opens with
// a set-up measure of 384 ticks (its set-up messages are no notes and are not compared) and
// writes its own division, which is scaled to the player's 96 ticks per quarter.
inline constexpr int64_t kSetupMeasure = 384;
inline constexpr int64_t kPlayerTicksPerQuarter = 96;

std::string WriteDocument(const Bytes& doc, const std::string& name);  // the .mdf path
// The note-ons with a velocity above 0 of `mdftool perform`.
Onsets PerformedOnsets(const std::string& mdf);
// The note-ons with a velocity above 0 that mido reads from `mdftool export` (set-up included);
// `error` gets what went wrong when the export or the reading failed.
Onsets ExportedOnsets(const std::string& mdf, std::string* error);
// The note-ons of `a` that `b` lacks, a few of them written out, or "" when there are none.
std::string OnlyIn(const Onsets& a, const Onsets& b);

// The tempo in force from each tick of the music on, in whole beats per minute: the first entry
// (tick 0) is the tempo the music starts with, every later one a change to a different tempo.
// Tempos at one tick count by the last of them; what the export's set-up measure holds counts
// as the opening.
struct TempoChange {
  int64_t tick;
  int bpm;
  auto operator<=>(const TempoChange&) const = default;
};
using TempoMap = std::vector<TempoChange>;
// From the tempo list of `mdftool perform`: factors of the song's base tempo, which the player
// plays exactly and the export writes as whole beats per minute (truncated, at most 255).
TempoMap PerformedTempos(const std::string& mdf);
// From the tempo events that mido reads from `mdftool export`.
TempoMap ExportedTempos(const std::string& mdf, std::string* error);
std::string Describe(const TempoMap& m);

// mido's lines (mido_dump.py) of `mdftool export OPTIONS` of the document; `error` as above.
std::vector<std::string> ExportedLines(const std::string& mdf, const std::string& options, std::string* error);
// The lines of `mdftool perform`.
std::vector<std::string> PerformedLines(const std::string& mdf);

std::string RunTool(const std::string& arguments);  // mdftool's standard output
std::string Shell(const std::string& command);      // a shell command's standard output

}  // namespace melodar::testing
