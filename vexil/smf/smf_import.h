// Standard MIDI File to score document: the first pass collects the song settings, then one pass
// per section writes the system-exclusive, tempo and channel-event streams and every staff.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "vexil/smf/byte_source.h"
#include "vexil/new_score.h"

namespace vexil {

struct SmfImportRequest {
  ReadFn read;                                // required
  std::function<void(int32_t)> progress;      // optional: entry index before each section, 544 at the end
  uint32_t input_size = 0;                    // size of the file when known (0 = unknown)
  uint16_t quantize = 0;                      // grid note value; 0 = 32nd notes
  bool no_perf = false;                       // notes without their performance tail
  bool flats = false;                         // black keys spelt as flats until a key signature decides
  bool drum_mode = false;                     // channel 10 becomes a percussion part
  uint16_t max_measures = 0;                  // 0 = all
  ScoreOverrides overrides;
};

inline constexpr int32_t kImportFailed = -1;
inline constexpr int32_t kImportHeaderRefused = -2;

class SmfImporter {
 public:
  SmfImporter();
  ~SmfImporter();
  SmfImporter(const SmfImporter&) = delete;
  SmfImporter& operator=(const SmfImporter&) = delete;

  // Builds the document in `out`. Result: the document size, -1 when the buffer is too small, a
  // section does not fit or a track chunk is missing, -2 when the header chunk is refused.
  int32_t Run(const SmfImportRequest& request, std::span<uint8_t> out);

  // One counter per MIDI key: channel-10 note-ons looked up in the drum map by the last import.
  const std::array<uint16_t, 128>& drum_key_counters() const { return drum_key_counters_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::array<uint16_t, 128> drum_key_counters_{};
};

}  // namespace vexil
