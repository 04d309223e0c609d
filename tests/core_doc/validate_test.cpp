/*
 * Builds one valid document with content in several kinds of section, then damages copies of it
 * and checks that ValidateDocument refuses them with a reason. Damaged copies are still loaded
 * into a Document and walked by ExerciseAccessors, since the readers have to stay in bounds even
 * on input the validator turned down. The damage comes from a table of named breakages, from
 * truncation at stepped lengths and from seeded random bit flips. Flips may leave a document
 * valid, and then its section bounds are checked instead.
 */
#include "core/doc/validate.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "core/doc/bytes.h"
#include "core/doc/directory.h"
#include "core/doc/header_blocks.h"
#include "core/doc/score_stream.h"
#include "core/doc/song_header.h"
#include "core/doc/timed_stream.h"
#include "tests/support/doc_builder.h"

namespace melodar::doc {
namespace {

using testing::Bytes;
using testing::DocBuilder;
using testing::HeaderBlocksBuilder;
using testing::StreamBuilder;
using testing::TimedStreamBuilder;

// The breakage table below pokes bytes at fixed distances into these sections, so their content
// and order matter. The sysex length sits at offset 2, after a one-byte delta and F0; the second
// channel event's status sits at offset 5, after 00 B0 07 64 and its own delta. Changing an event
// here means working those offsets out again.
Bytes RichDocument() {
  return DocBuilder()
      .Title("Validation")
      .Staff(1, StreamBuilder().Clef(0).Key(2, 1).Time(3, 4).N(0x40, 32).N(0x42, 64).Bar().R(96).Bar(0x50).End())
      .Section(1, 5, 0, SEC_LYRIC_LINE, {'a', 0x09, 'b', 0xFF})
      .Sysex(TimedStreamBuilder().Event(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}).EndAt(384).bytes())
      .Tempo(TimedStreamBuilder().Event(96, {0xC0, 64}).EndAt(288).bytes())
      .ChannelEvents(1, TimedStreamBuilder().Event(0, {0xB0, 7, 100}).Event(0, {0xC0, 5}).bytes())
      .HeaderBlocks(HeaderBlocksBuilder().Add(HB_EXPRESSION, {127}).bytes())
      .Build();
}

// Every accessor a later module uses, run over a document that may be broken: none may read out of
// bounds (the sanitizers watch), whatever it returns.
void ExerciseAccessors(const Document& doc) {
  const SongHeader sh(doc);
  // The volatile sink keeps the compiler from dropping reads whose results nobody uses, which
  // would leave the sanitizers nothing to watch.
  volatile int sink = sh.Tempo() + sh.InstrumentType(16) + sh.PercussionKey(3, 127);
  sink = sink + GetTitleFont(doc).height + GetDrumMap(doc, 16)[0] + FretKey(GetFretTable(doc, 6, 16), 0x40, 31);
  (void)GetMeterRecord(doc, 16, 32);
  // Entries are walked whatever their type, so the score stream walkers also meet sysex, lyric and
  // header block bytes.
  for (uint32_t i = 0; i < kEndEntryIndex; ++i) {
    const Pos e = EntryAtIndex(i);
    const StreamView s = EntryStream(doc, e);
    int steps = 0;
    // A damaged stream may have no terminator, so the cap guarantees that the walk ends.
    for (Pos p = s.begin(); s.At(p) != EV_END && steps < 1000000; p = SkipEvent(s, p)) ++steps;
    // The count carries over from the forward walk, which leaves the backward walk at least a
    // million steps of its own.
    for (Pos p = s.end(); p > s.begin() && steps < 2000000; p = PrevEvent(s, p)) ++steps;
    Pos p = s.begin();
    for (int n = 0; n < 1000 && s.Contains(p); ++n) {
      // Reading the same bytes as timed MIDI stops at the first delta or event that cannot be
      // decoded.
      auto d = ReadDelta(s, p);
      if (!d) break;
      auto next = SkipMidiEvent(s, d->next);
      if (!next) break;
      p = *next;
    }
    sink = sink + steps;
  }
  (void)EntryOwningAddress(doc, doc.Length());
  (void)FirstNonEmptyPart(doc);
}

TEST(ValidateDocument, AcceptsBuiltDocuments) {
  EXPECT_TRUE(ValidateDocument(DocBuilder().Build()).ok);
  const Bytes rich = RichDocument();
  ValidationResult r = ValidateDocument(rich);
  EXPECT_TRUE(r.ok) << r.reason;
  Document doc;
  doc.Assign(rich);
  EXPECT_TRUE(ValidateDocument(doc).ok);
  EXPECT_EQ(doc.Length(), rich.size());
}

TEST(ValidateDocument, AcceptsTrailingBytesAfterTheEnd) {
  Bytes b = RichDocument();
  // The document's length is the one stored in the end entry, so bytes beyond it do not count
  // against the document.
  b.insert(b.end(), 100, 0xAA);
  EXPECT_TRUE(ValidateDocument(b).ok);
}

struct Breakage {
  const char* name;
  std::function<void(Bytes&)> apply;
};

uint32_t Off(const Bytes& b, int group, int row, int col) { return DocBuilder::SectionOffset(b, group, row, col); }

TEST(ValidateDocument, RefusesEachBrokenInvariant) {
  // A directory entry is a two-byte type followed by a four-byte offset, hence the + 2. A section
  // ends where the next entry's offset begins, so copying the next offset into the staff's entry
  // makes that section empty. The tempo stream closes with FF 2F 00 just before the header blocks,
  // so the byte at minus 2 is the 2F that marks it as the end.
  const Breakage cases[] = {
      {"end type missing", [](Bytes& b) { StoreU16(b, kEndEntry, 0); }},
      {"early end type", [](Bytes& b) { StoreU16(b, EntryAtIndex(100), SEC_END); }},
      {"length past the data", [](Bytes& b) { StoreU32(b, kEndEntry + 2, static_cast<uint32_t>(b.size() + 1)); }},
      {"length beyond 2 MB", [](Bytes& b) { StoreU32(b, kEndEntry + 2, 0xFFFFFFF0); }},
      {"decreasing offset",
       [](Bytes& b) { StoreU32(b, EntryAtIndex(200) + 2, LoadU32(b, EntryAtIndex(199) + 2) - 1); }},
      {"offset inside the directory", [](Bytes& b) { StoreU32(b, EntryAtIndex(0) + 2, 0x100); }},
      {"offset past the end", [](Bytes& b) { StoreU32(b, EntryAtIndex(543) + 2, static_cast<uint32_t>(b.size() + 5)); }},
      {"song header type", [](Bytes& b) { StoreU16(b, EntryAtIndex(0), SEC_EMPTY); }},
      {"short song header", [](Bytes& b) { StoreU32(b, EntryAtIndex(1) + 2, LoadU32(b, EntryAtIndex(0) + 2) + 1000); }},
      {"header blocks not ended",
       [](Bytes& b) {
         const uint32_t at = Off(b, 0, 3, 0);
         StoreU32(b, at, 0x40);  // the expression block's id; the end record now has a data size of 1
         // A block is a four-byte id, a four-byte size and its data, here one byte, so the next
         // record starts at 4 + 4 + 1 = 9.
         StoreU32(b, at + 9, 0x77);
       }},
      {"header block size past section", [](Bytes& b) { StoreU32(b, Off(b, 0, 3, 0) + 4, 0x10000); }},
      {"staff without terminator",
       [](Bytes& b) {
         const uint32_t begin = Off(b, 1, 1, 0), end = Off(b, 1, 1, 1);
         // Operand bytes that happen to equal the terminator are replaced too, so none is left in
         // the section to be taken for the end.
         for (uint32_t p = begin; p < end; ++p)
           if (b[p] == EV_END) b[p] = EV_BAR_LINE;
       }},
      {"lyric line without terminator", [](Bytes& b) { b[Off(b, 1, 5, 1) - 1] = 'x'; }},
      {"empty staff section",
       [](Bytes& b) { StoreU32(b, DirEntryAddress(2, 1, 0) + 2, LoadU32(b, DirEntryAddress(2, 1, 1) + 2)); }},
      {"tempo stream without end", [](Bytes& b) { b[Off(b, 0, 3, 0) - 2] = 0x2E; }},
      {"sysex length past section", [](Bytes& b) { b[Off(b, 0, 1, 0) + 2] = 0x7F; }},
      {"sysex three-byte length", [](Bytes& b) {
         const uint32_t at = Off(b, 0, 1, 0) + 2;
         b[at] = 0x81;
         // The 7F that follows is left alone and has its high bit clear, so the length reads 81 81
         // 7F: three bytes, worth 16639.
         b[at + 1] = 0x81;
       }},
      {"running status in channel events", [](Bytes& b) { b[Off(b, 1, 0, 0) + 5] = 0x05; }},
      {"delta too long", [](Bytes& b) {
         const uint32_t at = Off(b, 2, 0, 0);
         b[at] = 0x81;  // the empty stream's lone delta now runs into FF 2F 00 and past
       }},
  };
  for (const Breakage& c : cases) {
    Bytes b = RichDocument();
    // Checked before each breakage, so that a refusal afterwards can only come from the bytes the
    // case changed.
    ASSERT_TRUE(ValidateDocument(b).ok);
    c.apply(b);
    ValidationResult r = ValidateDocument(b);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_FALSE(r.reason.empty()) << c.name;
    Document doc;
    doc.Assign(b);
    ExerciseAccessors(doc);
  }
}

TEST(ValidateDocument, RefusesSizes) {
  EXPECT_FALSE(ValidateDocument(Bytes(kImageSize + 1, 0)).ok);
  EXPECT_FALSE(ValidateDocument(Bytes{}).ok);
  EXPECT_FALSE(ValidateDocument(Bytes(kDirEnd + kSongHeaderSize - 1, 0)).ok);
}

TEST(ValidateDocument, TruncationsAreRefusedAndSurvived) {
  const Bytes full = RichDocument();
  // Coarse steps through the directory, finer ones through the sections. The full length is never
  // reached, so each cut is short of the length the document was built with.
  for (size_t len = 0; len < full.size(); len += (len < kDirEnd ? 97 : 7)) {
    Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(len));
    EXPECT_FALSE(ValidateDocument(cut).ok) << len;
    Document doc;
    doc.Assign(cut);
    ExerciseAccessors(doc);
  }
}

