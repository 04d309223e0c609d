/*
 * Patches entries of the percussion key map inside a document buffer, and fills a fixed 40-byte
 * title from a byte callback without cutting a two-byte character in half.
 */
#include "vexil/smf/doc_skeleton.h"

#include <algorithm>

#include "core/doc/format.h"
#include "core/doc/song_header.h"
#include "vexil/new_score.h"

namespace vexil {

namespace {

using namespace melodar::doc;

struct MapEntry {
  uint8_t row, pitch, key;
};
// What a drum-mode import changes in the default map.
constexpr MapEntry kDrumModeChanges[] = {{0, 43, 35}, {0, 51, 40}, {0, 57, 50}, {0, 55, 48}, {1, 62, 59},
                                         {1, 63, 53}, {3, 64, 57}, {3, 65, 55}, {3, 67, 52}};

}  // namespace

void InstallDrumModeKeyMap(std::span<uint8_t> doc) {
  if (doc.size() < kSkeletonSize) return;
  // Rows are 128 bytes apart, one byte per pitch: {1, 62, 59} sets byte 128 + 62 = 190 of the map
  // to 59.
  for (const MapEntry& m : kDrumModeChanges)
    doc[kLibrarySongHeaderOffset + sh::kPercussionKeyMap + 128u * m.row + m.pitch] = m.key;
}

void CopyTitle(std::span<uint8_t, 40> title, uint32_t length, const std::function<uint8_t(uint32_t)>& byte) {
  // The zero fill ends a shorter title; one of exactly 40 bytes has no zero after it.
  std::fill(title.begin(), title.end(), 0);
  uint32_t out = 0;
  for (uint32_t i = 0; i < length && out < title.size();) {
    const uint8_t b = byte(i);
    if (b == 0) break;
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (lead) {
      if (i + 1 >= length) break;
      const uint8_t trail = byte(i + 1);
      if (trail == 0 || out + 2 > title.size()) break;  // a character that does not fit is left out
      title[out++] = b;
      title[out++] = trail;
      i += 2;
    } else {
      title[out++] = b;
      ++i;
    }
  }
}

}  // namespace vexil
