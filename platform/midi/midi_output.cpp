/*
 * Passes messages to a port after checking them, one at a time under send_mutex_. Short messages
 * are normalised first, so the port sees a valid status and 7-bit data.
 */
#include "platform/midi/midi_output.h"

#include "platform/midi/midi_message.h"

namespace melodar::platform {

uint32_t NormalizeShort(uint32_t message) {
  const uint8_t status = ShortStatus(message);
  const int len = ShortMessageLength(status);
  // Zero can stand for refusal because an accepted message has a status of at least 80.
  if (len == 0) return 0;
  // For example 7F05C0 becomes 05C0, as a C0 message has one data byte.
  return PackShort(status, len > 1 ? ShortData1(message) : 0, len > 2 ? ShortData2(message) : 0);
}

MidiOutput::MidiOutput(std::unique_ptr<MidiOutPort> port) : port_(std::move(port)) {}

MidiOutput::~MidiOutput() = default;

bool MidiOutput::SendShort(uint32_t message) {
  std::lock_guard lock(send_mutex_);
  return SendShortLocked(message);
}

bool MidiOutput::SendShortLocked(uint32_t message) {
  const uint32_t m = NormalizeShort(message);
  if (m == 0 || !port_) return false;
  return port_->Short(m);
}

bool MidiOutput::SendLong(std::span<const uint8_t> bytes) {
  if (bytes.empty() || bytes[0] < 0x80) return false;
  std::lock_guard lock(send_mutex_);
  return port_ && port_->Long(bytes);
}

}  // namespace melodar::platform
