/*
 * Works out, one note at a time, when and at which keys an ornamented note sounds.
 * TakeOrnamentEvent stores the ornament with its position and tick; PlayOrnamentNote rebuilds the
 * column or columns from that position whenever a note arrives, so no list of waiting notes is
 * kept. Timing comes from the column's step length, and the resulting note pairs go out through
 * the OrnamentVoice. Except after a glissando, a played ornament stays pending so that further
 * notes of the chord get it too; a note beyond the span clears it.
 */
#include "playback/rules/ornament_engine.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "core/doc/format.h"
#include "core/doc/note_fields.h"
#include "core/doc/score_stream.h"
#include "playback/rules/note_column.h"

namespace melodar::playback {

using namespace melodar::doc;

namespace {

constexpr uint8_t kArpeggio = 0, kGlissando = 1, kTremolo = 2;
constexpr uint8_t kFirstFigure = 4, kLastFigure = 11, kTrill = 7;
constexpr int kQuarter = 32;
constexpr uint8_t kTwoColumnTremolo = 8;
constexpr uint8_t kShownOnly = 0x40;
constexpr std::array<int, 10> kTwoNoteTremoloLengths = {256, 224, 192, 128, 112, 96, 64, 56, 48, 32};

struct Column {
  Pos begin = 0;  // first event
  ColumnStepInfo step;
  Pos end = 0;  // after the step
};

// Without a closing step, end stays at begin, and PlayOrnamentNote cancels the ornament.
Column ColumnFrom(const StreamView& s, Pos begin) {
  Column c{begin, NextColumnStep(s, begin), begin};
  c.end = c.step.found ? SkipEvent(s, c.step.step) : begin;
  return c;
}

std::vector<Pos> NotesIn(const StreamView& s, const Column& c, bool plain_only) {
  std::vector<Pos> notes;
  if (!c.step.found) return notes;
  for (Pos q = c.begin; q < c.step.step && s.At(q) != EV_END; q = SkipEvent(s, q)) {
    const uint8_t code = s.At(q);
    if (plain_only ? (code == EV_NOTE || code == EV_TUPLET_NOTE) : IsPlayedNoteCode(code)) notes.push_back(q);
  }
  return notes;
}

void Sound(OrnamentVoice& voice, const StreamView& s, Pos p, uint32_t on, uint32_t off, std::optional<uint8_t> key) {
  if (key && !IsCueNote(s, p)) voice.Sound(on, off, *key, voice.Velocity(s, p));
}

// Figure notes as (neighbour, start, end) in 1/8 of S; kinds 4 and 5 use fixed ticks instead.
struct FigureNote {
  int8_t neighbour;
  uint8_t from, to;
};
struct Figure {
  std::array<FigureNote, 5> notes;
  uint8_t count;
  uint8_t denominator;  // the slots are fractions of S with this denominator
};
// Kinds 6, 8, 9, 10, 11 (kind 6 in thirds, 8 and 9 in quarters, 10 and 11 in eighths).
constexpr Figure kFigure6 = {{{{0, 0, 1}, {1, 1, 2}, {0, 2, 3}}}, 3, 3};
constexpr Figure kFigure8 = {{{{1, 0, 1}, {0, 1, 2}, {-1, 2, 3}, {0, 3, 4}}}, 4, 4};
constexpr Figure kFigure9 = {{{{-1, 0, 1}, {0, 1, 2}, {1, 2, 3}, {0, 3, 4}}}, 4, 4};
// With S = 96 the main note holds ticks 0-48, then upper, main, lower and main take 12 ticks each.
constexpr Figure kFigure10 = {{{{0, 0, 4}, {1, 4, 5}, {0, 5, 6}, {-1, 6, 7}, {0, 7, 8}}}, 5, 8};
constexpr Figure kFigure11 = {{{{0, 0, 4}, {-1, 4, 5}, {0, 5, 6}, {1, 6, 7}, {0, 7, 8}}}, 5, 8};

void PlayFigure(OrnamentVoice& voice, uint32_t now, const StreamView& s, Pos p, uint8_t kind, uint8_t variant,
                const Column& col) {
  const auto pitch = GetNotePitch(s, p);
  const auto main = voice.NoteKey(s, p);
  // Two accidentals share the byte: 0x0A gives lower 2 and upper 1.
  const uint8_t lower_acc = variant & 7, upper_acc = (variant >> 3) & 7;
  auto key_of = [&](int neighbour) -> std::optional<uint8_t> {
    if (neighbour == 0) return main;
    if (!pitch) return std::nullopt;
    return voice.StepKey(pitch->step + neighbour, pitch->partner, neighbour > 0 ? upper_acc : lower_acc);
  };
  const uint32_t S = col.step.ticks;
  auto play = [&](int neighbour, uint32_t from, uint32_t to) { Sound(voice, s, p, now + from, now + to, key_of(neighbour)); };
  switch (kind) {
    case 4:
    // FigureHolds lets these kinds through only from 36 ticks up, so the closing main note lasts
    // at least 12.
    case 5: {
      const int neighbour = kind == 4 ? -1 : 1;
      play(0, 0, 12);
      play(neighbour, 12, 24);
      play(0, 24, S);
      return;
    }
    case kTrill: {
      // S = 96 gives k = 4 and 9 slots: main and upper alternate in slots 0-5, then main, lower,
      // main close the trill. Tuplets count k from the nominal length, so squeezed ticks do not
      // thin out the trill. FigureHolds has to apply the same formula.
      const uint32_t k = col.step.tuplet ? static_cast<uint32_t>(col.step.nominal) / 8 : S / 24;
      const uint32_t slots = 2 * k + 1;
      for (uint32_t j = 0; j < slots; ++j) {
        int neighbour = 0;
        if (j < 2 * (k - 1)) neighbour = j % 2 ? 1 : 0;
        else if (j == 2 * k - 1) neighbour = -1;
        // Multiplying before dividing spreads the rounding over the slots, and the last one ends
        // exactly at S.
        play(neighbour, S * j / slots, S * (j + 1) / slots);
      }
      return;
    }
    default: break;
  }
  const Figure& f = kind == 6 ? kFigure6 : kind == 8 ? kFigure8 : kind == 9 ? kFigure9 : kind == 10 ? kFigure10 : kFigure11;
  for (uint8_t i = 0; i < f.count; ++i)
    play(f.notes[i].neighbour, S * f.notes[i].from / f.denominator, S * f.notes[i].to / f.denominator);
}

bool FigureHolds(uint8_t kind, const Column& col) {
  if (kind == 4 || kind == 5) return col.step.ticks >= 36;
  if (kind == kTrill) {
    const uint32_t k = col.step.tuplet ? static_cast<uint32_t>(col.step.nominal) / 8 : col.step.ticks / 24;
    return k >= 2;
  }
  return true;
}

uint8_t StepOf(const StreamView& s, Pos p) { return EventByte(s, p, 1); }

}  // namespace

void TakeOrnamentEvent(PendingOrnament& ornament, const StreamView& s, Pos p, uint32_t tick) {
  const uint8_t b1 = EventByte(s, p, 1);
  if (b1 & kShownOnly) return;
  // A stored value can't equal kNoOrnament: its low byte would need bit 0x40, which has just been
  // turned away.
  ornament.value = static_cast<uint16_t>(b1 | EventByte(s, p, 2) << 8);
  ornament.position = p;
  ornament.tick = tick;
}

void PlayOrnamentNote(OrnamentVoice& voice, PendingOrnament& ornament, uint32_t now, const StreamView& s, Pos p,
                      const OrnamentRules& rules) {
  const uint8_t kind = ornament.value & 0x3F;
  const uint8_t variant = static_cast<uint8_t>(ornament.value >> 8);
  const Column col = ColumnFrom(s, ornament.position);
  const bool two_columns = kind == kGlissando || (kind == kTremolo && variant >= kTwoColumnTremolo);
  const Column next = two_columns && col.step.found ? ColumnFrom(s, col.end) : Column{};
  // If the second column has no closing step, the span shrinks to the first column.
  const Pos span_end = two_columns ? (next.step.found ? next.end : col.end) : col.end;
  const uint32_t S = col.step.ticks;

  auto cancel = [&] {
    ornament.Clear();
    voice.PlayPlain(s, p);
  };
  if (!col.step.found || p < ornament.position || p >= span_end) return cancel();

  if (kind == kArpeggio) {
    const auto notes = NotesIn(s, col, false);
    const auto key = voice.NoteKey(s, p);
    if (notes.empty() || !key) return cancel();
    // The rank is the number of chord keys that start before this one: the lower keys for variants
    // below 2, the higher ones otherwise. Equal keys share a rank.
    uint32_t rank = 0;
    for (Pos q : notes) {
      const auto k = voice.NoteKey(s, q);
      if (k && (variant < 2 ? *k < *key : *k > *key)) ++rank;
    }
    // With S = 96, rank 2 starts at tick 24 and rings to 96 with the rest of the chord. The cap of
    // 7 keeps the start inside the column however many notes there are.
    Sound(voice, s, p, now + (S / 8) * std::min<uint32_t>(rank, 7), now + S, key);
    return;
  }
  if (kind == kGlissando) {
    const auto a = NotesIn(s, col, true), b = NotesIn(s, next, true);
    // The slide needs exactly one plain note at either end, and only the first of them triggers
    // it.
    if (a.size() != 1 || b.size() != 1 || a[0] != p) return cancel();
    const int from = StepOf(s, a[0]), to = StepOf(s, b[0]);
    const int d = std::abs(from - to);
    if (d < 2) return cancel();
    const auto pitch = GetNotePitch(s, p);
    const int dir = to > from ? 1 : -1;
    const auto vel = voice.Velocity(s, p);
    // From step 10 to 14 with S = 96, steps 10, 11, 12 and 13 sound for 24 ticks each. The target
    // is left out because it plays as a normal note once the ornament is cleared.
    for (int i = 0; i < d; ++i) {
      const auto key = voice.StepKey(from + dir * i, pitch ? pitch->partner : 0, pitch ? pitch->accidental : 0);
      if (key && !IsCueNote(s, p))
        voice.Sound(now + S * static_cast<uint32_t>(i) / static_cast<uint32_t>(d),
                 now + S * static_cast<uint32_t>(i + 1) / static_cast<uint32_t>(d), *key, vel);
    }
    ornament.Clear();
    return;
  }
  if (kind == kTremolo && variant < kTwoColumnTremolo) {
    // Variants 0-4 give 16, 8, 4, 2 and 1; higher ones shift down to 0 and cancel. A nominal
    // length of 32 with variant 1 gives 4 strokes.
    const int divisor = 16 >> (variant & 7);
    if (col.step.nominal < kQuarter || divisor == 0) return cancel();
    const uint32_t n = static_cast<uint32_t>(col.step.nominal / divisor);
    const auto key = voice.NoteKey(s, p);
    for (uint32_t i = 0; i < n; ++i) Sound(voice, s, p, now + S * i / n, now + S * (i + 1) / n, key);
    return;
  }
  if (kind == kTremolo) {
    const int divisor = 16 >> (variant & 7);
    if (!next.step.found || NotesIn(s, col, false).empty() || NotesIn(s, next, false).empty() || divisor == 0)
      return cancel();
    const int length = col.step.nominal + next.step.nominal;
    if (!rules.any_two_note_tremolo_length &&
        std::find(kTwoNoteTremoloLengths.begin(), kTwoNoteTremoloLengths.end(), length) == kTwoNoteTremoloLengths.end())
      return cancel();
    // The slot count is kept even so that both columns get the same number of strokes: length 64
    // with divisor 8 gives 8 slots. Length 16 with divisor 16 gives none and cancels.
    const uint32_t m = static_cast<uint32_t>(length / (2 * divisor)) * 2;
    if (m == 0) return cancel();
    const uint64_t T = uint64_t{col.step.ticks} + next.step.ticks;
    // Both columns count from the ornament's tick, since `now` has already moved on when the
    // second column's notes arrive. The first column takes the even slots and the second the odd
    // ones.
    const uint32_t t0 = ornament.tick;
    const uint32_t slot = p < col.end ? 0 : 1;
    const auto key = voice.NoteKey(s, p);
    for (uint32_t k = 0; k < m / 2; ++k) {
      const uint32_t on = t0 + static_cast<uint32_t>(T * (slot + 2 * k) / m);
      const uint32_t off = t0 + static_cast<uint32_t>(T * (slot + 2 * k + 1) / m);
      // Ending one tick early separates a stroke from the next slot's, but never puts the end
      // before the start.
      Sound(voice, s, p, on, off > on ? off - 1 : on, key);
    }
    return;
  }
  if (kind >= kFirstFigure && kind <= kLastFigure) {
    if (NotesIn(s, col, true).empty() || !FigureHolds(kind, col)) return cancel();
    PlayFigure(voice, now, s, p, kind, variant, col);
    return;
  }
  // Kinds without a rule here, such as 3 or 12, play plainly.
  cancel();
}

}  // namespace melodar::playback
