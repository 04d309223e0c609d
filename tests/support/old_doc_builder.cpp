/*
 * Builds files in the older layouts, whose directory is a flat table addressed by index. Each
 * factory picks the table size, the start of the first section and the end type, then fills in
 * default entries. A test replaces what it needs through the setters, and Build writes the table
 * and appends the sections in index order.
 */
#include "tests/support/old_doc_builder.h"

#include <algorithm>

namespace melodar::testing {

namespace {
// The table starts at 0x40 with 16 bytes per entry, so EntryAt(68) is 0x480.
constexpr std::uint32_t EntryAt(std::uint32_t i) { return 0x40 + 16 * i; }
void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}
// The size must not exceed kSongHeaderSize. The 800-byte form ends exactly after the four map
// rows: 0x120 + 4 * 128.
Bytes Header(std::size_t size) {
  auto h = DefaultSongHeader();
  return Bytes(h.begin(), h.begin() + size);
}
}  // namespace

Bytes EmptyTimed(std::uint32_t delta) {
  return TimedStreamBuilder().EndAt(delta).bytes();
}

// The first section must start at or after EntryAt(sections + 1), since the end entry also has to
// fit in front of it. With 544 sections that is 0x2250.
OldDocBuilder::OldDocBuilder(std::string magic, std::uint32_t sections, std::uint32_t first_section,
                             std::uint16_t end_type)
    : magic_(std::move(magic)), first_section_(first_section), end_type_(end_type), entries_(sections) {}

OldDocBuilder OldDocBuilder::Doc4x(const std::string& magic) {
  OldDocBuilder b(magic, 544, 0x2250, 0xFFFF);
  b.Entry(0, 0x0500, Header(1024));
  b.Entry(1, 0x0400, EmptyTimed());
  b.Entry(2, 0x0401, EmptyTimed());
  b.Entry(3, 0x0501, {0xFF, 0, 0, 0, 0, 0, 0, 0});
  for (int g = 1; g <= 16; ++g) {
    b.Entry(Index4x(g, 0), 0x0402, EmptyTimed());
    b.Entry(Index4x(g, 4), 0x0200, {0xFF}, 0, 50);
    b.Entry(Index4x(g, 7), 0, {0xFF}, 60);
    b.Entry(Index4x(g, 20), 0x0100, {0xFF}, 30, 50);
  }
  return b;
}

// Only this exact 3.1 magic gets the 1024-byte header; any other gets 800 bytes.
OldDocBuilder OldDocBuilder::DocOld(const std::string& magic) {
  const bool v31 = magic == "Vorna ver3.1 Dsc";
  OldDocBuilder b(magic, 67, EntryAt(68), 0);
  b.Entry(0, 0x0500, Header(v31 ? 1024 : 800));
  b.Entry(1, 0x0400, EmptyTimed());
  b.Entry(2, 0x0401, EmptyTimed());
  for (int p = 1; p <= 16; ++p) {
    b.Entry(OldChannelEvents(p), 0x0402, EmptyTimed());
    b.Entry(OldStaff(p, 0), 0x0200, {0xFF}, 50, 40);
    b.Entry(OldStaff(p, 1), 0x0200, {0xFF}, 60, 40);
    b.Entry(OldLyric(p), 0x0100, {0xFF}, 30, 50);
  }
  return b;
}

OldDocBuilder OldDocBuilder::PartFile22() {
  // Four entries and the end entry finish at 0x90; the space up to 8784 stays zero.
  OldDocBuilder b("Vorna ver2.2 Prt", 4, 8784, 0);
  b.Entry(0, 0x0402, EmptyTimed());
  b.Entry(1, 0x0200, {0xFF});
  b.Entry(2, 0x0200, {0xFF});
  b.Entry(3, 0x0100, {0xFF});
  return b;
}

OldDocBuilder& OldDocBuilder::Title(const std::string& title) {
  title_ = title;
  return *this;
}

// Replaces the whole entry, height and gap included, whereas Content keeps everything but the
// bytes. A bad index throws in both.
OldDocBuilder& OldDocBuilder::Entry(std::uint32_t index, std::uint16_t type, const Bytes& content, std::int16_t height,
                                    std::uint16_t gap) {
  entries_.at(index) = {type, height, gap, content};
  return *this;
}

OldDocBuilder& OldDocBuilder::Content(std::uint32_t index, const Bytes& content) {
  entries_.at(index).content = content;
  return *this;
}

// Works on any entry and grows short content with zeros: offset 5 in a one-byte section makes it
// six bytes long.
OldDocBuilder& OldDocBuilder::HeaderByte(std::uint32_t index, std::uint32_t offset, std::uint8_t value) {
  Bytes& c = entries_.at(index).content;
  if (c.size() <= offset) c.resize(offset + 1);
  c[offset] = value;
  return *this;
}

Bytes OldDocBuilder::Build() const {
  Bytes out(first_section_, 0);
  // The magic is copied uncut, so it must fit the 16 bytes before the title. The title is cut to
  // 40 bytes and ends at 0x38, clear of the table.
  std::copy(magic_.begin(), magic_.end(), out.begin());
  std::copy_n(title_.begin(), std::min<std::size_t>(title_.size(), 40), out.begin() + 0x10);
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    const Item& e = entries_[i];
    Put16(out, EntryAt(i), e.type);
    Put32(out, EntryAt(i) + 2, static_cast<std::uint32_t>(out.size()));
    Put16(out, EntryAt(i) + 6, static_cast<std::uint16_t>(e.height));
    Put16(out, EntryAt(i) + 14, e.gap);
    out.insert(out.end(), e.content.begin(), e.content.end());
  }
  // The end entry follows the last real one and holds the total size as its offset.
  const auto end = static_cast<std::uint32_t>(entries_.size());
  Put16(out, EntryAt(end), end_type_);
  Put32(out, EntryAt(end) + 2, static_cast<std::uint32_t>(out.size()));
  return out;
}

}  // namespace melodar::testing
