// Writes the seed corpora of the fuzz targets, one folder per target under the given folder:
// documents, header-block lists, texts, older versions and render inputs from the fixture
// builders and the new-score builder. The real MIDI files are copied in by run_fuzzers.sh.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/format.h"
#include "tests/support/doc_builder.h"
#include "tests/support/old_doc_builder.h"
#include "vexil/new_score.h"

namespace {

using melodar::testing::Bytes;
using melodar::testing::DocBuilder;
using melodar::testing::HeaderBlocksBuilder;
using melodar::testing::OldDocBuilder;
using melodar::testing::StreamBuilder;
using melodar::testing::TimedStreamBuilder;
namespace fs = std::filesystem;

// The folder is made on demand, and binary mode keeps bytes such as 0x0A from being translated
// where text mode would do so. A file that already has this name is replaced.
void Write(const fs::path& dir, const std::string& name, const Bytes& b) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Bytes are copied as they stand, with no terminator. A literal argument becomes a std::string
// first and so ends at its first zero byte, which is why the text seeds hold none.
Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The stream must close with 0xFF and hold none earlier: main joins it to other streams, and the
// targets cut the joined bytes at 0xFF again.
Bytes Staff() {
  return StreamBuilder().Clef(0).Key(2, 1).Time(3, 4).N(0x40, 32).N(0x42, 64).Bar().R(96).Bar()
      .TupletStep(32, 3).TupletNote(0x44).TupletEnd(64).Bar(0x50).End();
}

// Two parts, a lyric line, all the timed streams and two header blocks go into one document, which
// main reuses for the doc, prop_bag and render folders. The lyric bytes mix single-byte letters
// with a two-byte character, and the blocks have payloads of 1 and 40 bytes.
Bytes RichDocument() {
  return DocBuilder()
      .Title("Seed")
      .Staff(1, Staff())
      .Staff(2, StreamBuilder().Clef(1).Time(4, 4).N(0x30, 96).N(0x32, 96).Bar().End(), melodar::doc::SEC_STAFF_FIVE_LINE)
      .Section(1, 5, 0, melodar::doc::SEC_LYRIC_LINE, {'a', 0x09, 0x82, 0xA0, 0x09, 'b', 0xFF})
      .Sysex(TimedStreamBuilder().Event(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}).EndAt(384).bytes())
      .Tempo(TimedStreamBuilder().Event(96, {0xC0, 64}).EndAt(288).bytes())
      .ChannelEvents(1, TimedStreamBuilder().Event(0, {0xB0, 7, 100}).Event(0, {0xC0, 5}).bytes())
      .HeaderBlocks(HeaderBlocksBuilder().Add(melodar::doc::HB_EXPRESSION, {127}).Add(melodar::doc::HB_LYRICIST, Bytes(40, 'a')).bytes())
      .Build();
}

// Returns an empty vector when the builder fails, so callers test for that before writing or
// slicing the result. Without piano the argument stays all zero.
Bytes NewScore(bool piano) {
  NewScoreArg a{};
  if (piano) {
    a.override_instruments = 1;
    // Every slot gets 255 first, so that only slots 0 and 9 differ from the rest.
    for (auto& t : a.instrument_types) t = 255;
    a.instrument_types[0] = 1;
    a.instrument_types[9] = 40;
  }
  // The builder fills a full-size image and returns the length used; the resize below cuts the
  // seed to that length.
  Bytes out(melodar::doc::kImageSize, 0);
  const int32_t n = vexil::BuildNewScoreDocument(out, vexil::OverridesFrom(a));
  if (n <= 0) return {};
  out.resize(static_cast<size_t>(n));
  return out;
}

