/*
 * Pins down the byte layout and defaults of the options record, and how MIDI device names and
 * indexes are matched to the devices present. The tests start from a default record, change it
 * through Load or the setters, and read it back through the typed accessors, sometimes also
 * through the raw bytes, so both views have to agree on offsets and byte order. Name comparison
 * and device resolving are driven by tables.
 */
#include "platform/settings/options_record.h"

#include <gtest/gtest.h>

#include <array>

namespace melodar::platform {
namespace {

TEST(OptionsRecordTest, DefaultsAreTheBuiltInRecord) {
  OptionsRecord o;
  EXPECT_EQ(o.Placement().length, 0u);
  EXPECT_EQ(o.MidiInIndex(), 0u);
  EXPECT_EQ(o.MidiOutIndex(), 0u);
  EXPECT_EQ(o.U32(opt::kReserved), 0u);
  EXPECT_EQ(o.InputItemCode(), 0xC0u);
  EXPECT_EQ(o.U32(opt::kAudition), 1u);
  EXPECT_EQ(o.U32(opt::kKeyHoldStep), 1u);
  EXPECT_EQ(o.U32(opt::kLayoutMode), 1u);
  EXPECT_EQ(o.MeasuresPerSystem(), 2u);
  EXPECT_EQ(o.ZoomIndex(), 1u);
  EXPECT_EQ(o.MidiOutName(), "Roland VSC");
  EXPECT_EQ(o.MidiInName(), "Roland Serial MIDI Input");
  EXPECT_EQ(o.U32(opt::kNoteForwarding), 1u);
  // Little endian at the stored offsets, names zero-padded to 32 bytes.
  EXPECT_EQ(o.Bytes()[0x38], 0xC0);
  EXPECT_EQ(o.Bytes()[0x39], 0);
  // "Roland VSC" has 10 characters, so 0x50 + 10 is the first padding byte and 0x6F is the last of
  // the name's 32.
  EXPECT_EQ(o.Bytes()[0x50], 'R');
  EXPECT_EQ(o.Bytes()[0x50 + 10], 0);
  EXPECT_EQ(o.Bytes()[0x6F], 0);
}

TEST(OptionsRecordTest, ShortStoredValueKeepsTheDefaultsBeyondIt) {
  OptionsRecord o;
  // The 0x50 bytes end exactly where the output name begins. Whatever lies below that offset is
  // overwritten, zeros included; the name and the fields after it keep their defaults.
  std::array<uint8_t, 0x50> stored{};
  stored[0x4C] = 2;  // zoom index
  o.Load(stored);
  EXPECT_EQ(o.ZoomIndex(), 2u);
  EXPECT_EQ(o.InputItemCode(), 0u);       // supplied as zero
  EXPECT_EQ(o.MidiOutName(), "Roland VSC");  // not supplied
  EXPECT_EQ(o.U32(opt::kNoteForwarding), 1u);
}

TEST(OptionsRecordTest, LongerStoredValueIsCutAt148Bytes) {
  OptionsRecord o;
  // With all bytes alike, a 32-bit field reads 0x41414141 in either byte order. The value is 400 -
  // 148 = 252 bytes longer than the record.
  std::vector<uint8_t> stored(400, 0x41);
  o.Load(stored);
  EXPECT_EQ(o.U32(opt::kNoteForwarding), 0x41414141u);
}

TEST(OptionsRecordTest, PlacementRoundTripsThroughTheBytes) {
  OptionsRecord o;
  WindowPlacement p;
  p.length = 44;
  p.show_cmd = kShowMaximized;
  p.left = -20;
  p.top = 30;
  p.right = 1000;
  p.bottom = 700;
  o.SetPlacement(p);
  const WindowPlacement q = o.Placement();
  EXPECT_EQ(q.length, 44u);
  EXPECT_EQ(q.show_cmd, kShowMaximized);
  EXPECT_EQ(q.left, -20);
  EXPECT_EQ(q.bottom, 700);
  // -20 is 0xFFFFFFEC in two's complement, so its low byte is 0xEC.
  EXPECT_EQ(o.Bytes()[0x1C], 0xEC);  // left, little endian
  EXPECT_EQ(o.MidiInIndex(), 0u);    // the placement ends before the device indexes
}

// Builds a stored name: at most 32 characters, zero-padded. A name of 32 characters fills the
// field and has no terminator.
std::array<uint8_t, kDeviceNameSize> Field(std::string_view s) {
  std::array<uint8_t, kDeviceNameSize> f{};
  for (size_t i = 0; i < s.size() && i < f.size(); ++i) f[i] = static_cast<uint8_t>(s[i]);
  return f;
}

// A name that is only a prefix of the other must not match, whichever side is the shorter.
TEST(OptionsRecordTest, CompareDeviceName) {
  struct Case {
    std::string_view stored, device;
    bool equal;
  } cases[] = {
      {"Roland VSC", "Roland VSC", true},
      {"Roland VSC", "Roland VSC 2", false},
      {"Roland VSC 2", "Roland VSC", false},
      {"", "", true},
      {"", "x", false},
      // Only 32 bytes count: a longer device name equal in its first 32 matches.
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " / " + std::string(c.device));
    const auto f = Field(c.stored);
    EXPECT_EQ(CompareDeviceName(f, c.device), c.equal);
  }
}

TEST(OptionsRecordTest, ResolveMidiDevices) {
  struct Case {
    const char* what;
    uint32_t index;
    std::string name;
    std::vector<std::string> devices;
    uint32_t want_index;
    std::string want_name;
  } cases[] = {
      {"first start, device installed", 0, "Roland VSC", {"Synth", "Roland VSC"}, 1, "Roland VSC"},
      {"first start, device missing", 0, "Roland VSC", {"Synth", "Other"}, 0, "Synth"},
      {"index still right", 1, "B", {"A", "B"}, 1, "B"},
      {"devices shifted", 1, "B", {"New", "A", "B"}, 2, "B"},
      {"index beyond the devices", 7, "B", {"B"}, 0, "B"},
      {"no devices: unchanged", 3, "Gone", {}, 3, "Gone"},
  };
  // Both directions get the same index, name and device list. In "devices shifted", index 1 now
  // holds "A", so the stored name decides and the index moves to 2. A name found nowhere falls
  // back to device 0 and takes over its name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OptionsRecord o;
    o.SetU32(opt::kMidiOutIndex, c.index);
    o.SetMidiOutName(c.name);
    o.SetU32(opt::kMidiInIndex, c.index);
    o.SetMidiInName(c.name);
    ResolveMidiDevices(o, c.devices, c.devices);
    EXPECT_EQ(o.MidiOutIndex(), c.want_index);
    EXPECT_EQ(o.MidiOutName(), c.want_name);
    EXPECT_EQ(o.MidiInIndex(), c.want_index);
    EXPECT_EQ(o.MidiInName(), c.want_name);
  }
}

TEST(OptionsRecordTest, StoreMidiDeviceNamesOnlyForExistingIndexes) {
  OptionsRecord o;
  o.SetU32(opt::kMidiOutIndex, 1);
  o.SetU32(opt::kMidiInIndex, 5);
  // Output index 1 exists, so its name is stored, cut to 32 bytes (the trailing blank is the
  // 32nd). Input index 5 lies beyond the single device, so the default name stays.
  StoreMidiDeviceNames(o, {"A", "A very long device name that is over thirty-two bytes"}, {"In"});
  EXPECT_EQ(o.MidiOutName(), "A very long device name that is ");
  EXPECT_EQ(o.MidiInName(), "Roland Serial MIDI Input");
}

}  // namespace
}  // namespace melodar::platform
