/*
 * Decodes deltas and events from a section and finds where each record ends. A record reader takes
 * the delta first and then measures the event behind it, so a caller walks a stream by passing
 * each next position back in. Malformed or truncated data gives an empty result.
 */
#include "core/doc/timed_stream.h"

namespace melodar::doc {

// Each byte adds seven low bits, high groups first, and a clear top bit ends the value: 81 48
// gives 1 x 128 + 72 = 200.
std::optional<Delta> ReadDelta(const StreamView& s, Pos p) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < kMaxDeltaBytes; ++i) {
    const uint64_t q = uint64_t{p} + i;
    if (!s.Contains(q)) return std::nullopt;
    const uint8_t b = s.At(q);
    v = v << 7 | (b & 0x7F);
    if ((b & 0x80) == 0) return Delta{v, static_cast<Pos>(q + 1)};
  }
  return std::nullopt;
}

// Positions are summed in 64 bits so that a large length cannot wrap past the end check.
std::optional<Pos> SkipMidiEvent(const StreamView& s, Pos p) {
  if (!s.Contains(p)) return std::nullopt;
  const uint8_t status = s.At(p);
  uint64_t end = 0;
  if (status < 0x80) {
    // A data byte here would mean running status, which these streams do not use.
    return std::nullopt;
  } else if (status < 0xC0 || (status >= 0xE0 && status < 0xF0)) {
    end = uint64_t{p} + 3;
  } else if (status < 0xE0) {
    end = uint64_t{p} + 2;
  } else if (status == 0xF0 || status == 0xF7) {
    if (!s.Contains(uint64_t{p} + 1)) return std::nullopt;
    const uint8_t l0 = s.At(uint64_t{p} + 1);
    uint32_t len = l0;
    uint64_t data = uint64_t{p} + 2;
    if (l0 >= 0x80) {
      if (!s.Contains(uint64_t{p} + 2)) return std::nullopt;
      const uint8_t l1 = s.At(uint64_t{p} + 2);
      if (l1 >= 0x80) return std::nullopt;  // lengths are at most two bytes
      // Length bytes 81 00 give 128 data bytes, starting after the second length byte.
      len = (l0 & 0x7Fu) << 7 | l1;
      data = uint64_t{p} + 3;
    }
    end = data + len;
  } else if (status == 0xFF) {
    if (!s.Contains(uint64_t{p} + 2)) return std::nullopt;
    // The length of a meta event is read as one byte, after the status and type.
    end = uint64_t{p} + 3 + s.At(uint64_t{p} + 2);
  } else {
    end = uint64_t{p} + 2;
  }
  // The event's last byte must lie inside the section.
  if (end > s.end()) return std::nullopt;
  return static_cast<Pos>(end);
}

std::optional<TimedRecord> ReadTimedRecord(const StreamView& s, Pos p) {
  auto delta = ReadDelta(s, p);
  if (!delta) return std::nullopt;
  auto next = SkipMidiEvent(s, delta->next);
  if (!next) return std::nullopt;
  return TimedRecord{delta->ticks, delta->next, *next, IsEndOfTrack(s, delta->next)};
}

std::optional<TimedRecord> ReadTempoRecord(const StreamView& s, Pos p) {
  auto delta = ReadDelta(s, p);
  if (!delta) return std::nullopt;
  const Pos ev = delta->next;
  if (s.At(ev) == 0xFF) return ReadTimedRecord(s, p);
  if (!s.Contains(uint64_t{ev} + 1)) return std::nullopt;
  // The second byte is not interpreted, and end of track can only come from the meta branch.
  return TimedRecord{delta->ticks, ev, ev + 2, false};
}

std::optional<Pos> SkipTempoRecord(const StreamView& s, Pos p) {
  auto r = ReadTempoRecord(s, p);
  if (!r) return std::nullopt;
  return r->next;
}

}  // namespace melodar::doc
