/*
 * Converts between packed short messages and ALSA sequencer events in both directions, and wraps
 * system-exclusive bytes as an event. Channel messages are chosen by the high nibble of the status
 * and carry the low nibble as their channel. System messages with data have cases of their own,
 * and those without data go through one table that both directions search. Nothing here keeps
 * state or touches a sequencer handle: the caller owns each event and sends it or has received it.
 */
#include "platform/midi/alsa_event.h"

#include <cstring>

#include "platform/midi/midi_message.h"

namespace melodar::platform {

namespace {
// System statuses that carry no data, and their sequencer events.
struct SystemEvent {
  uint8_t status;
  snd_seq_event_type_t type;
};
// Searched by status on the way out and by type on the way in, so one new row serves both
// directions.
constexpr SystemEvent kSystemEvents[] = {
    {0xF6, SND_SEQ_EVENT_TUNE_REQUEST}, {0xF8, SND_SEQ_EVENT_CLOCK}, {0xFA, SND_SEQ_EVENT_START},
    {0xFB, SND_SEQ_EVENT_CONTINUE},     {0xFC, SND_SEQ_EVENT_STOP},  {0xFE, SND_SEQ_EVENT_SENSING},
    {0xFF, SND_SEQ_EVENT_RESET},
};
}  // namespace

bool ShortToSeqEvent(uint32_t message, snd_seq_event_t& ev) {
  std::memset(&ev, 0, sizeof ev);
  const uint8_t status = ShortStatus(message);
  const uint8_t d1 = ShortData1(message);
  const uint8_t d2 = ShortData2(message);
  const auto ch = static_cast<unsigned char>(status & 0x0F);
  // The note and control views share one union in the event, so each message fills just the view
  // that its type uses.
  auto note = [&](snd_seq_event_type_t type) {
    ev.type = type;
    ev.data.note.channel = ch;
    ev.data.note.note = d1;
    ev.data.note.velocity = d2;
  };
  auto control = [&](snd_seq_event_type_t type, unsigned int param, int value) {
    ev.type = type;
    ev.data.control.channel = ch;
    ev.data.control.param = param;
    ev.data.control.value = value;
  };
  switch (status & 0xF0) {
    case 0x80: note(SND_SEQ_EVENT_NOTEOFF); return true;
    case 0x90: note(SND_SEQ_EVENT_NOTEON); return true;
    case 0xA0: note(SND_SEQ_EVENT_KEYPRESS); return true;
    case 0xB0: control(SND_SEQ_EVENT_CONTROLLER, d1, d2); return true;
    case 0xC0: control(SND_SEQ_EVENT_PGMCHANGE, 0, d1); return true;
    case 0xD0: control(SND_SEQ_EVENT_CHANPRESS, 0, d1); return true;
    // Two 7-bit halves, low one first, make 0 to 16383, and the sequencer counts from the centre:
    // data 00 40 gives 8192 - 8192 = 0, data 00 00 gives -8192.
    case 0xE0: control(SND_SEQ_EVENT_PITCHBEND, 0, (d1 | (d2 << 7)) - 8192); return true;
    default: break;
  }
  if (status < 0x80) return false;
  // System messages belong to no channel.
  switch (status) {
    case 0xF1: control(SND_SEQ_EVENT_QFRAME, 0, d1); break;
    case 0xF2: control(SND_SEQ_EVENT_SONGPOS, 0, d1 | (d2 << 7)); break;
    case 0xF3: control(SND_SEQ_EVENT_SONGSEL, 0, d1); break;
    default: break;
  }
  // The event was cleared above, so a type other than 0 means that one of the three cases matched.
  // The control helper stored the low nibble of the status as channel, 2 for F2 for example, which
  // has to be cleared again.
  if (ev.type != 0) {
    ev.data.control.channel = 0;
    return true;
  }
  for (const SystemEvent& s : kSystemEvents) {
    if (s.status == status) {
      ev.type = s.type;
      return true;
    }
  }
  return false;
}

void SysExToSeqEvent(std::span<const uint8_t> bytes, snd_seq_event_t& ev) {
  std::memset(&ev, 0, sizeof ev);
  ev.type = SND_SEQ_EVENT_SYSEX;
  // The variable-length flag makes the sequencer take the data from ext.ptr and ext.len instead of
  // from the event itself.
  ev.flags = (ev.flags & ~SND_SEQ_EVENT_LENGTH_MASK) | SND_SEQ_EVENT_LENGTH_VARIABLE;
  ev.data.ext.len = static_cast<unsigned int>(bytes.size());
  // The bytes are borrowed, not copied; the cast is there because the event's pointer field is not
  // const.
  ev.data.ext.ptr = const_cast<uint8_t*>(bytes.data());
}

std::optional<uint32_t> SeqEventToShort(const snd_seq_event_t& ev) {
  const auto& n = ev.data.note;
  const auto& c = ev.data.control;
  // Masking to 7 bits keeps a wide event field from spilling into the neighbouring byte of the
  // packed word.
  auto pack = [](int status, int d1, int d2) {
    return PackShort(static_cast<uint8_t>(status), static_cast<uint8_t>(d1 & 0x7F), static_cast<uint8_t>(d2 & 0x7F));
  };
  const int nch = n.channel & 0x0F;
  const int cch = c.channel & 0x0F;
  switch (ev.type) {
    case SND_SEQ_EVENT_NOTEOFF: return pack(0x80 | nch, n.note, n.velocity);
    case SND_SEQ_EVENT_NOTEON: return pack(0x90 | nch, n.note, n.velocity);
    case SND_SEQ_EVENT_KEYPRESS: return pack(0xA0 | nch, n.note, n.velocity);
    case SND_SEQ_EVENT_CONTROLLER: return pack(0xB0 | cch, static_cast<int>(c.param), c.value);
    case SND_SEQ_EVENT_PGMCHANGE: return pack(0xC0 | cch, c.value, 0);
    case SND_SEQ_EVENT_CHANPRESS: return pack(0xD0 | cch, c.value, 0);
    case SND_SEQ_EVENT_PITCHBEND: {
      int v = c.value + 8192;
      // Clamping comes before the split, so an out-of-range bend stays at its end instead of
      // wrapping: 9000 becomes 17192, then 16383, and goes out as 7F 7F.
      v = v < 0 ? 0 : (v > 16383 ? 16383 : v);
      return pack(0xE0 | cch, v & 0x7F, v >> 7);
    }
    case SND_SEQ_EVENT_QFRAME: return pack(0xF1, c.value, 0);
    case SND_SEQ_EVENT_SONGPOS: return pack(0xF2, c.value & 0x7F, (c.value >> 7) & 0x7F);
    case SND_SEQ_EVENT_SONGSEL: return pack(0xF3, c.value, 0);
    default: break;
  }
  for (const SystemEvent& s : kSystemEvents) {
    if (s.type == ev.type) return PackShort(s.status);
  }
  return std::nullopt;
}

}  // namespace melodar::platform
