/*
 * Decides whether a block of bytes can be walked as a document. The checks build on each other:
 * the size tests come first so that the directory can be read, then the entries and their offsets.
 * The section walks run last because they rely on offsets that are known to rise and to stay
 * inside the data. The first check that fails ends the run and gives the reason.
 */
#include "core/doc/validate.h"

#include <algorithm>
#include <cstdio>

#include "core/doc/directory.h"
#include "core/doc/timed_stream.h"

namespace melodar::doc {

namespace {

ValidationResult Fail(std::string reason) { return {false, std::move(reason)}; }

std::string EntryName(uint32_t index) {
  char buf[64];
  const Pos e = EntryAtIndex(index);
  auto p = DirEntryPosition(e);
  if (p && p->group > 0)
    std::snprintf(buf, sizeof buf, "entry %u (part %d row %d column %d)", index, p->group, p->row, p->column);
  else
    std::snprintf(buf, sizeof buf, "entry %u", index);
  return buf;
}

// A view over caller-supplied bytes that reads like the image: bounds-checked, little endian.
struct Bytes {
  std::span<const uint8_t> b;
  uint16_t U16(uint64_t p) const { return LoadU16(b, p); }
  uint32_t U32(uint64_t p) const { return LoadU32(b, p); }
};

bool HasByte(std::span<const uint8_t> b, Pos begin, Pos end, uint8_t value) {
  return std::find(b.begin() + begin, b.begin() + end, value) != b.begin() + end;
}

// A block is an 8-byte head, id then size, followed by size bytes. The size is tested before the
// id, so even the HB_END block must fit in the section. The position is 64-bit, so adding a size
// near 4 GB cannot wrap back into the section.
bool HeaderBlocksEnded(std::span<const uint8_t> b, Pos begin, Pos end) {
  uint64_t p = begin;
  while (InBounds(end, p, 8)) {
    const uint32_t id = LoadU32(b, p);
    const uint32_t size = LoadU32(b, p + 4);
    if (!InBounds(end, p + 8, size)) return false;
    if (id == HB_END) return true;
    p += 8 + uint64_t{size};
  }
  return false;
}

// Walks {delta, event} records up to FF 2F; every record must lie inside the section.
bool TimedStreamEnded(const StreamView& s) {
  Pos p = s.begin();
  while (s.Contains(p)) {
    auto delta = ReadDelta(s, p);
    if (!delta) return false;
    // The end event must also be skippable, so a section cut off in the middle of it is refused.
    if (IsEndOfTrack(s, delta->next)) return SkipMidiEvent(s, delta->next).has_value();
    auto next = SkipMidiEvent(s, delta->next);
    if (!next) return false;
    p = *next;
  }
  return false;
}

}  // namespace

ValidationResult ValidateDocument(std::span<const uint8_t> bytes) {
  if (bytes.size() > kImageSize) return Fail("document larger than 2 MB");
  if (bytes.size() < kDirEnd + kSongHeaderSize) return Fail("document shorter than its header, directory and song header");
  const Bytes d{bytes};

  // The end entry, and no earlier entry that a directory walk would take for it.
  for (uint32_t i = 0; i < kEndEntryIndex; ++i)
    if (d.U16(EntryAtIndex(i)) == SEC_END) return Fail(EntryName(i) + " has the end type before the end entry");
  if (d.U16(kEndEntry) != SEC_END) return Fail("the end entry is missing");
  const uint32_t length = d.U32(kEndEntry + kEntryOffsetField);
  if (length > bytes.size()) return Fail("the document length runs past the end of the data");

  // Offsets rise and stay inside the document; sections start after the directory.
  Pos prev = kDirEnd;
  // The end entry is included, which stops the last section from starting behind the document's
  // end. Equal offsets pass and give an empty section.
  for (uint32_t i = 0; i <= kEndEntryIndex; ++i) {
    const Pos off = d.U32(EntryAtIndex(i) + kEntryOffsetField);
    if (off < prev) return Fail(EntryName(i) + " has an offset below the previous section");
    if (off > length) return Fail(EntryName(i) + " has an offset outside the document");
    prev = off;
  }

  auto section_of = [&](uint32_t i) {
    return Section{d.U32(EntryAtIndex(i) + kEntryOffsetField), d.U32(EntryAtIndex(i + 1) + kEntryOffsetField)};
  };

  static constexpr uint16_t kHeadTypes[] = {SEC_SONG_HEADER, SEC_SYSEX_STREAM, SEC_TEMPO_STREAM, SEC_HEADER_BLOCKS};
  for (uint32_t i = 0; i < 4; ++i)
    if (d.U16(EntryAtIndex(i)) != kHeadTypes[i]) return Fail(EntryName(i) + " does not have its fixed section type");
  if (section_of(kHeadSongHeader).Size() < kSongHeaderSize) return Fail("the song header section is shorter than 1024 bytes");

  {
    const Section s = section_of(kHeadHeaderBlocks);
    if (!HeaderBlocksEnded(bytes, s.begin, s.end)) return Fail("the header-block list is not ended inside its section");
  }

  // Stops short of the end entry, since section_of reads entry i + 1 for the section's end.
  for (uint32_t i = 0; i < kEndEntryIndex; ++i) {
    const uint16_t type = d.U16(EntryAtIndex(i));
    const Section s = section_of(i);
    if (IsStaffType(type) || type == SEC_LYRIC_LINE) {
      // An empty section is refused too, as it has no byte that could be EV_END.
      if (!HasByte(bytes, s.begin, s.end, EV_END)) return Fail(EntryName(i) + " is not ended inside its section");
    } else if (type == SEC_SYSEX_STREAM || type == SEC_TEMPO_STREAM || type == SEC_CHANNEL_EVENTS) {
      if (!TimedStreamEnded(StreamView(bytes, s))) return Fail(EntryName(i) + " is a timed stream not ended inside its section");
    }
  }
  return {true, {}};
}

ValidationResult ValidateDocument(const Document& doc) {
  const uint32_t declared = doc.U32(kEndEntry + kEntryOffsetField);
  // A declared length above kImageSize is cut so that the view fits the image; the check against
  // bytes.size() then refuses it.
  return ValidateDocument(doc.Image().first(std::min<uint32_t>(declared, kImageSize)));
}

}  // namespace melodar::doc
