// The staff row under the mouse for note entry. Each distance is converted to pixels on its own,
// as the renderer places the rows, and compared with the click y.
#pragma once

#include <cstdint>
#include <functional>

#include "core/doc/note_fields.h"

namespace melodar::editing {

// ScoreUnits to pixels at the view's zoom.
using UnitsToPixels = std::function<int32_t(int32_t)>;

// Staff steps 50 (below the staff) to 78 (above it); the top line is 68. Rows are 3000 units
// apart, each reaching 1750 units above its line.
uint8_t FiveLineStaffRowFromMouseY(int32_t staff_y, int32_t click_y, const UnitsToPixels& px);
// Steps 66-70 around the one line (68).
uint8_t OneLineStaffRowFromMouseY(int32_t staff_y, int32_t click_y, const UnitsToPixels& px);
// The string line 0x44 (top string) down to 0x3F, 0x40, 0x41 or 0x42 for 6, 5, 4 or 3 strings.
// Any other count is taken as six strings.
uint8_t TabStringFromMouseY(int32_t staff_y, int32_t click_y, int strings, const UnitsToPixels& px);

}  // namespace melodar::editing
