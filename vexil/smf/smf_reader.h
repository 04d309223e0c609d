// Reading a Standard MIDI File (or a recording of stream-event records) through the caller's
// read callback: one small window per track, all tracks walked together in time order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "vexil/smf/byte_source.h"

namespace vexil {

inline constexpr int kMaxTracks = 32;
inline constexpr uint32_t kReadBufferSize = 4097;
inline constexpr uint32_t kMaxTrackLength = 307199;
inline constexpr uint32_t kMaxDivision = 960;

// One event of the merged walk.
struct SmfEvent {
  int track = 0;
  int64_t time = 0;      // ticks of the file since its start
  uint8_t status = 0;    // the status byte (running status resolved); 0xFF for meta events
  uint8_t kind = 0;      // channel messages: status & 0xF0; system exclusive 0xF0; meta: its type
  int8_t channel = -1;   // 0-15 for channel messages
  bool meta = false;
  bool nop = false;      // a record that carries nothing (stream-event mode)
  uint8_t d1 = 0, d2 = 0;  // data bytes of a channel message
  uint32_t length = 0;   // data length of meta and system events
  uint32_t data = 0;     // input offset of the first data byte
  std::array<uint8_t, 3> inline_data{};  // stream-event tempo records carry their data here
  bool has_inline = false;

  bool IsNoteOn() const { return kind == 0x90 && d2 > 0; }
  bool IsNoteOff() const { return kind == 0x80 || (kind == 0x90 && d2 == 0); }
  bool IsMeta(uint8_t type) const { return meta && kind == type; }
};

enum class ReaderMode { kSmf, kStreamEvents };

// The reader of one track's bytes [begin, end) of the input.
class TrackReader {
 public:
  void Open(const ReadFn* read, uint8_t* window, uint32_t window_size, uint32_t begin, uint32_t end,
            ReaderMode mode);
  // Reads the delta in front of the next event; a track that has ended reads 0.
  void ReadDelta() {
    // Most deltas are one byte already in the window.
    const uint32_t i = pos_ - win_off_;
    if (!ended_ && mode_ == ReaderMode::kSmf && i < win_count_ && window_[i] < 0x80) {
      delta_ = window_[i];
      ++pos_;
      return;
    }
    ReadDeltaSlow();
  }
  // Reads the next event into `ev` (time and track are the caller's). False when the track ended
  // instead (malformed data ends it cleanly).
  bool ReadEvent(SmfEvent& ev);
  // A data byte of a meta or system event, wherever it lies.
  uint8_t ByteAt(uint32_t offset) const;

  bool ended() const { return ended_; }
  int64_t time() const { return time_; }
  int64_t next_time() const { return time_ + delta_; }
  void AdvanceToNext() { time_ += delta_; }

 private:
  // The window never reaches past the track's end, so a byte inside it needs no other check.
  bool Next(uint8_t& b) {
    const uint32_t i = pos_ - win_off_;  // wraps for positions before the window
    if (i < win_count_) {
      b = window_[i];
      ++pos_;
      return true;
    }
    return Refill(b);
  }
  bool Refill(uint8_t& b);
  void ReadDeltaSlow();
  bool ReadVlq(uint32_t& v);
  bool ReadU32(uint32_t& v);
  bool Skip(uint32_t n);
  bool End() {
    ended_ = true;
    delta_ = 0;
    return false;
  }
  bool ReadSmfEvent(SmfEvent& ev);
  bool ReadStreamEvent(SmfEvent& ev);

  const ReadFn* read_ = nullptr;
  uint8_t* window_ = nullptr;
  uint32_t window_size_ = 0;
  uint32_t begin_ = 0, end_ = 0;
  uint32_t pos_ = 0;
  uint32_t win_off_ = 0, win_count_ = 0;
  uint8_t running_ = 0;
  bool ended_ = true;
  int64_t time_ = 0;
  uint32_t delta_ = 0;
  ReaderMode mode_ = ReaderMode::kSmf;
};

struct SmfHeader {
  uint32_t header_length = 0;
  uint16_t format = 0;
  uint16_t tracks = 0;
  uint16_t division = 0;
};

// The file: header check, track chunks, and the merged walk.
class SmfReader {
 public:
  // `input_size` is the size of the input when the caller knows it (0 = unknown): a chunk that
  // runs past it counts as missing.
  SmfReader(ReadFn read, uint32_t input_size) : read_(std::move(read)), input_size_(input_size) {}

  // Reads and checks the header chunk; the division is kept.
  bool CheckHeader();
  const SmfHeader& header() const { return header_; }
  int track_count() const { return track_count_; }

  // Opens every track from its beginning. False on the first chunk that is missing or too long.
  // Tracks whose bit in `keep` is clear are checked but left out of the walk, and not read.
  bool OpenTracks(uint32_t keep = ~0u);
  // A recording of stream-event records of `length` bytes, read as one track.
  void OpenStream(uint32_t length);

  // The next event in time order (lower track first on equal times); false when all have ended.
  bool Next(SmfEvent& ev);
  uint8_t DataByte(const SmfEvent& ev, uint32_t i) const;
  // The time of the event Next() would return; nothing when every track has ended.
  std::optional<int64_t> NextTime() const;

  // Size of each track's window in bytes (the test of the windowing looks at the reads).
  uint32_t window_size() const { return window_size_; }

 private:
  ReadFn read_;
  uint32_t input_size_ = 0;
  SmfHeader header_;
  int track_count_ = 0;
  uint32_t window_size_ = 0;
  std::array<uint8_t, kReadBufferSize> buffer_{};
  std::array<TrackReader, kMaxTracks> tracks_{};
  // Time of each track's next event, or kEnded: the merged walk scans only this.
  static constexpr int64_t kEnded = INT64_MAX;
  std::array<int64_t, kMaxTracks> next_{};
  // The tracks not ended, in ascending order: the walk compares only these.
  std::array<uint8_t, kMaxTracks> live_{};
  int live_count_ = 0;
  void UpdateNext(int t) { next_[t] = tracks_[t].ended() ? kEnded : tracks_[t].next_time(); }
  void CollectLive();
  bool OpenChunks(uint32_t keep);
};

}  // namespace vexil
