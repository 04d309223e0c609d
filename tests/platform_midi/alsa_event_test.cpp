// Our message <-> sequencer event translation against alsa-lib's own MIDI encoder.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/midi/alsa_event.h"
#include "platform/midi/midi_message.h"

namespace melodar::platform {
namespace {

// Translates a wide set of short messages into sequencer events with ShortToSeqEvent and compares
// each, field by field, with the event alsa-lib builds from the same bytes. SeqEventToShort then
// has to give back the very word that went in. The remaining tests cover statuses that have no
// event, incoming values outside the MIDI range, and SysEx.
std::vector<uint32_t> Messages() {
  std::vector<uint32_t> all;
  for (uint8_t kind : {0x80, 0x90, 0xA0, 0xB0, 0xE0}) {
    for (uint8_t ch : {0, 9, 15})
      for (uint8_t d1 : {0, 1, 60, 127})
        for (uint8_t d2 : {0, 64, 127}) all.push_back(PackShort(kind | ch, d1, d2));
  }
  for (uint8_t kind : {0xC0, 0xD0})
    for (uint8_t ch : {0, 15})
      for (uint8_t d1 : {0, 42, 127}) all.push_back(PackShort(kind | ch, d1));
  for (uint32_t m : {PackShort(0xF1, 0x25), PackShort(0xF2, 0x7F, 0x7F), PackShort(0xF2, 0x10, 0x02),
                     PackShort(0xF3, 5), 0xF6u, 0xF8u, 0xFAu, 0xFBu, 0xFCu, 0xFEu, 0xFFu})
    all.push_back(m);
  return all;
}

TEST(AlsaEvent, ShortMessagesMatchAlsaLibsEncoder) {
  snd_midi_event_t* enc = nullptr;
  ASSERT_EQ(snd_midi_event_new(16, &enc), 0);
  snd_midi_event_no_status(enc, 1);
  for (uint32_t m : Messages()) {
    snd_seq_event_t ours, theirs;
    ASSERT_TRUE(ShortToSeqEvent(m, ours)) << std::hex << m;
    // Zeroed first because the encoder may leave fields unset: pitch bend has no parameter number,
    // so param compares as 0 and ShortToSeqEvent has to set 0 there too.
    std::memset(&theirs, 0, sizeof theirs);
    uint8_t bytes[3] = {ShortStatus(m), ShortData1(m), ShortData2(m)};
    // Drops state left by the previous message, so each one is encoded on its own.
    snd_midi_event_reset_encode(enc);
    const int len = ShortMessageLength(bytes[0]);
    ASSERT_EQ(snd_midi_event_encode(enc, bytes, len, &theirs), len);
    EXPECT_EQ(ours.type, theirs.type) << std::hex << m;
    if (snd_seq_ev_is_note_type(&ours)) {
      EXPECT_EQ(ours.data.note.channel, theirs.data.note.channel);
      EXPECT_EQ(ours.data.note.note, theirs.data.note.note);
      EXPECT_EQ(ours.data.note.velocity, theirs.data.note.velocity);
    } else if (snd_seq_ev_is_control_type(&ours)) {
      EXPECT_EQ(ours.data.control.channel, theirs.data.control.channel) << std::hex << m;
      EXPECT_EQ(ours.data.control.param, theirs.data.control.param);
      EXPECT_EQ(ours.data.control.value, theirs.data.control.value) << std::hex << m;
    }
    // And back: the input side gives the same message.
    const auto back = SeqEventToShort(ours);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, m);
  }
  snd_midi_event_free(enc);
}

TEST(AlsaEvent, StatusesWithoutAnEventAreRefused) {
  // 0x3C is a data byte, 0xF0 and 0xF7 frame SysEx, and the other four statuses are undefined in
  // MIDI.
  for (uint32_t m : {0x3Cu, 0xF0u, 0xF7u, 0xF4u, 0xF5u, 0xF9u, 0xFDu}) {
    snd_seq_event_t ev;
    EXPECT_FALSE(ShortToSeqEvent(m, ev)) << std::hex << m;
  }
  snd_seq_event_t ev;
  std::memset(&ev, 0, sizeof ev);
  ev.type = SND_SEQ_EVENT_PORT_SUBSCRIBED;
  EXPECT_FALSE(SeqEventToShort(ev));
  // Out-of-range values in an incoming event never make a data byte >= 0x80.
  ev.type = SND_SEQ_EVENT_PITCHBEND;
  // A bend event is centred on 0 and tops out at 8191. The result is clamped to that, giving 0x7F
  // 0x7F; keeping just the low 14 bits would give another value.
  ev.data.control.value = 100000;
  EXPECT_EQ(SeqEventToShort(ev), PackShort(0xE0, 0x7F, 0x7F));
  ev.type = SND_SEQ_EVENT_CONTROLLER;
  ev.data.control.param = 0x1FF;
  // Controller values are masked, not clamped: -1 & 0x7F is 0x7F, where clamping would give 0.
  ev.data.control.value = -1;
  EXPECT_EQ(SeqEventToShort(ev), PackShort(0xB0, 0x7F, 0x7F));
}

TEST(AlsaEvent, SysExIsOneVariableLengthEvent) {
  const uint8_t gs[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  snd_seq_event_t ev;
  SysExToSeqEvent(gs, ev);
  EXPECT_EQ(ev.type, SND_SEQ_EVENT_SYSEX);
  EXPECT_TRUE(snd_seq_ev_is_variable(&ev));
  EXPECT_EQ(ev.data.ext.len, sizeof gs);
  EXPECT_EQ(std::memcmp(ev.data.ext.ptr, gs, sizeof gs), 0);
}

}  // namespace
}  // namespace melodar::platform
