/*
 * Walks the tracks of a MIDI file, or one recording of stream-event records, as a single sequence
 * of events in time order. CheckHeader has to succeed before OpenTracks, which takes the track
 * count and the first chunk's offset from the header; OpenStream needs neither. The tracks share
 * one buffer cut into equal windows, and each TrackReader refills its own through the read
 * callback. Between calls every live track has its next delta already read, so Next compares ready
 * times, reads one event from the earliest track and then the delta behind it.
 */
#include "vexil/smf/smf_reader.h"

#include <algorithm>

namespace vexil {

namespace {
uint32_t BigU32(const uint8_t* b) {
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}
uint16_t BigU16(const uint8_t* b) { return static_cast<uint16_t>(b[0] << 8 | b[1]); }
}  // namespace

void TrackReader::Open(const ReadFn* read, uint8_t* window, uint32_t window_size, uint32_t begin,
                       uint32_t end, ReaderMode mode) {
  read_ = read;
  window_ = window;
  window_size_ = window_size;
  begin_ = begin;
  end_ = end;
  pos_ = begin;
  win_off_ = begin;
  win_count_ = 0;
  running_ = 0;
  ended_ = begin >= end;
  time_ = 0;
  delta_ = 0;
  mode_ = mode;
}

bool TrackReader::Refill(uint8_t& b) {
  if (pos_ >= end_) return false;
  // The window moves on to the read position and holds what is left of the track, at most its size.
  win_off_ = pos_;
  // At least one byte is left here, so window_[0] is valid. Near the end of the track the count
  // shrinks, which keeps Next from handing out bytes of the following chunk.
  win_count_ = std::min(window_size_, end_ - pos_);
  (*read_)(window_, win_off_, win_count_);
  b = window_[0];
  ++pos_;
  return true;
}

// Event data is skipped, not stored, and the delta read after it may have moved the window on, so
// an offset outside the window costs a one-byte read. The window itself stays as it is and the
// walk is not disturbed.
uint8_t TrackReader::ByteAt(uint32_t offset) const {
  if (offset >= win_off_ && offset - win_off_ < win_count_) return window_[offset - win_off_];
  uint8_t b = 0;
  (*read_)(&b, offset, 1);
  return b;
}

bool TrackReader::ReadVlq(uint32_t& v) {
  v = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t b;
    if (!Next(b)) return false;
    // Seven bits per byte, highest first: 0x81 0x48 gives 1 << 7 | 72 = 200.
    v = v << 7 | (b & 0x7F);
    if ((b & 0x80) == 0) return true;
  }
  return false;  // a fifth byte would follow: the quantity is malformed
}

bool TrackReader::ReadU32(uint32_t& v) {
  uint8_t b[4];
  for (auto& x : b)
    if (!Next(x)) return false;
  v = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  return true;
}

bool TrackReader::Skip(uint32_t n) {
  // Comparing with the bytes left avoids the wrap that pos_ + n could have. Nothing is read here;
  // a later Next refills if the new position lies outside the window.
  if (n > end_ - pos_) return false;
  pos_ += n;
  return true;
}

void TrackReader::ReadDeltaSlow() {
  if (ended_) {
    delta_ = 0;
    return;
  }
  uint32_t v = 0;
  const bool ok = mode_ == ReaderMode::kSmf ? ReadVlq(v) : ReadU32(v);
  if (!ok) {
    // A delta that is cut off or malformed ends the track; the event before it has already been
    // read and still counts.
    End();
    return;
  }
  delta_ = v;
}

bool TrackReader::ReadEvent(SmfEvent& ev) {
  if (ended_) return false;
  ev = SmfEvent{};
  return mode_ == ReaderMode::kSmf ? ReadSmfEvent(ev) : ReadStreamEvent(ev);
}

