/*
 * Builds channel messages and Roland data sets and hands them to MidiDevices::Run, which keeps
 * them in order whether or not a worker is attached. Values are clamped to seven bits for channel
 * messages, and messages for a channel outside 0 to 15 are dropped. System exclusives also pass
 * through a wait that keeps a minimum gap between them. The model-specific senders first check the
 * sound module named in the song header.
 */
#include "playback/midi_output.h"

#include <algorithm>

#include "core/doc/song_header.h"
#include "platform/midi/midi_message.h"

namespace melodar::playback {

namespace {
constexpr uint8_t kModelGs = 0x42;
constexpr uint8_t kModelRoland16 = 0x16;

uint8_t Clamp7(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 127)); }
bool ValidChannel(int channel) { return channel >= 0 && channel <= 15; }
}  // namespace

// Address, data and checksum together add up to a multiple of 128: 40 00 7F 00 sums to 0xBF, which
// gives 0x41.
uint8_t RolandChecksum(std::span<const uint8_t> address_and_data) {
  unsigned sum = 0;
  for (uint8_t b : address_and_data) sum += b;
  return static_cast<uint8_t>((0u - sum) & 0x7F);
}

// Data bytes are cut to seven bits, since a set top bit would be read as a status byte inside the
// message. The address is used as given.
std::vector<uint8_t> BuildDataSet(uint8_t model, const DataAddress& address, std::span<const uint8_t> data) {
  std::vector<uint8_t> body(address.begin(), address.end());
  for (uint8_t d : data) body.push_back(d & 0x7F);
  // Appended byte by byte: GCC 12 at -O2 warns falsely about an insert of the range here.
  std::vector<uint8_t> msg = {0xF0, 0x41, 0x10, model, 0x12};
  msg.reserve(msg.size() + body.size() + 2);
  for (uint8_t b : body) msg.push_back(b);
  // The checksum covers address and data only, so it is taken before the header bytes could be
  // mixed in.
  msg.push_back(RolandChecksum(body));
  msg.push_back(0xF7);
  return msg;
}

SoundModuleCode SongSoundModule(const doc::Document& document) {
  const uint8_t code = doc::SongHeader(document).SoundModule();
  return code <= SOUND_MODULE_XG ? static_cast<SoundModuleCode>(code) : SOUND_MODULE_OTHER;
}

MidiSender::MidiSender(MidiDevices& devices, const doc::Document& document) : devices_(devices), document_(document) {}

void MidiSender::Short(uint32_t message) {
  // Captures the device pointer and not this, so a queued job does not need the sender to exist
  // any more, only the devices.
  devices_.Run([devices = &devices_, message] { devices->SendShort(message); });
}

void MidiSender::SendControl(int channel, uint8_t controller, int value) {
  if (!ValidChannel(channel)) return;
  Short(platform::PackShort(static_cast<uint8_t>(0xB0 | channel), controller, Clamp7(value)));
}

void MidiSender::SendProgramChange(int channel, int program) {
  if (!ValidChannel(channel)) return;
  Short(platform::PackShort(static_cast<uint8_t>(0xC0 | channel), Clamp7(program)));
}

// The two halves are seven bits each, low half first; lsb 0 with msb 64 is the centre.
void MidiSender::SendPitchBend(int channel, int lsb, int msb) {
  if (!ValidChannel(channel)) return;
  Short(platform::PackShort(static_cast<uint8_t>(0xE0 | channel), Clamp7(lsb), Clamp7(msb)));
}

void MidiSender::SendShortBytes(std::span<const uint8_t> bytes) {
  uint32_t message = 0;
  // The first byte goes lowest and 0xFF ends a shorter message: C0 05 FF becomes 0x05C0.
  for (size_t i = 0; i < bytes.size() && i < 3 && bytes[i] != 0xFF; ++i) message |= uint32_t{bytes[i]} << (8 * i);
  Short(message);
}

// Queued like a message, so the pause falls between the sends around it; without a worker it
// blocks the caller.
void MidiSender::Pause(uint32_t ms) {
  devices_.Run([devices = &devices_, ms] { devices->clock().SleepMs(ms); });
}

void MidiSender::SendNoteTransposed(uint8_t status, int key, int velocity) {
  if (status < 0x80 || status >= 0xF0) return;
  const int channel = status & 0x0F;
  // Channel 9, counted from 0, is the percussion channel, where keys select instruments, so it is
  // not transposed. TransposeFor counts channels from 1. Both shifts are added before clamping:
  // key 120 raised by 12 is sent as 127.
  if (channel != 9) {
    key += doc::SongHeader(document_).TransposeFor(channel + 1);
    if (global_transpose_) key += global_transpose_();
  }
  Short(platform::PackShort(status, Clamp7(key), Clamp7(velocity)));
}

void MidiSender::WaitSysExInterval() {
  platform::Clock& clock = devices_.clock();
  if (sysex_stamp_) {
    const uint32_t now = clock.NowMs();
    // Sleeps only for the rest of the gap. A clock that reads below the stamp skips the wait, as
    // the subtraction would wrap.
    if (now >= *sysex_stamp_ && now - *sysex_stamp_ < SYSEX_GAP_MS) clock.SleepMs(SYSEX_GAP_MS - (now - *sysex_stamp_));
  }
  sysex_stamp_ = clock.NowMs();
}

bool MidiSender::SendSysExNow(std::span<const uint8_t> bytes) {
  if (!devices_.IsOutputOpen()) return false;
  WaitSysExInterval();
  const bool sent = devices_.SendLong(bytes);
  // Stamped again after sending, so the gap counts from the end of a long transfer and not from
  // its start.
  sysex_stamp_ = devices_.clock().NowMs();
  return sent;
}

// Without a worker the result is that of the device; with one, true means only that the message
// was queued. The queued job owns a copy of the bytes, because the caller's span may be gone by
// then, and uses this, so the sender must outlive it.
bool MidiSender::SendSysEx(std::span<const uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > kMaxSysExBytes) return false;
  if (!devices_.deferred()) return SendSysExNow(bytes);
  // The wait for the gap happens on the MIDI thread, whose order keeps the gap between messages.
  devices_.Run([this, message = std::vector<uint8_t>(bytes.begin(), bytes.end())] { SendSysExNow(message); });
  return true;
}

bool MidiSender::SendDataSet(uint8_t model, const DataAddress& address, std::span<const uint8_t> data) {
  const auto msg = BuildDataSet(model, address, data);
  return SendSysEx(msg);
}

// The module is checked at call time, on the caller's thread. The span over the parameter is
// enough because BuildDataSet copies the byte before anything is queued.
bool MidiSender::SendGsDataSet(const DataAddress& address, uint8_t data) {
  if (SongSoundModule(document_) != SOUND_MODULE_GS) return false;
  return SendDataSet(kModelGs, address, std::span(&data, 1));
}

bool MidiSender::SendGsDataSetLong(const DataAddress& address, const std::array<uint8_t, 4>& data) {
  if (SongSoundModule(document_) != SOUND_MODULE_GS) return false;
  return SendDataSet(kModelGs, address, data);
}

bool MidiSender::SendRoland16DataSet(const DataAddress& address, uint8_t data) {
  const SoundModuleCode code = SongSoundModule(document_);
  if (code != SOUND_MODULE_ROLAND16_1 && code != SOUND_MODULE_ROLAND16_2) return false;
  return SendDataSet(kModelRoland16, address, std::span(&data, 1));
}

}  // namespace melodar::playback
