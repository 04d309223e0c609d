// The settings file and the options record in it: any text parses as settings or is refused,
// what parses formats and parses back the same, and any stored record loads.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings/options_record.h"
#include "platform/settings/settings_file.h"

namespace {

using namespace melodar::platform;

// Traps in every build, whereas assert vanishes under NDEBUG, so a broken rule always ends the
// run.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void FuzzRecord(std::span<const uint8_t> stored) {
  OptionsRecord r;
  r.Load(stored);
  // The stored bytes may be shorter or longer than the record, so only the common prefix has to
  // survive the load.
  const std::size_t n = std::min(stored.size(), kOptionsRecordSize);
  Check(std::equal(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(n), r.Bytes().begin()));
  const WindowPlacement p = r.Placement();
  r.SetPlacement(p);
  Check(r.MidiOutName().size() <= kDeviceNameSize && r.MidiInName().size() <= kDeviceNameSize);
  // The record's own output name comes first, so a match exists even when that name is arbitrary
  // bytes.
  const std::vector<std::string> devices = {r.MidiOutName(), "", "Device"};
  ResolveMidiDevices(r, devices, {r.MidiInName()});
  // Resolving must leave both indexes inside their lists: 0 to 2 for output and exactly 0 for
  // input.
  Check(r.MidiOutIndex() < devices.size() && r.MidiInIndex() < 1);
  StoreMidiDeviceNames(r, devices, {});
  (void)CompareDeviceName(std::span<const uint8_t, kDeviceNameSize>(r.Bytes().subspan(opt::kMidiInName, kDeviceNameSize)),
                          r.MidiOutName());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto values = ParseSettings(text)) {
    // Compares parsed values, not text, so formatting may differ from the input.
    const auto again = ParseSettings(FormatSettings(*values));
    Check(again.has_value() && *again == *values);
    if (auto it = values->find(kOptionsValueName); it != values->end()) FuzzRecord(it->second);
  }
  // The raw input is also loaded as a record, so the loader is exercised even when the text is
  // refused.
  FuzzRecord({data, size});
  return 0;
}
