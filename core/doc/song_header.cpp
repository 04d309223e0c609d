/*
 * Finds the header section once, at construction, and looks up keys and semitones in fixed tables;
 * the Document must outlive the SongHeader, which keeps a pointer to it.
 */
#include "core/doc/song_header.h"

#include <array>

#include "core/doc/directory.h"

namespace melodar::doc {

namespace {
constexpr std::array<int8_t, 16> kTransposeSemitones = {0, 5, -2, 3, -12, 12, 8, 1, -3, -7, -9, -14, -21, -26, 0, 0};
}

int TransposeSemitones(uint8_t code) { return kTransposeSemitones[code & 0x0F]; }

SongHeader::SongHeader(const Document& doc)
    : doc_(&doc), base_(DirEntryStream(doc, EntryAtIndex(kHeadSongHeader))) {}

uint8_t SongHeader::PercussionKey(int row, int written_pitch) const {
  if (row < 0 || row > 3 || written_pitch < 0 || written_pitch > 127) return 0;
  // Rows are 128 bytes apart: row 2, pitch 5 reads 0x120 + 261 = 0x225.
  return Byte(sh::kPercussionKeyMap + 128 * static_cast<uint32_t>(row) + static_cast<uint32_t>(written_pitch));
}

}  // namespace melodar::doc
