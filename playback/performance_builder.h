// The performance builder: the whole score, every playable staff simulated from the beginning
// in playback order, turned into the note, tempo and system-exclusive lists the stream player
// merges. The document's channel-event, tempo and system-exclusive streams join in step.
#pragma once

#include <cstdint>

#include "core/doc/document.h"
#include "playback/perf_context.h"

namespace melodar::playback {

struct BuildOptions {
  bool recording_active = false;  // the recording window records with tempo marks left out
};

// Hard bound of the work: events handled over all parts. The jump rules bound every pass; this
// only ends a walk that no document of this system would make.
inline constexpr uint64_t kMaxBuildEvents = 20'000'000;
// Ticks stay well inside 32 bits, so no sum of a tick and a length wraps.
inline constexpr uint32_t kMaxBuildTick = 0x7FFFFFFF;

// Always completes; what did not fit (parts beyond 256, list capacities, the bounds above) is
// flagged in the result.
void BuildPerformance(const doc::Document& doc, Performance& out, const BuildOptions& options = {});

}  // namespace melodar::playback
