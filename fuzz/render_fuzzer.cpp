// The draw pass over validated documents: pagination, page selection, the pass itself on a
// recording canvas, and the position queries. The first 8 bytes set the view; the rest is a
// whole document (flag bit 0) or up to three staff streams, each ended by its 0xFF, put into a
// built document with the staff types the type byte picks.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/format.h"
#include "core/doc/validate.h"
#include "platform/gfx/recording_canvas.h"
#include "render/draw_pass.h"
#include "render/pagination.h"
#include "tests/support/doc_builder.h"

namespace {

using namespace melodar;

constexpr std::size_t kViewBytes = 8;
constexpr uint16_t kStaffTypes[] = {0x2005, 0x2011, 0x2015, 0x3004, 0x3006, 0x2805, 0x3001, 0x20FF};

bool BuildDocument(std::span<const uint8_t> rest, uint8_t flags, uint8_t type_pick, doc::Document& d) {
  if (flags & 1) return d.Assign(rest) && doc::ValidateDocument(d).ok;
  testing::DocBuilder b;
  std::size_t at = 0;
  for (int part = 1; part <= 3 && at < rest.size(); ++part) {
    std::size_t end = at;
    while (end < rest.size() && rest[end] != 0xFF) ++end;
    if (end < rest.size()) ++end;  // the terminator belongs to the stream
    b.Staff(part, testing::Bytes(rest.begin() + at, rest.begin() + end), kStaffTypes[(type_pick >> (2 * part)) & 7]);
    b.EntryHeight(part, 1, 0, static_cast<int16_t>(40 + 30 * part), static_cast<uint16_t>(type_pick * 7));
    at = end;
  }
  b.BuildInto(d);
  return doc::ValidateDocument(d).ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kViewBytes) return 0;
  static doc::Document d;
  const uint8_t flags = data[0];
  if (!BuildDocument({data + kViewBytes, size - kViewBytes}, flags, data[7], d)) return 0;
  render::ViewState v;
  v.zoom = 1 + (data[1] | data[2] << 8) % 20000;
  v.page_layout = (flags >> 1) & 1;
  v.page_view = v.page_layout;
  v.layout_mode = (flags & 4) ? render::kLayoutContinuous : render::kLayoutPaged;
  v.measures_per_system = data[3] % 8;
  v.page.printable_width = 3000;
  v.page.printable_height = (data[4] | data[5] << 8) % 6000;
  v.client_width = 3000;
  v.client_height = 4000;
  render::PrintLayoutSettings print;
  print.systems_mode = (flags >> 3) & 1;
  print.systems_per_page = (flags >> 4) & 3;
  render::PaginateSystems(d, v, print);
  render::SelectPage(d, v, data[6] % 5);
  platform::RecordingCanvas canvas;
  render::GlyphMetricTable glyphs;
  glyphs.Build(canvas, v.zoom);
  render::DrawPass pass(render::DrawInputs{d, canvas, glyphs, {}}, v);
  pass.DrawScore();
  const doc::Pos entry = doc::DirEntryAddress(1, 1, 0);
  const doc::StreamView s = doc::EntryStream(d, entry);
  const render::SystemPos at = render::LocateEvent(d, v, entry, s.begin() + s.section().Size() / 2);
  render::FindEventAtSystemPos(d, v, entry, at.system, at.x);
  return 0;
}