TEST(ValidateDocument, RandomByteFlipsNeverReadOutOfBounds) {
  const Bytes full = RichDocument();
  // The fixed seed gives the same flips on every run, so a failing round can be repeated.
  std::mt19937 rng(1234);
  int refused = 0;
  for (int round = 0; round < 300; ++round) {
    Bytes b = full;
    const int flips = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < flips; ++i) {
      // Aim half of the flips at the directory, where they matter most.
      const size_t at = (rng() & 1) ? kDirOffset + rng() % (kDirEnd - kDirOffset) : rng() % b.size();
      // Two flips can hit the same bit and cancel out, so even an unchanged document is a possible
      // outcome of a round.
      b[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
    }
    ValidationResult r = ValidateDocument(b);
    if (!r.ok) ++refused;
    Document doc;
    doc.Assign(b);
    ExerciseAccessors(doc);
    if (r.ok) {
      // A document that passes keeps every stream inside its section.
      for (uint32_t i = 0; i < kEndEntryIndex; ++i) {
        const Section s = EntrySection(doc, EntryAtIndex(i));
        EXPECT_LE(s.end, doc.Length());
        EXPECT_LE(s.begin, s.end);
      }
    }
  }
  // Guards against flips that never do harm, which would leave the refusal path untested.
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace melodar::doc
