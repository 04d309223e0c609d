// A MIDI recording (stream-event records at 96 ticks per quarter) to the score events of one
// staff over a range of measures, or to a timed stream of its other channel messages.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "vexil/smf/byte_source.h"

namespace vexil {

struct RecordingRequest {
  ReadFn read;                // over the recorded events
  uint32_t input_length = 0;  // bytes the callback can deliver
  uint16_t quantize = 16;
  bool no_perf = false;
  bool flats = false;
  bool drum = false;                      // percussion staff: notes placed through the drum map
  std::array<uint8_t, 512> drum_map{};    // 4 rows x 128 keys
  uint16_t first_measure = 0, last_measure = 0;
  uint8_t key_kind = 0, key_count = 0;
  uint8_t time_numerator = 4, time_denominator = 4;
  uint8_t clef = 0;
  uint8_t source_channel = 0;  // above 15: every channel
  uint8_t output_channel = 0;
};

// Results: 0, or -1 when the output overflowed or the range or time signature cannot be.
int32_t ConvertRecordingToNotes(const RecordingRequest& request, std::span<uint8_t> out);
int32_t ConvertRecordingToEvents(const RecordingRequest& request, std::span<uint8_t> out);

}  // namespace vexil
