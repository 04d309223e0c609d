// The cursor marker painted after the page: short red bars at the cursor event of the current
// part, by its staff kind.
#pragma once

#include <cstdint>

#include "core/doc/document.h"
#include "platform/gfx/canvas.h"
#include "render/view_state.h"

namespace melodar::render {

// Updates CursorX/Y (unjustified) and CursorViewX/Y (justified, page coordinates) from the
// cursor event of the current part, and draws the marker when it is on the current page.
void DrawStaffCursor(const doc::Document& doc, ViewState& view, platform::Canvas& canvas);

}  // namespace melodar::render
