// What the performance handlers share while the builder steps the parts: the document and the
// tables read from it once, the three lists, and the builder's globals.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/doc/document.h"
#include "core/doc/header_blocks.h"
#include "playback/perf_lists.h"
#include "playback/perf_part_state.h"

namespace melodar::playback {

// Header-block tables and song-header fields the handlers read. A table missing from the
// document takes the values new documents are made with.
struct PerfTables {
  uint8_t base_velocity = 64;
  std::vector<uint8_t> dyn_velocity;
  std::vector<uint32_t> dyn_scale_1, dyn_scale_2, artic_gate, mark_tempo;
  bool marks_leave_playback = false;  // song header byte 0x0B is 1
  std::array<doc::DrumMap, 16> drum_maps{};
  std::array<std::array<doc::FretTable, 3>, 16> fret_tables{};  // 4, 5, 6 strings per part
};
PerfTables LoadPerfTables(const doc::Document& doc);

struct Performance {
  PlaybackNoteList notes;
  PlaybackTempoList tempo;
  PlaybackSysExList sysex;
  uint32_t part_count = 0;
  bool parts_dropped = false;   // more playable entries than part states
  bool walk_cut = false;        // the event budget or the tick range ended the walk
};

struct PerfContext {
  const doc::Document& doc;
  PerfTables tables;
  Performance& out;
  std::vector<PartPlayState>& parts;
  uint32_t current_tempo_factor = 1024;
  uint32_t fermata_active = 0;
  uint32_t fermata_share_count = 0;
  uint32_t last_sysex_tick = 0;
  bool position_moved = false;
  bool recording_active = false;  // tempo marks are left out while a take is recorded

  std::span<const uint8_t> Image() const { return doc.Image(); }

  // Channel messages of the score: the part's delay or advance applies (both 0 here).
  void InsertNoteEntry(const PartPlayState& part, uint32_t tick, uint8_t status, uint8_t data1, uint8_t data2);
  void AppendTempoEntry(const PartPlayState& part, uint32_t factor);
};

}  // namespace melodar::playback
