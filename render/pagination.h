// Measuring the layout, the vertical pagination and the position queries built on the layout
// walk.
#pragma once

#include <cstdint>
#include <vector>

#include "core/doc/document.h"
#include "render/view_settings.h"
#include "render/view_state.h"

namespace melodar::render {

// The place of an event in the layout: its system and x from the start of that system.
struct SystemPos {
  int32_t system = 0;
  int32_t x = 0;
  friend bool operator==(const SystemPos&, const SystemPos&) = default;
};

struct StaffMeasure {
  int32_t widest = 0;
  int32_t last_system = 0;
  int32_t widest_fixed = 0;
};
StaffMeasure MeasureStaffStream(const doc::Document& doc, ViewState& view, doc::Pos entry);

struct SystemWidth {
  int32_t natural = 0;
  int32_t fixed = 0;
};
SystemWidth MeasureSystemWidth(const doc::Document& doc, ViewState& view, doc::Pos entry, int32_t system);
// The same for `count` systems from `first` on, from one walk of the stream.
std::vector<SystemWidth> MeasureSystemWidths(const doc::Document& doc, ViewState& view, doc::Pos entry,
                                             int32_t first, size_t count);
// Per-mille stretch that fills the printable width with system `system` of this staff.
int32_t SystemJustifyFactor(const doc::Document& doc, ViewState& view, doc::Pos entry, int32_t system);
// The stretches of `count` systems from `first` on, from one walk: a page's systems at once.
std::vector<int32_t> SystemJustifyFactors(const doc::Document& doc, ViewState& view, doc::Pos entry, int32_t first,
                                          size_t count);

void MeasureLayout(const doc::Document& doc, ViewState& view);
void MeasureLayoutUnjustified(const doc::Document& doc, ViewState& view);
void RecomputeDocumentExtent(const doc::Document& doc, ViewState& view);
int32_t NominalSystemHeight(const doc::Document& doc, const ViewState& view);
void PaginateSystems(const doc::Document& doc, ViewState& view, const PrintLayoutSettings& print);
void SelectPage(const doc::Document& doc, ViewState& view, int32_t page);

struct PageY {
  int32_t page = 1;
  int32_t y = 0;
  int32_t end_system = 0;
};
PageY SystemToPageY(const ViewState& view, int32_t system);
int32_t StaffYOffset(const doc::Document& doc, const ViewState& view, doc::Pos entry);
int32_t SystemGapPixels(const ViewState& view);
// Top margin pixels + outer gap + unprintable top: where the first system starts on a page.
int32_t PageTopPixels(const ViewState& view);

SystemPos LocateEvent(const doc::Document& doc, ViewState& view, doc::Pos entry, doc::Pos event);

struct EventAtPos {
  doc::Pos event = 0;
  int32_t system = 0;
  int32_t x = 0;
  bool in_tuplet = false;
};
EventAtPos FindEventAtSystemPos(const doc::Document& doc, ViewState& view, doc::Pos entry, int32_t system,
                                int32_t x);

struct ScreenXY {
  int32_t page = 1;
  int32_t x = 0;
  int32_t y = 0;
  int32_t system = 0;
};
ScreenXY EventToScreenXY(const doc::Document& doc, ViewState& view, doc::Pos entry, doc::Pos event);

}  // namespace melodar::render
