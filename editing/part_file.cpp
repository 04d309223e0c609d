/*
 * Builds the fixed head of a part file and checks the bytes of one before they are used.
 * ReadPartFile works in two passes: the directory first, which yields the list of sections, then
 * the content of each section by its type. The content checks take their ranges from that list, so
 * they rely on offsets already held within the buffer.
 */
#include "editing/part_file.h"

#include <algorithm>

#include "core/doc/bytes.h"
#include "core/doc/section.h"
#include "core/doc/timed_stream.h"

namespace melodar::editing {

using doc::LoadU16;
using doc::LoadU32;

namespace {

bool StaffSectionOk(std::span<const uint8_t> b) {
  // Events only (a code byte first), and the only EV_END the last byte.
  if (b.empty() || b.back() != doc::EV_END || b.front() < 0x80) return false;
  // The search is by byte, not by event, so a parameter byte equal to EV_END refuses the section
  // too.
  return std::find(b.begin(), b.end() - 1, doc::EV_END) == b.end() - 1;
}

bool ChannelSectionOk(std::span<const uint8_t> file, const PartFileSection& sec) {
  const doc::StreamView s(file, doc::Section{sec.offset, sec.offset + sec.size});
  for (doc::Pos p = sec.offset;;) {
    auto rec = doc::ReadTimedRecord(s, p);
    if (!rec || rec->next <= p) return false;
    // The end of track has to finish exactly at the section end; bytes after it refuse the file.
    if (rec->end_of_track) return rec->next == s.end();
    p = rec->next;
  }
}

}  // namespace

std::vector<uint8_t> PartFileHead(PartFileForm form) {
  std::vector<uint8_t> head(PartFileHeadSize(form), 0);
  std::copy(PART_FILE_MAGIC.begin(), PART_FILE_MAGIC.end(), head.begin());
  // Fills 0x10 to 0x3F: 24 pairs take 48 bytes and end just before kPartFileEntries.
  for (uint32_t i = 0; i < 24; ++i) {
    head[0x10 + 2 * i] = 0x81;
    head[0x11 + 2 * i] = 0x40;
  }
  return head;
}

std::optional<PartFileLayout> ReadPartFile(std::span<const uint8_t> file, PartFileForm form) {
  const uint32_t head = PartFileHeadSize(form);
  const uint32_t count = PartFileEntryCount(form);
  if (file.size() < head) return std::nullopt;
  if (!std::equal(PART_FILE_MAGIC.begin(), PART_FILE_MAGIC.end(), file.begin())) return std::nullopt;
  const uint32_t end_entry = kPartFileEntries + doc::kDirEntrySize * count;
  PartFileLayout layout{form, LoadU32(file, end_entry + doc::kEntryOffsetField), {}};
  // The buffer may be longer than the recorded length, but not shorter.
  if (LoadU16(file, end_entry) != doc::SEC_END || layout.length > file.size() || layout.length > kPartFileMaxSize)
    return std::nullopt;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = kPartFileEntries + doc::kDirEntrySize * i;
    const uint32_t offset = LoadU32(file, entry + doc::kEntryOffsetField);
    // For the last section this reads the end entry, so the loop needs no special case.
    const uint32_t next = LoadU32(file, entry + doc::kDirEntrySize + doc::kEntryOffsetField);
    const uint32_t expected = i == 0 ? head : layout.sections.back().offset + layout.sections.back().size;
    // Each section starts where the one before ends, holds at least its closing byte, and the
    // last ends at the file length.
    if (offset != expected || next <= offset || next > layout.length) return std::nullopt;
    layout.sections.push_back({LoadU16(file, entry), offset, next - offset});
  }
  if (layout.sections.back().offset + layout.sections.back().size != layout.length) return std::nullopt;
  for (const PartFileSection& sec : layout.sections) {
    const auto bytes = sec.Bytes(file);
    bool ok;
    if (doc::IsStaffType(sec.type))
      ok = StaffSectionOk(bytes);
    else if (sec.type == doc::SEC_CHANNEL_EVENTS)
      ok = ChannelSectionOk(file, sec);
    else
      ok = bytes.size() == 1 && bytes[0] == doc::EV_END;
    if (!ok) return std::nullopt;
  }
  return layout;
}

}  // namespace melodar::editing
