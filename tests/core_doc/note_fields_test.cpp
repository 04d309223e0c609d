/*
 * Checks the reading of a note event's fields: line, pitch, ties and the optional performance
 * bytes behind them. The table of codes gives each event's data bytes and the expected results;
 * Event turns a row into a stream, with or without performance bytes, and the tests read it back
 * through a view. Since those bytes are optional, the readers must tell them from the code of the
 * next event, and must give nothing when an event is cut short.
 */
#include "core/doc/note_fields.h"

#include <gtest/gtest.h>

#include "tests/support/doc_builder.h"

namespace melodar::doc {
namespace {

using testing::Bytes;
using testing::ViewOf;

// One note event per code with distinct bytes in every field, so a read from the wrong position
// shows: own bytes, then NotePerf {velocity 0x55, gate 0x10 0x43 (400, negative offset), offset
// 0x21}, then the next code.
struct CodeCase {
  uint8_t code;
  Bytes own;  // data bytes before NotePerf
  std::optional<NoteStep> step;
  std::optional<NotePitch> pitch;
  bool tied_next;
  bool tied_prev;
};

// In the second data byte, bit 0x40 ties to the next note, 0x20 to the previous one, and the low
// bits go into the pitch: 0x64 is tied both ways with value 4. The third byte is shifted right by
// 5, so 0x60 gives 3. Grace notes and code 0xCB ignore the tie bits, and the two tablature codes
// keep 0 in their step whatever the third byte holds.
const CodeCase kCodes[] = {
    {EV_NOTE, {0x40, 0x41, 0x20}, NoteStep{0x40, 1}, NotePitch{0x40, 1, 1}, true, false},
    {EV_PERC_NOTE, {0x3C, 0x22, 0x40, 0x02}, NoteStep{0x3C, 2}, NotePitch{0x3C, 2, 2}, false, true},
    {EV_GRACE_NOTE, {0x42, 0x63, 0x00, 0x01, 0x0F}, NoteStep{0x42, 0}, NotePitch{0x42, 3, 0}, false, false},
    {EV_TUPLET_NOTE, {0x44, 0x64, 0x60}, NoteStep{0x44, 3}, NotePitch{0x44, 4, 3}, true, true},
    {EV_TUPLET_PERC_NOTE, {0x3E, 0x25, 0x20, 0x01}, NoteStep{0x3E, 1}, NotePitch{0x3E, 5, 1}, false, true},
    {EV_TAB_NOTE, {0x43, 0x40, 0x60, 0x05}, NoteStep{0x43, 0}, std::nullopt, true, false},
    {EV_TUPLET_TAB_NOTE, {0x42, 0x20, 0x60, 0x1F}, NoteStep{0x42, 0}, std::nullopt, false, true},
    {0xCB, {0x41, 0x40, 0x40, 0x03, 0x0F}, NoteStep{0x41, 2}, std::nullopt, false, false},
    {EV_REST, {0x00, 0x40, 0x40}, std::nullopt, std::nullopt, false, false},
    {EV_STEP, {0x1F, 0x20, 0x00, 0x40}, std::nullopt, std::nullopt, false, false},
};

// The gate is the second byte plus the low three bits of the third shifted up by 7: 0x10 + 3 * 128
// = 400. Bit 0x40 of the third byte marks a negative offset, while the offset itself is read as
// 0x21.
constexpr uint8_t kPerf[] = {0x55, 0x10, 0x43, 0x21};

Bytes Event(const CodeCase& c, bool with_perf) {
  // Reserved first: GCC 12 at -O2 warns falsely about inserting into a one-byte vector.
  Bytes b;
  b.reserve(1 + c.own.size() + sizeof kPerf + 1);
  b.push_back(c.code);
  b.insert(b.end(), c.own.begin(), c.own.end());
  if (with_perf) b.insert(b.end(), std::begin(kPerf), std::end(kPerf));
  b.push_back(EV_STEP);
  return b;
}

TEST(NoteFields, FieldsByCode) {
  for (const CodeCase& c : kCodes) {
    SCOPED_TRACE(::testing::Message() << std::hex << int(c.code));
    // Fields in front of the performance bytes must read the same whether those bytes are there or
    // not.
    for (bool with_perf : {false, true}) {
      const Bytes b = Event(c, with_perf);
      const StreamView s = ViewOf(b);
      EXPECT_EQ(GetNoteStep(s, 0), c.step);
      EXPECT_EQ(GetNotePitch(s, 0), c.pitch);
      EXPECT_EQ(IsNoteTiedToNext(s, 0), c.tied_next);
      EXPECT_EQ(IsNoteTiedFromPrev(s, 0), c.tied_prev);
      EXPECT_EQ(IsNoteTied(s, 0), c.tied_next || c.tied_prev);
    }
  }
}

TEST(NoteFields, PerformanceBytesAtTheCodesPosition) {
  for (const CodeCase& c : kCodes) {
    SCOPED_TRACE(::testing::Message() << std::hex << int(c.code));
    // A code may have no layout at all, or one without a performance position. Either way the four
    // extra bytes must not be taken for play data.
    const bool has_perf_field = FindNoteLayout(c.code) && FindNoteLayout(c.code)->perf != 0;
    const Bytes b = Event(c, true);
    const StreamView s = ViewOf(b);
    EXPECT_EQ(HasNotePlayData(s, 0), has_perf_field);
    if (!has_perf_field) {
      EXPECT_FALSE(GetNoteVelocity(s, 0));
      EXPECT_FALSE(GetNotePerf(s, 0));
      continue;
    }
    // Positions count from the code byte, so the performance bytes begin one past the event's own
    // data.
    EXPECT_EQ(FindNoteLayout(c.code)->perf, c.own.size() + 1);
    EXPECT_EQ(GetNoteVelocity(s, 0), 0x55);
    EXPECT_EQ(GetNoteGate(s, 0), 400);  // 0x10 | 3 << 7
    EXPECT_EQ(GetNoteOffset(s, 0), 0x21);
    EXPECT_EQ(GetNotePerf(s, 0), (NotePerf{0x55, 400, 0x21, true}));
  }
}

TEST(NoteFields, GraceNoteOffsetIsByteNine) {
  // Five data bytes put the velocity at byte 6, the gate at 7 and 8 and the offset at 9.
  const Bytes b{EV_GRACE_NOTE, 0x40, 0, 0, 0x02, 0x0F, 0x50, 0x07, 0x01, 0x33, EV_STEP};
  const StreamView s = ViewOf(b);
  EXPECT_EQ(GetNoteOffset(s, 0), 0x33);
  EXPECT_EQ(GetNoteGate(s, 0), 0x07 | 1 << 7);
  EXPECT_EQ(GetNoteVelocity(s, 0), 0x50);
}

TEST(NoteFields, PresenceDecidedByTheNextByte) {
  struct Case {
    Bytes b;
    bool has;
    std::optional<uint8_t> velocity;
    std::optional<uint16_t> gate;
  };
  // An event code where the velocity should be means there are no performance bytes. Each later
  // field is judged separately: a cut after the velocity loses the gate, but a missing offset does
  // not. The largest gate is 0x7F + 7 * 128 = 0x3FF, as only three bits of its second byte count.
  const Case cases[] = {
      {{EV_NOTE, 0x40, 0, 0, EV_STEP, 0x1F, 0x20, 0, 0x40}, false, std::nullopt, std::nullopt},
      {{EV_NOTE, 0x40, 0, 0, 0x64, 0x10, 0x03, 0x00, EV_NOTE}, true, 0x64, 400},
      {{EV_NOTE, 0x40, 0, 0, 0x64, EV_STEP}, true, 0x64, std::nullopt},        // cut after the velocity
      {{EV_NOTE, 0x40, 0, 0, 0x64, 0x10, 0x03}, true, 0x64, 400},             // the section ends there
      {{EV_NOTE, 0x40, 0, 0}, false, std::nullopt, std::nullopt},
      {{EV_NOTE, 0x40, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, EV_END}, true, 0x7F, 0x3FF},
  };
  for (const Case& c : cases) {
    const StreamView s = ViewOf(c.b);
    EXPECT_EQ(HasNotePlayData(s, 0), c.has);
    EXPECT_EQ(GetNoteVelocity(s, 0), c.velocity);
    EXPECT_EQ(GetNoteGate(s, 0), c.gate);
  }
}

TEST(NoteFields, TruncatedNotesGiveNothing) {
  // In the third case a new event begins where the third data byte should be, so the pitch is
  // given up although its first two bytes are there.
  const Bytes cases[] = {{EV_NOTE}, {EV_NOTE, 0x40}, {EV_NOTE, 0x40, 0x41, EV_STEP}, {EV_TAB_NOTE, 0x44, EV_END}};
  for (const Bytes& b : cases) {
    const StreamView s = ViewOf(b);
    EXPECT_FALSE(GetNotePitch(s, 0));
    EXPECT_FALSE(HasNotePlayData(s, 0));
    EXPECT_FALSE(GetNoteOffset(s, 0));
  }
  // A tablature note needs only its string line for the step; ties need b2.
  const Bytes tab{EV_TAB_NOTE, 0x44, EV_END};
  EXPECT_EQ(GetNoteStep(ViewOf(tab), 0), (NoteStep{0x44, 0}));
  // The end code stands where the tie byte would be and must not be read as flags.
  EXPECT_FALSE(IsNoteTied(ViewOf(tab), 0));
}

}  // namespace
}  // namespace melodar::doc
