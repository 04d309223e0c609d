// A document drawn on the recording canvas at a zoom where every column and stroke stands
// apart, with the lookups the drawing tests share.
#pragma once

#include <algorithm>
#include <tuple>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/score_stream.h"
#include "platform/gfx/recording_canvas.h"
#include "render/draw_pass.h"
#include "render/pagination.h"
#include "tests/support/doc_builder.h"

namespace melodar::render::scene {

using platform::CanvasOp;
using platform::CanvasRecord;
using platform::RecordingCanvas;
using testing::Bytes;
using testing::DocBuilder;
using testing::StreamBuilder;

inline const doc::Pos kStaff = doc::DirEntryAddress(1, 1, 0);
constexpr int32_t kZoom = 4000;  // 1000 units = 4 pixels: every column and stroke apart

// Score units at the test zoom, the way the renderer converts a constant.
inline int32_t U(int32_t units) { return UnitsToPixelsAt(kZoom, units); }

struct Scene {
  doc::Document doc;
  ViewState view;
  RecordingCanvas canvas;
  GlyphMetricTable glyphs;
  HeaderSwitches header;

  explicit Scene(const DocBuilder& b) : view(SceneView(kZoom)) {
    b.BuildInto(doc);
    glyphs.Build(canvas, kZoom);
  }

  // The page layout the scenes draw in: part 1 alone, four measures a system.
  static ViewState SceneView(int32_t zoom) {
    ViewState v;
    v.zoom = zoom;
    v.margin_dpi = 100;
    v.page_layout = 1;
    v.page_view = 1;
    v.page.printable_width = 8000;
    v.page.printable_height = 20000;
    v.part_visibility_on = 1;
    v.part_visible = {1};
    v.show_part_number = 0;
    v.show_time = 0;
    v.measures_per_system = 4;
    return v;
  }

  void Draw() {
    PaginateSystems(doc, view, PrintLayoutSettings{});
    SelectPage(doc, view, 1);
    canvas.Clear();
    DrawPass pass(DrawInputs{doc, canvas, glyphs, header}, view);
    pass.DrawScore();
  }

  std::vector<const CanvasRecord*> Glyphs(GlyphSlot slot) const {
    const auto cp = GlyphDefFor(slot).glyphs;
    std::vector<const CanvasRecord*> out;
    for (const auto& r : canvas.records()) {
      if (r.op == CanvasOp::MusicGlyphs && r.text == cp) out.push_back(&r);
    }
    return out;
  }
  size_t CountMusicGlyphs() const { return canvas.Count(CanvasOp::MusicGlyphs); }

  struct Box {
    int32_t left, top, right, bottom;
    bool operator<(const Box& o) const { return std::tie(left, top, right, bottom) < std::tie(o.left, o.top, o.right, o.bottom); }
  };
  std::vector<Box> Polygons() const {
    std::vector<Box> out;
    for (const auto* r : canvas.Find(CanvasOp::Polygon)) {
      Box b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
      for (const auto& p : r->points) {
        b.left = std::min(b.left, p.x);
        b.top = std::min(b.top, p.y);
        b.right = std::max(b.right, p.x);
        b.bottom = std::max(b.bottom, p.y);
      }
      out.push_back(b);
    }
    return out;
  }
  SystemPos Locate(doc::Pos ev) { return LocateEvent(doc, view, kStaff, ev); }
  // Time units as drawn: stretched by the system's justification factor.
  int32_t Justified(int32_t time_units, int32_t system = 0) {
    return MulDiv(time_units, SystemJustifyFactor(doc, view, kStaff, system), 1000000);
  }
  static int32_t Quarters(int n) { return 2 * 32 * n * kZoom; }
  doc::Pos EventAt(int index) {  // the index-th event of the staff stream
    const auto s = doc::EntryStream(doc, kStaff);
    doc::Pos p = s.begin();
    for (int i = 0; i < index; ++i) p = doc::SkipEvent(s, p);
    return p;
  }
  // The pen x an event is drawn at: its layout position stretched by its system's factor.
  int32_t PenX(int index) {
    const doc::Pos ev = EventAt(index);
    const int32_t system = LocateEvent(doc, view, kStaff, ev).system;
    const int32_t saved_measure = view.measure_justification, saved_system = view.system_justification;
    view.measure_justification = view.system_justification = SystemJustifyFactor(doc, view, kStaff, system);
    const int32_t x = LocateEvent(doc, view, kStaff, ev).x;
    view.measure_justification = saved_measure;
    view.system_justification = saved_system;
    return x;
  }
  // The origin a glyph drawn at (x, y) gets.
  int32_t OriginX(GlyphSlot slot, int32_t x) const { return x + glyphs[slot].x; }
};

inline DocBuilder OneStaff(const Bytes& stream, uint16_t type = doc::SEC_STAFF_FIVE_LINE) {
  DocBuilder b;
  b.Staff(1, stream, type).EntryHeight(1, 1, 0, 60, 10);
  return b;
}

}  // namespace melodar::render::scene
