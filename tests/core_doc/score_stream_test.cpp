/*
 * Checks how events are stepped through in a part's stream, which bar lines count, and how the
 * title field is filled. The stepping tests rest on a stream view that ends with its section, so a
 * walk stops even when EV_END is absent. Reads at a fixed offset look at the event's length first.
 */
#include "core/doc/score_stream.h"

#include <gtest/gtest.h>

#include "core/doc/directory.h"
#include "tests/support/doc_builder.h"

namespace melodar::doc {
namespace {

using testing::Bytes;
using testing::DocBuilder;
using testing::StreamBuilder;

StreamView View(const Document& doc, int part) { return EntryStream(doc, GetPartEntry(part)); }

TEST(ScoreStreamStepping, SkipStaysOnEndAndPrevStopsAtStart) {
  Document doc;
  DocBuilder().Staff(1, StreamBuilder().Clef(6).N(0x40, 32).End()).BuildInto(doc);
  const StreamView s = View(doc, 1);
  Pos p = s.begin();
  EXPECT_EQ(GetEventLength(s, p), 4u);
  p = SkipEvent(s, p);
  EXPECT_EQ(s.At(p), EV_NOTE);
  p = SkipEvent(s, SkipEvent(s, p));
  EXPECT_EQ(s.At(p), EV_END);
  EXPECT_EQ(SkipEvent(s, p), p);
  // The step event before EV_END is five bytes long.
  EXPECT_EQ(PrevEvent(s, p), p - 5);
  EXPECT_EQ(PrevEvent(s, s.begin()), s.begin());
}

TEST(ScoreStreamStepping, WalkWithoutTerminatorStopsAtSectionEnd) {
  // The next section's bytes are not read as part of this stream.
  Document doc;
  // Staff 1 has no EV_END, and staff 2 opens with bytes that could pass for more data of the last
  // event. The walk should see the note and its step, then stop at the section's end.
  DocBuilder().Staff(1, StreamBuilder().N(0x40, 32)).Staff(2, StreamBuilder().Raw({0x10, 0x11}).End()).BuildInto(doc);
  const StreamView s = View(doc, 1);
  Pos p = s.begin();
  int events = 0;
  while (s.At(p) != EV_END) {
    p = SkipEvent(s, p);
    ++events;
  }
  EXPECT_EQ(events, 2);
  EXPECT_EQ(p, s.end());
}

TEST(ScoreStreamStepping, FixedOffsetReadsCheckTheEventLength) {
  Document doc;
  DocBuilder().Staff(1, StreamBuilder().Raw({EV_BAR_LINE}).Raw({EV_NOTE, 0x40}).End()).BuildInto(doc);
  const StreamView s = View(doc, 1);
  EXPECT_FALSE(EventHasByte(s, s.begin(), 1));
  // A bar line with no data byte gives the caller's fallback, and the next check treats it as not
  // counting.
  EXPECT_EQ(EventByte(s, s.begin(), 1, 0x99), 0x99);
  EXPECT_FALSE(IsCountingBarLine(s, s.begin()));
  const Pos note = SkipEvent(s, s.begin());
  EXPECT_EQ(EventByte(s, note, 1), 0x40);
  EXPECT_FALSE(EventHasByte(s, note, 2));
}

TEST(BarLines, CountingForms) {
  struct Case { uint8_t b1; bool counts; };
  // The two lowest bits make no difference: 0x41 counts like 0x40, and 0x5E fails like 0x5C.
  // Values below 0x40 do not count.
  const Case cases[] = {{0x00, false}, {0x04, false}, {0x3F, false}, {0x40, true}, {0x41, true}, {0x44, true},
                        {0x48, true}, {0x4C, true}, {0x50, true}, {0x54, true}, {0x58, true}, {0x5C, false},
                        {0x5E, false}, {0x60, true}, {0x64, true}, {0x68, true}, {0x6C, false}, {0x70, false},
                        {0x74, false}, {0x78, false}, {0x7C, false}, {0x7F, false}};
  for (const Case& c : cases) EXPECT_EQ(!IsNonCountingBarLine(c.b1), c.counts) << std::hex << int(c.b1);
}

TEST(DocumentTitle, FortyBytesHaveNoTerminator) {
  const std::string title(40, 'T');
  Document doc;
  // The 48 characters are cut to the field's 40, leaving no room for a closing zero, so readers
  // must go by the field size.
  DocBuilder().Title(title + "overflow").BuildInto(doc);
  auto field = doc.Image().subspan(kTitleOffset, kTitleSize);
  EXPECT_EQ(std::string(field.begin(), field.end()), title);
  EXPECT_EQ(doc.U8(kTitleOffset + kTitleSize), 0);  // reserved bytes follow, untouched
}

}  // namespace
}  // namespace melodar::doc
