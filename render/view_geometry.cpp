/*
 * Fills the view state with the scale factors, margins and page rectangle that the layout works
 * from. RecalcLayout drives it along one of two paths. The page view first takes on the printer's
 * resolution and paginates there, then replaces resolution, zoom and page rectangle with values
 * scaled to the window. The plain view works at 100 dots per inch and treats the client area as
 * its page. On both paths the settings are loaded before the zoom, which is derived from
 * size_per_mille.
 */
#include "render/view_geometry.h"

#include "render/pagination.h"
#include "render/units.h"

namespace melodar::render {

int32_t PageZoomForIndex(int zoom_index) {
  static constexpr int32_t kPageZoom[] = {500, 1000, 2000, 4000};
  return zoom_index >= 0 && zoom_index < 4 ? kPageZoom[zoom_index] : 1000;
}

// Same fallback as PageZoomForIndex, but index 3 gives 3000 here and not 4000.
int32_t ScreenSizeForIndex(int zoom_index) {
  static constexpr int32_t kScreenSize[] = {500, 1000, 2000, 3000};
  return zoom_index >= 0 && zoom_index < 4 ? kScreenSize[zoom_index] : 1000;
}

int32_t PrintSizePerMille(uint8_t size_index) {
  static constexpr int32_t kSizes[] = {500, 750, 875, 1000, 1250, 1500, 2000};
  return size_index < 7 ? kSizes[size_index] : 2000;
}

// Fits the paper plus 32 pixels into the client width, multiplied by the page zoom; 500 instead
// fits the whole sheet, so the height limits it too. With a 1024 x 768 client and the default
// caps, zoom 1000 gives 992000 / 2976 = 333, and 500 gives min(333, 736000 / 4209 = 174) = 174.
int32_t ComputePreviewScale(const ViewState& view, const PrinterCaps& caps, int32_t page_zoom) {
  int64_t w = view.client_width;
  if (page_zoom != 500) w = w * page_zoom / 1000;
  if (w < 100) w = 100;  // also a negative size: the scale never turns negative
  // A printer that reports no paper size leaves the scale at 1:1 rather than dividing by 0.
  int64_t factor = caps.physical_width > 0 ? (w - 32) * 1000 / caps.physical_width : 1000;
  if (page_zoom == 500 && caps.physical_height > 0) {
    int64_t h = view.client_height;
    if (h < 100) h = 100;
    const int64_t hf = (h - 32) * 1000 / caps.physical_height;
    if (hf < factor) factor = hf;
  }
  // A very large paper can truncate the factor to 0, which would collapse the page, so 1 is the
  // floor.
  return factor > 0 ? static_cast<int32_t>(factor) : 1;
}

void LoadPrintViewSettings(ViewState& view, const PrintLayoutSettings& print) {
  view.part_visibility_on = 1;
  view.part_visible = print.part_flags;
  view.hide_measure_numbers = print.measure_number_switch;
  view.size_per_mille = PrintSizePerMille(print.size_index);
  // The switch byte means "omitted" and the view field means "shown", so the value is inverted;
  // the measure number switch above already has the sense of its field.
  view.show_part_number = print.part_number_switch ? 0 : 1;
  view.show_opening_bar = view.show_clef = view.show_key = 1;
  view.show_time = 0;
  view.layout_mode = kLayoutPaged;
  view.measures_per_system = print.measures_per_system;
}

void LoadScreenViewSettings(ViewState& view, const ScreenLayoutSettings& screen, const HeaderSwitches& header,
                            int32_t screen_size) {
  view.part_visibility_on = screen.visibility_on;
  view.part_visible = screen.part_flags;
  view.hide_measure_numbers = header.measure_numbers_hidden;
  view.size_per_mille = screen_size;
  view.show_part_number = header.part_number ? 0 : 1;
  view.show_opening_bar = 1;
  // One header switch governs clef, key and time together.
  const uint8_t ckt = header.clef_key_time ? 0 : 1;
  view.show_clef = view.show_key = view.show_time = ckt;
  view.layout_mode = screen.layout_mode;
  view.measures_per_system = screen.measures_per_system;
}

void ApplyPrinterGeometry(ViewState& view, const PrinterCaps& caps) {
  view.margin_dpi = caps.log_pixels_y;
  // Needs size_per_mille to be loaded already. At 360 dpi and size 1000 the zoom is 360 * 1000 /
  // 100 = 3600 pixels per 1,000,000 units, which is ten inches.
  view.zoom = MulDiv(caps.log_pixels_y, view.size_per_mille, 100);
  view.page = PageGeometry{};
  view.page.printable_width = caps.horz_res;
  view.page.printable_height = caps.vert_res;
}

namespace {

void SetPageMargins(ViewState& view) {
  view.top_margin = 64000;
  view.system_gap = 32000;
  view.bottom_margin = 64000;
  view.left_indent = 32000;
  view.right_indent = 32000;
}

// Centres the paper when the window is wide enough, else puts it 16 pixels in.
void PlacePaper(int32_t client, int32_t paper, int32_t offset, int32_t printable, int32_t& gap, int32_t& before,
                int32_t& size, int32_t& after) {
  // The trailing strip is the remainder, so rounding never makes the three parts differ from the
  // paper. At factor 333 the default sheet is 991 wide: 16 before, 958 printable, 17 after. A
  // client of 1024 just has room for it and leaves a gap of 16.
  gap = int64_t{client} - (int64_t{paper} + 32) >= 0 ? (client - paper) >> 1 : 16;
  before = offset;
  size = printable;
  after = paper - before - size;
}

}  // namespace

RecalcResult RecalcLayout(ViewState& view, const LayoutInputs& in) {
  RecalcResult r;
  // The callback is optional, and calling an empty std::function would throw.
  auto zoom_changed = [&] {
    if (in.zoom_changed) in.zoom_changed(view.zoom);
  };
  if (view.page_view) {
    view.page_layout = 1;
    SetPageMargins(view);
    const PrintLayoutSettings print = in.settings.Print();
    LoadPrintViewSettings(view, print);
    ApplyPrinterGeometry(view, in.printer);
    // Glyph metrics must follow the printer zoom before PaginateSystems runs; they are switched
    // again once the preview zoom is known.
    zoom_changed();
    PaginateSystems(in.doc, view, print);
    SelectPage(in.doc, view, view.current_page);
    // The preview: the same pages scaled to the window.
    r.preview_scale = ComputePreviewScale(view, in.printer, in.page_zoom);
    const int32_t f = r.preview_scale;
    view.margin_dpi = PreviewScale(f, in.printer.log_pixels_y);
    // The zoom is built on the truncated resolution: 360 at factor 333 gives 119, and size 1000
    // then gives 1190.
    view.zoom = MulDiv(view.margin_dpi, view.size_per_mille, 100);
    zoom_changed();
    PageGeometry& g = view.page;
    PlacePaper(view.client_width, PreviewScale(f, in.printer.physical_width), PreviewScale(f, in.printer.physical_offset_x),
               PreviewScale(f, in.printer.horz_res), g.outer_gap_x, g.unprintable_left, g.printable_width,
               g.unprintable_right);
    PlacePaper(view.client_height, PreviewScale(f, in.printer.physical_height),
               PreviewScale(f, in.printer.physical_offset_y), PreviewScale(f, in.printer.vert_res), g.outer_gap_y,
               g.unprintable_top, g.printable_height, g.unprintable_bottom);
    RecomputeDocumentExtent(in.doc, view);
    return r;
  }
  LoadScreenViewSettings(view, in.settings.Screen(), in.settings.Header(), in.screen_size);
  view.page_layout = 0;
  view.top_margin = 16000;
  view.system_gap = 32000;
  view.bottom_margin = 64000;
  view.left_indent = 16000;
  view.right_indent = 16000;
  view.margin_dpi = 100;
  view.page = PageGeometry{};
  view.page.printable_width = view.client_width;
  view.page.printable_height = view.client_height;
  view.page_fit = 1000;
  // Equals the printer formula at 100 dpi, where resolution and divisor cancel out.
  view.zoom = view.size_per_mille;
  zoom_changed();
  RecomputeDocumentExtent(in.doc, view);
  // The plain view returns to page 1 on each recalculation. Paged mode shows one system per page,
  // while continuous mode puts the whole range up to system_count on a single page.
  view.current_page = view.page_count = 1;
  view.first_system = 0;
  if (view.Paged()) {
    view.systems_per_page = 1;
    view.end_system = 1;
  } else {
    view.systems_per_page = view.end_system = view.system_count;
  }
  return r;
}

}  // namespace melodar::render
