/*
 * Runs the document accessors over a document and uses up their results, so that bad reads and
 * endless loops come to light. WalkAnyDocument accepts a document that failed validation and walks
 * its entries both as score events and as timed events, whatever their type, within a byte budget.
 * WalkValidDocument runs that first, then goes through the entries again and picks a deeper walk
 * for each by its type.
 */
#include "fuzz/doc_walk.h"

#include "core/doc/columns.h"
#include "core/doc/directory.h"
#include "core/doc/header_blocks.h"
#include "core/doc/lyric_walk.h"
#include "core/doc/measures.h"
#include "core/doc/pitch.h"
#include "core/doc/score_stream.h"
#include "core/doc/song_header.h"
#include "core/doc/step_ticks.h"
#include "core/doc/timed_range.h"
#include "core/doc/timed_stream.h"

namespace melodar::fuzz {

using namespace melodar::doc;

namespace {

// Keeps results alive so the walks are not optimised away.
volatile int64_t g_sink;

void Keep(int64_t v) { g_sink = g_sink + v; }

// Bounds the loops over a stream. The backward walks count on from the forward total, so their
// doubled cap leaves them at least 200000 steps of their own.
constexpr int kStepCap = 200000;

void WalkScoreStream(const Document& doc, Pos entry) {
  const StreamView s = EntryStream(doc, entry);
  int steps = 0;
  // This loop has no test for progress, so the cap is what stops a step that stays in place or a
  // stream without EV_END.
  for (Pos p = s.begin(); s.At(p) != EV_END && steps < kStepCap; p = SkipEvent(s, p)) {
    Keep(GetEventLength(s, p) + EventByte(s, p, 3) + StepTicks(s, p) + GetStepTicks(s, p) + GetTupletStepTicks(s, p));
    ++steps;
  }
  for (Pos p = s.end(); p > s.begin() && steps < 2 * kStepCap; p = PrevEvent(s, p)) ++steps;
  Keep(steps);
}

// Stops at the first delta or event that cannot be read, and at an event that does not move
// forward.
void WalkTimed(const Document& doc, Pos entry) {
  const StreamView s = EntryStream(doc, entry);
  Pos p = s.begin();
  for (int n = 0; n < kStepCap && s.Contains(p); ++n) {
    auto d = ReadDelta(s, p);
    if (!d) break;
    auto next = SkipMidiEvent(s, d->next);
    if (!next || *next <= p) break;
    p = *next;
  }
}

void WalkStaffDeep(const Document& doc, Pos entry) {
  const StreamView s = EntryStream(doc, entry);
  // A plain byte midpoint, so it can fall inside an event; the look-ups that take it must cope
  // with that.
  const Pos mid = s.begin() + s.section().Size() / 2;
  Keep(GetMeasureNumberAt(s, s.end()) + GetMeasureNumberAt(s, mid));
  for (int m : {0, 1, 2, 7, 1000}) {
    Keep(FindMeasureStart(s, m).pos + SkipToMeasure(s, s.begin(), m).pos + TicksToMeasure(s, m).ticks);
  }
  Keep(FindPrevClef(s, s.begin(), s.end()) + FindPrevKeySignature(s, s.begin(), mid).count);
  int columns = 0;
  for (Pos p = s.begin(); columns < kStepCap; ++columns) {
    const ColumnWalk w = NextColumn(s, p);
    Keep(SeekNoteOrRest(s, p).pos + SeekNoteOrRestInColumn(s, p).pos + GetSyllableSlot(s, p).width + IsReplayMark(s, p));
    // The walks from the stream start at a sample of columns only, to stay linear.
    if (columns % 64 == 0) Keep(CountSyllableSlots(s, p) + MeasureLength(s, p));
    // Progress is required as well as the ended flag: p must grow here and shrink in the backward
    // loop.
    if (w.ended || w.pos <= p) break;
    p = w.pos;
  }
  for (Pos p = s.end(); p > s.begin() && columns < 2 * kStepCap; ++columns) {
    const ColumnWalk w = PrevColumn(s, s.begin(), p);
    if (columns % 64 == 0) Keep(FindColumnStart(s, s.begin(), p) + AverageFretBefore(s, s.begin(), p));
    if (w.ended || w.pos >= p) break;
    p = w.pos;
  }
  Keep(SkipSyllableSlots(s, s.begin(), 50).pos + SkipToNoteOrRest(s, s.begin()) + SkipToNoteOrBar(s, mid));
  Keep(StepTicksUpTo(s, s.begin(), s.end()) + TicksToStreamEnd(s, s.begin()) + TicksBetween(s, s.begin(), mid));
  // Pitch context at a few positions, as note entry and playback ask for it.
  for (Pos p : {s.begin(), mid, s.end()}) {
    const PitchContext ctx = ComputePitchContext(doc, entry, p);
    for (int step : {-200, 0, 0x40, 0x7F}) {
      for (int link : {-1, 0, 1, 2, 3}) {
        Keep(KeyAccidentalOf(ctx, step, link).value_or(0) + StepToMidiKey(ctx, step, link, 0).value_or(0) +
             DisplayAccidental(ctx, step, link, 2));
      }
    }
    // Keys -1 and 128 lie just outside the MIDI range 0-127, so the conversion is tried on both
    // sides of each limit.
    for (int key : {-1, 0, 60, 127, 128}) Keep(MidiKeyToStep(ctx, key, 0, 2).has_value());
    Keep(ClefContext(doc, entry, p).own);
  }
}

void WalkLyricText(const Document& doc, Pos entry) {
  const StreamView t = EntryStream(doc, entry);
  // When no syllable is found for an index, its length is not asked for.
  for (int i : {0, 1, 5, 100}) {
    if (auto sp = FindSyllable(t, t.begin(), i)) Keep(sp->start + GetSyllableLength(t, sp->start));
  }
  Keep(GetSyllableIndex(t, t.begin(), t.end()).has_value() + SkipSyllables(t, t.begin(), 3).value_or(0));
  int chars = 0;
  for (Pos p = t.begin(); t.Contains(p) && chars < kStepCap; ++chars) {
    const Pos next = NextLyricChar(t, p);
    Keep(AlignLyricChar(t, p));
    if (next <= p) break;
    p = next;
  }
}

}  // namespace

void WalkAnyDocument(const Document& doc) {
  const SongHeader sh(doc);
  Keep(sh.Tempo() + sh.InstrumentType(16) + sh.PercussionKey(3, 127));
  Keep(GetTitleFont(doc).height + GetDrumMap(doc, 16)[0] + FretKey(GetFretTable(doc, 6, 16), 0x40, 31));
  Keep(GetMeterRecord(doc, 16, 32).value_or(0));
  // A broken directory may give every entry the whole image: walk a bounded amount of it.
  uint64_t budget = 256u << 10;
  for (uint32_t i = 0; i < kEndEntryIndex; ++i) {
    const Pos e = EntryAtIndex(i);
    const uint32_t size = EntrySection(doc, e).Size();
    // Tested before the subtraction, so the unsigned budget cannot wrap. The budget is 262144
    // bytes: with entries of 200000 bytes the first leaves 62144 and the second ends the loop,
    // while empty entries cost nothing.
    if (size > budget) break;
    budget -= size;
    WalkScoreStream(doc, e);
    WalkTimed(doc, e);
  }
  Keep(EntryOwningAddress(doc, doc.Length()) + FirstNonEmptyPart(doc) + DocumentLength(doc));
}

// Meant for a document that passed ValidateDocument, as the fuzzer checks first: the walks added
// here have no byte budget, and the staff and lyric loops rely on their step caps.
void WalkValidDocument(const Document& doc) {
  WalkAnyDocument(doc);
  Keep(GetLyricistText(doc).has_value() + GetComposerText(doc).has_value() + GetPrintSettingsBlock(doc).has_value());
  Keep(GetCreditsFont(doc).height + GetLyricsFont(doc).height + GetTempoTermTable(doc).has_value());
  for (int d : {1, 2, 4, 8, 16, 32})
    for (int n : {1, 3, 4, 6, 32}) Keep(GetMeterRecord(doc, d, n).value_or(0));
  for (int part = 1; part <= 16; ++part) {
    Keep(GetPartProgram(doc, part).program + GetDrumMap(doc, part)[5] + PartRangeTick(doc, part, 3).ticks);
    for (int strings = 4; strings <= 6; ++strings) Keep(FretKey(GetFretTable(doc, strings, part), 0x40, 3));
  }
  Keep(FirstUsedPartTick(doc, 2).ticks);
  for (uint32_t i = 0; i < kEndEntryIndex; ++i) {
    const Pos e = EntryAtIndex(i);
    // An entry that fails both tests is read as timed events, with the reader picked from its
    // type.
    if (IsNonEmptyStaffEntry(doc, e)) {
      WalkStaffDeep(doc, e);
      for (int option : {0, 1, 2}) Keep(GetPartnerStaff(doc, e, option).code);
    } else if (IsLyricLineEntry(doc, e)) {
      WalkLyricText(doc, e);
    } else {
      const uint16_t type = EntryType(doc, e);
      const StreamView s = EntryStream(doc, e);
      WalkTimedEvents(s, TimedReaderFor(type), 0, 0xFFFFFFFFu, [](const TimedEventAt& at) { Keep(at.tick); });
      Keep(MeasureRangeTicks(doc, e, 1, 4).end);
    }
  }
}

}  // namespace melodar::fuzz
