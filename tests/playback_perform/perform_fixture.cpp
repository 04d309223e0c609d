/*
 * Turns a document builder into a performance and its printed lists, and supplies single events as
 * raw bytes that tests splice into the streams they perform.
 */
#include "tests/playback_perform/perform_fixture.h"

#include "playback/performance_text.h"

namespace melodar::testing {

using namespace melodar::doc;

Performed Perform(const DocBuilder& builder) {
  Document doc;
  builder.BuildInto(doc);
  Performed r;
  // Must run before the three list calls, which read r.perf; the performance is returned too, so
  // tests can check flags such as walk_cut.
  playback::BuildPerformance(doc, r.perf);
  r.notes = playback::NoteListLines(r.perf);
  r.tempo = playback::TempoListLines(r.perf);
  r.sysex = playback::SysExListLines(r.perf);
  return r;
}

Lines PerformNotes(const Bytes& stream, uint16_t type) { return Perform(DocBuilder().Staff(1, stream, type)).notes; }

Bytes Dynamic(uint8_t mark) { return {EV_DYNAMIC, mark, 0x40, 0x40}; }
Bytes Articulation(uint8_t mark) { return {EV_ARTICULATION, mark, 0x40, 0x40}; }
// The factor is split into seven-bit halves, low first: 2048 becomes 0x00, 0x10. Bits above the
// fourteenth are dropped.
Bytes TempoMark(int factor) {
  return {EV_TEMPO, 0x1F, static_cast<uint8_t>(factor & 0x7F), static_cast<uint8_t>((factor >> 7) & 0x7F), 0x40, 0x40};
}
Bytes Nav(uint8_t kind) { return {EV_NAV_MARK, kind, 0x40, 0x40}; }
Bytes Volta(uint8_t b2, uint8_t b3) { return {EV_REPEAT_CONTROL, 0, b2, b3, 0x40, 0x40}; }
Bytes Ornament(uint8_t kind, uint8_t variant) { return {EV_NOTE_ORNAMENT, kind, variant, 0, 0x40, 0x40}; }
Bytes Grace(uint8_t step, uint8_t form, uint8_t value) { return {EV_GRACE_NOTE, step, 0, 0, form, value}; }
// Same low-first split, so 200 gives 0x48, 0x01, but the high byte is unmasked: it stays below
// 0x80 only for spans from 0 to 16383.
Bytes Slur(int span) {
  return {EV_SLUR, static_cast<uint8_t>(span & 0x7F), static_cast<uint8_t>(span >> 7), 0, 0, 0, 0, 0x40, 0x40, 0x40, 0x40, 0x40};
}

}  // namespace melodar::testing
