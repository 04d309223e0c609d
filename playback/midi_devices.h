#pragma once
// The one MIDI output and the one MIDI input the program keeps open: opening and closing them
// by the indexes of the options, the input callback (echo, held-note table, reports to the
// view), and the device pacing of the function windows.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "platform/midi/midi_system.h"
#include "platform/midi/midi_worker.h"

namespace melodar::playback {

inline constexpr uint32_t DEVICE_SETTLE_MS = 500;

class MidiDevices {
 public:
  explicit MidiDevices(platform::MidiSystem& system);
  ~MidiDevices();  // closes the input, then the output
  MidiDevices(const MidiDevices&) = delete;
  MidiDevices& operator=(const MidiDevices&) = delete;

  // The output device at this index of the options; false (and closed) when it fails.
  bool OpenMidiOut(uint32_t output_index);
  void CloseMidiOut();
  bool IsOutputOpen();

  // Only while the output is open: opens and starts the input at this index.
  bool OpenMidiIn(uint32_t input_index);
  // Sends a note-off for every held key (channel by channel, key by key), then stops, resets and
  // closes the input. A failing stop or reset leaves the input open.
  void CloseMidiIn();
  bool IsInputOpen() const { return input_open_.load(); }

  // What the input callback reads: the options' note-forwarding switch and the view's lyrics mode.
  void SetNoteForwarding(bool on) { forwarding_ = on; }
  void SetLyricsMode(bool on) { lyrics_mode_ = on; }
  // Receives each reported note message and the tick count in ms (the view's MSG_MIDI_IN_EVENT).
  // Set it while the input is closed; it runs on the input thread.
  void SetInputEventSink(std::function<void(uint32_t message, uint32_t time_ms)> sink);
  uint8_t HeldVelocity(int channel, int key) const;

  // Everything sent outside a stream goes through here; nothing happens while no output is open.
  bool SendShort(uint32_t message);
  bool SendLong(std::span<const uint8_t> bytes);

  // The stream player plays on a stream of the same device: it replaces the plain output, and
  // senders keep working on it. CloseStream leaves no output open (the player reopens it).
  platform::MidiStream* OpenStream(uint32_t output_index, platform::StreamCallbacks callbacks);
  void CloseStream();

  void MarkDeviceTime();
  // What is left of DEVICE_SETTLE_MS after the stamp, 0 once it has passed; a clock that reads
  // below the stamp means nothing is left.
  uint32_t SettleRemainingMs();
  // Sleeps out that rest.
  void WaitDeviceSettle();

  // The input callback's work for one incoming short message.
  void OnMidiIn(uint32_t message);

  platform::Clock& clock() { return system_.clock(); }

  // Once a worker is attached, the senders hand their device work to the MIDI thread through
  // Run, in order; without one (tools, tests) it runs at once on the caller's thread.
  void AttachWorker(platform::MidiWorker* worker) { worker_ = worker; }
  platform::MidiWorker* worker() const { return worker_; }
  void Run(std::function<void()> job);
  bool deferred() const { return worker_ != nullptr; }
  // Returns when the device work handed over so far has been done.
  void Drain();

 private:
  platform::MidiSystem& system_;
  platform::MidiWorker* worker_ = nullptr;
  // Opening and closing happen on the MIDI thread and, for the recording window's input, on
  // the interface thread.
  std::recursive_mutex lifecycle_mutex_;
  std::mutex out_mutex_;                          // guards out_ and stream_
  std::unique_ptr<platform::MidiOutput> out_;     // the plain output or the stream
  platform::MidiStream* stream_ = nullptr;        // out_ when it is a stream
  std::unique_ptr<platform::MidiInPort> in_;
  std::atomic<bool> input_open_{false};
  std::atomic<bool> forwarding_{true};
  std::atomic<bool> lyrics_mode_{false};
  std::function<void(uint32_t, uint32_t)> sink_;
  std::array<std::atomic<uint8_t>, 16 * 128> held_{};
  std::optional<uint32_t> device_stamp_;
};

}  // namespace melodar::playback
