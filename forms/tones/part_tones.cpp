/*
 * Reads and edits the tone changes, bank and program, of one channel in a document, and its start
 * tone in the song header. Walk adds up the deltas of the channel's event stream, and each query
 * ends it early through its callback. Replacing a tone deletes the bank and program records at a
 * tick, inserts a new set and sends it over MIDI. Stream edits carry an undo cursor, while
 * WriteStartTone changes the image directly. The channel index counts from 0 but parts count from
 * 1, hence index_ + 1.
 */
#include "forms/tones/part_tones.h"

#include <algorithm>
#include <array>
#include <limits>

#include "core/doc/directory.h"
#include "core/doc/measures.h"
#include "core/doc/score_stream.h"
#include "core/doc/song_header.h"
#include "core/doc/step_ticks.h"
#include "core/doc/timed_edit.h"
#include "core/doc/timed_stream.h"

namespace melodar::forms {

namespace {

// Three records of at most a four-byte delta and three event bytes.
constexpr uint64_t kToneChangeRoom = 3 * (doc::kMaxDeltaBytes + 3);

// Ticks are summed in 64 bits and held at the 32-bit maximum here; a plain cast would turn
// 0x100000005 into 5.
uint32_t ClampTick(uint64_t t) { return static_cast<uint32_t>(std::min<uint64_t>(t, std::numeric_limits<uint32_t>::max())); }

// MIDI data bytes have seven bits; a larger value in the stream would read as a status byte.
bool IsMidiTone(const Tone& t) { return t.program < 0x80 && t.bank_msb < 0x80 && t.bank_lsb < 0x80; }

// One record of a walk: the record and its absolute tick.
struct Step {
  doc::TimedRecord rec;
  doc::Pos at = 0;  // its delta
  uint64_t tick = 0;
};

// Calls f for each record until f returns false, the end of track has been passed to f, or the
// stream breaks off.
template <typename F>
void Walk(const doc::StreamView& s, F f) {
  doc::Pos p = s.begin();
  uint64_t tick = 0;
  while (auto rec = doc::ReadTimedRecord(s, p)) {
    tick += rec->delta;
    if (!f(Step{*rec, p, tick}) || rec->end_of_track) return;
    // A record that does not move forward would otherwise loop for ever.
    if (rec->next <= p) return;
    p = rec->next;
  }
}

bool IsToneChange(const doc::StreamView& s, const doc::TimedRecord& r) {
  return !r.end_of_track && IsToneChangeEvent(s.At(r.event), s.At(uint64_t{r.event} + 1));
}

}  // namespace

// The channel nibble is ignored. Controllers 0x00 and 0x20 are the two halves of bank select: B3
// 20 counts as a tone change, B3 07 (volume) does not.
bool IsToneChangeEvent(uint8_t status, uint8_t data1) {
  const uint8_t kind = status & 0xF0;
  return (kind == 0xB0 && (data1 == 0x00 || data1 == 0x20)) || kind == 0xC0;
}

PartTones::PartTones(doc::Document& doc, playback::MidiSender& sender, int channel_index)
    : doc_(doc), sender_(sender), index_(channel_index) {}

doc::Pos PartTones::ChannelEventsEntry() const { return doc::DirEntryAddress(index_ + 1, 0, 0); }

bool PartTones::HasChannelEvents() const {
  return valid() && doc::EntryType(doc_, ChannelEventsEntry()) == doc::SEC_CHANNEL_EVENTS;
}

Tone PartTones::GetPartInitialTone() const {
  if (!valid()) return {};
  const doc::PartProgram p = doc::GetPartProgram(doc_, index_ + 1);
  return {p.program, p.bank_msb, p.bank_lsb};
}

// Measures below 1 are taken as 1. The measure returned comes from the bars that PartRangeTick
// reports, not from the argument.
TonePosition PartTones::MeasureToTonePosition(int measure) const {
  if (!valid()) return {};
  const doc::MeasureTicks m = doc::PartRangeTick(doc_, index_ + 1, std::max(measure, 1) - 1);
  return {ClampTick(static_cast<uint64_t>(std::max<int64_t>(m.ticks, 0))), m.bars + 1};
}

int PartTones::MeasureOfTick(uint32_t tick) const {
  if (!valid()) return 1;
  const doc::StreamView s = doc::EntryStream(doc_, doc::GetPartEntry(index_ + 1));
  int bars = 0;
  int64_t sum = 0;
  for (doc::Pos p = s.begin(); s.At(p) != doc::EV_END; p = doc::SkipEvent(s, p)) {
    if (doc::IsCountingBarLine(s, p)) ++bars;
    const int64_t step = doc::GetStepTicks(s, p);
    // Stops at the event that ends after the tick. With two events of 480 ticks, tick 480 passes
    // the first and stops at the second. Events without length do not stop the loop, so a bar line
    // lying on the tick is counted and the tick belongs to the measure after it.
    if (step > 0 && sum + step > tick) break;
    sum += step;
  }
  return bars + 1;
}

// Lays the stream's changes over `start`, so a bank or program that no event sets keeps its start
// value. Events at the tick itself count, and the last one of a kind wins.
Tone PartTones::ToneInEffectAt(uint32_t tick, const Tone& start) const {
  Tone t = start;
  if (!HasChannelEvents()) return t;
  const doc::StreamView s = doc::EntryStream(doc_, ChannelEventsEntry());
  Walk(s, [&](const Step& st) {
    if (st.tick > tick || st.rec.end_of_track) return false;
    if (!IsToneChange(s, st.rec)) return true;
    const uint8_t status = s.At(st.rec.event);
    const uint8_t d1 = s.At(uint64_t{st.rec.event} + 1);
    const uint8_t d2 = s.At(uint64_t{st.rec.event} + 2);
    // A data byte of 0x80 or more is a broken record: it selects nothing.
    if ((status & 0xF0) == 0xC0) {
      if (d1 < 0x80) t.program = d1;
    } else if (d2 < 0x80) {
      (d1 == 0x00 ? t.bank_msb : t.bank_lsb) = d2;
    }
    return true;
  });
  return t;
}

doc::EditOutcome PartTones::DeleteToneChangesAt(uint32_t tick, const doc::UndoCursor& at) {
  if (!HasChannelEvents()) return doc::EditOutcome::kNothing;
  const doc::Pos entry = ChannelEventsEntry();
  doc::StreamView s = doc::EntryStream(doc_, entry);
  // The first record at or beyond the tick, and the tick before it.
  doc::Pos p = s.begin();
  uint64_t before = 0;
  bool reached = false;
  Walk(s, [&](const Step& st) {
    if (st.tick >= tick) {
      p = st.at;
      before = st.tick - st.rec.delta;
      reached = true;
      return false;
    }
    return true;
  });
  if (!reached) return doc::EditOutcome::kNothing;
  bool deleted = false;
  // After a deletion p and `before` stay put, which relies on the following record taking over the
  // removed delta. With `before` 480 and tick 960, deleting a record of delta 480 leaves a next
  // record of delta 0 + 480, and the sum still matches. Other events at the tick are stepped over
  // and kept.
  for (;;) {
    auto rec = doc::ReadTimedRecord(s, p);
    if (!rec || rec->end_of_track || before + rec->delta != tick) break;
    if (IsToneChange(s, *rec)) {
      if (doc::DeleteTimedEvent(doc_, at, entry, p) != doc::EditOutcome::kDone) break;
      deleted = true;
      s = doc::EntryStream(doc_, entry);  // the section shrank; the next record is now at p
    } else {
      before += rec->delta;
      p = rec->next;
    }
  }
  // kDone means that at least one record went, since a failed deletion also ends the loop.
  return deleted ? doc::EditOutcome::kDone : doc::EditOutcome::kNothing;
}

doc::EditOutcome PartTones::InsertToneChangesAt(uint32_t tick, const Tone& tone, const doc::UndoCursor& at) {
  if (!valid() || !IsMidiTone(tone)) return doc::EditOutcome::kRefused;
  doc::EditOutcome result = doc::EditOutcome::kNothing;
  if (HasChannelEvents()) {
    // Room for all three records, at most 3 * (4 + 3) = 21 bytes, is checked up front so that lack
    // of space cannot leave half a set behind.
    if (!doc::HasRoomFor(doc_, kToneChangeRoom)) return doc::EditOutcome::kRefused;
    const uint8_t n = static_cast<uint8_t>(index_);
    // In MIDI a bank select takes effect with the next program change, so the program record comes
    // last.
    const std::array<std::array<uint8_t, 3>, 3> records{{
        {static_cast<uint8_t>(0xB0 | n), 0x00, tone.bank_msb},
        {static_cast<uint8_t>(0xB0 | n), 0x20, tone.bank_lsb},
        {static_cast<uint8_t>(0xC0 | n), tone.program, 0},
    }};
    for (size_t i = 0; i < records.size(); ++i) {
      // A program change has one data byte, so the third array element is filler and is not
      // inserted.
      const std::span<const uint8_t> ev(records[i].data(), i == 2 ? 2 : 3);
      result = doc::InsertTimedEvent(doc_, at, ChannelEventsEntry(), tick, ev);
      if (result != doc::EditOutcome::kDone) break;
    }
  }
  // A channel without an event section still sounds the tone, though the document is unchanged and
  // the result is kNothing.
  if (result != doc::EditOutcome::kRefused) SendTone(tone);
  return result;
}

doc::EditOutcome PartTones::ReplaceToneChangesAt(uint32_t tick, const Tone& tone, const doc::UndoCursor& at) {
  if (!valid() || !IsMidiTone(tone)) return doc::EditOutcome::kRefused;
  // Deleting only frees room, so the room needed by the insert is there before or not at all.
  if (HasChannelEvents() && !doc::HasRoomFor(doc_, kToneChangeRoom)) return doc::EditOutcome::kRefused;
  // The outcome is ignored because having nothing to delete is a normal case.
  DeleteToneChangesAt(tick, at);
  return InsertToneChangesAt(tick, tone, at);
}

bool PartTones::WriteStartTone(const Tone& tone) {
  if (!valid() || !IsMidiTone(tone)) return false;
  const doc::SongHeader header(doc_);
  const uint64_t base = uint64_t{header.base()} + doc::SongHeader::ChannelSetupOffset(index_ + 1);
  auto image = doc_.Image();
  // Checking the bank LSB alone covers the three writes only as long as its offset is the largest
  // of them.
  if (base + doc::kSetupBankLsb >= std::min<uint64_t>(image.size(), doc_.Length())) return false;
  image[base + doc::kSetupProgram] = tone.program;
  image[base + doc::kSetupBankMsb] = tone.bank_msb;
  image[base + doc::kSetupBankLsb] = tone.bank_lsb;
  return true;
}

// Looks strictly before the tick. The result 0 can mean a change at tick 0 or none at all.
uint32_t PartTones::PrevToneChangeTick(uint32_t tick) const {
  uint32_t last = 0;
  if (!HasChannelEvents()) return last;
  const doc::StreamView s = doc::EntryStream(doc_, ChannelEventsEntry());
  Walk(s, [&](const Step& st) {
    if (st.tick >= tick || st.rec.end_of_track) return false;
    if (IsToneChange(s, st.rec)) last = ClampTick(st.tick);
    return true;
  });
  return last;
}

// A change at the tick itself qualifies, so stepping forward needs tick + 1. Each record's tick is
// stored as it passes, which makes the end of track the fallback: with changes at 0 and 960 and
// the end at 1920, tick 1 gives 960 and tick 961 gives 1920.
uint32_t PartTones::NextToneChangeTick(uint32_t tick) const {
  uint32_t result = 0;
  if (!HasChannelEvents()) return result;
  const doc::StreamView s = doc::EntryStream(doc_, ChannelEventsEntry());
  Walk(s, [&](const Step& st) {
    result = ClampTick(st.tick);
    if (st.rec.end_of_track) return false;
    return !(st.tick >= tick && IsToneChange(s, st.rec));
  });
  return result;
}

// The bank goes out before the program change that puts it into effect.
void PartTones::SendTone(const Tone& tone) {
  if (!valid()) return;
  sender_.SendBankMsb(index_, tone.bank_msb);
  sender_.SendBankLsb(index_, tone.bank_lsb);
  sender_.SendProgramChange(index_, tone.program);
}

}  // namespace melodar::forms
