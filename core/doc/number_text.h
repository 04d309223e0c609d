// Numbers and note names as fixed-width text for the tool windows: ASCII, and full-width
// characters as CP932 bytes (two per character). Each call returns its own text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace melodar::doc {

// A blank, then five digits of |v| with up to four leading zeros blanked; the sign stands
// directly before the first digit shown (in the first place when all five are shown).
std::string FormatSigned(int16_t v);
std::string FormatSignedWide(int16_t v);  // the same in full-width characters (12 bytes)
// Five digits, up to four leading zeros blanked.
std::string FormatUnsigned(uint16_t v);
std::string FormatUnsignedWide(uint16_t v);

// The name of a MIDI key: the pitch-class name, a point and the octave digit ((k div 12) - 1),
// or "-1" for keys 0-11. Nothing for keys outside 0-127.
std::optional<std::string> FormatKeyName(int key);
std::optional<std::string> FormatKeyNameWide(int key);

// Three or five digits without blanking, and with up to two or four leading zeros blanked.
std::string ByteToDigits(uint8_t v);
std::string WordToDigits(uint16_t v);
std::string FormatByteDigits(uint8_t v);
std::string FormatWordDigits(uint16_t v);

// Hexadecimal, high-order digits first, capitals.
char HexDigit(uint8_t v);  // of the low four bits
std::string ByteToHex(uint8_t v);
std::string WordToHex(uint16_t v);
// Write 2, 4 or 8 digits at the start of `out`; false (nothing written) when it is shorter.
bool StoreByteHex(std::span<char> out, uint8_t v);
bool StoreWordHex(std::span<char> out, uint16_t v);
bool StoreDwordHex(std::span<char> out, uint32_t v);

}  // namespace melodar::doc
