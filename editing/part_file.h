// Part files: a measure range of one part (all 32 entries of its directory group) or of one
// directory entry, as a small document of its own. A part file comes from outside, so it is
// read only through ReadPartFile, which refuses anything that is not well formed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/doc/format.h"

namespace melodar::editing {

inline constexpr std::string_view PART_FILE_MAGIC = "Vorna ver4.0 Prt";
inline constexpr uint32_t kPartFileEntries = 0x40;       // first directory entry
inline constexpr uint32_t kGroupPartFileHead = 0x250;    // 32 entries and the end entry
inline constexpr uint32_t kEntryPartFileHead = 0x60;     // one entry and the end entry
inline constexpr uint32_t kPartFileMaxSize = doc::kImageSize;

enum class PartFileForm { kGroup, kEntry };

constexpr uint32_t PartFileEntryCount(PartFileForm form) { return form == PartFileForm::kGroup ? 32 : 1; }
constexpr uint32_t PartFileHeadSize(PartFileForm form) {
  return form == PartFileForm::kGroup ? kGroupPartFileHead : kEntryPartFileHead;
}

// One section of a part file, with its closing byte(s): EV_END of a staff, FF 2F 00 of a
// channel-event stream.
struct PartFileSection {
  uint16_t type = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  std::span<const uint8_t> Bytes(std::span<const uint8_t> file) const { return file.subspan(offset, size); }
};

struct PartFileLayout {
  PartFileForm form = PartFileForm::kGroup;
  uint32_t length = 0;  // the end entry's offset
  std::vector<PartFileSection> sections;
};

// Checks the whole file before anything uses it: the magic, the directory of the form with its
// end entry, offsets that rise from the end of the head to the file length within the buffer,
// staff sections of events closed by their one EV_END, channel-event sections of timed records
// closed by the end of track at the section end, and every other section one EV_END.
std::optional<PartFileLayout> ReadPartFile(std::span<const uint8_t> file, PartFileForm form);

// The head of a part file: magic, a title of 24 full-width spaces, and room for the entries.
std::vector<uint8_t> PartFileHead(PartFileForm form);

}  // namespace melodar::editing
