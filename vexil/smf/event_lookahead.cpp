#include "vexil/smf/event_lookahead.h"

#include <array>

namespace vexil {

namespace {
struct OpenNote {
  uint32_t ordinal;
  int64_t start;
  int32_t below;  // the note opened before it on the same key, or -1
};
}  // namespace

bool EventLookahead::Build(SmfReader& reader, bool stream_mode, uint32_t stream_length) {
  note_length_.clear();
  sig_distance_.clear();
  if (stream_mode) {
    reader.OpenStream(stream_length);
  } else if (!reader.OpenTracks()) {
    return true;  // the pass that writes reports the missing chunk
  }
  // One stack of open notes per track, channel and key; nested note-ons pair like brackets.
  std::vector<int32_t> top(static_cast<size_t>(kMaxTracks) * 16 * 128, -1);
  std::vector<OpenNote> open;
  std::vector<int32_t> free_slots;
  std::array<int64_t, kMaxTracks> last_time{};
  std::array<int32_t, kMaxTracks> last_sig;
  last_sig.fill(-1);
  std::array<int64_t, kMaxTracks> last_sig_time{};

  SmfEvent ev;
  while (reader.Next(ev)) {
    last_time[ev.track] = ev.time;
    if (ev.IsMeta(0x58)) {
      const int32_t prev = last_sig[ev.track];
      if (prev >= 0) sig_distance_[prev] = ev.time - last_sig_time[ev.track];
      last_sig[ev.track] = static_cast<int32_t>(sig_distance_.size());
      last_sig_time[ev.track] = ev.time;
      sig_distance_.push_back(0);
      continue;
    }
    if (ev.channel < 0) continue;
    const size_t key = (static_cast<size_t>(ev.track) * 16 + ev.channel) * 128 + ev.d1;
    if (ev.IsNoteOn()) {
      if (note_length_.size() >= kMaxNotes) return false;
      int32_t slot;
      if (!free_slots.empty()) {
        slot = free_slots.back();
        free_slots.pop_back();
      } else {
        slot = static_cast<int32_t>(open.size());
        open.push_back({});
      }
      open[slot] = {static_cast<uint32_t>(note_length_.size()), ev.time, top[key]};
      top[key] = slot;
      note_length_.push_back(-1);
    } else if (ev.IsNoteOff() && top[key] >= 0) {
      const int32_t slot = top[key];
      note_length_[open[slot].ordinal] = ev.time - open[slot].start;
      top[key] = open[slot].below;
      free_slots.push_back(slot);
    }
  }
  // Notes never released last to their track's end.
  for (size_t k = 0; k < top.size(); ++k) {
    const int track = static_cast<int>(k / (16 * 128));
    for (int32_t s = top[k]; s >= 0; s = open[s].below) note_length_[open[s].ordinal] = last_time[track] - open[s].start;
  }
  return true;
}

}  // namespace vexil
