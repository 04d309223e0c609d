// Linked-staff propagation: a change to a clef, time signature, bar line, repeat control, space
// or measure width is written into every staff of a scope that has an event at the same layout
// position (same system, same x), not only into the edited one. Layout belongs to the renderer,
// so the view lends it through LinkedLayout.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/doc/document.h"
#include "core/doc/undo_log.h"
#include "editing/note_editing.h"

namespace melodar::editing {

struct SystemPos {
  int32_t system = 0;
  int32_t x = 0;
  bool operator==(const SystemPos&) const = default;
};

struct LayoutHit {
  doc::Pos event = 0;
  bool in_tuplet = false;  // the position lies inside a tuplet group
  int32_t x = 0;
};

// The layout services the propagation needs from the view.
class LinkedLayout {
 public:
  virtual ~LinkedLayout() = default;
  // The system and x of an event of a staff.
  virtual std::optional<SystemPos> LocateEvent(doc::Pos entry, doc::Pos event) = 0;
  // The event of a staff at a layout position.
  virtual std::optional<LayoutHit> FindEventAtSystemPos(doc::Pos entry, SystemPos pos) = 0;
  // The cursor x the view keeps.
  virtual int32_t CursorX() = 0;
  // Moves the cursor of the current part to the position and reveals it (repainting the view).
  virtual void PlaceCursor(doc::Pos entry, SystemPos pos, NoteCursor& cursor) = 0;
};

// Writes the mode's working copy into the first event of its kind in the column of `event`.
using LinkedStore = std::function<void(doc::Pos entry, doc::Pos event)>;

enum class LinkScope { kRow, kPartBlock, kAllStaves };

// Calls the store for every staff of the scope with an event at the cursor's layout position,
// then puts the cursor back there and records the cursor byte.
void PropagateLinked(doc::Document& doc, LinkedLayout& layout, NoteCursor& cursor, LinkScope scope,
                     const LinkedStore& store);
inline void PropagateToRow(doc::Document& d, LinkedLayout& l, NoteCursor& c, const LinkedStore& s) {
  PropagateLinked(d, l, c, LinkScope::kRow, s);
}
inline void PropagateToPartBlock(doc::Document& d, LinkedLayout& l, NoteCursor& c, const LinkedStore& s) {
  PropagateLinked(d, l, c, LinkScope::kPartBlock, s);
}
inline void PropagateToAllStaves(doc::Document& d, LinkedLayout& l, NoteCursor& c, const LinkedStore& s) {
  PropagateLinked(d, l, c, LinkScope::kAllStaves, s);
}

}  // namespace melodar::editing
