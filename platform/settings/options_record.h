// The program's own settings (window placement, MIDI devices, zoom, switches): one 148-byte
// little-endian record, kept byte for byte as it is stored.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace melodar::platform {

inline constexpr size_t kOptionsRecordSize = 148;
inline constexpr size_t kDeviceNameSize = 32;

// Byte offsets of the fields.
namespace opt {
inline constexpr size_t kPlacement = 0x00;  // 44 bytes; length field 0 = none stored
inline constexpr size_t kPlacementSize = 44;
inline constexpr size_t kMidiInIndex = 0x2C;
inline constexpr size_t kMidiOutIndex = 0x30;
inline constexpr size_t kReserved = 0x34;
inline constexpr size_t kInputItemCode = 0x38;
inline constexpr size_t kAudition = 0x3C;
inline constexpr size_t kKeyHoldStep = 0x40;
inline constexpr size_t kLayoutMode = 0x44;
inline constexpr size_t kMeasuresPerSystem = 0x48;
inline constexpr size_t kZoomIndex = 0x4C;
inline constexpr size_t kMidiOutName = 0x50;
inline constexpr size_t kMidiInName = 0x70;
inline constexpr size_t kNoteForwarding = 0x90;
}  // namespace opt

inline constexpr uint32_t kInputItemCursor = 0xC0;
inline constexpr uint32_t kInputItemText = 0x88;

// The frame's placement inside the record: the length field, the show state and the normal
// rectangle (left, top, right, bottom) at the offsets the 44-byte placement record uses.
struct WindowPlacement {
  uint32_t length = 0;
  uint32_t flags = 0;
  uint32_t show_cmd = 0;
  int32_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
inline constexpr uint32_t kShowNormal = 1;
inline constexpr uint32_t kShowMinimized = 2;
inline constexpr uint32_t kShowMaximized = 3;

class OptionsRecord {
 public:
  OptionsRecord();  // the built-in defaults

  std::span<uint8_t, kOptionsRecordSize> Bytes() { return bytes_; }
  std::span<const uint8_t, kOptionsRecordSize> Bytes() const { return bytes_; }
  // Takes at most 148 bytes; the fields a shorter source does not reach keep their values.
  void Load(std::span<const uint8_t> stored);

  uint32_t U32(size_t offset) const;
  void SetU32(size_t offset, uint32_t value);

  uint32_t MidiInIndex() const { return U32(opt::kMidiInIndex); }
  uint32_t MidiOutIndex() const { return U32(opt::kMidiOutIndex); }
  uint32_t InputItemCode() const { return U32(opt::kInputItemCode); }
  bool Audition() const { return U32(opt::kAudition) != 0; }
  uint8_t LayoutMode() const { return bytes_[opt::kLayoutMode]; }
  uint32_t MeasuresPerSystem() const { return U32(opt::kMeasuresPerSystem); }
  uint32_t ZoomIndex() const { return U32(opt::kZoomIndex); }
  bool NoteForwarding() const { return U32(opt::kNoteForwarding) != 0; }
  void SetZoomIndex(uint32_t i) { SetU32(opt::kZoomIndex, i); }

  WindowPlacement Placement() const;
  void SetPlacement(const WindowPlacement& p);

  // The 32-byte device name fields, up to their first zero.
  std::string MidiOutName() const { return Name(opt::kMidiOutName); }
  std::string MidiInName() const { return Name(opt::kMidiInName); }
  void SetMidiOutName(std::string_view n) { SetName(opt::kMidiOutName, n); }
  void SetMidiInName(std::string_view n) { SetName(opt::kMidiInName, n); }

 private:
  std::string Name(size_t offset) const;
  void SetName(size_t offset, std::string_view name);
  std::array<uint8_t, kOptionsRecordSize> bytes_{};
};

// Equal when all 32 bytes match or both names end at the same place.
bool CompareDeviceName(std::span<const uint8_t, kDeviceNameSize> stored, std::string_view device);

// Keeps the stored index when the device there carries the stored name; otherwise the first
// device with that name; otherwise device 0, whose name is stored. No devices: unchanged.
void ResolveMidiDevices(OptionsRecord& options, const std::vector<std::string>& outputs,
                        const std::vector<std::string>& inputs);
// The names of the devices at the stored indexes go into the record (when those exist).
void StoreMidiDeviceNames(OptionsRecord& options, const std::vector<std::string>& outputs,
                          const std::vector<std::string>& inputs);

}  // namespace melodar::platform
