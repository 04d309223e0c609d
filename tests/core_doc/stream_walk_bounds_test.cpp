// Every walk over streams cut at every length, without terminator, with truncated events, and over
// random bytes: each ends, and each position it reports lies inside the stream's section. The
// streams are vectors of exactly their length, so a read past them is a sanitizer error.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "core/doc/columns.h"
#include "core/doc/directory.h"
#include "core/doc/lyric_walk.h"
#include "core/doc/measures.h"
#include "core/doc/note_fields.h"
#include "core/doc/score_stream.h"
#include "core/doc/step_fields.h"
#include "core/doc/step_ticks.h"
#include "tests/support/doc_builder.h"

namespace melodar::doc {
namespace {

using testing::Bytes;
using testing::DocBuilder;
using testing::StreamBuilder;
using testing::ViewOf;

// Every kind of event the walks look at.
Bytes Rich() {
  // Besides ordinary measures the stream holds a tuplet step with count 0, a second TupletEnd with
  // no member after the first, and two bar lines in a row, so the walks also meet groups and
  // measures with nothing in them.
  return StreamBuilder()
      .Bar(0x00)
      .Clef(6)
      .Key(3, 2)
      .Time(3, 4)
      .Raw({EV_FREE_TEXT, 0, 0x40, 0x40, 1, 2, 3, 4, 5, 6, 0x0C, 0, 1, 0, 0, 0, 0, 0, 0, 0, 'x' & 0x0F, 'x' >> 4})
      .NoteWithPerf(0x40, 100, 400, -5)
      .PercNote(0x3C, 1)
      .Step(48, 32)
      .Raw({EV_GRACE_NOTE, 0x40, 0, 0, 2, 15, 50, 0x10, 0x03, 4})
      .TabNote(0x44, 7)
      .Step(16)
      .Rest(0x11)
      .Step(32)
      .TupletNote(0x41)
      .TupletStep(16, 3)
      .TupletRest()
      .TupletStep(16, 0)
      .Raw({EV_TUPLET_TAB_NOTE, 0x43, 0x40, 0, 9})
      .TupletStep(16, 3)
      .TupletEnd(32)
      .TupletEnd(64)
      .Clef(8)
      .Raw({EV_SPACE, 1, 4})
      .Bar(0x78)
      .Bar(0x40)
      .Raw({0xCB, 0x40, 0, 0, 1, 7})
      .Raw({EV_KEY_ACCIDENTAL, 0x40, 0})
      .R(128)
      .Bar(0x50)
      .End();
}

using Walk = std::function<std::vector<uint64_t>(const StreamView&, Pos)>;

// A seek that finds nothing gives an empty list, so the range check below has nothing to test for
// it.
std::vector<uint64_t> Opt(std::optional<Pos> p) { return p ? std::vector<uint64_t>{*p} : std::vector<uint64_t>{}; }

// Each walk, from a position, gives the positions it reports.
const std::vector<std::pair<const char*, Walk>>& Walks() {
  // Wrapping every function in one signature lets CheckAllWalks run them all from the same start
  // positions. A wrapper whose functions report no position returns an empty list: there the call
  // itself, or the EXPECTs around it, are the test.
  static const std::vector<std::pair<const char*, Walk>> walks = {
      {"SkipEvent", [](const StreamView& s, Pos p) { return std::vector<uint64_t>{SkipEvent(s, p)}; }},
      {"PrevEvent", [](const StreamView& s, Pos p) { return std::vector<uint64_t>{PrevEvent(s, ClampToStream(s, p))}; }},
      {"SeekStep", [](const StreamView& s, Pos p) { return Opt(SeekStep(s, p)); }},
      {"SeekAnyStep", [](const StreamView& s, Pos p) { return Opt(SeekAnyStep(s, p)); }},
      {"SeekTupletStep", [](const StreamView& s, Pos p) { return Opt(SeekTupletStep(s, p)); }},
      {"SeekTupletEnd", [](const StreamView& s, Pos p) { return Opt(SeekTupletEnd(s, p)); }},
      {"Seek values", [](const StreamView& s, Pos p) {
         (void)SeekStepLength(s, p), (void)SeekNoteValueLength(s, p), (void)SeekExplicitNoteValue(s, p);
         (void)SeekStepNudge(s, p), (void)SeekStemAdjust(s, p);
         // These seeks give values, not positions. What counts is that they come back without
         // reading outside the stream.
         return std::vector<uint64_t>{};
       }},
      {"fields", [](const StreamView& s, Pos p) {
         (void)GetNoteStep(s, p), (void)GetNotePitch(s, p), (void)IsNoteTied(s, p), (void)GetNotePerf(s, p);
         (void)GetNoteGate(s, p), (void)GetNoteOffset(s, p), (void)GetStepEventLength(s, p);
         (void)GetNoteValueLength(s, p), (void)GetTupletNoteValueLength(s, p), (void)GetTupletCount(s, p);
         (void)IsCentredRestStep(s, p), (void)GetSyllableSlot(s, p), (void)IsReplayMark(s, p);
         return std::vector<uint64_t>{};
       }},
      {"ticks", [](const StreamView& s, Pos p) {
         // A start in the middle of an event or outside the stream must still give a tick count
         // that is not negative.
         EXPECT_GE(GetStepTicks(s, p), 0);
         EXPECT_GE(GetTupletNoteValueTicks(s, p), 0);
         EXPECT_GE(TicksToStreamEnd(s, p), 0);
         // For the starts beyond the stream the lower bound lies after the upper one, and even
         // this reversed range may not give a negative sum.
         EXPECT_GE(TicksBetween(s, p, s.end()), 0);
         EXPECT_GE(MeasureLength(s, p), 0);
         return std::vector<uint64_t>{};
       }},
      {"StepTowardColumnEnd", [](const StreamView& s, Pos p) { return std::vector<uint64_t>{StepTowardColumnEnd(s, p).pos}; }},
      {"NextColumn", [](const StreamView& s, Pos p) { return std::vector<uint64_t>{NextColumn(s, p).pos}; }},
      {"PrevColumn", [](const StreamView& s, Pos p) { return std::vector<uint64_t>{PrevColumn(s, s.begin(), p).pos}; }},
      {"FindColumnStart", [](const StreamView& s, Pos p) { return std::vector<uint64_t>{FindColumnStart(s, s.begin(), p)}; }},
      {"backward walks with a bound inside", [](const StreamView& s, Pos p) {
         // The bound sits in the middle of the section, so about half of the starts lie below it.
         // In a 10-byte section it is begin + 5, and a walk from begin + 2 must still report begin
         // + 5 or more.
         const Pos lower = s.begin() + s.section().Size() / 2;
         std::vector<uint64_t> out{PrevColumn(s, lower, p).pos, FindColumnStart(s, lower, p)};
         for (uint64_t r : out) EXPECT_GE(r, lower);
         (void)AverageFretBefore(s, lower, p), (void)FindPrevClef(s, lower, p);
         // Returning the same positions lets the caller check them against the end of the section
         // too.
         return out;
       }},
      {"StepOverColumnEvent", [](const StreamView& s, Pos p) { return std::vector<uint64_t>{StepOverColumnEvent(s, p).pos}; }},
      {"column seeks", [](const StreamView& s, Pos p) {
         // The position is passed on whether or not the seek found anything, so a failed seek must
         // also stop inside the section.
         return std::vector<uint64_t>{SeekNoteOrRest(s, p).pos, SeekNoteOrRestInColumn(s, p).pos,
                                      SeekRestInColumn(s, p).pos, SeekTupletRestInColumn(s, p).pos};
       }},
      {"AverageFretBefore", [](const StreamView& s, Pos p) {
         const int mean = AverageFretBefore(s, s.begin(), p);
         // The mean has to fit a 7-bit data byte, also when no tablature note stands before p and
         // there is nothing to average.
         EXPECT_TRUE(mean >= 0 && mean < 128);
         return std::vector<uint64_t>{};
       }},
      {"measures", [](const StreamView& s, Pos p) {
         // Measures count from 1, even in an empty stream or from a start outside it.
         EXPECT_GE(GetMeasureNumberAt(s, p), 1);
         (void)FindPrevClef(s, s.begin(), p), (void)FindPrevKeySignature(s, s.begin(), p);
         // Short cuts have no measure 3 or 4. The position reported then still has to be one
         // inside the section.
         return std::vector<uint64_t>{FindMeasureStart(s, 3).pos, SkipToMeasure(s, p, 4).pos,
                                      SkipToNoteOrRest(s, p), SkipToNoteOrBar(s, p)};
       }},
      {"TicksToMeasure", [](const StreamView& s, Pos) {
         // The count runs from the start of the stream, so p is not used.
         EXPECT_GE(TicksToMeasure(s, 5).ticks, 0);
         return std::vector<uint64_t>{};
       }},
      {"syllable slots", [](const StreamView& s, Pos p) {
         EXPECT_GE(CountSyllableSlots(s, p), 0);
         return std::vector<uint64_t>{SkipSyllableSlots(s, p, 3).pos};
       }},
      {"lyric text", [](const StreamView& s, Pos p) {
         std::vector<uint64_t> out{NextLyricChar(s, p), AlignLyricChar(s, p)};
         if (auto r = GetSyllableIndex(s, s.begin(), p)) out.push_back(r->start);
         if (auto r = FindSyllable(s, s.begin(), 2)) {
           out.push_back(r->start);
           // The end of the syllable is added in 64 bits. A 32-bit sum could wrap round to a small
           // number and pass the range check by accident.
           out.push_back(uint64_t{r->start} + r->length);
         }
         // As with PrevEvent above, the start is clamped first, so this walk is tried only from
         // inside the stream.
         if (auto r = SkipSyllables(s, ClampToStream(s, p), 1)) out.push_back(*r);
         return out;
       }},
      {"CopyEvent", [](const StreamView& s, Pos p) {
         // Eight bytes are fewer than the free text event in Rich needs, so the copy also meets an
         // event that does not fit.
         std::vector<uint8_t> dst(8);
         Pos src = p, at = 0;
         // The call moves both src and at. As at starts at 0, it must end up equal to the number
         // of bytes copied.
         const uint32_t n = CopyEvent(s, src, dst, at);
         EXPECT_EQ(at, n);
         // With nothing copied there is no new source position to check.
         return n ? std::vector<uint64_t>{src} : std::vector<uint64_t>{};
       }},
  };
  return walks;
}

// The ASSERT_TRUE at the bottom returns from this function only, so after a failure the calling
// test goes on with its next stream. The text in what tells the streams apart.
void CheckAllWalks(const StreamView& s, const std::string& what) {
  std::vector<Pos> from;
  // The end itself is a start too. The counter has 64 bits so that the loop would still finish if
  // the end were the largest 32-bit value.
  for (uint64_t p = s.begin(); p <= s.end(); ++p) from.push_back(static_cast<Pos>(p));
  from.push_back(s.end() + 7);
  // From the largest 32-bit position, adding an event's size wraps round to a small number, which
  // catches a walk that adds before it compares.
  from.push_back(0xFFFFFFFFu);
  for (const auto& [name, walk] : Walks())
    for (Pos p : from)
      for (uint64_t r : walk(s, p))
        // A walk started outside the stream may stay where it is, and goes nowhere else.
        ASSERT_TRUE((r >= s.begin() && r <= s.end()) || r == p) << what << ": " << name << " from " << p << " gave " << r;
}

TEST(StreamWalkBounds, EveryCutOfARichStream) {
  const Bytes rich = Rich();
  // The bound is inclusive: k = 0 is the empty stream and k = rich.size() the uncut one.
  for (size_t k = 0; k <= rich.size(); ++k) {
    const Bytes cut(rich.begin(), rich.begin() + static_cast<std::ptrdiff_t>(k));
    CheckAllWalks(ViewOf(cut), "cut at " + std::to_string(k));
  }
}

TEST(StreamWalkBounds, RandomBytes) {
  std::mt19937 rng(3);
  // EV_END is among the codes, so a terminator may turn up anywhere, or not at all.
  const uint8_t codes[] = {EV_STEP, EV_TUPLET_STEP, EV_TUPLET_END, EV_NOTE, EV_TUPLET_NOTE, EV_TAB_NOTE,
                           EV_KEY_SIGNATURE, EV_KEY_ACCIDENTAL, EV_BAR_LINE, EV_CLEF, EV_REST, EV_END, 0x09, 0x0E, 0x82};
  for (int trial = 0; trial < 300; ++trial) {
    Bytes b(std::uniform_int_distribution<size_t>(0, 48)(rng));
    // About half of the bytes are event codes and the rest data bytes below 0x80. Codes therefore
    // often stand where an event expects data, which evenly spread bytes would seldom give.
    for (uint8_t& x : b)
      x = rng() % 2 ? codes[rng() % std::size(codes)] : static_cast<uint8_t>(rng() % 0x80);
    CheckAllWalks(ViewOf(b), "random " + std::to_string(trial));
  }
}

TEST(StreamWalkBounds, UnterminatedStreamDoesNotReachTheNextSection) {
  // Part 1's stream is cut before its terminator; part 2 holds every event the seeks look for.
  const Bytes rich = Rich();
  // The cuts run from an empty section to one that lacks only its last byte.
  for (size_t k : {size_t{0}, size_t{3}, size_t{30}, rich.size() / 2, rich.size() - 1}) {
    Document doc;
    DocBuilder()
        .Staff(1, Bytes(rich.begin(), rich.begin() + static_cast<std::ptrdiff_t>(k)))
        .Staff(2, rich)
        .BuildInto(doc);
    const StreamView s = EntryStream(doc, GetPartEntry(1));
    // The section must hold exactly the cut bytes. If the builder had added a terminator, the
    // walks would stop there and the test would show nothing.
    ASSERT_EQ(s.section().Size(), k);
    CheckAllWalks(s, "part 1 cut at " + std::to_string(k));
    // Measure 100 does not exist, so the count runs to the end of the section. The same bytes
    // standing alone give the right number; a walk that ran on into part 2 would add that part's
    // bar lines.
    EXPECT_EQ(TicksToMeasure(s, 100).bars, TicksToMeasure(ViewOf(Bytes(rich.begin(), rich.begin() + k)), 100).bars);
  }
}

}  // namespace
}  // namespace melodar::doc
