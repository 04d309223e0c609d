/*
 * Encodes score events, header blocks and timed events as bytes, and joins them into one document
 * image for tests. The stream and list builders append to a buffer of their own and return
 * themselves, so calls chain; their bytes then become the content of a directory entry in
 * DocBuilder. DocBuilder starts as a complete default document, so a test states just what
 * differs, and a later call for the same entry replaces the earlier one. Offsets are worked out in
 * Build, which lays the sections out one after another behind the directory.
 */
#include "tests/support/doc_builder.h"

#include <algorithm>
#include <cstring>

#include "core/doc/bytes.h"
#include "core/doc/directory.h"
#include "core/doc/step_fields.h"

namespace melodar::testing {

using namespace melodar::doc;

std::array<uint8_t, 2> EncodeLength(int length) { return EncodeStepLength(length); }

StreamBuilder& StreamBuilder::Raw(std::initializer_list<uint8_t> b) {
  b_.insert(b_.end(), b);
  return *this;
}
StreamBuilder& StreamBuilder::Raw(const Bytes& b) {
  b_.insert(b_.end(), b.begin(), b.end());
  return *this;
}
StreamBuilder& StreamBuilder::Clef(uint8_t kind, uint8_t nudge) { return Raw({EV_CLEF, kind, nudge, 0x40}); }
StreamBuilder& StreamBuilder::Time(uint8_t n, uint8_t d) { return Raw({EV_TIME_SIGNATURE, n, d}); }

// The count byte is stored whole, but just its low three bits say how many accidentals follow,
// which keeps the index within the seven-step tables. Kinds 2 and 3 take the flat order, other
// kinds the sharp order. Key(2, 3) therefore writes the signature and then naturals at steps 64
// and 67.
StreamBuilder& StreamBuilder::Key(uint8_t count, uint8_t kind) {
  static constexpr uint8_t kSharpOrder[] = {68, 65, 69, 66, 63, 67, 64};
  static constexpr uint8_t kFlatOrder[] = {64, 67, 63, 66, 62, 65, 61};
  Raw({EV_KEY_SIGNATURE, count, kind});
  const bool flats = kind == 2 || kind == 3;
  const uint8_t acc = kind == 1 ? ACC_SHARP : kind == 2 ? ACC_FLAT : ACC_NATURAL;
  for (int i = 0; i < (count & 7); ++i) Raw({EV_KEY_ACCIDENTAL, flats ? kFlatOrder[i] : kSharpOrder[i], acc});
  return *this;
}

StreamBuilder& StreamBuilder::Note(uint8_t step, uint8_t flags, uint8_t attr) { return Raw({EV_NOTE, step, flags, attr}); }

// The gate is split into its low seven bits and the next three, so bits above 1023 are dropped.
// The offset is stored as a magnitude of at most 127, with its sign as 0x40 in the byte that holds
// the high gate bits. Gate 480 with offset -5 gives 0x60, 0x43, 0x05.
StreamBuilder& StreamBuilder::NoteWithPerf(uint8_t step, uint8_t velocity, uint16_t gate, int offset) {
  const uint8_t neg = offset < 0 ? 0x40 : 0;
  const int mag = std::min(offset < 0 ? -offset : offset, 0x7F);
  return Raw({EV_NOTE, step, 0, 0, velocity, static_cast<uint8_t>(gate & 0x7F),
              static_cast<uint8_t>(((gate >> 7) & 0x07) | neg), static_cast<uint8_t>(mag)});
}

StreamBuilder& StreamBuilder::PercNote(uint8_t step, uint8_t head) { return Raw({EV_PERC_NOTE, step, 0, 0, head}); }
// The stored order differs from the parameters: the flags come right after the line, and the fret
// is last.
StreamBuilder& StreamBuilder::TabNote(uint8_t line, uint8_t fret, uint8_t flags) { return Raw({EV_TAB_NOTE, line, flags, 0, fret}); }
StreamBuilder& StreamBuilder::TupletNote(uint8_t step, uint8_t flags) { return Raw({EV_TUPLET_NOTE, step, flags, 0}); }
StreamBuilder& StreamBuilder::Rest(uint8_t kind) { return Raw({EV_REST, kind, 0x40, 0x40}); }
StreamBuilder& StreamBuilder::TupletRest(uint8_t kind) { return Raw({EV_TUPLET_REST, kind, 0x40, 0x40}); }

// A shown length is stored less one in seven bits: 96 becomes 95. Zero or a negative value stores
// 0, the same byte as a shown length of 1.
StreamBuilder& StreamBuilder::Step(int length, int shown) {
  auto l = EncodeLength(length);
  return Raw({EV_STEP, l[0], static_cast<uint8_t>(0x20 | l[1]), static_cast<uint8_t>(shown > 0 ? (shown - 1) & 0x7F : 0), 0x40});
}
StreamBuilder& StreamBuilder::TupletStep(int nominal, int count) {
  auto l = EncodeLength(nominal);
  return Raw({EV_TUPLET_STEP, l[0], static_cast<uint8_t>(0x20 | l[1]), 0x00, 0x40, static_cast<uint8_t>(count & 0x7F)});
}
// Unlike Step and TupletStep, this stores the second length byte without the 0x20 bit.
StreamBuilder& StreamBuilder::TupletEnd(int span) {
  auto l = EncodeLength(span);
  return Raw({EV_TUPLET_END, l[0], l[1], 0x40, 0x40});
}
StreamBuilder& StreamBuilder::Bar(uint8_t kind, uint8_t flags) { return Raw({EV_BAR_LINE, kind, flags}); }
StreamBuilder& StreamBuilder::End() { return Raw({EV_END}); }

// The buffer grows by eight bytes first because StoreU32 writes into existing bytes. The size
// field counts the data alone, so three bytes of data make a record of eleven.
HeaderBlocksBuilder& HeaderBlocksBuilder::Add(uint32_t id, const Bytes& data) {
  const size_t at = b_.size();
  b_.resize(at + 8);
  StoreU32(b_, at, id);
  StoreU32(b_, at + 4, static_cast<uint32_t>(data.size()));
  b_.insert(b_.end(), data.begin(), data.end());
  return *this;
}
// The end record goes onto a copy, so more records can be added after a call and the list still
// ends just once.
Bytes HeaderBlocksBuilder::bytes() const {
  Bytes out = b_;
  out.insert(out.end(), {0xFF, 0, 0, 0, 0, 0, 0, 0});
  return out;
}

// Seven bits go in each byte, highest group first, with bit 7 set on every byte but the last. 300
// becomes 82 2C: the low group 0x2C is written first and 0x82 is put in front of it. Zero still
// takes one byte.
Bytes EncodeDelta(uint32_t v) {
  Bytes out;
  out.push_back(static_cast<uint8_t>(v & 0x7F));
  while (v >>= 7) out.insert(out.begin(), static_cast<uint8_t>(0x80 | (v & 0x7F)));
  return out;
}
TimedStreamBuilder& TimedStreamBuilder::Event(uint32_t delta, const Bytes& event) {
  Bytes d = EncodeDelta(delta);
  b_.insert(b_.end(), d.begin(), d.end());
  b_.insert(b_.end(), event.begin(), event.end());
  return *this;
}
// Only remembers the delta; bytes() writes it, so this may be called before or after the events.
TimedStreamBuilder& TimedStreamBuilder::EndAt(uint32_t delta) {
  end_delta_ = delta;
  return *this;
}
Bytes TimedStreamBuilder::bytes() const {
  Bytes out = b_;
  Bytes d = EncodeDelta(end_delta_);
  out.insert(out.end(), d.begin(), d.end());
  out.insert(out.end(), {0xFF, 0x2F, 0x00});
  return out;
}

// Bytes not set here stay zero. The two tables of sixteen 8-byte channel records start at 0x20 and
// 0xA0 and end where the four 128-byte map rows begin, at 0x120.
std::array<uint8_t, kSongHeaderSize> DefaultSongHeader() {
  std::array<uint8_t, kSongHeaderSize> h{};
  std::span<uint8_t> s(h);
  h[0x00] = 1;
  h[0x02] = 4;
  h[0x03] = 4;
  h[0x04] = 120;
  h[0x05] = 31;
  StoreU16(s, 0x06, 20);
  h[0x0A] = 32;
  h[0x0D] = 2;
  StoreU16(s, 0x10, 440);
  h[0x12] = 75;
  h[0x13] = 64;
  h[0x14] = 64;
  h[0x15] = 4;
  h[0x16] = 2;
  static constexpr uint8_t kTypes[16] = {0, 0, 6, 6, 7, 0, 0, 0, 0, 8, 255, 255, 255, 255, 255, 255};
  for (int ch = 0; ch < 16; ++ch) {
    const size_t st = 0x20 + 8 * ch;
    h[st] = kTypes[ch];
    StoreU16(s, st + 2, 6400);
    // Four consecutive numbers per channel, without overlap: channel 0 gets 3 to 6, channel 1 gets
    // 7 to 10.
    for (int k = 0; k < 4; ++k) h[st + 4 + k] = static_cast<uint8_t>(4 * ch + 3 + k);
    const size_t cs = 0xA0 + 8 * ch;
    const uint8_t setup[8] = {0xFE, 0, 0, 0, 100, 64, 40, 0};
    std::memcpy(&h[cs], setup, 8);
  }
  struct Map { int row, pitch, key; };
  static constexpr Map kMap[] = {
      {0, 45, 36}, {0, 47, 41}, {0, 48, 43}, {0, 50, 45}, {0, 52, 38}, {0, 53, 47}, {0, 55, 50}, {0, 64, 66},
      {0, 65, 65}, {0, 69, 64}, {0, 71, 63}, {0, 72, 62}, {0, 76, 61}, {0, 77, 60}, {1, 41, 44}, {1, 52, 37},
      {1, 55, 39}, {1, 57, 56}, {1, 59, 42}, {1, 60, 51}, {1, 64, 33}, {1, 65, 82}, {1, 69, 68}, {1, 71, 67},
      {1, 72, 76}, {1, 74, 54}, {1, 76, 70}, {1, 79, 80}, {2, 59, 46}, {2, 64, 34}, {2, 79, 81}, {3, 62, 49}};
  // The pitch is the index within a row and the key is the value: {1, 41, 44} puts 44 at 0x120 +
  // 128 + 41. Pitches not listed keep 0.
  for (const Map& m : kMap) h[0x120 + 128 * m.row + m.pitch] = static_cast<uint8_t>(m.key);
  return h;
}

// The end entry is not held in entries_; Build writes it. Entries not filled below keep type
// SEC_EMPTY and their single 0xFF byte.
DocBuilder::DocBuilder() : magic_(kDocMagic), entries_(kEndEntryIndex) {
  auto sh = DefaultSongHeader();
  const Bytes empty_timed = TimedStreamBuilder().bytes();
  Section(0, kHeadSongHeader, 0, SEC_SONG_HEADER, Bytes(sh.begin(), sh.end()));
  Section(0, kHeadSysexStream, 0, SEC_SYSEX_STREAM, empty_timed);
  Section(0, kHeadTempoStream, 0, SEC_TEMPO_STREAM, empty_timed);
  Section(0, kHeadHeaderBlocks, 0, SEC_HEADER_BLOCKS, HeaderBlocksBuilder().bytes());
  for (int part = 1; part <= 16; ++part) {
    Section(part, 0, 0, SEC_CHANNEL_EVENTS, empty_timed);
    Section(part, 1, 0, SEC_STAFF_FIVE_LINE, Bytes{EV_END});
  }
}

// The coordinates must name an entry in front of the end entry, as the index is used unchecked.
DocBuilder::Entry& DocBuilder::At(int group, int row, int column) {
  return entries_[EntryIndex(DirEntryAddress(group, row, column))];
}

// Clearing first keeps the tail of a longer earlier title from showing behind a shorter one. Bytes
// beyond the field are cut off.
DocBuilder& DocBuilder::Title(const std::string& bytes) {
  title_.fill(0);
  std::memcpy(title_.data(), bytes.data(), std::min(bytes.size(), title_.size()));
  return *this;
}
DocBuilder& DocBuilder::Magic(const std::string& magic) {
  magic_ = magic;
  return *this;
}
// Height and gap are left as they were, so EntryHeight may come before or after this call.
DocBuilder& DocBuilder::Section(int group, int row, int column, uint16_t type, const Bytes& content) {
  Entry& e = At(group, row, column);
  e.type = type;
  e.content = content;
  return *this;
}
DocBuilder& DocBuilder::Staff(int part, const Bytes& stream, uint16_t type, int row, int column) {
  return Section(part, row, column, type, stream);
}
DocBuilder& DocBuilder::EntryHeight(int group, int row, int column, int16_t height, uint16_t gap) {
  Entry& e = At(group, row, column);
  e.height = height;
  e.gap = gap;
  return *this;
}
// Changes the header content in place, so it must follow any call that replaces that section. An
// offset past the content throws std::out_of_range.
DocBuilder& DocBuilder::SongHeaderByte(uint32_t offset, uint8_t value) {
  At(0, kHeadSongHeader, 0).content.at(offset) = value;
  return *this;
}
DocBuilder& DocBuilder::HeaderBlocks(const Bytes& list) {
  At(0, kHeadHeaderBlocks, 0).content = list;
  return *this;
}
DocBuilder& DocBuilder::Sysex(const Bytes& s) {
  At(0, kHeadSysexStream, 0).content = s;
  return *this;
}
DocBuilder& DocBuilder::Tempo(const Bytes& s) {
  At(0, kHeadTempoStream, 0).content = s;
  return *this;
}
DocBuilder& DocBuilder::ChannelEvents(int part, const Bytes& s) {
  At(part, 0, 0).content = s;
  return *this;
}

// The directory space is reserved as zeros, then filled in while the sections are appended. Each
// offset is the size of the output just before its content goes in, so storing it must come before
// the insert. The builder is not changed and can be built again.
Bytes DocBuilder::Build() const {
  Bytes out(kDirEnd, 0);
  std::memcpy(out.data(), magic_.data(), std::min<size_t>(magic_.size(), kMagicSize));
  std::memcpy(out.data() + kTitleOffset, title_.data(), title_.size());
  for (uint32_t i = 0; i < kEndEntryIndex; ++i) {
    const Entry& e = entries_[i];
    const Pos at = EntryAtIndex(i);
    StoreU16(out, at + kEntryTypeField, e.type);
    StoreU32(out, at + kEntryOffsetField, static_cast<uint32_t>(out.size()));
    StoreU16(out, at + kEntryHeightField, static_cast<uint16_t>(e.height));
    StoreU16(out, at + kEntryGapField, e.gap);
    out.insert(out.end(), e.content.begin(), e.content.end());
  }
  // The end entry's offset is the total size, which marks where the last section stops.
  StoreU16(out, kEndEntry + kEntryTypeField, SEC_END);
  StoreU32(out, kEndEntry + kEntryOffsetField, static_cast<uint32_t>(out.size()));
  return out;
}

void DocBuilder::BuildInto(doc::Document& d) const { d.Assign(Build()); }

// Reads the offset back from the directory, so a test can find a section whatever the sizes of
// those before it. The address is widened to 64 bits before the field offset is added, so the sum
// cannot wrap.
uint32_t DocBuilder::SectionOffset(const Bytes& built, int group, int row, int column) {
  return LoadU32(built, uint64_t{DirEntryAddress(group, row, column)} + kEntryOffsetField);
}

}  // namespace melodar::testing
