// The three timed lists a performance is built into: channel messages sorted by tick, tempo
// changes and system-exclusive messages in the order they were appended. Their capacities are
// those of the fixed areas the player reads; an entry that does not fit is refused and the list
// remembers that it overflowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace melodar::playback {

struct PlaybackNoteEntry {
  uint32_t tick = 0;
  uint8_t status = 0;  // channel message status, the part's channel in the low nibble
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  bool operator==(const PlaybackNoteEntry&) const = default;
};

struct PlaybackTempoEntry {
  uint32_t tick = 0;
  uint16_t factor = 0;  // 1024 = the song's base tempo
  bool operator==(const PlaybackTempoEntry&) const = default;
};

struct PlaybackSysExRecord {
  uint32_t tick = 0;
  std::vector<uint8_t> message;  // from 0xF0 through the closing 0xF7
  bool operator==(const PlaybackSysExRecord&) const = default;
};

inline constexpr size_t kNoteListCapacity = 262144;  // entries, the end entry included
inline constexpr size_t kTempoListCapacity = 2000;   // entries, the end entry included
inline constexpr size_t kSysExListBytes = 65543;     // bytes of records, the end record included
inline constexpr uint32_t kSysExRecordHead = 4;      // the u32 tick in front of each message
inline constexpr uint32_t kSysExEndRecordSize = 7;   // {tick, FF 2F 00}
inline constexpr uint8_t kNoteListEndStatus = 0xFF;
inline constexpr uint32_t kTempoListEndTick = 0xFFFFFFFF;
inline constexpr uint16_t kTempoListEndFactor = 0xFFFF;

// Room kept free in the note list so that every note still sounding when the list fills can
// be closed: one note-off per channel and key.
inline constexpr size_t kNoteOffReserve = 16 * 128;

class PlaybackNoteList {
 public:
  void Clear();

  // After every entry whose tick is at most `tick`.
  bool Insert(uint32_t tick, uint8_t status, uint8_t data1, uint8_t data2);
  // After the last entry that lies earlier, or at the same tick and is not a note-on or
  // note-off: a controller sorts before the notes of its tick.
  bool InsertChannelEvent(uint32_t tick, uint8_t status, uint8_t data1, uint8_t data2);

  // Overlapping notes of one key on one channel become one note from the first note-on to the
  // note-off that closes the last of them.
  void MergeOverlappingNotes();
  // A note-off at `tick` for every key still sounding (a tie start never ended, or notes whose
  // note-offs did not fit), so that nothing hangs when the list is played.
  void CloseSoundingNotes(uint32_t tick);
  void Terminate(uint32_t end_tick);

  std::span<const PlaybackNoteEntry> Entries() const { return entries_; }
  uint32_t LatestTick() const { return latest_tick_; }
  bool Overflowed() const { return overflowed_; }
  bool Full() const { return entries_.size() >= kNoteListCapacity - 1 - kNoteOffReserve; }

 private:
  bool Room();
  std::vector<PlaybackNoteEntry> entries_;
  uint32_t latest_tick_ = 0;
  bool overflowed_ = false;
};

class PlaybackTempoList {
 public:
  void Clear();
  bool Append(uint32_t tick, uint16_t factor);
  void Terminate();
  std::span<const PlaybackTempoEntry> Entries() const { return entries_; }
  bool Overflowed() const { return overflowed_; }

 private:
  std::vector<PlaybackTempoEntry> entries_;
  bool overflowed_ = false;
};

class PlaybackSysExList {
 public:
  void Clear();
  // `data` is what follows the length in the document; the message is 0xF0 and those bytes up
  // to the first 0xF7, which is added when they have none.
  bool Append(uint32_t tick, std::span<const uint8_t> data);
  void Terminate(uint32_t last_tick);
  std::span<const PlaybackSysExRecord> Records() const { return records_; }
  uint32_t EndTick() const { return end_tick_; }
  uint32_t ByteSize() const { return bytes_; }
  bool Overflowed() const { return overflowed_; }

 private:
  std::vector<PlaybackSysExRecord> records_;
  uint32_t bytes_ = 0;
  uint32_t end_tick_ = 0;
  bool terminated_ = false;
  bool overflowed_ = false;
};

}  // namespace melodar::playback
