// Where a click in the view lands: the staff band it hits on a system of the current page, and
// the column of that staff under its x.
#pragma once

#include <cstdint>
#include <optional>

#include "core/doc/document.h"
#include "render/units.h"
#include "render/view_state.h"

namespace melodar::app {

// A band relative to the staff's y, in score units: [top, bottom).
struct StaffBand {
  render::ScoreUnit top = 0;
  render::ScoreUnit bottom = 0;
};

// The band of the current part's staff (wide, taking in ledger lines) and of the other staves
// (only the staff itself); nothing for a staff kind a click cannot hit.
std::optional<StaffBand> CurrentStaffBand(uint16_t type);
std::optional<StaffBand> OtherStaffBand(uint16_t type);

struct ClickHit {
  doc::Pos entry = 0;
  int32_t system = 0;
};

// The staff under client y (scroll origin added): the current part on each system of the
// current page first, then every other visible staff in directory order.
std::optional<ClickHit> FindClickedStaff(const doc::Document& doc, const render::ViewState& view, int32_t client_y);

// The start of the column under client x on the system: a step column is taken up to 3/4 of its
// width, other columns up to their end. The view's justification factors are used as they are.
doc::Pos FindEventAtX(const doc::Document& doc, render::ViewState& view, doc::Pos entry, int32_t client_x,
                      int32_t system);

}  // namespace melodar::app
