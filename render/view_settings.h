// The settings the renderer reads: the print layout, the screen view and the screen header
// switches. The settings store implements the source; the renderer never depends on it.
#pragma once

#include <array>
#include <cstdint>

#include "core/doc/format.h"

namespace melodar::render {

// Switch bytes: 0 = printed, 1 = omitted.
struct PrintLayoutSettings {
  std::array<uint8_t, doc::kPartCount> part_flags{1, 1, 0, 1};
  uint8_t first_page = 1;
  uint8_t last_page = 5;
  uint8_t title_switch = 0;
  uint8_t part_number_switch = 1;
  uint8_t page_number_switch = 0;
  uint8_t measure_number_switch = 1;
  uint8_t size_index = 3;
  uint32_t measures_per_system = 4;
  uint8_t systems_mode = 0;  // 0 automatic, 1 fixed count
  uint32_t systems_per_page = 2;
};

struct ScreenLayoutSettings {
  uint8_t visibility_on = 1;
  std::array<uint8_t, doc::kPartCount> part_flags{1, 1, 0, 1, 1, 1, 1, 1, 1, 1};
  uint8_t layout_mode = 1;
  uint32_t measures_per_system = 2;
};

struct HeaderSwitches {
  uint8_t part_number = 0;             // 0 = shown
  uint8_t measure_numbers_hidden = 0;  // 1 = hidden
  uint8_t measure_number_placement = 1;  // 1 near, else far
  uint8_t clef_key_time = 0;           // 0 = shown
  uint8_t spare = 1;
  friend constexpr bool operator==(const HeaderSwitches&, const HeaderSwitches&) = default;
};

class ViewSettingsSource {
 public:
  virtual ~ViewSettingsSource() = default;
  virtual PrintLayoutSettings Print() const = 0;
  virtual ScreenLayoutSettings Screen() const = 0;
  virtual HeaderSwitches Header() const = 0;
};

// Plain values, for tools and tests that have no settings store.
class FixedViewSettings final : public ViewSettingsSource {
 public:
  PrintLayoutSettings print{};
  ScreenLayoutSettings screen{};
  HeaderSwitches header{};
  PrintLayoutSettings Print() const override { return print; }
  ScreenLayoutSettings Screen() const override { return screen; }
  HeaderSwitches Header() const override { return header; }
};

// The notation size of a print size index 0-6; any other index is 200 %.
int32_t PrintSizePerMille(uint8_t size_index);

}  // namespace melodar::render