bool TrackReader::ReadSmfEvent(SmfEvent& ev) {
  uint8_t b;
  if (!Next(b)) return End();
  if (b < 0xF0) {
    // Channel message: 2 data bytes, 1 for program change and channel pressure.
    uint8_t status = b, d1;
    if (b < 0x80) {
      if (running_ == 0) return End();  // running status with no status before it
      status = running_;
      d1 = b;
    } else {
      running_ = b;
      if (!Next(d1) || d1 >= 0x80) return End();
    }
    uint8_t d2 = 0;
    // Masking with 0xE0 leaves 0xC0 for both 0xC0-0xCF and 0xD0-0xDF, the two message kinds with
    // one data byte.
    const bool two = (status & 0xE0) != 0xC0;
    if (two && (!Next(d2) || d2 >= 0x80)) return End();
    ev.status = status;
    ev.kind = status & 0xF0;
    ev.channel = static_cast<int8_t>(status & 0x0F);
    ev.d1 = d1;
    ev.d2 = d2;
    ev.length = two ? 2 : 1;
    return true;
  }
  if (b == 0xFF) {
    uint8_t type;
    uint32_t len;
    if (!Next(type) || !ReadVlq(len)) return End();
    ev.status = 0xFF;
    ev.meta = true;
    ev.kind = type;
    ev.length = len;
    ev.data = pos_;
    if (!Skip(len)) return End();  // the data would run past the chunk
    // The end-of-track event itself is still returned; only later reads fail.
    if (type == 0x2F) ended_ = true;
    return true;
  }
  // Other system events: a length and that many data bytes.
  uint32_t len;
  if (!ReadVlq(len)) return End();
  ev.status = b;
  ev.kind = b == 0xF7 ? 0xF0 : b;
  ev.length = len;
  ev.data = pos_;
  if (!Skip(len)) return End();
  if (b == 0xFC) ended_ = true;
  return true;
}

bool TrackReader::ReadStreamEvent(SmfEvent& ev) {
  uint32_t id, word;
  // After its delta a record holds an id, which is not used, and a word with the type in the top
  // byte. The word 0x00403C90 is a short message with status 0x90, key 0x3C and velocity 0x40.
  if (!ReadU32(id) || !ReadU32(word)) return End();
  const uint8_t type = static_cast<uint8_t>(word >> 24);
  const uint32_t len24 = word & 0xFFFFFF;
  if (type == 0x00) {
    const uint8_t status = static_cast<uint8_t>(word);
    const uint8_t d1 = static_cast<uint8_t>(word >> 8), d2 = static_cast<uint8_t>(word >> 16);
    if (status == 0xFC) {
      ev.status = ev.kind = 0xFC;
      ended_ = true;
      return true;
    }
    if (status < 0x80 || status >= 0xF0 || d1 >= 0x80 || d2 >= 0x80) {
      ev.nop = true;  // not a channel message: nothing the converters use
      return true;
    }
    ev.status = status;
    ev.kind = status & 0xF0;
    ev.channel = static_cast<int8_t>(status & 0x0F);
    ev.d1 = d1;
    ev.d2 = (status & 0xE0) == 0xC0 ? 0 : d2;
    ev.length = (status & 0xE0) == 0xC0 ? 1 : 2;
    return true;
  }
  if (type == 0x01) {
    ev.status = 0xFF;
    ev.meta = true;
    ev.kind = 0x51;
    ev.length = 3;
    ev.has_inline = true;
    // High byte first, as in the tempo meta event of a file: 500000 = 0x07A120 becomes 07 A1 20,
    // so both can be decoded alike.
    ev.inline_data = {static_cast<uint8_t>(len24 >> 16), static_cast<uint8_t>(len24 >> 8),
                      static_cast<uint8_t>(len24)};
    return true;
  }
  if (type & 0x80) {
    // Long data is padded to a multiple of 4: a length of 5 takes 8 bytes. Long records of other
    // types are stepped over too, or the next delta would be read from their data.
    const uint32_t padded = (len24 + 3) & ~3u;
    if (type == 0x80) {
      ev.status = 0xF0;
      ev.kind = 0xF0;
      ev.length = len24;
      ev.data = pos_;
    } else {
      ev.nop = true;
    }
    if (!Skip(padded)) return End();
    return true;
  }
  ev.nop = true;
  return true;
}

bool SmfReader::CheckHeader() {
  uint8_t h[16] = {};
  read_(h, 0, 16);
  header_ = SmfHeader{};
  if (h[0] != 'M' || h[1] != 'T' || h[2] != 'h' || h[3] != 'd') return false;
  header_.header_length = BigU32(h + 4);
  header_.format = BigU16(h + 8);
  header_.tracks = BigU16(h + 10);
  header_.division = BigU16(h + 12);
  if (header_.header_length == 0 || header_.format > 1) return false;
  if (header_.tracks < 1 || header_.tracks > kMaxTracks) return false;
  // A division with its top bit set (SMPTE time) is above kMaxDivision and so refused.
  if (header_.division < 1 || header_.division > kMaxDivision) return false;
  return true;
}