// Takes the bytes between the offsets of directory entries 3 and 4. This needs a complete document
// whose entry 4 starts where the header blocks end; an empty vector must not be passed.
Bytes HeaderBlocksOf(const Bytes& doc) {
  const auto offset = [&](uint32_t index) {
    const uint32_t at = melodar::doc::EntryAtIndex(index) + 2;
    // The offset is little-endian and sits 2 bytes into the entry: 0x34 0x12 0x00 0x00 gives
    // 0x1234.
    return static_cast<uint32_t>(doc[at] | doc[at + 1] << 8 | doc[at + 2] << 16 | doc[at + 3] << 24);
  };
  const uint32_t begin = offset(3), end = offset(4);
  return Bytes(doc.begin() + begin, doc.begin() + end);
}

// One staff stream serves the 4.x, older and part-file seeds. Its only 0xFF is the last byte.
const Bytes kOldStaff = {0xA0, 0x00, 0x40, 0x40, 0xA2, 0x04, 0x04, 0xC1, 0x40, 0x00, 0xD0, 0x1F,
                         0xB0, 0xC1, 0x42, 0x01, 0xC8, 0x50, 0xD0, 0x1F, 0xD4, 0x0F, 0x03, 0xD2, 0x1F, 0xA4, 0x50, 0xFF};

// The magic is a parameter so that one body gives a seed for each 4.x version. In the channel
// events, a delta of 0 precedes B0 07 64, and a delta of 0x60, or 96, precedes the end of track FF
// 2F 00.
Bytes Music4x(const std::string& magic) {
  OldDocBuilder b = OldDocBuilder::Doc4x(magic);
  b.Entry(OldDocBuilder::Index4x(1, 4), 0x0200, kOldStaff, 0, 50)
      .Entry(OldDocBuilder::Index4x(1, 20), 0x0100, {'l', 'a', ' ', ' ', 'l', 'i', 0xFF}, 30, 50)
      .Entry(OldDocBuilder::Index4x(1, 0), 0x0402, {0x00, 0xB0, 0x07, 0x64, 0x60, 0xFF, 0x2F, 0x00})
      .Entry(3, 0x0501, HeaderBlocksBuilder().Add(0x110, Bytes(40, 'a')).bytes());
  return b.Build();
}

// The channel events use running status: after B0 07 64, the delta 0x10 is followed by 0A 40 with
// no status byte, so B0 still applies. The F0 event's length of 2 counts its closing F7.
Bytes MusicOld(const std::string& magic) {
  OldDocBuilder b = OldDocBuilder::DocOld(magic);
  b.Content(OldDocBuilder::OldStaff(1, 0), kOldStaff)
      .Content(OldDocBuilder::OldStaff(2, 1), {0x92, 0xC0, 0xD0, 0x3F, 0xFF})
      .Content(OldDocBuilder::OldLyric(1), {'l', 'a', 0xFF})
      .Content(OldDocBuilder::OldChannelEvents(1), {0x00, 0xB0, 0x07, 0x64, 0x10, 0x0A, 0x40, 0x00, 0xFF, 0x2F, 0x00})
      .Content(1, {0x00, 0xF0, 0x02, 0x41, 0xF7, 0x00, 0xFF, 0x2F, 0x00})
      .Content(2, {0x00, 0xE1, 0x40, 0x10, 0x20, 0x00, 0xFF, 0x2F, 0x00});
  return b.Build();
}

// Content numbers 0, 1 and 3 are filled and 2 is left out. No version string is passed, unlike in
// the document builders.
Bytes MusicPart() {
  OldDocBuilder b = OldDocBuilder::PartFile22();
  b.Content(0, {0x00, 0xB0, 0x07, 0x64, 0x00, 0xFF, 0x2F, 0x00}).Content(1, kOldStaff).Content(3, {'l', 'a', 0xFF});
  return b.Build();
}

