// What the staff passes need to know ahead of the walk: each note's end and the distance to the
// next time signature of the same track. One linear walk computes both for every event, numbered
// in the order of the merged walk, which every later pass repeats exactly.
#pragma once

#include <cstdint>
#include <vector>

#include "vexil/smf/smf_reader.h"

namespace vexil {

class EventLookahead {
 public:
  // Walks the reader from the beginning. False when the file holds more notes than the table may.
  bool Build(SmfReader& reader, bool stream_mode, uint32_t stream_length);

  // The note-on of the n-th note (velocity above 0) of the walk lasts this many file ticks: to
  // the first note-off of its key and channel in its track that no later note-on of the same key
  // claims first, or to its track's last event.
  int64_t NoteLength(uint32_t n) const { return n < note_length_.size() ? note_length_[n] : 0; }
  // Ticks from the n-th time signature of the walk to the next one of its track (0 = none).
  int64_t NextSignatureDistance(uint32_t n) const { return n < sig_distance_.size() ? sig_distance_[n] : 0; }

  static constexpr uint32_t kMaxNotes = 1u << 22;

 private:
  std::vector<int64_t> note_length_;
  std::vector<int64_t> sig_distance_;
};

// Numbers the notes and time signatures of a walk the way EventLookahead does.
struct LookaheadCursor {
  uint32_t notes = 0;
  uint32_t signatures = 0;
  // Returns the ordinal of this event within its family (valid for note-ons and time signatures).
  uint32_t Count(const SmfEvent& ev) {
    if (ev.IsNoteOn()) return notes++;
    if (ev.IsMeta(0x58)) return signatures++;
    return 0;
  }
};

}  // namespace vexil
