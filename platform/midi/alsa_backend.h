#pragma once
// MIDI ports of the ALSA sequencer. Each opened port has its own sequencer client, so the
// handles are never shared between threads. Events are sent directly, not through a sequencer
// queue: the stream's timing is this layer's own, the same for every back-end.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/midi/clock.h"
#include "platform/midi/midi_port.h"

typedef struct _snd_seq snd_seq_t;

namespace melodar::platform {

class AlsaSequencerBackend final : public MidiBackend {
 public:
  AlsaSequencerBackend(Clock& clock, MidiReport report);
  ~AlsaSequencerBackend() override;

  std::vector<std::string> OutputNames() override;
  std::vector<std::string> InputNames() override;
  std::unique_ptr<MidiOutPort> OpenOutput(size_t index) override;
  std::unique_ptr<MidiInPort> OpenInput(size_t index, MidiInputCallback callback) override;

  struct PortAddress {
    int client;
    int port;
    std::string name;
  };

 private:
  std::vector<PortAddress> List(bool outputs);
  bool Available();  // lock held

  Clock& clock_;
  MidiReport report_;
  std::mutex mutex_;
  snd_seq_t* seq_ = nullptr;  // for listing only
  bool probed_ = false;
};

}  // namespace melodar::platform
