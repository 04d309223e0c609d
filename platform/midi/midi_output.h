#pragma once
// An open MIDI output: short and long messages, safe to call from several threads at once.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "platform/midi/midi_port.h"

namespace melodar::platform {

class MidiOutput {
 public:
  explicit MidiOutput(std::unique_ptr<MidiOutPort> port);
  virtual ~MidiOutput();
  MidiOutput(const MidiOutput&) = delete;
  MidiOutput& operator=(const MidiOutput&) = delete;

  // Refuses a word whose low byte is not a status that travels as a short message; data bytes
  // are masked to 7 bits and bytes beyond the message's length are cleared.
  bool SendShort(uint32_t message);
  // Refuses an empty message or one that does not start with a status byte.
  bool SendLong(std::span<const uint8_t> bytes);

 protected:
  // The stream thread sends through here too; it takes the same lock.
  bool SendShortLocked(uint32_t message);
  std::mutex send_mutex_;
  std::unique_ptr<MidiOutPort> port_;
};

// The message as it goes out: status kept, unused bytes cleared, data masked; 0 when refused.
uint32_t NormalizeShort(uint32_t message);

}  // namespace melodar::platform
