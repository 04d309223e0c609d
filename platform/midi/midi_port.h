#pragma once
// What a back-end provides: raw output and input ports, and the lists of its devices.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace melodar::platform {

// A short message and its time in milliseconds since the input was started.
using MidiInputCallback = std::function<void(uint32_t message, uint32_t time_ms)>;
// Where a back-end tells the user about a problem (no sequencer, no SoundFont, no audio).
using MidiReport = std::function<void(std::string_view)>;

// An open output. Calls are serialised by the owner (MidiOutput), never concurrent.
class MidiOutPort {
 public:
  virtual ~MidiOutPort() = default;
  virtual bool Short(uint32_t message) = 0;                 // a valid status, data bytes < 0x80
  virtual bool Long(std::span<const uint8_t> bytes) = 0;    // one or more complete messages
};

// An open input; closed by destruction. The callback runs on a thread of the back-end.
class MidiInPort {
 public:
  virtual ~MidiInPort() = default;
  virtual bool Start() = 0;
  virtual bool Stop() = 0;
  virtual bool Reset() = 0;
};

class MidiBackend {
 public:
  virtual ~MidiBackend() = default;
  virtual std::vector<std::string> OutputNames() = 0;
  virtual std::vector<std::string> InputNames() = 0;
  virtual std::unique_ptr<MidiOutPort> OpenOutput(size_t index) = 0;
  virtual std::unique_ptr<MidiInPort> OpenInput(size_t index, MidiInputCallback callback) = 0;
};

}  // namespace melodar::platform