bool SmfReader::OpenTracks(uint32_t keep) {
  const bool ok = OpenChunks(keep);
  CollectLive();
  return ok;
}

void SmfReader::CollectLive() {
  live_count_ = 0;
  for (int t = 0; t < track_count_; ++t)
    if (next_[static_cast<size_t>(t)] != kEnded) live_[static_cast<size_t>(live_count_++)] = static_cast<uint8_t>(t);
}

bool SmfReader::OpenChunks(uint32_t keep) {
  track_count_ = header_.tracks;
  // Each track owns a slot of window_size_ + 1 bytes, its window starting at the second one. With
  // 32 tracks the window is 4097 / 32 - 1 = 127 bytes, and the last one ends at 31 * 128 + 1 + 127
  // = 4096, inside the buffer.
  window_size_ = kReadBufferSize / static_cast<uint32_t>(track_count_) - 1;
  // The header length does not count the 8 bytes of the chunk head, so a length of 6 puts the
  // first track at 14. The sums are 64 bits wide so that they cannot wrap before they are checked.
  uint64_t offset = uint64_t{header_.header_length} + 8;
  for (int t = 0; t < track_count_; ++t) {
    tracks_[t] = TrackReader{};
    if (offset + 8 > UINT32_MAX) return false;
    uint8_t h[8] = {};
    read_(h, static_cast<uint32_t>(offset), 8);
    if (h[0] != 'M' || h[1] != 'T' || h[2] != 'r' || h[3] != 'k') return false;
    const uint32_t length = BigU32(h + 4);
    if (length > kMaxTrackLength) return false;
    const uint64_t begin = offset + 8, end = begin + length;
    if (end > UINT32_MAX) return false;
    if (input_size_ != 0 && end > input_size_) return false;  // the chunk runs past the file
    uint8_t* window = buffer_.data() + static_cast<uint32_t>(t) * (window_size_ + 1) + 1;
    tracks_[t].Open(&read_, window, window_size_, static_cast<uint32_t>(begin), static_cast<uint32_t>(end),
                    ReaderMode::kSmf);
    if (keep >> t & 1) {
      tracks_[t].ReadDelta();
      UpdateNext(t);
    } else {
      next_[static_cast<size_t>(t)] = kEnded;
    }
    offset = end;
  }
  return true;
}

void SmfReader::OpenStream(uint32_t length) {
  track_count_ = 1;
  window_size_ = kReadBufferSize - 1;
  tracks_[0] = TrackReader{};
  tracks_[0].Open(&read_, buffer_.data() + 1, window_size_, 0, length, ReaderMode::kStreamEvents);
  tracks_[0].ReadDelta();
  UpdateNext(0);
  CollectLive();
}

bool SmfReader::Next(SmfEvent& ev) {
  while (live_count_ > 0) {
    // Strictly smaller wins, so on equal times the lower track comes first.
    int at = 0;
    int64_t best_time = next_[live_[0]];
    for (int i = 1; i < live_count_; ++i) {
      const int64_t t = next_[live_[static_cast<size_t>(i)]];
      if (t < best_time) {
        best_time = t;
        at = i;
      }
    }
    const int best = live_[static_cast<size_t>(at)];
    TrackReader& r = tracks_[best];
    // The order matters: the track's time moves on by the old delta before ReadDelta replaces it,
    // and the new delta lies behind the event's bytes.
    r.AdvanceToNext();
    const bool ok = r.ReadEvent(ev);
    if (ok) {
      ev.track = best;
      ev.time = r.time();
      r.ReadDelta();
    }
    UpdateNext(best);
    if (next_[best] == kEnded) {
      // Closing the gap, not swapping in the last entry, keeps live_ ascending, which the rule for
      // equal times depends on.
      std::copy(live_.begin() + at + 1, live_.begin() + live_count_, live_.begin() + at);
      --live_count_;
    }
    if (ok) return true;
  }
  return false;
}

std::optional<int64_t> SmfReader::NextTime() const {
  int64_t best = kEnded;
  for (int t = 0; t < track_count_; ++t) best = std::min(best, next_[t]);
  if (best == kEnded) return std::nullopt;
  return best;
}

uint8_t SmfReader::DataByte(const SmfEvent& ev, uint32_t i) const {
  if (i >= ev.length) return 0;
  if (ev.has_inline) return i < ev.inline_data.size() ? ev.inline_data[i] : 0;
  return tracks_[ev.track].ByteAt(ev.data + i);
}

}  // namespace vexil
