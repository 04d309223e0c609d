/*
 * Keeps the settings as one raw byte array and reaches each field by its offset. Integers are put
 * together byte by byte, so the result does not depend on the machine's byte order. Construction
 * writes the defaults, Load lays stored bytes over them, and the accessors read the outcome. A
 * MIDI device is held twice, as index and name: resolving corrects the index by the name against a
 * device list, and storing refreshes the name from the index.
 */
#include "platform/settings/options_record.h"

#include <algorithm>
#include <cstring>

namespace melodar::platform {
namespace {

struct DefaultU32 {
  size_t offset;
  uint32_t value;
};
// Fields not listed here, such as the device indexes and the placement, start at zero because
// bytes_ is zero-initialized.
constexpr DefaultU32 kDefaults[] = {
    {opt::kInputItemCode, kInputItemCursor}, {opt::kAudition, 1},  {opt::kKeyHoldStep, 1},
    {opt::kLayoutMode, 1},                   {opt::kMeasuresPerSystem, 2}, {opt::kZoomIndex, 1},
    {opt::kNoteForwarding, 1},
};
constexpr std::string_view kDefaultOutName = "Roland VSC";
constexpr std::string_view kDefaultInName = "Roland Serial MIDI Input";

// Placement fields in record order, each 4 bytes.
constexpr size_t kPlacementFields = opt::kPlacementSize / 4;

std::span<const uint8_t, kDeviceNameSize> NameField(const OptionsRecord& o, size_t offset) {
  return o.Bytes().subspan(offset).first<kDeviceNameSize>();
}

// With devices A and B, index 0 and stored name B, the check at index 0 fails, the search finds B
// and the index becomes 1.
void ResolveOne(OptionsRecord& o, size_t index_offset, size_t name_offset, const std::vector<std::string>& names) {
  if (names.empty()) return;
  const uint32_t index = o.U32(index_offset);
  const auto stored = NameField(o, name_offset);
  // The stored index goes first so that a choice between two devices of the same name survives:
  // with X and X, index 1 stays 1. The range test must precede names[index].
  if (index < names.size() && CompareDeviceName(stored, names[index])) return;
  for (size_t i = 0; i < names.size(); ++i) {
    if (CompareDeviceName(stored, names[i])) {
      o.SetU32(index_offset, static_cast<uint32_t>(i));
      return;
    }
  }
  o.SetU32(index_offset, 0);
  if (name_offset == opt::kMidiOutName) o.SetMidiOutName(names[0]);
  else o.SetMidiInName(names[0]);
}

// An index outside the list leaves the old name in place, so a later resolve can still find that
// device by name.
void StoreOne(OptionsRecord& o, size_t index_offset, size_t name_offset, const std::vector<std::string>& names) {
  const uint32_t index = o.U32(index_offset);
  if (names.empty() || index >= names.size()) return;
  if (name_offset == opt::kMidiOutName) o.SetMidiOutName(names[index]);
  else o.SetMidiInName(names[index]);
}

}  // namespace

OptionsRecord::OptionsRecord() {
  for (const auto& d : kDefaults) SetU32(d.offset, d.value);
  SetMidiOutName(kDefaultOutName);
  SetMidiInName(kDefaultInName);
}

void OptionsRecord::Load(std::span<const uint8_t> stored) {
  // A 144-byte source, for example, leaves the last field, kNoteForwarding at 0x90, at its default
  // of 1.
  const size_t n = std::min(stored.size(), bytes_.size());
  std::copy_n(stored.begin(), n, bytes_.begin());
}

uint32_t OptionsRecord::U32(size_t offset) const {
  // The last offset that fits is 144; beyond it reads give 0 and SetU32 writes nothing.
  if (offset + 4 > bytes_.size()) return 0;
  return uint32_t{bytes_[offset]} | uint32_t{bytes_[offset + 1]} << 8 | uint32_t{bytes_[offset + 2]} << 16 |
         uint32_t{bytes_[offset + 3]} << 24;
}

void OptionsRecord::SetU32(size_t offset, uint32_t value) {
  if (offset + 4 > bytes_.size()) return;
  // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The order of f must match SetPlacement. Coordinates pass through uint32_t unchanged in their
// bits, so -8 is stored as 0xFFFFFFF8 and reads back as -8.
WindowPlacement OptionsRecord::Placement() const {
  uint32_t f[kPlacementFields];
  for (size_t i = 0; i < kPlacementFields; ++i) f[i] = U32(opt::kPlacement + 4 * i);
  WindowPlacement p;
  p.length = f[0];
  p.flags = f[1];
  p.show_cmd = f[2];
  p.min_x = static_cast<int32_t>(f[3]);
  p.min_y = static_cast<int32_t>(f[4]);
  p.max_x = static_cast<int32_t>(f[5]);
  p.max_y = static_cast<int32_t>(f[6]);
  p.left = static_cast<int32_t>(f[7]);
  p.top = static_cast<int32_t>(f[8]);
  p.right = static_cast<int32_t>(f[9]);
  p.bottom = static_cast<int32_t>(f[10]);
  return p;
}

void OptionsRecord::SetPlacement(const WindowPlacement& p) {
  const uint32_t f[kPlacementFields] = {p.length,
                                        p.flags,
                                        p.show_cmd,
                                        static_cast<uint32_t>(p.min_x),
                                        static_cast<uint32_t>(p.min_y),
                                        static_cast<uint32_t>(p.max_x),
                                        static_cast<uint32_t>(p.max_y),
                                        static_cast<uint32_t>(p.left),
                                        static_cast<uint32_t>(p.top),
                                        static_cast<uint32_t>(p.right),
                                        static_cast<uint32_t>(p.bottom)};
  for (size_t i = 0; i < kPlacementFields; ++i) SetU32(opt::kPlacement + 4 * i, f[i]);
}

std::string OptionsRecord::Name(size_t offset) const {
  const auto field = NameField(*this, offset);
  const auto end = std::find(field.begin(), field.end(), uint8_t{0});
  return std::string(field.begin(), end);
}

void OptionsRecord::SetName(size_t offset, std::string_view name) {
  // Clearing the field first keeps the tail of a longer old name from showing after a shorter new
  // one. A name of 32 bytes or more fills the field and leaves no zero, which Name allows for by
  // stopping at the field's end.
  std::fill_n(bytes_.begin() + offset, kDeviceNameSize, uint8_t{0});
  const size_t n = std::min(name.size(), kDeviceNameSize);
  std::memcpy(bytes_.data() + offset, name.data(), n);
}

bool CompareDeviceName(std::span<const uint8_t, kDeviceNameSize> stored, std::string_view device) {
  for (size_t i = 0; i < kDeviceNameSize; ++i) {
    // Past its end the device name counts as zeros, like the padding SetName writes.
    const uint8_t d = i < device.size() ? static_cast<uint8_t>(device[i]) : 0;
    if (stored[i] != d) return false;
    if (stored[i] == 0) return true;
  }
  // No zero in 32 equal bytes: a longer device name still matches, because SetName would have cut
  // it at the same place.
  return true;
}

void ResolveMidiDevices(OptionsRecord& options, const std::vector<std::string>& outputs,
                        const std::vector<std::string>& inputs) {
  ResolveOne(options, opt::kMidiOutIndex, opt::kMidiOutName, outputs);
  ResolveOne(options, opt::kMidiInIndex, opt::kMidiInName, inputs);
}

void StoreMidiDeviceNames(OptionsRecord& options, const std::vector<std::string>& outputs,
                          const std::vector<std::string>& inputs) {
  StoreOne(options, opt::kMidiOutIndex, opt::kMidiOutName, outputs);
  StoreOne(options, opt::kMidiInIndex, opt::kMidiInName, inputs);
}

}  // namespace melodar::platform
