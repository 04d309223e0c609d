#include "vexil/smf/event_lookahead.h"

#include <algorithm>
#include <array>

namespace vexil {

namespace {
struct OpenNote {
  int track;
  uint32_t ordinal;
  int64_t start;
  int32_t below;  // the note opened before it on the same key, or -1
};
}  // namespace

bool EventLookahead::Build(SmfReader& reader, bool stream_mode, uint32_t stream_length) {
  for (auto& v : note_length_) v.clear();
  for (auto& v : sig_distance_) v.clear();
  contents_.fill({});
  size_t notes = 0;
  if (stream_mode) {
    reader.OpenStream(stream_length);
  } else if (!reader.OpenTracks()) {
    return true;  // the pass that writes reports the missing chunk
  }
  // One stack of open notes per track, channel and key; nested note-ons pair like brackets.
  // Sized by the tracks the file has: most files have few, and the table is filled each time.
  const auto tracks = static_cast<size_t>(std::clamp(reader.track_count(), 1, kMaxTracks));
  std::vector<int32_t> top(tracks * 16 * 128, -1);
  std::vector<OpenNote> open;
  std::vector<int32_t> free_slots;
  std::array<int64_t, kMaxTracks> last_time{};
  std::array<int32_t, kMaxTracks> last_sig;
  last_sig.fill(-1);
  std::array<int64_t, kMaxTracks> last_sig_time{};

  SmfEvent ev;
  while (reader.Next(ev)) {
    const auto track = static_cast<size_t>(ev.track);
    TrackContents& c = contents_[track];
    last_time[track] = ev.time;
    if (ev.meta) {
      c.tempo = c.tempo || ev.kind == 0x51;
      c.signatures = c.signatures || ev.kind == 0x58 || ev.kind == 0x59;
    } else if (ev.kind == 0xF0) {
      c.sysex = true;
    } else if (ev.channel >= 0) {
      (ev.kind <= 0x90 ? c.note_channels : c.event_channels) |= static_cast<uint16_t>(1u << ev.channel);
    }
    if (ev.IsMeta(0x58)) {
      auto& sigs = sig_distance_[track];
      const int32_t prev = last_sig[track];
      if (prev >= 0) sigs[static_cast<size_t>(prev)] = ev.time - last_sig_time[track];
      last_sig[track] = static_cast<int32_t>(sigs.size());
      last_sig_time[track] = ev.time;
      sigs.push_back(0);
      continue;
    }
    if (ev.channel < 0) continue;
    const size_t key = (track * 16 + static_cast<size_t>(ev.channel)) * 128 + ev.d1;
    if (key >= top.size()) continue;  // no track beyond the header's count reaches here
    if (ev.IsNoteOn()) {
      if (++notes > kMaxNotes) return false;
      int32_t slot;
      if (!free_slots.empty()) {
        slot = free_slots.back();
        free_slots.pop_back();
      } else {
        slot = static_cast<int32_t>(open.size());
        open.push_back({});
      }
      auto& lengths = note_length_[track];
      open[static_cast<size_t>(slot)] = {ev.track, static_cast<uint32_t>(lengths.size()), ev.time, top[key]};
      top[key] = slot;
      lengths.push_back(-1);
    } else if (ev.IsNoteOff() && top[key] >= 0) {
      const OpenNote& o = open[static_cast<size_t>(top[key])];
      note_length_[track][o.ordinal] = ev.time - o.start;
      free_slots.push_back(top[key]);
      top[key] = o.below;
    }
  }
  // Notes never released last to their track's end.
  for (size_t k = 0; k < top.size(); ++k)
    for (int32_t sl = top[k]; sl >= 0; sl = open[static_cast<size_t>(sl)].below) {
      const OpenNote& o = open[static_cast<size_t>(sl)];
      note_length_[static_cast<size_t>(o.track)][o.ordinal] = last_time[static_cast<size_t>(o.track)] - o.start;
    }
  return true;
}

}  // namespace vexil
