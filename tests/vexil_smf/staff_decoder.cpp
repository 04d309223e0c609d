/*
 * Turns the staff events of a document back into sounding keys and times. DecodeNotes walks the
 * section directory channel by channel and hands the byte range of a staff to DecodeStaff, which
 * appends to one shared list. Clef, key and accidental state starts fresh for each staff, and time
 * moves only at step events, so the notes of a chord share a position.
 */
#include "staff_decoder.h"

#include <array>

#include "core/doc/bytes.h"
#include "core/doc/format.h"
#include "core/doc/song_header.h"

namespace vexil::testing {

using namespace melodar::doc;

namespace {
constexpr int kDiatonic[7] = {0, 2, 4, 5, 7, 9, 11};

void DecodeStaff(const std::vector<uint8_t>& doc, uint32_t begin, uint32_t end, int channel, uint16_t type,
                 std::vector<DecodedNote>& out) {
  const uint32_t sh = LoadU32(doc, kDirOffset + kEntryOffsetField);
  const bool percussion = IsPercussionType(type);
  int clef_base = 23;
  // Both tables are indexed by diatonic step above key 0, not by place on the staff, so a key
  // signature survives a change of clef. The 77 entries are eleven octaves of seven degrees.
  std::array<int, 77> key_acc{}, measure_acc{};
  int measure = 0, position = 0;
  int64_t absolute = 0;
  auto data = [&](uint32_t p, uint32_t i) -> int {
    const uint32_t q = p + i;
    return q < end && doc[q] < 0x80 ? doc[q] : -1;
  };
  for (uint32_t p = begin; p < end && doc[p] != EV_END;) {
    const uint8_t code = doc[p];
    uint32_t n = 1;
    while (p + n < end && doc[p + n] < 0x80) ++n;
    switch (code) {
      case EV_CLEF:
        clef_base = 23 + 2 * (data(p, 1) & 7);
        measure_acc = key_acc;
        break;
      case EV_KEY_SIGNATURE:
        key_acc.fill(0);
        // The accidentals are separate three-byte events; this looks ahead without moving p, and
        // the main loop passes over them later. With clef 0, step 68 gives (68 - 23) % 7 = 3, so F
        // is altered in every octave.
        for (uint32_t q = p + n; q + 2 < end && doc[q] == EV_KEY_ACCIDENTAL; q += 3) {
          const int acc = doc[q + 2] & 7;
          const int degree = ((doc[q + 1] - clef_base) % 7 + 7) % 7;
          for (int i = degree; i < 77; i += 7) key_acc[i] = acc == ACC_NATURAL ? 0 : acc;
        }
        measure_acc = key_acc;
        break;
      case EV_BAR_LINE:
        if (data(p, 1) >= 0x40) {
          ++measure;
          position = 0;
        }
        measure_acc = key_acc;
        break;
      case EV_STEP: {
        const int len = (data(p, 1) | (data(p, 2) & 1) << 7) + 1;
        position += len;
        absolute += len;
        break;
      }
      case EV_NOTE:
      case EV_PERC_NOTE: {
        const int step = data(p, 1), flags = data(p, 2);
        const int idx = step - clef_base;
        if (idx < 0 || idx >= 77) break;
        const int shown = flags & 7;
        const int acc = shown == 0 ? measure_acc[idx] : shown == ACC_NATURAL ? 0 : shown;
        measure_acc[idx] = acc;
        // With clef 0, step 61 gives index 38: 12 * 5 + 5 = 65, or 66 with a sharp.
        int key = 12 * (idx / 7) + kDiatonic[idx % 7] + (acc == 1 ? 1 : acc == 2 ? -1 : 0);
        if (percussion) {
          const int row = code == EV_NOTE ? 0 : data(p, 4) + 1;
          key = LoadU8(doc, uint64_t{sh} + sh::kPercussionKeyMap + 128u * static_cast<uint32_t>(row) +
                                static_cast<uint32_t>(key & 0x7F));
        }
        out.push_back({channel, measure, position, absolute, key, (flags & NOTE_TIE_END) != 0});
        break;
      }
      default:
        break;
    }
    p += n;
  }
}
}  // namespace

std::vector<DecodedNote> DecodeNotes(const std::vector<uint8_t>& doc) {
  std::vector<DecodedNote> out;
  for (int ch = 1; ch <= 16; ++ch) {
    for (uint32_t e = 1; e < kHeadGroupEntries; ++e) {
      const uint32_t index = kHeadGroupEntries * static_cast<uint32_t>(ch) + e;
      const Pos entry = kDirOffset + kDirEntrySize * index;
      const uint16_t type = LoadU16(doc, entry + kEntryTypeField);
      if ((type & kTypeClassMask) != SEC_STAFF) continue;
      const uint32_t begin = LoadU32(doc, entry + kEntryOffsetField);
      // A section ends where the next directory entry begins.
      const uint32_t end = LoadU32(doc, entry + kDirEntrySize + kEntryOffsetField);
      if (begin < end && end <= doc.size()) DecodeStaff(doc, begin, end, ch, type, out);
    }
  }
  return out;
}

}  // namespace vexil::testing
