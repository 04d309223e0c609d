/*
 * Holds the three lists of a performance in memory and keeps each within its capacity. Channel
 * messages are placed by tick as they arrive; tempo and system-exclusive entries are simply added
 * at the back. Once filling is over, the note list is merged, then closed, then terminated, and
 * each step relies on the one before. A refused entry sets an overflow flag that stays until
 * Clear.
 */
#include "playback/perf_lists.h"

#include <algorithm>
#include <array>

namespace melodar::playback {

namespace {
// The mask ignores bit 4 and the channel, so 0x80 to 0x9F match: note-off and note-on.
constexpr bool IsNoteMessage(uint8_t status) { return (status & 0xE0) == 0x80; }
constexpr bool IsNoteOn(uint8_t status) { return (status & 0xF0) == 0x90; }
constexpr bool IsNoteOff(uint8_t status) { return (status & 0xF0) == 0x80; }
}  // namespace

void PlaybackNoteList::Clear() {
  entries_.clear();
  latest_tick_ = 0;
  overflowed_ = false;
}

bool PlaybackNoteList::Room() {
  // Full is reached at 262144 - 1 - 2048 = 260095 entries. The flag latches, so inserts stay
  // refused even if merging shrinks the list.
  if (Full()) overflowed_ = true;
  return !overflowed_;
}

bool PlaybackNoteList::Insert(uint32_t tick, uint8_t status, uint8_t data1, uint8_t data2) {
  if (!Room()) return false;
  auto at = std::upper_bound(entries_.begin(), entries_.end(), tick,
                             [](uint32_t t, const PlaybackNoteEntry& e) { return t < e.tick; });
  entries_.insert(at, PlaybackNoteEntry{tick, status, data1, data2});
  latest_tick_ = std::max(latest_tick_, tick);
  return true;
}

bool PlaybackNoteList::InsertChannelEvent(uint32_t tick, uint8_t status, uint8_t data1, uint8_t data2) {
  if (!Room()) return false;
  size_t i = entries_.size();
  // With a controller and a note-on already at 480, a new controller at 480 lands between them.
  while (i > 0) {
    const PlaybackNoteEntry& e = entries_[i - 1];
    if (e.tick < tick || (e.tick == tick && !IsNoteMessage(e.status))) break;
    --i;
  }
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(i), PlaybackNoteEntry{tick, status, data1, data2});
  latest_tick_ = std::max(latest_tick_, tick);
  return true;
}

// Counts open notes per channel and key and keeps only the outer pair: on 0, on 240, off 480, off
// 720 becomes on 0, off 720. A note-off with nothing open is dropped.
void PlaybackNoteList::MergeOverlappingNotes() {
  std::array<std::array<uint32_t, 128>, 16> counters{};
  std::vector<PlaybackNoteEntry> kept;
  kept.reserve(entries_.size());
  for (const PlaybackNoteEntry& e : entries_) {
    if (!IsNoteMessage(e.status) || e.data1 > 127) {
      kept.push_back(e);
      continue;
    }
    uint32_t& n = counters[e.status & 0x0F][e.data1];
    if (IsNoteOn(e.status)) {
      if (n == 0) kept.push_back(e);
      ++n;
    } else if (n > 0) {
      --n;
      if (n == 0) kept.push_back(e);
    }
  }
  entries_ = std::move(kept);
}

// After merging, a key has at most one note open, so the note-offs added here fit the reserve of
// 2048.
void PlaybackNoteList::CloseSoundingNotes(uint32_t tick) {
  std::array<std::array<uint32_t, 128>, 16> counters{};
  for (const PlaybackNoteEntry& e : entries_) {
    if (!IsNoteMessage(e.status) || e.data1 > 127) continue;
    uint32_t& n = counters[e.status & 0x0F][e.data1];
    if (IsNoteOn(e.status)) ++n;
    else if (IsNoteOff(e.status) && n > 0) --n;
  }
  for (uint8_t ch = 0; ch < 16; ++ch)
    for (uint8_t key = 0; key < 128; ++key)
      for (uint32_t n = counters[ch][key]; n > 0; --n) {
        // Appending must not break the tick order: with a last entry at 960, a close at 900 is
        // written at 960.
        entries_.push_back({std::max(tick, entries_.empty() ? 0u : entries_.back().tick),
                            static_cast<uint8_t>(0x80 | ch), key, 0x40});
        latest_tick_ = std::max(latest_tick_, entries_.back().tick);
      }
}

void PlaybackNoteList::Terminate(uint32_t end_tick) {
  entries_.push_back({end_tick, kNoteListEndStatus, 0xFF, 0xFF});
}

void PlaybackTempoList::Clear() {
  entries_.clear();
  overflowed_ = false;
}

bool PlaybackTempoList::Append(uint32_t tick, uint16_t factor) {
  // The last accepted entry is number 1999, which leaves the 2000th for the end entry.
  if (entries_.size() + 1 >= kTempoListCapacity) {
    overflowed_ = true;
    return false;
  }
  entries_.push_back({tick, factor});
  return true;
}

void PlaybackTempoList::Terminate() { entries_.push_back({kTempoListEndTick, kTempoListEndFactor}); }

void PlaybackSysExList::Clear() {
  records_.clear();
  bytes_ = 0;
  end_tick_ = 0;
  terminated_ = false;
  overflowed_ = false;
}

bool PlaybackSysExList::Append(uint32_t tick, std::span<const uint8_t> data) {
  PlaybackSysExRecord r{tick, {0xF0}};
  auto f7 = std::find(data.begin(), data.end(), uint8_t{0xF7});
  r.message.insert(r.message.end(), data.begin(), f7);
  r.message.push_back(0xF7);
  const uint64_t size = kSysExRecordHead + r.message.size();
  // Five data bytes without F7 make a 7-byte message and cost 11 bytes with the tick. The end
  // record's 7 bytes must still fit after it.
  if (bytes_ + size + kSysExEndRecordSize > kSysExListBytes) {
    overflowed_ = true;
    return false;
  }
  bytes_ += static_cast<uint32_t>(size);
  records_.push_back(std::move(r));
  return true;
}

void PlaybackSysExList::Terminate(uint32_t last_tick) {
  end_tick_ = last_tick;
  if (!terminated_) bytes_ += kSysExEndRecordSize;
  terminated_ = true;
}

}  // namespace melodar::playback
