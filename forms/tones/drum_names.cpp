/*
 * Finds a drum name's index by linear search, giving nullopt for an unlisted key.
 */
#include "forms/tones/drum_names.h"

namespace melodar::forms {

std::optional<size_t> FindDrumName(std::span<const DrumNameEntry> table, uint8_t key) {
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].key == key) return i;
  return std::nullopt;
}

}  // namespace melodar::forms
