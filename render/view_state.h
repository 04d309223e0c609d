// The view parameters the whole program shares: document positions, client size, scroll, page
// geometry, pagination, zoom and the scale factors of the layout.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/doc/directory.h"
#include "core/doc/format.h"

namespace melodar::render {

// Pixels from the window's left edge to the paper, then the paper's parts; the same vertically.
struct DrawResumeCache;  // draw_pass.h

// Where the draw pass keeps what it learnt of the layout between paints. A copy of the view
// starts without it: the cache belongs to the view that filled it.
struct DrawResumeSlot {
  DrawResumeSlot() = default;
  DrawResumeSlot(const DrawResumeSlot&) {}
  DrawResumeSlot& operator=(const DrawResumeSlot&) { return *this; }
  friend bool operator==(const DrawResumeSlot&, const DrawResumeSlot&) { return true; }
  std::shared_ptr<DrawResumeCache> cache;
};

struct PageGeometry {
  int32_t outer_gap_x = 0;
  int32_t unprintable_left = 0;
  int32_t printable_width = 0;
  int32_t unprintable_right = 0;
  int32_t outer_gap_y = 0;
  int32_t unprintable_top = 0;
  int32_t printable_height = 0;
  int32_t unprintable_bottom = 0;
  friend bool operator==(const PageGeometry&, const PageGeometry&) = default;
};

// The seven capabilities of the default printer; the defaults are an A4 sheet at 360 dpi.
struct PrinterCaps {
  int32_t horz_res = 2878;
  int32_t vert_res = 4066;
  int32_t log_pixels_y = 360;
  int32_t physical_width = 2976;
  int32_t physical_height = 4209;
  int32_t physical_offset_x = 49;
  int32_t physical_offset_y = 43;
};

inline constexpr uint8_t kLayoutPaged = 0;
inline constexpr uint8_t kLayoutContinuous = 1;

struct ViewState {
  int32_t client_width = 0;
  int32_t client_height = 0;
  int32_t scroll_x = 0;
  int32_t scroll_y = 0;
  PageGeometry page{};
  doc::Pos header_entry = doc::kDirOffset;
  doc::Pos current_part_entry = doc::DirEntryAddress(1, 1, 0);
  doc::Pos current_stream_start = 0;
  int32_t document_width = 0;
  int32_t document_height = 0;
  int32_t widest_fixed_width = 0;
  doc::Pos cursor_event = 0;
  int32_t cursor_system = 0;
  int32_t cursor_x = 0;
  int32_t cursor_y = 0;
  int32_t cursor_view_x = 0;
  int32_t cursor_view_y = 0;
  // Pagination: pages count from 1, systems from 0; end_system is exclusive.
  int32_t current_page = 1;
  int32_t page_count = 1;
  int32_t systems_per_page = 1;
  int32_t first_system = 0;
  int32_t end_system = 1;
  int32_t row_height = 0;
  int32_t system_count = 1;
  int32_t zoom = 1000;  // pixels per 1,000,000 score units
  int32_t page_fit = 1000;
  int32_t measure_justification = 1000;
  int32_t system_justification = 1000;
  int32_t size_per_mille = 1000;
  int32_t margin_dpi = 100;
  // Score units; all margin-scaled except system_gap, which scales with the size.
  int32_t top_margin = 64000;
  int32_t system_gap = 32000;
  int32_t bottom_margin = 64000;
  int32_t left_indent = 32000;
  int32_t right_indent = 32000;
  uint8_t layout_mode = kLayoutPaged;
  uint32_t measures_per_system = 4;
  uint8_t show_part_number = 1;
  uint8_t show_opening_bar = 1;
  uint8_t show_clef = 1;
  uint8_t show_key = 1;
  uint8_t show_time = 1;
  uint8_t part_visibility_on = 0;
  std::array<uint8_t, doc::kPartCount> part_visible{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  uint32_t page_layout = 0;
  uint8_t page_view = 0;
  uint8_t hide_measure_numbers = 0;
  // Set by the view in the compact screen mode; only the plain view honours it.
  uint8_t compact_screen = 0;
  DrawResumeSlot draw_resume{};

  bool Paged() const { return layout_mode != kLayoutContinuous; }
  bool PageLayout() const { return page_layout == 1; }
  friend bool operator==(const ViewState&, const ViewState&) = default;
};

// The zoom of the page view and the size of the plain view by the options' zoom index 0-3.
int32_t PageZoomForIndex(int zoom_index);
int32_t ScreenSizeForIndex(int zoom_index);

}  // namespace melodar::render