// The first argument is a copy, so joining leaves the caller's bytes, such as the shared view
// prefix, unchanged.
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds DIR\n");
    return 2;
  }
  const fs::path root = argv[1];
  const Bytes rich = RichDocument(), blank = NewScore(false), piano = NewScore(true);
  Write(root / "doc", "empty.mdf", DocBuilder().Build());
  Write(root / "doc", "rich.mdf", rich);
  if (!blank.empty()) Write(root / "doc", "new.mdf", blank);
  if (!piano.empty()) Write(root / "doc", "new_piano.mdf", piano);

  // Structured document inputs: type byte, then staff, partner, lyrics, staff, tempo, channel
  // events, system exclusive, each ended by 0xFF, then header blocks.
  Write(root / "doc", "pieces",
        Cat(Cat(Cat(Bytes{0x00}, Staff()), Cat(StreamBuilder().Clef(1).N(0x30, 96).Bar().End(), Bytes{'l', 0x09, 'a', 0xFF})),
            Cat(StreamBuilder().PercNote(0x40).Step(48).End(),
                Bytes{0x60, 0xC0, 64, 0xFF, 0x00, 0xB0, 7, 100, 0x10, 0xC0, 5, 0xFF, 0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7, 0xFF})));
  // This target reads a bare block list, so the list is cut out of the document.
  Write(root / "prop_bag", "rich", HeaderBlocksOf(rich));
  if (!blank.empty()) Write(root / "prop_bag", "defaults", HeaderBlocksOf(blank));
  Write(root / "prop_bag", "empty", HeaderBlocksBuilder().bytes());

  // The first byte of each text seed is the field size, which the target takes modulo 64: 0x28
  // gives 40 bytes here. The text starts at the second byte.
  Write(root / "text", "ascii", Str("\x28Title text"));
  Write(root / "text", "sjis", Str("\x10\x83\x65\x83\x58\x83\x67\x20\x8A\xBF\x8E\x9A"));
  Write(root / "text", "escape", Str("\x08\x0E\x82\x41\x0E\xE0\x42"));
  Write(root / "text", "lyrics", Str("\x20l\x09\x82\xA0\x82\xA2\x09\x0E\x81\x09\xFF"));
  // Ends on 0x81, a CP932 lead byte with no trail byte after it.
  Write(root / "text", "cut_lead", Str("\x05\x41\x42\x81"));

  for (const char* v : {"4.1", "4.0"}) Write(root / "upgrade", std::string("doc") + v, Music4x(std::string("Vorna ver") + v + " Dsc"));
  for (const char* v : {"3.1", "2.2", "2.1"}) Write(root / "upgrade", std::string("doc") + v, MusicOld(std::string("Vorna ver") + v + " Dsc"));
  // Shares the folder with the documents because the upgrade target runs each input both as a
  // document and as a part file.
  Write(root / "upgrade", "part2.2", MusicPart());

  // The 8 view bytes of the render target, with flags 0 for staff streams. E8 03 is 1000, giving
  // zoom 1001; then come 4 measures per system and a page height of 0x1000, or 4096.
  const Bytes view = {0x00, 0xE8, 0x03, 0x04, 0x00, 0x10, 0x00, 0x00};
  Write(root / "render", "staff", Cat(view, Staff()));
  // Flag 0x02 turns on page layout. The last view byte, 0x24, picks the staff types: shifted right
  // by 2 and masked with 7 it gives index 1 for the first staff, and shifted by 4 it gives index 2
  // for the second.
  Write(root / "render", "two_staves", Cat(Bytes{0x02, 0xF4, 0x01, 0x02, 0x00, 0x08, 0x01, 0x24}, Cat(Staff(), Staff())));
  // Flag bit 0 makes the target take the remaining bytes as a whole document.
  Write(root / "render", "document", Cat(Bytes{0x01, 0xE8, 0x03, 0x04, 0x00, 0x10, 0x00, 0x00}, rich));
  if (!piano.empty()) Write(root / "render", "new_piano", Cat(Bytes{0x03, 0xE8, 0x03, 0x00, 0x00, 0x10, 0x00, 0x00}, piano));
  return 0;
}
