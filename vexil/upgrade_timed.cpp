/*
 * Re-encodes the delta-timed MIDI-style streams of older documents, ending each at the tick `cut`.
 * Reader bounds each read, and running status is resolved so that every event goes out with its
 * own status byte. Both loops keep the time read apart from the time last written, so the time of
 * a dropped event flows into the next delta and the end event lands exactly on the cut.
 */
#include "vexil/upgrade_timed.h"

#include <optional>

namespace vexil {
namespace {

constexpr std::uint8_t kMeta = 0xFF;
constexpr std::uint8_t kEndOfTrack = 0x2F;
constexpr std::uint32_t kMaxSysexLength = 0x3FFF;  // two length bytes in the current form
constexpr std::uint32_t kMaxMetaLength = 0xFF;     // one length byte in the current form

// A bounded reader over one section.
class Reader {
 public:
  explicit Reader(ByteView b) : b_(b) {}
  std::optional<std::uint8_t> Peek() const {
    if (at_ >= b_.size()) return std::nullopt;
    return b_[at_];
  }
  std::optional<std::uint8_t> Byte() {
    auto v = Peek();
    if (v) ++at_;
    return v;
  }
  // At most four bytes, as every delta and length of these streams.
  std::optional<std::uint32_t> Vlq() {
    // Seven bits a byte, high group first: 0x83 0x60 is 3 * 128 + 96 = 480. A fourth byte that
    // still has its top bit set is refused.
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      auto b = Byte();
      if (!b) return std::nullopt;
      v = v << 7 | (*b & 0x7Fu);
      if ((*b & 0x80) == 0) return v;
    }
    return std::nullopt;
  }
  std::optional<ByteView> Take(std::uint32_t n) {
    // at_ never passes the size, so the subtraction cannot wrap; at_ + n is not formed before the
    // test.
    if (b_.size() - at_ < n) return std::nullopt;
    ByteView s = b_.subspan(at_, n);
    at_ += n;
    return s;
  }

 private:
  ByteView b_;
  std::size_t at_ = 0;
};

struct MidiEvent {
  std::uint8_t status = 0;
  std::uint8_t meta_type = 0;
  ByteView data;
};

std::uint32_t ChannelDataBytes(std::uint8_t status) { return status >= 0xC0 && status < 0xE0 ? 1 : 2; }

// One event after its delta; running status from `running`, which it updates.
std::optional<MidiEvent> ReadEvent(Reader& r, std::uint8_t& running) {
  // Peeked, not taken: under running status this byte is already event data and must stay for
  // Take.
  auto first = r.Peek();
  if (!first) return std::nullopt;
  MidiEvent e;
  if (*first < 0x80) {
    if (running == 0) return std::nullopt;  // a data byte with no status to run on
    e.status = running;
  } else {
    e.status = *r.Byte();
  }
  if (e.status == kMeta || e.status == 0xF0 || e.status == 0xF7) {
    // Meta and sysex events end running status, so a data byte straight after one is refused.
    running = 0;
    if (e.status == kMeta) {
      auto type = r.Byte();
      if (!type || *type >= 0x80) return std::nullopt;
      e.meta_type = *type;
    }
    auto len = r.Vlq();
    if (!len) return std::nullopt;
    auto data = r.Take(*len);
    if (!data) return std::nullopt;
    e.data = *data;
    return e;
  }
  const std::uint32_t n = e.status < 0xF0 ? ChannelDataBytes(e.status) : 1;
  running = e.status < 0xF0 ? e.status : 0;
  auto data = r.Take(n);
  if (!data) return std::nullopt;
  for (std::uint8_t b : *data)
    if (b >= 0x80) return std::nullopt;
  e.data = *data;
  return e;
}

bool PutEnd(OutputWriter& out, std::uint32_t delta) {
  const std::uint8_t end[] = {kMeta, kEndOfTrack, 0x00};
  return PutDelta(out, delta) && out.PutBytes(end);
}

bool PutEvent(OutputWriter& out, const MidiEvent& e) {
  if (!out.Put(e.status)) return false;
  const auto len = static_cast<std::uint32_t>(e.data.size());
  if (e.status == kMeta) {
    // The length is one plain byte, not a variable-length number; ReencodeOldTimedStream refuses
    // longer data before the cast could cut it.
    if (!out.Put(e.meta_type) || !out.Put(static_cast<std::uint8_t>(len))) return false;
  } else if (e.status == 0xF0 || e.status == 0xF7) {
    if (!PutDelta(out, len)) return false;
  }
  return out.PutBytes(e.data);
}

UpgradeStatus Done(const OutputWriter& out) { return out.failed() ? UpgradeStatus::kFull : UpgradeStatus::kOk; }

}  // namespace

