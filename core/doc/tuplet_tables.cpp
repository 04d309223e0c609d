/*
 * Finds a tuplet's span by scanning the chosen table in order.
 */
#include "core/doc/tuplet_tables.h"

namespace melodar::doc {

namespace {
std::optional<int> LookUp(std::span<const TupletSpanRow> rows, int count, int value) {
  for (const TupletSpanRow& r : rows)
    if (r.count == count && r.value == value) return r.span;
  return std::nullopt;
}
}  // namespace

// Count 5 with value 8 gives 24 in table A, from its compound row, and 32 in B.
std::optional<int> LookUpTupletSpan(int count, int value, TupletSpanTable table) {
  if (table == TupletSpanTable::kA) return LookUp(TupletSpanTableA, count, value);
  return LookUp(TupletSpanTableB, count, value);
}

}  // namespace melodar::doc
