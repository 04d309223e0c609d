// Builds the performance of a small document and gives its lists as the lines mdftool prints.
#pragma once

#include <string>
#include <vector>

#include "core/doc/document.h"
#include "playback/performance_builder.h"
#include "tests/support/doc_builder.h"

namespace melodar::testing {

using Lines = std::vector<std::string>;

struct Performed {
  playback::Performance perf;
  Lines notes, tempo, sysex;
};
Performed Perform(const DocBuilder& builder);
// The note lines of a document whose part 1 holds `stream` in row 1.
Lines PerformNotes(const Bytes& stream, uint16_t type = doc::SEC_STAFF_FIVE_LINE);

// Streams joined from builders and raw events: S() << Dynamic(0x0A) << S().N(step, 32).
inline StreamBuilder operator<<(StreamBuilder b, const Bytes& raw) {
  b.Raw(raw);
  return b;
}
inline StreamBuilder operator<<(StreamBuilder b, const StreamBuilder& more) {
  b.Raw(more.bytes());
  return b;
}

// Events stated by their bytes, with their nudges.
Bytes Dynamic(uint8_t mark);
Bytes Articulation(uint8_t mark);
Bytes TempoMark(int factor);
Bytes Nav(uint8_t kind);
Bytes Volta(uint8_t b2, uint8_t b3);
Bytes Ornament(uint8_t kind, uint8_t variant = 0);
Bytes Grace(uint8_t step, uint8_t form, uint8_t value_minus_one);
Bytes Slur(int span);

}  // namespace melodar::testing
