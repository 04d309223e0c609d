// The state of one playable part while the performance is built: stream position and ticks,
// pitch context, expression, playback order, ties, grace delay, replays and the timed streams
// that play in step with it.
#pragma once

#include <array>
#include <cstdint>

#include "core/doc/format.h"
#include "core/doc/section.h"
#include "playback/rules/ornament_engine.h"
#include "playback/rules/playback_order.h"
#include "playback/rules/replay.h"

namespace melodar::playback {

struct TieEntry {
  uint8_t step = 0xFF;
  uint8_t layer = 0xFF;
  uint8_t key = 0xFF;
  bool Free() const { return step == 0xFF && layer == 0xFF && key == 0xFF; }
};
using TieTable = std::array<TieEntry, 128>;

// A timed stream (channel events, system-exclusive, tempo) attached to a part.
struct AttachedStream {
  bool attached = false;
  doc::Section section;
  Pos position = 0;  // the delta of the next record
  uint32_t next_tick = 0;
  bool ended = true;  // at the end of track, or the stream could not be read further
};

struct PartPlayState {
  doc::Section section;  // the part's score stream
  Pos entry = 0;         // its directory entry
  Pos stream_position = 0;
  bool active = true;
  uint32_t next_event_tick = 0;
  uint32_t current_tick = 0;
  uint16_t section_type = 0;
  uint8_t group = 0, row = 0, column = 0;
  uint16_t gate = 0;  // 1/100 % of the written length
  uint16_t delay_ticks = 0, advance_ticks = 0;
  std::array<uint8_t, 7> key_accidentals{};
  std::array<std::array<uint8_t, 128>, 3> measure_accidentals{};
  uint8_t channel = 0;
  uint32_t clef_base = 23;
  uint8_t base_velocity = 64;
  int32_t octave_shift = 0;
  uint32_t velocity_scale = 1000;
  uint32_t gate_scale = 10000;
  uint32_t fermata_state = 0;  // 0 none, 1 fermata tempo set, 2 restore due at the next step
  PlaybackOrderState order;
  bool slur_on = false;
  uint32_t slur_ticks_left = 0;
  PendingOrnament ornament;
  ReplayStack replay;
  uint32_t grace_delay = 0;
  bool resync = false;
  Pos part_stream_start = 0;
  Pos resync_position = 0;
  AttachedStream channel_events, sysex, tempo;
  uint8_t tie_selector = 0;
  std::array<TieTable, 2> ties{};

  TieTable& CurrentTies() { return ties[tie_selector & 1]; }
  TieTable& PendingTies() { return ties[(tie_selector ^ 1) & 1]; }
  doc::StreamView Stream(std::span<const uint8_t> image) const { return doc::StreamView(image, section); }
};

inline constexpr uint32_t kMaxPartStates = 256;

}  // namespace melodar::playback
