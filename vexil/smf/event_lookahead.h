// What the staff passes need to know ahead of the walk: each note's end and the distance to the
// next time signature of the same track. One linear walk computes both for every event, numbered
// in the order of the merged walk, which every later pass repeats exactly.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "vexil/smf/smf_reader.h"

namespace vexil {

class EventLookahead {
 public:
  // Walks the reader from the beginning. False when the file holds more notes than the table may.
  bool Build(SmfReader& reader, bool stream_mode, uint32_t stream_length);

  // The n-th note-on (velocity above 0) of a track lasts this many file ticks: to the first
  // note-off of its key and channel in its track that no later note-on of the same key claims
  // first, or to its track's last event.
  int64_t NoteLength(int track, uint32_t n) const { return At(note_length_, track, n); }
  // Ticks from the n-th time signature of a track to its next one (0 = none).
  int64_t NextSignatureDistance(int track, uint32_t n) const { return At(sig_distance_, track, n); }

  // What each track holds, so that a pass can leave out the tracks it has no use for.
  struct TrackContents {
    uint16_t note_channels = 0;   // bit c: note messages of channel c + 1
    uint16_t event_channels = 0;  // bit c: other channel messages of channel c + 1
    bool sysex = false, tempo = false, signatures = false;  // time or key signatures
  };
  const TrackContents& contents(int track) const { return contents_[static_cast<size_t>(track)]; }

  static constexpr uint32_t kMaxNotes = 1u << 22;

 private:
  using PerTrack = std::array<std::vector<int64_t>, kMaxTracks>;
  static int64_t At(const PerTrack& v, int track, uint32_t n) {
    if (track < 0 || track >= kMaxTracks) return 0;
    const auto& t = v[static_cast<size_t>(track)];
    return n < t.size() ? t[n] : 0;
  }
  PerTrack note_length_;
  PerTrack sig_distance_;
  std::array<TrackContents, kMaxTracks> contents_{};
};

// Numbers the notes and time signatures of each track the way EventLookahead does.
struct LookaheadCursor {
  std::array<uint32_t, kMaxTracks> notes{};
  std::array<uint32_t, kMaxTracks> signatures{};
  // The ordinal of this event within its family in its track (note-ons and time signatures).
  uint32_t Count(const SmfEvent& ev) {
    const auto t = static_cast<size_t>(ev.track);
    if (ev.IsNoteOn()) return notes[t]++;
    if (ev.IsMeta(0x58)) return signatures[t]++;
    return 0;
  }
};

}  // namespace vexil
