/*
 * Linear searches that turn a program and bank triple into a table entry or a drum-set index; the
 * earliest match in table order wins.
 */
#include "forms/tones/tone_tables.h"

namespace melodar::forms {

namespace {

bool Matches(ToneTableKind kind, const ToneEntry& e, const Tone& t) {
  if (e.program != t.program || e.bank_msb != t.bank_msb) return false;
  return kind == ToneTableKind::kGs || e.bank_lsb == t.bank_lsb;
}

}  // namespace

ToneLookup FindToneEntry(const ToneTable& table, const Tone& tone) {
  for (size_t g = 0; g < table.GroupCount(); ++g) {
    const auto group = table.Group(g);
    for (size_t i = 0; i < group.size(); ++i) {
      if (Matches(table.kind, group[i], tone)) return {&group[i], g, i, group[i].name};
    }
  }
  return {};
}

size_t MatchDrumSet(const DrumSetList& list, const Tone& tone) {
  for (size_t i = 0; i < list.entries.size(); ++i) {
    const DrumSetEntry& e = list.entries[i];
    if (e.program != tone.program) continue;
    if (list.key == DrumSetKey::kProgram || (e.bank_msb == tone.bank_msb && e.bank_lsb == tone.bank_lsb)) return i;
  }
  // Also reached with an empty list, so 0 alone proves neither a match nor an entry to index.
  return 0;
}

}  // namespace melodar::forms
