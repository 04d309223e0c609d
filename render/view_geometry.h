// Page geometry, the preview scale of the page view and the recalculation of the whole layout.
#pragma once

#include <cstdint>
#include <functional>

#include "core/doc/document.h"
#include "render/view_settings.h"
#include "render/view_state.h"

namespace melodar::render {

// Printer pixels to page-view pixels, per mille; 1000 when the paper has no size.
int32_t ComputePreviewScale(const ViewState& view, const PrinterCaps& caps, int32_t page_zoom);
inline int32_t PreviewScale(int32_t factor, int32_t v) {
  return static_cast<int32_t>(int64_t{v} * factor / 1000);
}

void LoadPrintViewSettings(ViewState& view, const PrintLayoutSettings& print);
void LoadScreenViewSettings(ViewState& view, const ScreenLayoutSettings& screen, const HeaderSwitches& header,
                            int32_t screen_size);

// Everything the recalculation reads besides the view state.
struct LayoutInputs {
  const doc::Document& doc;
  const ViewSettingsSource& settings;
  const PrinterCaps& printer;
  int32_t page_zoom = 1000;
  int32_t screen_size = 1000;
  // Called whenever the zoom changes, so glyph metrics follow it.
  std::function<void(int32_t zoom)> zoom_changed;
};

// The preview factor in force after the last recalculation of the page view.
struct RecalcResult {
  int32_t preview_scale = 1000;
};
RecalcResult RecalcLayout(ViewState& view, const LayoutInputs& in);

// The printer pass alone: pagination at printer resolution, no window geometry.
void ApplyPrinterGeometry(ViewState& view, const PrinterCaps& caps);

}  // namespace melodar::render
