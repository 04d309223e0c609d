/*
 * Knows how long each short message is and uses that to cut a byte run into messages. The cutter
 * moves forward by at least one byte per round, so it ends on any input.
 */
#include "platform/midi/midi_message.h"

namespace melodar::platform {

int ShortMessageLength(uint8_t status) {
  if (status < 0x80) return 0;
  if (status < 0xC0) return 3;
  if (status < 0xE0) return 2;
  if (status < 0xF0) return 3;
  switch (status) {
    case 0xF1: case 0xF3: return 2;
    case 0xF2: return 3;
    case 0xF6: case 0xF8: case 0xFA: case 0xFB: case 0xFC: case 0xFE: case 0xFF: return 1;
    default: return 0;
  }
}

void ForEachMessage(std::span<const uint8_t> bytes, const std::function<void(uint32_t)>& on_short,
                    const std::function<void(std::span<const uint8_t>)>& on_sysex) {
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t status = bytes[i];
    if (status == 0xF0) {
      size_t end = i + 1;
      while (end < bytes.size() && bytes[end] != 0xF7) ++end;
      // Includes the F7 when there is one: F0 01 F7 gives a run of three bytes.
      const size_t stop = end < bytes.size() ? end + 1 : end;
      if (on_sysex) on_sysex(bytes.subspan(i, stop - i));
      i = stop;
      continue;
    }
    const int len = ShortMessageLength(status);
    if (len == 0 || i + len > bytes.size()) {
      ++i;
      continue;
    }
    bool complete = true;
    for (int k = 1; k < len; ++k) complete = complete && bytes[i + k] < 0x80;
    if (!complete) {
      // Only the status is skipped, so a message that begins inside the broken one is still found:
      // 90 3C 80 3C 00 yields 80 3C 00.
      ++i;
      continue;
    }
    const uint8_t d1 = len > 1 ? bytes[i + 1] : 0;
    const uint8_t d2 = len > 2 ? bytes[i + 2] : 0;
    if (on_short) on_short(PackShort(status, d1, d2));
    i += len;
  }
}

}  // namespace melodar::platform
