// The document side of a part's tone: its start tone in the channel set-up, and the tone changes
// (bank select and program change records) in its channel events. Measures are counted on the
// part's first staff. Nothing is cached: every call walks the document as it is now.
#pragma once

#include <cstdint>

#include "core/doc/document.h"
#include "core/doc/edit.h"
#include "core/doc/undo_log.h"
#include "forms/tones/tone_tables.h"
#include "playback/midi_output.h"

namespace melodar::forms {

// A tick of the part and the number of the measure that holds it.
struct TonePosition {
  uint32_t tick = 0;
  int measure = 1;
  bool operator==(const TonePosition&) const = default;
};

// Bn 00 v, Bn 20 v or Cn p, whatever the channel nibble.
bool IsToneChangeEvent(uint8_t status, uint8_t data1);

class PartTones {
 public:
  // channel_index 0-15 names the part; any other index makes every operation a no-op.
  PartTones(doc::Document& doc, playback::MidiSender& sender, int channel_index);

  int channel_index() const { return index_; }
  bool valid() const { return index_ >= 0 && index_ < 16; }

  // The tone in the part's channel set-up.
  Tone GetPartInitialTone() const;
  // Where measure n (>= 1) starts on the first staff, and the measure actually reached: past the
  // last bar line, the measure after it at the staff's end.
  TonePosition MeasureToTonePosition(int measure) const;
  int MeasureOfTick(uint32_t tick) const;
  // The start tone with every tone change up to and including the tick applied.
  Tone ToneInEffectAt(uint32_t tick, const Tone& start) const;

  // Deletes every tone change at exactly the tick; other records keep their ticks.
  doc::EditOutcome DeleteToneChangesAt(uint32_t tick, const doc::UndoCursor& at);
  // Inserts Bn 00 msb, Bn 20 lsb, Cn program after the records at the tick and sends the tone.
  // Past the end of track nothing is inserted, but the tone is sent. Refused, with nothing
  // changed or sent, for values above 127 or when the three records might not fit.
  doc::EditOutcome InsertToneChangesAt(uint32_t tick, const Tone& tone, const doc::UndoCursor& at);
  // Delete, then insert; the room is checked first, so a refusal leaves the document as it was.
  doc::EditOutcome ReplaceToneChangesAt(uint32_t tick, const Tone& tone, const doc::UndoCursor& at);

  // Writes the tone into the channel set-up in place (no undo record, modified flag untouched)
  // and sends it. Refused for values above 127.
  bool SetStartTone(const Tone& tone) { return WriteStartTone(tone) && (SendTone(tone), true); }
  bool WriteStartTone(const Tone& tone);

  // The last tone change strictly before the tick, 0 when none.
  uint32_t PrevToneChangeTick(uint32_t tick) const;
  // The first tone change at or after the tick; else the end of track's tick (which may lie
  // before the given tick).
  uint32_t NextToneChangeTick(uint32_t tick) const;

  // Bank MSB, bank LSB and program change to the part's channel.
  void SendTone(const Tone& tone);

  doc::Pos ChannelEventsEntry() const;

 private:
  bool HasChannelEvents() const;

  doc::Document& doc_;
  playback::MidiSender& sender_;
  int index_;
};

}  // namespace melodar::forms
