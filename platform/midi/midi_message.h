#pragma once
// Plain MIDI messages: a short message is packed little-endian (status in the low byte, then
// data 1 and data 2), as the device layer and the stream event words carry it.

#include <cstdint>
#include <functional>
#include <span>

namespace melodar::platform {

inline constexpr uint32_t PackShort(uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0) {
  return static_cast<uint32_t>(status) | (static_cast<uint32_t>(data1) << 8) | (static_cast<uint32_t>(data2) << 16);
}
inline constexpr uint8_t ShortStatus(uint32_t msg) { return static_cast<uint8_t>(msg & 0xFF); }
inline constexpr uint8_t ShortData1(uint32_t msg) { return static_cast<uint8_t>((msg >> 8) & 0x7F); }
inline constexpr uint8_t ShortData2(uint32_t msg) { return static_cast<uint8_t>((msg >> 16) & 0x7F); }

// Bytes of a message with this status (1-3); 0 for a data byte, F0, F7 and the undefined
// system statuses F4, F5, F9 and FD, which never travel as short messages.
int ShortMessageLength(uint8_t status);

// Splits a long message into its messages: system-exclusive runs from F0 through F7 (an
// unterminated one runs to the end), other statuses become short messages of their length.
// Stray data bytes and incomplete trailing messages are skipped.
void ForEachMessage(std::span<const uint8_t> bytes, const std::function<void(uint32_t)>& on_short,
                    const std::function<void(std::span<const uint8_t>)>& on_sysex);

}  // namespace melodar::platform
