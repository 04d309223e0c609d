// The song header (the section of head entry 0): key, time, tempo, tuning, volume, channel set-up,
// percussion key map, transposition codes and the sound-module code.
#pragma once

#include <cstdint>

#include "core/doc/document.h"

namespace melodar::doc {

// Field offsets inside the song header.
namespace sh {
inline constexpr uint32_t kKeyKind = 0x000;
inline constexpr uint32_t kKeyCount = 0x001;
inline constexpr uint32_t kTimeNumerator = 0x002;
inline constexpr uint32_t kTimeDenominator = 0x003;
inline constexpr uint32_t kTempo = 0x004;
inline constexpr uint32_t kTempoBeat = 0x005;
inline constexpr uint32_t kMeasureCount = 0x006;
inline constexpr uint32_t kMarksLeavePlayback = 0x00B;
inline constexpr uint32_t kMeasureNumberOffset = 0x00E;
inline constexpr uint32_t kMasterTune = 0x010;
inline constexpr uint32_t kMasterVolume = 0x012;
inline constexpr uint32_t kKeyShift = 0x013;
inline constexpr uint32_t kReverbType = 0x015;
inline constexpr uint32_t kChorusType = 0x016;
inline constexpr uint32_t kChannelStaffSetup = 0x020;  // 8 bytes per channel
inline constexpr uint32_t kChannelSetup = 0x0A0;       // 8 bytes per channel
inline constexpr uint32_t kPercussionKeyMap = 0x120;   // 4 rows of 128
inline constexpr uint32_t kTransposeCodes = 0x320;
inline constexpr uint32_t kSoundModule = 0x330;
}  // namespace sh

// ChannelSetup fields (+0 .. +7).
inline constexpr uint32_t kSetupFlags = 0, kSetupProgram = 1, kSetupBankMsb = 2, kSetupBankLsb = 3,
                          kSetupVolume = 4, kSetupPan = 5, kSetupReverb = 6, kSetupChorus = 7;
inline constexpr uint8_t CHANNEL_HAS_NOTES = 0x01;
inline constexpr uint8_t CHANNEL_HAS_EVENTS = 0x02;
inline constexpr uint8_t CHANNEL_DRUMS_MAPPED = 0x04;

// Semitones of each transposition code (only the low four bits of the byte count).
int TransposeSemitones(uint8_t code);

// Reads the song header of a document, found through head entry 0. Every read is checked
// against the image; a field outside it reads 0.
class SongHeader {
 public:
  explicit SongHeader(const Document& doc);
  Pos base() const { return base_; }

  uint8_t Byte(uint32_t offset) const { return doc_->U8(uint64_t{base_} + offset); }
  uint16_t Word(uint32_t offset) const { return doc_->U16(uint64_t{base_} + offset); }

  uint8_t KeyKind() const { return Byte(sh::kKeyKind); }
  uint8_t KeyCount() const { return Byte(sh::kKeyCount); }
  uint8_t TimeNumerator() const { return Byte(sh::kTimeNumerator); }
  uint8_t TimeDenominator() const { return Byte(sh::kTimeDenominator); }
  uint8_t Tempo() const { return Byte(sh::kTempo); }
  uint8_t TempoBeat() const { return Byte(sh::kTempoBeat); }
  uint16_t MeasureCount() const { return Word(sh::kMeasureCount); }
  bool MarksLeavePlayback() const { return Byte(sh::kMarksLeavePlayback) == 1; }
  uint8_t MeasureNumberOffset() const { return Byte(sh::kMeasureNumberOffset); }
  uint16_t MasterTune() const { return Word(sh::kMasterTune); }
  uint8_t MasterVolume() const { return Byte(sh::kMasterVolume); }
  int KeyShift() const { return static_cast<int>(Byte(sh::kKeyShift)) - 0x40; }
  uint8_t ReverbType() const { return Byte(sh::kReverbType); }
  uint8_t ChorusType() const { return Byte(sh::kChorusType); }

  // Channels are 1-16.
  uint8_t InstrumentType(int channel) const { return Byte(StaffSetup(channel)); }
  uint16_t Gate(int channel) const { return Word(StaffSetup(channel) + 2); }
  uint8_t Setup(int channel, uint32_t field) const { return Byte(ChannelSetupOffset(channel) + field); }
  uint8_t PercussionKey(int row, int written_pitch) const;
  uint8_t TransposeCode(int channel) const { return Byte(sh::kTransposeCodes + Index(channel)); }
  int TransposeFor(int channel) const { return TransposeSemitones(TransposeCode(channel)); }
  uint8_t SoundModule() const { return Byte(sh::kSoundModule); }

  static uint32_t StaffSetup(int channel) { return sh::kChannelStaffSetup + 8 * Index(channel); }
  static uint32_t ChannelSetupOffset(int channel) { return sh::kChannelSetup + 8 * Index(channel); }

 private:
  static uint32_t Index(int channel) { return channel < 1 ? 0u : channel > 16 ? 15u : static_cast<uint32_t>(channel - 1); }
  const Document* doc_;
  Pos base_;
};

}  // namespace melodar::doc
