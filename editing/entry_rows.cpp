/*
 * Turns a click's y into a staff step or string line by scanning rows from the lowest upward and
 * taking the first whose upper reach lies at or above the click. A click below the staff thus gets
 * the lowest row, and one above the last row the highest.
 */
#include "editing/entry_rows.h"

namespace melodar::editing {
namespace {

// Signed: a row above the top of the document must still count as above the click.
bool AtOrBelow(int32_t staff_y, int32_t click_y, int32_t v, int32_t reach, const UnitsToPixels& px) {
  return int64_t{click_y} >= int64_t{staff_y} + px(v) - px(reach);
}

// Reaches overlap by 500 units, where the lower row wins. With one unit to the pixel and staff_y
// 0, click 1500 passes 3000 - 1750 = 1250, giving step 50 + 17 = 67.
uint8_t StepRow(int32_t staff_y, int32_t click_y, int32_t lowest_v, int32_t highest_v, uint8_t lowest_step,
                const UnitsToPixels& px) {
  for (int32_t v = lowest_v; v >= highest_v; v -= 3000)
    if (AtOrBelow(staff_y, click_y, v, 1750, px)) return static_cast<uint8_t>(lowest_step + (lowest_v - v) / 3000);
  return static_cast<uint8_t>(lowest_step + (lowest_v - highest_v) / 3000);
}

}  // namespace

uint8_t FiveLineStaffRowFromMouseY(int32_t staff_y, int32_t click_y, const UnitsToPixels& px) {
  return StepRow(staff_y, click_y, 54000, -30000, 50, px);
}

uint8_t OneLineStaffRowFromMouseY(int32_t staff_y, int32_t click_y, const UnitsToPixels& px) {
  return StepRow(staff_y, click_y, 6000, -6000, 66, px);
}

uint8_t TabStringFromMouseY(int32_t staff_y, int32_t click_y, int strings, const UnitsToPixels& px) {
  if (strings < 3 || strings > 6) strings = 6;
  constexpr uint8_t kTopString = 0x44;
  // Four strings give 0x41, starting at 24000 units.
  const uint8_t lowest = static_cast<uint8_t>(kTopString + 1 - strings);
  const int32_t lowest_v = 8000 * (strings - 1);
  for (int32_t v = lowest_v, line = lowest; line <= kTopString; v -= 8000, ++line)
    if (AtOrBelow(staff_y, click_y, v, 4250, px)) return static_cast<uint8_t>(line);
  return kTopString;
}

}  // namespace melodar::editing
