// The file checks, the track reader and the first pass.
#include <gtest/gtest.h>

#include <set>

#include "core/doc/bytes.h"
#include "core/doc/format.h"
#include "core/doc/song_header.h"
#include "core/doc/validate.h"
#include "smf_fixture.h"
#include "staff_decoder.h"
#include "vexil/smf/event_lookahead.h"
#include "vexil/smf/smf_reader.h"

namespace vexil::testing {
namespace {

using namespace melodar::doc;

// Reads one byte of the song header, with the offset counted from the header's start.
uint8_t Sh(const ImportRun& r, uint32_t offset) { return LoadU8(r.out, uint64_t{kLibrarySongHeaderOffset} + offset); }

// One quarter note at division 96, the smallest track these tests need. Program 40 keeps the part
// on a single staff.
TrackBuilder Notes() {
  TrackBuilder t;
  t.Raw(0, {0xC0, 40}).On(0, 0, 72).Off(96, 0, 72);
  return t;
}

// A bad header has its own result, -2, apart from the -1 for bad chunks or lack of room. The file
// always holds one chunk, so the 33-track case also shows that the count is judged before the
// missing chunks are.
TEST(SmfHeader, RefusedHeadersGiveMinusTwo) {
  struct Case {
    const char* name;
    int format, division, tracks;
    bool magic_ok;
  };
  const Case cases[] = {{"format 2", 2, 96, 1, true},   {"division 0", 0, 0, 1, true},  {"division 961", 0, 961, 1, true},
                        {"33 tracks", 1, 96, 33, true},  {"0 tracks", 1, 96, 0, true},   {"no MThd", 0, 96, 1, false},
                        {"SMPTE division", 0, 0xE728, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last argument writes the stated track count in place of the real one. Division 0xE728
    // has its top bit set, which in a MIDI header marks SMPTE time instead of ticks per quarter.
    Bytes f = SmfFile(c.format, c.division, {Notes().Chunk()}, c.tracks);
    if (!c.magic_ok) f[0] = 'X';
    EXPECT_EQ(Import(f).result, -2);
  }
  // The limits themselves are accepted.
  for (int division : {1, 960}) EXPECT_GT(Import(SmfFile(0, division, {Notes().Chunk()})).result, 0);
}

// The header passes in all four cases, so the failure comes later and gives -1. In the first, the
// callback delivers zeros where the second MTrk should stand; in the last, the file is sound and
// only the output buffer is too small.
TEST(SmfHeader, MissingOrOverlongTrackChunksGiveMinusOne) {
  const Bytes good = Notes().Chunk();
  Bytes long_chunk = good;
  long_chunk[4] = 0x00, long_chunk[5] = 0x04, long_chunk[6] = 0xB0, long_chunk[7] = 0x00;  // 307,200 bytes
  Bytes bad_name = good;
  bad_name[1] = 'X';
  EXPECT_EQ(Import(SmfFile(1, 96, {good}, 2)).result, -1);  // the second track is missing
  EXPECT_EQ(Import(SmfFile(1, 96, {long_chunk})).result, -1);
  EXPECT_EQ(Import(SmfFile(1, 96, {bad_name})).result, -1);
  EXPECT_EQ(Import(SmfFile(0, 96, {good}), ProgramRequest(), 9936).result, -1);  // no room for the skeleton
}

TEST(SmfHeader, ChunkRunningPastTheEndOfTheFileCountsAsMissing) {
  Bytes f = SmfFile(0, 96, {Notes().Chunk()});
  // Byte 21 is the lowest byte of the chunk length: 14 bytes of file header, 4 of name and 3
  // higher length bytes come before it. The length grows from 15 to 55 without a carry.
  f[21] = static_cast<uint8_t>(f[21] + 40);  // chunk length 40 bytes beyond the file
  SmfImportRequest r = ProgramRequest();
  r.input_size = static_cast<uint32_t>(f.size());
  EXPECT_EQ(Import(f, r).result, -1);
  // Without the size the zeros past the end are read as data: the import still ends cleanly.
  const ImportRun run = Import(f);
  ASSERT_GT(run.result, 0);
  EXPECT_TRUE(ValidateDocument(run.out).ok);
}

// Malformed track data ends the track: what came before it stays, nothing after it is read.
TEST(SmfTrack, MalformedDataEndsTheTrackCleanly) {
  struct Case {
    const char* name;
    Bytes bad;
  };
  // In the length cases the stated size exceeds what the chunk still holds, good notes included:
  // 0x7F asks for 127 bytes and 0x81 0x00 for 128, with 10 and 9 left. The five-byte delta goes
  // one past the four bytes a MIDI delta may take.
  const Case cases[] = {{"running status with no status before it", {0x00, 0x3C, 0x40}},
                        {"a data byte of 0x80 or more", {0x00, 0x90, 0x3C, 0x90}},
                        {"a meta length past the chunk end", {0x00, 0xFF, 0x03, 0x7F, 'a', 'b'}},
                        {"a sysex length past the chunk end", {0x00, 0xF0, 0x81, 0x00, 0x01}},
                        {"a delta of five bytes", {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x40}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Track 1 starts with the bad bytes, then would play notes; track 0 plays one note.
    TrackBuilder bad;
    Bytes body = c.bad;
    TrackBuilder after;
    after.On(0, 1, 60).Off(96, 1, 60);
    body.insert(body.end(), after.body().begin(), after.body().end());
    // The chunk is put together by hand so that the bad bytes come first and no end of track
    // follows. One length byte is enough, as the longest body has 16 bytes.
    Bytes chunk{'M', 'T', 'r', 'k', 0, 0, 0, static_cast<uint8_t>(body.size())};
    chunk.insert(chunk.end(), body.begin(), body.end());
    const ImportRun run = Import(SmfFile(1, 96, {Notes().Chunk(), chunk}));
    ASSERT_GT(run.result, 0);
    EXPECT_TRUE(ValidateDocument(run.out).ok);
    const auto notes = DecodeNotes(run.out);
    ASSERT_EQ(notes.size(), 1u);
    // The notes behind the bad bytes are on channel 2 and the good one on channel 1, so this tells
    // which track the surviving note came from.
    EXPECT_EQ(notes[0].channel, 1);
  }
}

TEST(SmfTrack, WindowsAreSharedOutBetweenTracks) {
  for (int tracks : {1, 32}) {
    SCOPED_TRACE(tracks);
    std::vector<Bytes> chunks;
    for (int t = 0; t < tracks; ++t) {
      TrackBuilder b;
      // Every event takes 4 bytes, so each track outgrows its window and has to be refilled: 3100
      // events make 12,400 bytes for one track, and 193 events make 772 bytes for each of 32.
      for (int i = 0; i < 3000 / tracks + 100; ++i) b.Raw(1, {0xB0, 7, 100});
      chunks.push_back(b.Chunk());
    }
    const Bytes f = SmfFile(1, 96, chunks);
    uint32_t largest = 0;
    SmfReader reader(
        [&](uint8_t* d, uint32_t off, uint32_t n) {
          // Reads of 8 bytes or fewer, the size of a chunk's name and length, do not count as
          // window reads.
          if (n > 8) largest = std::max(largest, n);
          for (uint32_t i = 0; i < n; ++i) d[i] = off + i < f.size() ? f[off + i] : 0;
        },
        0);
    ASSERT_TRUE(reader.CheckHeader());
    ASSERT_TRUE(reader.OpenTracks());
    SmfEvent ev;
    int events = 0;
    while (reader.Next(ev)) ++events;
    EXPECT_EQ(largest, tracks == 1 ? 4096u : 127u);
    // The 1 is the end of track, which the reader yields as an event too: 3101 events for one
    // track and 32 * 194 = 6208 for all 32. A refill that lost or repeated bytes would be likely
    // to upset this count.
    EXPECT_EQ(events, tracks * (3000 / tracks + 100 + 1));
  }
}

// A pass that leaves tracks out still checks every chunk but reads no data of those tracks.
TEST(SmfTrack, TracksLeftOutAreCheckedButNotRead) {
  std::vector<Bytes> chunks;
  for (int t = 0; t < 3; ++t) {
    TrackBuilder b;
    for (int i = 0; i < 4; ++i) b.On(10, t, 60 + t).Off(10, t, 60 + t);
    chunks.push_back(b.Chunk());
  }
  const Bytes f = SmfFile(1, 96, chunks);
  // The range covers the data of track 1 alone: past the 14-byte file header, the whole first
  // chunk and the second chunk's own 8 bytes of name and length. Those 8 bytes may be read,
  // because checking the chunk needs them.
  const uint32_t left_out_begin = 14 + static_cast<uint32_t>(chunks[0].size()) + 8;
  const uint32_t left_out_end = left_out_begin + static_cast<uint32_t>(chunks[1].size()) - 8;
  struct Case {
    uint32_t keep;
    std::set<int> tracks;  // tracks whose events the walk yields
  };
  // Bit t of the mask keeps track t, so 0b101 leaves out the middle one. An empty mask still opens
  // and simply yields no events.
  for (const Case& c : {Case{0b101, {0, 2}}, Case{0b000, {}}, Case{0b111, {0, 1, 2}}}) {
    SCOPED_TRACE(c.keep);
    bool read_left_out = false;
    SmfReader reader(
        [&](uint8_t* d, uint32_t off, uint32_t n) {
          // Two half-open ranges overlap only if each begins before the other ends. A window of
          // track 0 that ran on past its chunk into the data of track 1 would be caught here as
          // well.
          if (off < left_out_end && off + n > left_out_begin) read_left_out = true;
          for (uint32_t i = 0; i < n; ++i) d[i] = off + i < f.size() ? f[off + i] : 0;
        },
        static_cast<uint32_t>(f.size()));
    ASSERT_TRUE(reader.CheckHeader());
    ASSERT_TRUE(reader.OpenTracks(c.keep));
    SmfEvent ev;
    std::set<int> seen;
    int64_t last = -1;
    int last_track = -1, events = 0;
    while (reader.Next(ev)) {
      ++events;
      seen.insert(ev.track);
      // Time order, the lower track first on equal times.
      EXPECT_TRUE(ev.time > last || (ev.time == last && ev.track >= last_track));
      last = ev.time;
      last_track = ev.track;
    }
    EXPECT_EQ(seen, c.tracks);
    EXPECT_EQ(events, static_cast<int>(c.tracks.size()) * 9);  // 8 notes and the end of track
    EXPECT_EQ(read_left_out, c.tracks.count(1) == 1);
  }
  // A broken chunk after the kept tracks still fails the opening.
  Bytes broken = f;
  // Adding 3 to the start of the third chunk hits the last letter of its MTrk name. The mask below
  // leaves that track out, and the opening must fail all the same.
  broken[14 + chunks[0].size() + chunks[1].size() + 3] = 'X';
  SmfReader reader([&](uint8_t* d, uint32_t off, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) d[i] = off + i < broken.size() ? broken[off + i] : 0;
  }, 0);
  ASSERT_TRUE(reader.CheckHeader());
  EXPECT_FALSE(reader.OpenTracks(0b001));
}

TEST(SmfTrack, EqualTimesTakeTheLowerTrackFirst) {
  TrackBuilder a, b;
  // The payload bytes 0x01 and 0x02 tell the tracks apart in the merged section. Both messages
  // stand at tick 0, so their order rests on the track number alone, and the end comes 0x60 = 96
  // ticks later with the last note-off.
  a.Raw(0, {0xF0, 0x02, 0x01, 0xF7}).On(0, 0, 60).Off(96, 0, 60);
  b.Raw(0, {0xF0, 0x02, 0x02, 0xF7});
  const ImportRun run = Import(SmfFile(1, 96, {a.Chunk(), b.Chunk()}));
  ASSERT_GT(run.result, 0);
  const Bytes sysex = HeadSection(run.out, 1);
  EXPECT_EQ(sysex, (Bytes{0x00, 0xF0, 0x02, 0x01, 0xF7, 0x00, 0xF0, 0x02, 0x02, 0xF7, 0x60, 0xFF, 0x2F, 0x00}));
}

TEST(FirstPass, SongSettingsFromTheFile) {
  struct Case {
    const char* name;
    std::function<void(TrackBuilder&)> events;
    uint32_t offset;
    uint8_t expected;
  };
  // Each expected value is one byte of the song header. Tempo is 60,000,000 divided by the
  // microseconds per quarter, held between 20 and 255: 6,000,000 gives 10 and is raised to 20,
  // while 200,000 gives 300 and is lowered to 255. The refused 9/4 leaves the numerator at 4, and
  // a refused numerator of 0 does not keep the 3/4 after it from being taken.
  const Case cases[] = {
      {"9/4 is ignored", [](TrackBuilder& t) { t.TimeSig(0, 9, 2); }, sh::kTimeNumerator, 4},
      {"12/8 is taken", [](TrackBuilder& t) { t.TimeSig(0, 12, 3); }, sh::kTimeNumerator, 12},
      {"12/8 denominator", [](TrackBuilder& t) { t.TimeSig(0, 12, 3); }, sh::kTimeDenominator, 8},
      {"numerator 0 is not accepted", [](TrackBuilder& t) { t.TimeSig(0, 0, 2).TimeSig(0, 3, 2); }, sh::kTimeNumerator, 3},
      {"10 BPM is stored as 20", [](TrackBuilder& t) { t.Tempo(0, 6000000); }, sh::kTempo, 20},
      {"300 BPM is stored as 255", [](TrackBuilder& t) { t.Tempo(0, 200000); }, sh::kTempo, 255},
      {"tempo 0 is 255", [](TrackBuilder& t) { t.Tempo(0, 0); }, sh::kTempo, 255},
      {"only the first tempo counts", [](TrackBuilder& t) { t.Tempo(0, 1000000).Tempo(0, 500000); }, sh::kTempo, 60},
      {"the first key signature", [](TrackBuilder& t) { t.KeySig(0, -3).KeySig(0, 2); }, sh::kKeyKind, 2},
      {"its count", [](TrackBuilder& t) { t.KeySig(0, -3).KeySig(0, 2); }, sh::kKeyCount, 3},
      {"a count beyond 7 is clamped", [](TrackBuilder& t) { t.KeySig(0, 9); }, sh::kKeyCount, 7},
      {"GM then GS leaves GS",
       [](TrackBuilder& t) {
         // The byte after 0xF0 counts what follows up to and including 0xF7, here 5 and then 10.
         // Both resets stand at tick 0 and the later one decides. This case looks at the byte 15
         // places into the sound module field, the XG case at the first.
         t.Raw(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7})
             .Raw(0, {0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
       },
       sh::kSoundModule + 15, SOUND_MODULE_GS},
      {"XG system on", [](TrackBuilder& t) { t.Raw(0, {0xF0, 0x08, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}); },
       sh::kSoundModule, SOUND_MODULE_XG},
      {"first volume of channel 1", [](TrackBuilder& t) { t.Raw(0, {0xB0, 7, 90}).Raw(0, {0xB0, 7, 20}); },
       sh::kChannelSetup + kSetupVolume, 90},
      {"program of channel 1", [](TrackBuilder& t) { t.Raw(0, {0xC0, 41}); }, sh::kChannelSetup + kSetupProgram, 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackBuilder t;
    c.events(t);
    // The note goes in after the case's own events, so the settings under test are already in
    // force when it starts.
    t.On(0, 0, 72).Off(96, 0, 72);
    const ImportRun run = Import(SmfFile(0, 96, {t.Chunk()}));
    ASSERT_GT(run.result, 0);
    EXPECT_EQ(Sh(run, c.offset), c.expected);
  }
}

TEST(FirstPass, KeyOfNoAccidentalsAfterThreeFlatsCancelsThem) {
  TrackBuilder t;
  // Each note lasts 384 ticks, one 4/4 measure, so the second key signature falls exactly on a bar
  // line.
  t.Raw(0, {0xC0, 40}).KeySig(0, -3).On(0, 0, 72).Off(384, 0, 72).KeySig(0, 0).On(0, 0, 72).Off(384, 0, 72);
  const ImportRun run = Import(SmfFile(0, 96, {t.Chunk()}));
  ASSERT_GT(run.result, 0);
  const Bytes s = StaffBytes(run.out, 1, 4);
  // The bytes after 0xA5 are the count and then the kind. The cancelling event names the three
  // accidentals being taken away, with kind 3, and not the new count of 0.
  const Bytes cancel = {0xA5, 0x03, 0x03};
  EXPECT_NE(std::search(s.begin(), s.end(), cancel.begin(), cancel.end()), s.end());
  // The song header keeps the first key, three flats, whatever the file changes to later.
  EXPECT_EQ(Sh(run, sh::kKeyKind), 2);
}

TEST(FirstPass, TitleKeepsWholeCharactersOnly) {
  Bytes name(39, 'a');
  // The title field has 40 bytes. The lead byte would take the last one and its second byte would
  // fall outside, so the pair is dropped and a 0 stands in its place; the z behind it does not
  // move up to fill the gap.
  name.push_back(0x82);  // lead byte at the 40th place
  name.push_back(0xA0);
  name.push_back('z');
  TrackBuilder t;
  t.Meta(0, 0x03, name).On(0, 0, 72).Off(96, 0, 72);
  const ImportRun run = Import(SmfFile(0, 96, {t.Chunk()}));
  ASSERT_GT(run.result, 0);
  const Bytes title(run.out.begin() + kTitleOffset, run.out.begin() + kTitleOffset + 40);
  Bytes want(39, 'a');
  want.push_back(0);
  EXPECT_EQ(title, want);
}

TEST(Sections, TempoValuesAboveADataByteAreClamped) {
  TrackBuilder t;
  t.Tempo(0, 1000000).On(0, 0, 72).Tempo(96, 300000).Tempo(96, 2000000).Off(0, 0, 72);
  const ImportRun run = Import(SmfFile(0, 96, {t.Chunk()}));
  ASSERT_GT(run.result, 0);
  // Base 60 BPM: 60 -> 64, 200 -> 214 clamped to 127, 30 -> 32.
  EXPECT_EQ(HeadSection(run.out, 2), (Bytes{0x00, 0xC0, 64, 0x60, 0xC0, 127, 0x60, 0xC0, 32, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST(Sections, ChannelEventsKeepEveryStatusByte) {
  TrackBuilder t;
  t.Raw(0, {0xB2, 7, 100}).Raw(0, {0xC2, 5}).On(0, 2, 72).Raw(48, {0xE2, 0x00, 0x40}).Off(48, 2, 72);
  const ImportRun run = Import(SmfFile(0, 96, {t.Chunk()}));
  ASSERT_GT(run.result, 0);
  // Notes are left out of this section but their time is kept: the pitch bend comes 0x30 = 48
  // ticks after the program change, and the end another 48 later.
  EXPECT_EQ(StaffBytes(run.out, 3, 0),
            (Bytes{0x00, 0xB2, 7, 100, 0x00, 0xC2, 5, 0x30, 0xE2, 0x00, 0x40, 0x30, 0xFF, 0x2F, 0x00}));
  // A channel without events still gets a section, holding the end of track at the song's length
  // of 96 ticks.
  EXPECT_EQ(StaffBytes(run.out, 1, 0), (Bytes{0x60, 0xFF, 0x2F, 0x00}));
}

TEST(Sections, LengthTooLargeForADeltaFails) {
  // At 1 tick per quarter, 2^28 - 1 ticks become 96 times as many: no variable-length delta holds that.
  TrackBuilder t;
  t.On(0, 0, 72).Off(1, 0, 72);
  // 0x0FFFFFFF is the largest value four delta bytes can hold, so the input itself is well formed
  // and it is the scaled length that cannot be written.
  const ImportRun run = Import(SmfFile(0, 1, {t.Chunk(0x0FFFFFFF)}));
  EXPECT_EQ(run.result, -1);
}

// A note-off closes the latest note still open on its key and channel. With note-ons at 0 and 96
// and note-offs at 192 and 384, the first off ends the second note after 96 ticks and the second
// off ends the first after 384.
TEST(NoteEnds, NestedNotesOfOneKeyPairLikeBrackets) {
  struct Case {
    const char* name;
    std::function<void(TrackBuilder&)> events;
    std::vector<int64_t> lengths;  // of the note-ons in order
  };
  const Case cases[] = {
      {"on, on, off, off: the first lasts to the second off",
       [](TrackBuilder& t) { t.On(0, 0, 72).On(96, 0, 72).Off(96, 0, 72).Off(192, 0, 72); }, {384, 96}},
      {"velocity 0 ends a note", [](TrackBuilder& t) { t.On(0, 0, 72).On(50, 0, 72, 0); }, {50}},
      {"other keys and channels do not pair",
       [](TrackBuilder& t) { t.On(0, 0, 72).Off(10, 0, 73).Off(10, 1, 72).Off(10, 0, 72); }, {30}},
      {"an unreleased note lasts to its track's end", [](TrackBuilder& t) { t.On(0, 0, 72).Raw(70, {0xB0, 7, 1}); }, {70}},
      {"a stray note-off pairs with nothing", [](TrackBuilder& t) { t.Off(0, 0, 72).On(5, 0, 72).Off(7, 0, 72); }, {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackBuilder t;
    c.events(t);
    const Bytes f = SmfFile(0, 96, {t.Chunk()});
    SmfReader reader([&](uint8_t* d, uint32_t off, uint32_t n) {
      for (uint32_t i = 0; i < n; ++i) d[i] = off + i < f.size() ? f[off + i] : 0;
    }, 0);
    // Only the header is checked here; the test does not open the tracks before handing the reader
    // to Build.
    ASSERT_TRUE(reader.CheckHeader());
    EventLookahead ahead;
    ASSERT_TRUE(ahead.Build(reader, false, 0));
    // The index counts note-ons in order, so a stray note-off takes no number: in the last case
    // the note after it is still number 0, with length 7.
    for (size_t i = 0; i < c.lengths.size(); ++i) EXPECT_EQ(ahead.NoteLength(0, static_cast<uint32_t>(i)), c.lengths[i]);
  }
}

}  // namespace
}  // namespace vexil::testing