bool PutDelta(OutputWriter& out, std::uint32_t v) {
  std::uint8_t b[5];
  int n = 0;
  // Groups are gathered low first and written in reverse. The body runs once even for 0, which
  // must still give one byte.
  do {
    b[n++] = static_cast<std::uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0 && n < 5);
  for (int k = n - 1; k >= 0; --k)
    if (!out.Put(static_cast<std::uint8_t>(b[k] | (k ? 0x80 : 0)))) return false;
  return true;
}

UpgradeStatus ReencodeOldTimedStream(ByteView section, std::uint32_t cut, OutputWriter& out) {
  Reader r(section);
  std::uint8_t running = 0;
  // 64 bits wide, so that a long run of deltas cannot wrap and slip back under the cut.
  std::uint64_t written_at = 0, at = 0;  // time of the last event written, of the event read
  while (true) {
    auto delta = r.Vlq();
    if (!delta) return UpgradeStatus::kRefused;
    at += *delta;
    auto e = ReadEvent(r, running);
    if (!e) return UpgradeStatus::kRefused;
    const bool end = e->status == kMeta && e->meta_type == kEndOfTrack;
    // An event exactly on the cut is dropped too. With cut 960, the last event written at 480 and
    // the end read at 700, the end goes out with delta 480. written_at stays below a nonzero cut,
    // so the difference is never negative.
    if (end || at >= cut) {
      PutEnd(out, static_cast<std::uint32_t>(cut - written_at));
      return Done(out);
    }
    if ((e->status == kMeta && e->data.size() > kMaxMetaLength) ||
        ((e->status == 0xF0 || e->status == 0xF7) && e->data.size() > kMaxSysexLength))
      return UpgradeStatus::kRefused;
    if (!PutDelta(out, static_cast<std::uint32_t>(at - written_at)) || !PutEvent(out, *e)) return UpgradeStatus::kFull;
    written_at = at;
  }
}

// Has its own event parsing because 0xE1 carries a single data byte here, where ReadEvent would
// take two. Both 0xC0 and 0xE1 records are written as 0xC0.
UpgradeStatus ReencodeOldTempoStream(ByteView section, std::uint32_t cut, OutputWriter& out) {
  Reader r(section);
  std::uint8_t running = 0;
  std::uint64_t written_at = 0, at = 0;
  while (true) {
    auto delta = r.Vlq();
    if (!delta) return UpgradeStatus::kRefused;
    at += *delta;
    auto first = r.Peek();
    if (!first) return UpgradeStatus::kRefused;
    // A data byte with no running status leaves this at 0, which the last branch below refuses.
    std::uint8_t status = running;
    if (*first >= 0x80) status = *r.Byte();
    std::optional<std::uint8_t> value;
    bool end = false;
    if (status == 0xC0 || status == 0xE1) {
      running = status;
      value = r.Byte();
      if (!value || *value >= 0x80) return UpgradeStatus::kRefused;
    } else if (status == kMeta) {
      running = 0;
      auto type = r.Byte();
      auto len = r.Vlq();
      if (!type || !len || !r.Take(*len)) return UpgradeStatus::kRefused;
      end = *type == kEndOfTrack;
    } else {
      return UpgradeStatus::kRefused;
    }
    if (end || at >= cut) {
      PutEnd(out, static_cast<std::uint32_t>(cut - written_at));
      return Done(out);
    }
    if (!value) continue;  // a meta event other than the end: dropped, its time kept
    const std::uint8_t record[] = {0xC0, *value};
    if (!PutDelta(out, static_cast<std::uint32_t>(at - written_at)) || !out.PutBytes(record)) return UpgradeStatus::kFull;
    written_at = at;
  }
}

}  // namespace vexil
