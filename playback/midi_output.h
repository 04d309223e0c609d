#pragma once
// Single messages to the MIDI output outside the stream: channel messages with their values
// kept to 0-127, system-exclusive messages paced at least SYSEX_GAP_MS apart, and the Roland
// DT1 parameter messages of the document's sound module.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/doc/document.h"
#include "playback/midi_devices.h"

namespace melodar::playback {

enum SoundModuleCode : uint8_t {
  SOUND_MODULE_GS = 0,
  SOUND_MODULE_ROLAND16_1 = 1,
  SOUND_MODULE_ROLAND16_2 = 2,
  SOUND_MODULE_OTHER = 3,
  SOUND_MODULE_GM = 4,
  SOUND_MODULE_XG = 5,
};

inline constexpr uint32_t SYSEX_GAP_MS = 300;
// Longest system-exclusive message the senders pass on (the original block held 512 bytes).
inline constexpr size_t kMaxSysExBytes = 512;

using DataAddress = std::array<uint8_t, 3>;

// (0 - sum of the address and data bytes) & 0x7F.
uint8_t RolandChecksum(std::span<const uint8_t> address_and_data);
// F0 41 10 <model> 12 address data checksum F7.
std::vector<uint8_t> BuildDataSet(uint8_t model, const DataAddress& address, std::span<const uint8_t> data);

// The document's code (the byte of channel 1); codes above 5 count as SOUND_MODULE_OTHER.
SoundModuleCode SongSoundModule(const doc::Document& document);

class MidiSender {
 public:
  MidiSender(MidiDevices& devices, const doc::Document& document);

  // The stream player's key shift, added by SendNoteTransposed.
  void SetGlobalTransposeSource(std::function<int()> source) { global_transpose_ = std::move(source); }

  // Channel 0-15 (others send nothing); values are clamped to 0-127.
  void SendBankMsb(int channel, int value) { SendControl(channel, 0x00, value); }
  void SendBankLsb(int channel, int value) { SendControl(channel, 0x20, value); }
  void SendProgramChange(int channel, int program);
  void SendVolume(int channel, int value) { SendControl(channel, 0x07, value); }
  void SendExpression(int channel, int value) { SendControl(channel, 0x0B, value); }
  void SendPan(int channel, int value) { SendControl(channel, 0x0A, value); }
  void SendHoldPedal(int channel, int value) { SendControl(channel, 0x40, value); }
  void SendReverbSend(int channel, int value) { SendControl(channel, 0x5B, value); }
  void SendChorusSend(int channel, int value) { SendControl(channel, 0x5D, value); }
  void SendPitchBend(int channel, int lsb, int msb);
  void SendResetAllControllers(int channel) { SendControl(channel, 0x79, 0); }

  // Up to three bytes, ended by 0xFF or the span's end, as one short message.
  void SendShortBytes(std::span<const uint8_t> bytes);
  // A note message; on channels other than index 9 the part transposition and the key shift
  // are added to the key (the result clamped to 0-127).
  void SendNoteTransposed(uint8_t status, int key, int velocity);

  // Waits for the gap, sends, stamps the time. Refuses a message longer than kMaxSysExBytes.
  // With a MIDI thread the wait and the send happen there and the result only says that the
  // message was accepted.
  bool SendSysEx(std::span<const uint8_t> bytes);
  // Only for SOUND_MODULE_GS.
  bool SendGsDataSet(const DataAddress& address, uint8_t data);
  bool SendGsDataSetLong(const DataAddress& address, const std::array<uint8_t, 4>& data);
  // Only for SOUND_MODULE_ROLAND16_1 and _2.
  bool SendRoland16DataSet(const DataAddress& address, uint8_t data);

  // A pause between messages, taken where the messages are sent.
  void Pause(uint32_t ms);

  // Sleeps through the clock until SYSEX_GAP_MS have passed since the last system-exclusive
  // message; a clock that reads below the stamp means no wait. Then stamps the time.
  void WaitSysExInterval();

  MidiDevices& devices() { return devices_; }
  const doc::Document& document() const { return document_; }

 private:
  void Short(uint32_t message);
  bool SendSysExNow(std::span<const uint8_t> bytes);
  void SendControl(int channel, uint8_t controller, int value);
  bool SendDataSet(uint8_t model, const DataAddress& address, std::span<const uint8_t> data);

  MidiDevices& devices_;
  const doc::Document& document_;
  std::function<int()> global_transpose_;
  // None before the first message: no wait. Touched only where the messages are sent.
  std::optional<uint32_t> sysex_stamp_;
};

}  // namespace melodar::playback
