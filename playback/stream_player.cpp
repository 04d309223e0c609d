/*
 * Merges a performance into finished stream buffers and runs them on the output device. PlayStart
 * has BuildStreamBuffers drive one StreamMerger, which keeps its list positions, last written time
 * and note bookkeeping between Fill calls, so an event refused by a full buffer can go into the
 * next. The device work then goes through devices_.Run, possibly later on the MIDI thread, and
 * therefore shares ownership of the build. Stream callbacks publish the position and report the
 * end, while PlayStop closes the stream and resets pedals and bends. Since merging is finished
 * before the music starts, the setters do not alter buffers already queued.
 */
#include "playback/stream_player.h"

#include <algorithm>
#include <optional>

#include "core/doc/header_blocks.h"
#include "core/doc/song_header.h"
#include "platform/midi/midi_message.h"
#include "platform/midi/stream_event.h"
#include "playback/performance_builder.h"

namespace melodar::playback {

namespace {

using platform::PackShort;

constexpr uint8_t Clamp7(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 127)); }

constexpr uint8_t kMidiStart = 0xFA, kMidiContinue = 0xFB, kMidiClock = 0xF8, kMidiStop = 0xFC, kSongPosition = 0xF2;
constexpr uint32_t kTicksPerClock = 4;  // 24 clocks per quarter at 96 ticks
constexpr uint8_t kMetronomeKey = 37;
constexpr uint16_t kBendCentre = 0x4000;  // data 1 | data 2 << 8
constexpr uint8_t kReverbStart = 40, kChorusStart = 0, kExpressionDefault = 127;
// Room kept in the last buffer the cap allows, so that every sounding note can still be ended.
constexpr uint32_t kNoteOffReserveBytes = NoteBookkeeping::kSlots * kStreamEventHead;

constexpr std::array<uint8_t, 7> kXgMasterVolumeHead = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x04};
constexpr std::array<uint8_t, 7> kXgMasterTuneHead = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x00};

// Compares only the head, so a message matches whatever data bytes follow it; one shorter than
// seven bytes never matches.
bool StartsWith(const std::vector<uint8_t>& m, const std::array<uint8_t, 7>& head) {
  return m.size() >= head.size() && std::equal(head.begin(), head.end(), m.begin());
}

// Channel values the replay before the start collects, with their start values from the song.
struct ChaseChannel {
  uint8_t bank_lsb = 0, bank_msb = 0, program = 0, volume = 100, expression = kExpressionDefault, pan = 64;
  uint8_t reverb = kReverbStart, chorus = kChorusStart, hold = 0;
  uint16_t bend = kBendCentre;
};

// One replayed message: a short message, or (when `bytes` is not empty) a system-exclusive one.
struct ChaseEvent {
  uint32_t message = 0;
  std::vector<uint8_t> bytes;
};

// The merge of one playback: a state machine that fills one buffer at a time and resumes in the
// next where the previous one became full.
class StreamMerger {
 public:
  // All times share one axis that begins at the start tick. The metronome begins LEAD_IN_TICKS
  // later and the music a further pre_roll after that, which makes the pre-roll a count-in. The
  // lists must be assigned before InitStreamTempo and BuildChase, which move the list positions
  // past everything that lies before the start.
  StreamMerger(const StreamBuildInput& in, NoteBookkeeping& notes) : in_(in), notes_(notes) {
    const doc::SongHeader song(in.doc);
    for (int ch = 0; ch < 16; ++ch) part_transpose_[ch] = song.TransposeFor(ch + 1);
    notes_list_ = in.perf.notes.Entries();
    tempo_list_ = in.perf.tempo.Entries();
    sysex_list_ = in.perf.sysex.Records();
    const uint64_t start = in.range.start_tick;
    last_time_ = start;
    next_metronome_ = start + LEAD_IN_TICKS;
    next_clock_ = next_metronome_ + kTicksPerClock;
    tempo_us_ = InitStreamTempo();
    BuildChase(song);
    // The music ends at the later of the system-exclusive end and the note list's end entry; a
    // note list without that entry adds nothing here.
    uint64_t end = in.perf.sysex.EndTick();
    if (!notes_list_.empty() && notes_list_.back().status == kNoteListEndStatus)
      end = std::max<uint64_t>(end, notes_list_.back().tick);
    music_end_ = StreamTime(end);
    // Stays unset when playing to the end, so that only ReachedEnd or the buffer cap finishes the
    // merge.
    if (in.range.end_tick != kPlayToEnd) clock_end_ = StreamTime(in.range.end_tick);
  }

  uint32_t tempo_us() const { return tempo_us_; }
  bool complete() const { return complete_; }

  // Fills `out` up to the fill limit (less the reserve in the last buffer the cap allows).
  void Fill(std::vector<uint8_t>& out, bool last_allowed) {
    out_ = &out;
    room_ = last_allowed ? kStreamEventRoom - kNoteOffReserveBytes : kStreamEventRoom;
    // The limit is tested before an event is taken, whereas room_ is tested against the size of
    // the event itself.
    const uint32_t limit = last_allowed ? STREAM_FILL_LIMIT - kNoteOffReserveBytes : STREAM_FILL_LIMIT;
    while (chase_next_ < chase_.size() && out.size() < limit) {
      const ChaseEvent& e = chase_[chase_next_];
      const bool written = e.bytes.empty() ? PutShort(last_time_, e.message) : PutLong(last_time_, e.bytes);
      // An event that does not fit waits for the next buffer. If even an empty buffer refuses it,
      // no later one would help, so it is passed over instead of blocking the music behind it.
      if (!written && !out.empty()) return;
      ++chase_next_;
    }
    while (!complete_ && out.size() < limit) {
      if (ReachedEnd()) {
        complete_ = true;
        break;
      }
      if (!EmitNextStreamEvent()) return;
    }
    if (last_allowed && !complete_) EndAtCap();
  }

 private:
  uint64_t StreamTime(uint64_t tick) const { return tick + in_.range.pre_roll + LEAD_IN_TICKS; }
  bool NotesAtEnd() const { return note_i_ >= notes_list_.size() || notes_list_[note_i_].status == kNoteListEndStatus; }
  bool TempoAtEnd() const { return tempo_i_ >= tempo_list_.size() || tempo_list_[tempo_i_].tick == kTempoListEndTick; }
  bool SysExAtEnd() const { return sysex_i_ >= sysex_list_.size(); }
  bool ReachedEnd() const {
    // Once the lists are used up, MIDI clocks keep moving last_time_ forward four ticks at a time
    // until music_end_ is reached, so a silent ending is still played out.
    return marker_sent_ && NotesAtEnd() && TempoAtEnd() && SysExAtEnd() && last_time_ >= music_end_;
  }

  uint32_t InitStreamTempo() {
    // The floor of 1 prevents a division by zero. A base of 120 gives 60,000,000 / 120 = 500,000
    // microseconds per quarter; a base of 3 would give 20,000,000, more than 24 bits hold, and is
    // cut to the mask.
    const BaseTempo base = std::max<BaseTempo>(in_.controls.base_tempo, 1);
    uint32_t tempo = std::min<uint32_t>(60'000'000u / base, platform::kEventParamMask);
    // Stops at the first entry on or after the start tick. An entry exactly on the start stays in
    // the list and is sent as a tempo event.
    while (!TempoAtEnd() && tempo_list_[tempo_i_].tick < in_.range.start_tick)
      tempo = StreamTempoOfFactor(tempo_list_[tempo_i_++].factor, base);
    return tempo;
  }

  // The replay before the start, computed at once; it is written ahead of the music.
  void BuildChase(const doc::SongHeader& song) {
    const uint32_t start = in_.range.start_tick;
    const bool xg = SongSoundModule(in_.doc) == SOUND_MODULE_XG;
    // The song's volume is a percentage scaled to 0-127: 80 becomes 80 * 127 / 100 = 101. It is
    // the fallback if no master volume message lies before the start.
    std::vector<uint8_t> xg_volume = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x04,
                                      Clamp7(std::min<int>(song.MasterVolume(), 100) * 127 / 100), 0xF7};
    // A tuning outside the table falls back to 440 Hz, whose nibbles are 00 04 00 00.
    const MasterTuneEntry tune = MasterTuneFor(song.MasterTune()).value_or(*MasterTuneFor(440));
    std::vector<uint8_t> xg_tune = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x00, tune.gs[0], tune.gs[1], tune.gs[2], tune.gs[3], 0xF7};
    const bool out = in_.output_open;
    // With a closed output nothing is collected, yet the loops below still run, because they also
    // move sysex_i_ and note_i_ to the start.
    auto chase_short = [&](uint32_t message) {
      if (out) chase_.push_back({message, {}});
    };

    for (; sysex_i_ < sysex_list_.size() && sysex_list_[sysex_i_].tick < start; ++sysex_i_) {
      const std::vector<uint8_t>& m = sysex_list_[sysex_i_].message;
      // Of several master volume or master tune messages only the latest survives, and it is sent
      // after the other system-exclusive messages. A reset among those therefore cannot undo it.
      if (xg && StartsWith(m, kXgMasterVolumeHead)) xg_volume = m;
      else if (xg && StartsWith(m, kXgMasterTuneHead)) xg_tune = m;
      else if (out) chase_.push_back({0, m});
    }
    if (xg && out) {
      chase_.push_back({0, xg_volume});
      chase_.push_back({0, xg_tune});
    }

    std::array<ChaseChannel, 16> ch{};
    const auto expression_block = doc::GetExpressionSetting(in_.doc);
    const uint8_t expression = expression_block ? Clamp7(in_.doc.U8(expression_block->data)) : kExpressionDefault;
    for (int c = 0; c < 16; ++c) {
      ch[c].bank_lsb = Clamp7(song.Setup(c + 1, doc::kSetupBankLsb));
      ch[c].bank_msb = Clamp7(song.Setup(c + 1, doc::kSetupBankMsb));
      ch[c].program = Clamp7(song.Setup(c + 1, doc::kSetupProgram));
      ch[c].volume = Clamp7(song.Setup(c + 1, doc::kSetupVolume));
      ch[c].pan = Clamp7(song.Setup(c + 1, doc::kSetupPan));
      ch[c].expression = expression;
    }
    for (; !NotesAtEnd() && notes_list_[note_i_].tick < start; ++note_i_) {
      const PlaybackNoteEntry& e = notes_list_[note_i_];
      ChaseChannel& c = ch[e.status & 0x0F];
      const uint8_t kind = e.status & 0xF0;
      const uint8_t d1 = Clamp7(e.data1), d2 = Clamp7(e.data2);
      // Notes before the start are not replayed, so a note held across the start stays silent.
      if (kind == 0x80 || kind == 0x90) continue;
      if (kind == 0xC0) {
        c.program = d1;
      } else if (kind == 0xE0) {
        // Keeps the two data bytes apart instead of joining them to 14 bits: centre is data 0x00
        // and 0x40, giving 0x4000. The sending code below splits them the same way.
        c.bend = static_cast<uint16_t>(d1 | (d2 << 8));
      } else if (kind == 0xB0 && d1 == 0x20) {
        c.bank_lsb = d2;
      } else if (kind == 0xB0 && d1 == 0x00) {
        c.bank_msb = d2;
      } else if (kind == 0xB0 && d1 == 0x07) {
        c.volume = d2;
      } else if (kind == 0xB0 && d1 == 0x0B) {
        c.expression = d2;
      } else if (kind == 0xB0 && d1 == 0x0A) {
        c.pan = d2;
      } else if (kind == 0xB0 && d1 == 0x5B) {
        c.reverb = d2;
      } else if (kind == 0xB0 && d1 == 0x5D) {
        c.chorus = d2;
      } else if (kind == 0xB0 && d1 == 0x40) {
        // Controllers without a field of their own, such as modulation, are passed on one by one
        // in list order, ahead of the collected values.
        c.hold = d2;
      } else if (const auto m = ChannelMessage(e)) {
        chase_short(*m);
      }
    }
    auto cc = [](int c, uint8_t controller, uint8_t value) {
      return PackShort(static_cast<uint8_t>(0xB0 | c), controller, value);
    };
    // Bank select takes effect with the next program change, so both bank bytes must precede the
    // program.
    for (int c = 0; c < 16; ++c) {
      chase_short(cc(c, 0x20, ch[c].bank_lsb));
      chase_short(cc(c, 0x00, ch[c].bank_msb));
      chase_short(PackShort(static_cast<uint8_t>(0xC0 | c), ch[c].program));
    }
    for (int c = 0; c < 16; ++c) {
      chase_short(cc(c, 0x07, ch[c].volume));
      chase_short(cc(c, 0x0B, ch[c].expression));
    }
    for (int c = 0; c < 16; ++c) {
      chase_short(cc(c, 0x0A, ch[c].pan));
      chase_short(cc(c, 0x5B, ch[c].reverb));
      chase_short(cc(c, 0x5D, ch[c].chorus));
    }
    for (int c = 0; c < 16; ++c) {
      // Only a bend away from centre is sent, and below only a pedal that is down. PlayStop leaves
      // each channel with centred bend and released pedal.
      if (ch[c].bend != kBendCentre)
        chase_short(PackShort(static_cast<uint8_t>(0xE0 | c), ch[c].bend & 0x7F, (ch[c].bend >> 8) & 0x7F));
    }
    for (int c = 0; c < 16; ++c) {
      if (ch[c].hold != 0) chase_short(cc(c, 0x40, ch[c].hold));
    }
  }

  // A list entry other than a note as the short message it sends: data bytes kept below 0x80,
  // statuses that never travel as short messages dropped.
  static std::optional<uint32_t> ChannelMessage(const PlaybackNoteEntry& e) {
    const int length = platform::ShortMessageLength(e.status);
    // A length of 0 marks a status with no short form. For two-byte messages such as program
    // change, the unused second data byte is set to 0.
    if (length == 0) return std::nullopt;
    return PackShort(e.status, length > 1 ? Clamp7(e.data1) : 0, length > 2 ? Clamp7(e.data2) : 0);
  }

  bool Fits(size_t bytes) const { return out_->size() + bytes <= room_; }
  // Callers must pass times that never run backwards: the subtraction is unsigned, so an earlier
  // time would wrap round and become an enormous pause.
  uint32_t Delta(uint64_t time) const { return static_cast<uint32_t>(std::min<uint64_t>(time - last_time_, 0xFFFFFFFF)); }

  bool PutShort(uint64_t time, uint32_t message) {
    // Nothing changes on refusal. last_time_ moves only after a successful write, so a retry in
    // the next buffer gets the same delta.
    if (!Fits(kStreamEventHead)) return false;
    platform::StreamBufferWriter(*out_).Short(Delta(time), message);
    last_time_ = time;
    return true;
  }
  bool PutLong(uint64_t time, std::span<const uint8_t> bytes) {
    // The data is padded to a multiple of four bytes, and the padding takes up room too: 13 bytes
    // count as 16.
    if (!Fits(kStreamEventHead + ((bytes.size() + 3) & ~size_t{3}))) return false;
    platform::StreamBufferWriter(*out_).Long(Delta(time), bytes);
    last_time_ = time;
    return true;
  }
  bool PutTempo(uint64_t time, uint32_t us) {
    if (!Fits(kStreamEventHead)) return false;
    platform::StreamBufferWriter(*out_).Tempo(Delta(time), us);
    last_time_ = time;
    return true;
  }

  enum class Candidate { kMarkerOrClock, kMetronome, kTempo, kSysEx, kNote };

  // False when the chosen event does not fit into this buffer; it is written into the next.
  bool EmitNextStreamEvent() {
    // No list entry can come before the marker, because everything earlier than the start tick has
    // already been consumed by the replay.
    const uint64_t marker_time = StreamTime(in_.range.start_tick);
    Candidate pick = Candidate::kMarkerOrClock;
    uint64_t best = marker_sent_ ? next_clock_ : std::min(marker_time, next_clock_);
    auto consider = [&](bool present, uint64_t time, Candidate c) {
      // The strict comparison settles ties by order of consideration: marker or clock, metronome,
      // tempo, system-exclusive, note. A tempo change or module message on the same tick thus
      // takes effect before the note.
      if (present && time < best) best = time, pick = c;
    };
    consider(in_.metronome_interval != 0, next_metronome_, Candidate::kMetronome);
    consider(!TempoAtEnd(), TempoAtEnd() ? 0 : StreamTime(tempo_list_[tempo_i_].tick), Candidate::kTempo);
    consider(!SysExAtEnd(), SysExAtEnd() ? 0 : StreamTime(sysex_list_[sysex_i_].tick), Candidate::kSysEx);
    consider(!NotesAtEnd(), NotesAtEnd() ? 0 : StreamTime(notes_list_[note_i_].tick), Candidate::kNote);

    switch (pick) {
      case Candidate::kMarkerOrClock:
        // Clocks already run during the pre-roll. With a pre-roll of 96, clocks go out at 4 to 92
        // ticks after the lead-in; at 96 the marker wins the tie and the clock follows on the same
        // tick.
        if (!marker_sent_ && marker_time <= next_clock_) {
          const uint8_t marker = in_.range.start_tick == 0 ? kMidiStart : kMidiContinue;
          if (!PutShort(best, PackShort(marker))) return false;
          marker_sent_ = true;
          return true;
        }
        if (!PutShort(best, PackShort(kMidiClock))) return false;
        next_clock_ += kTicksPerClock;
        // The end is tested on clocks only. As a clock wins ties, list events on that same tick
        // are no longer sent.
        if (clock_end_ && best >= *clock_end_) complete_ = true;
        return true;
      case Candidate::kMetronome: {
        // Removing the lead-in makes r count from the start tick. The click falls on the music's
        // beats when the pre-roll is a whole number of intervals.
        const uint64_t r = (next_metronome_ - LEAD_IN_TICKS) % in_.metronome_interval;
        if (r == 0 || r == 8) {
          const uint8_t status = r == 0 ? 0x99 : 0x89;
          if (!PutShort(best, PackShort(status, kMetronomeKey, 0x40))) return false;
        }
        // With an interval of 96 and r starting at 0: note-on at 0, nothing at 4, note-off at 8,
        // then 16, 20 and so on to 92, and the next note-on at 96.
        next_metronome_ += r == 8 ? 8 : 4;
        return true;
      }
      case Candidate::kTempo:
        if (!PutTempo(best, StreamTempoOfFactor(tempo_list_[tempo_i_].factor, in_.controls.base_tempo))) return false;
        ++tempo_i_;
        return true;
      case Candidate::kSysEx: {
        const std::vector<uint8_t>& m = sysex_list_[sysex_i_].message;
        // A message no buffer could hold is left out rather than written past the block.
        const bool too_long = kStreamEventHead + ((m.size() + 3) & ~size_t{3}) > kStreamEventRoom;
        // An entry that is empty, does not begin with F0 or is too long is skipped, and sysex_i_
        // still moves on; otherwise the merge would pick the same entry for ever.
        if (!m.empty() && m[0] == 0xF0 && !too_long && !PutLong(best, m)) return false;
        ++sysex_i_;
        return true;
      }
      case Candidate::kNote:
        if (!EmitNoteListEvent(best, notes_list_[note_i_])) return false;
        ++note_i_;
        return true;
    }
    return true;
  }

  bool EmitNoteListEvent(uint64_t time, const PlaybackNoteEntry& e) {
    const uint8_t kind = e.status & 0xF0;
    if (kind != 0x80 && kind != 0x90) {
      const auto m = ChannelMessage(e);
      // A dropped message counts as handled. Returning false would make the merger offer it again
      // in every following buffer.
      return !m || PutShort(time, *m);
    }
    const uint8_t channel = e.status & 0x0F;
    // Drops notes only; controllers and programs of a disabled channel were already sent above, so
    // its settings stay current.
    if (in_.controls.channel_enabled[channel] != 1) return true;
    int key = e.data1;
    // Channel index 9 is the General MIDI drum channel, where a key selects an instrument, so it
    // is not transposed.
    if (channel != 9) key += part_transpose_[channel] + in_.controls.global_transpose;
    // Bookkeeping uses the key after transposing and clamping, so a note-on and its note-off meet
    // at the same value: 120 raised by 12 is 132 and becomes 127 in both.
    const uint8_t k = Clamp7(key);
    const uint8_t velocity = Clamp7(e.data2);
    if (kind == 0x90 && velocity != 0) {
      if (notes_.CountSoundingNote(channel, k) == 0) {
        // The bookkeeping changes only after the write succeeds, so a retry in the next buffer
        // reaches the same decision.
        if (!PutShort(time, PackShort(e.status, k, velocity))) return false;
        notes_.AddSoundingNote(channel, k);
      } else {
        // The key already sounds: end it here and swallow the note-off that would have ended it.
        if (!PutShort(time, PackShort(static_cast<uint8_t>(0x80 | channel), k, 0x40))) return false;
        notes_.AddSwallowedNoteOff(channel, k);
        notes_.RemoveSoundingNote(channel, k);
      }
      return true;
    }
    if (notes_.TakeSwallowedNoteOff(channel, k)) return true;
    if (notes_.CountSoundingNote(channel, k) == 1) {
      if (!PutShort(time, PackShort(e.status, k, velocity))) return false;
    }
    notes_.RemoveSoundingNote(channel, k);
    return true;
  }

  // The cap allows no further buffer: end every sounding note in the room kept for it.
  void EndAtCap() {
    // Opens up the reserve, which has space for one note-off per bookkeeping slot.
    room_ = kStreamEventRoom;
    for (const NoteBookkeeping::Slot& s : notes_.sounding()) {
      // Free slots carry channel 0xFF and are passed over here.
      if (s.channel > 15) continue;
      PutShort(last_time_, PackShort(static_cast<uint8_t>(0x80 | s.channel), s.key, 0x40));
    }
    notes_.ClearSoundingNotes();
    complete_ = true;
    truncated_ = true;
  }

 public:
  bool truncated() const { return truncated_; }

 private:
  const StreamBuildInput& in_;
  NoteBookkeeping& notes_;
  std::array<int, 16> part_transpose_{};
  std::span<const PlaybackNoteEntry> notes_list_;
  std::span<const PlaybackTempoEntry> tempo_list_;
  std::span<const PlaybackSysExRecord> sysex_list_;
  size_t note_i_ = 0, tempo_i_ = 0, sysex_i_ = 0;
  std::vector<ChaseEvent> chase_;
  size_t chase_next_ = 0;
  uint64_t last_time_ = 0, next_clock_ = 0, next_metronome_ = 0, music_end_ = 0;
  std::optional<uint64_t> clock_end_;
  uint32_t tempo_us_ = 500000;
  bool marker_sent_ = false, complete_ = false, truncated_ = false;
  std::vector<uint8_t>* out_ = nullptr;
  size_t room_ = kStreamEventRoom;
};

}  // namespace

int NoteBookkeeping::CountSoundingNote(uint8_t channel, uint8_t key) const {
  return static_cast<int>(std::count(sounding_.begin(), sounding_.end(), Slot{channel, key}));
}

void NoteBookkeeping::ForgetChannelNotes(uint8_t channel) {
  // Clears sounding notes only; note-offs waiting to be swallowed are kept.
  for (Slot& s : sounding_) {
    if (s.channel == channel) s = Slot{};
  }
}

void NoteBookkeeping::Add(std::array<Slot, kSlots>& slots, uint8_t channel, uint8_t key) {
  // A free slot is 0xFF/0xFF, which no real channel can equal. Equal entries may exist more than
  // once, and Remove clears one at a time. When all 64 slots are taken, the entry is not recorded.
  const auto free = std::find(slots.begin(), slots.end(), Slot{});
  if (free != slots.end()) *free = Slot{channel, key};
}

bool NoteBookkeeping::Remove(std::array<Slot, kSlots>& slots, uint8_t channel, uint8_t key) {
  const auto hit = std::find(slots.begin(), slots.end(), Slot{channel, key});
  if (hit == slots.end()) return false;
  *hit = Slot{};
  return true;
}

uint32_t StreamTempoOfFactor(uint32_t factor, BaseTempo base) {
  // The floor of 32 rules out division by zero for a zero factor or base. Factor 1024 at base 120
  // gives 122,880 and 61,440,000,000 / 122,880 = 500,000 microseconds; factor 2048 halves that.
  const uint64_t beats = std::max<uint64_t>(32, uint64_t{factor} * base);
  return static_cast<uint32_t>(std::min<uint64_t>(61'440'000'000ull / beats, platform::kEventParamMask));
}

StreamBuild BuildStreamBuffers(const StreamBuildInput& input, NoteBookkeeping& notes) {
  notes.ClearSoundingNotes();
  notes.ClearSwallowedNoteOffs();
  StreamMerger merger(input, notes);
  StreamBuild build;
  build.initial_tempo_us = merger.tempo_us();
  // At least one buffer is built even if max_buffers is 0, and PlayStart relies on this when it
  // reads the last buffer.
  const size_t cap = std::clamp<size_t>(input.max_buffers, 1, MAX_STREAM_BUFFERS);
  while (!merger.complete() && build.set.buffers.size() < cap) {
    StreamBuffer& buffer = build.set.buffers.emplace_back();
    buffer.events.reserve(kStreamEventRoom);
    merger.Fill(buffer.events, build.set.buffers.size() == cap);
  }
  build.set.truncated = merger.truncated();
  return build;
}

StreamPlayer::StreamPlayer(MidiSender& sender, uint32_t output_index)
    : sender_(sender), devices_(sender.devices()), output_index_(output_index) {
  sender_.SetGlobalTransposeSource([this] { return static_cast<int>(controls_.global_transpose); });
}

StreamPlayer::~StreamPlayer() {
  PlayStop();
  // PlayStop may only have queued its device work, so the queue must be empty before members go
  // away. The transposition source is unbound as well because it captures this player.
  devices_.Drain();  // the device work holds this player
  sender_.SetGlobalTransposeSource({});
}

void StreamPlayer::SendSongPosition(uint32_t start_tick) {
  if (start_tick == 0 || !devices_.IsOutputOpen()) return;
  // Song position counts sixteenths, which are 24 ticks at 96 per quarter, sent low seven bits
  // first. Tick 3840 gives 160, sent as 0x20 0x01.
  const uint32_t beats = start_tick / 24;
  const std::array<uint8_t, 3> message = {kSongPosition, static_cast<uint8_t>(beats & 0x7F),
                                          static_cast<uint8_t>((beats >> 7) & 0x7F)};
  devices_.SendLong(message);
}

bool StreamPlayer::PlayStart() {
  // Claims the playing flag before anything is rebuilt, so a second call cannot replace the lists
  // or buffers of a running playback.
  if (!playing_.TrySet()) return false;
  range_ = {request_.pre_roll, request_.start_tick, request_.end_tick};
  notes_.ClearSoundingNotes();
  BuildPerformance(sender_.document(), perf_, BuildOptions{request_.recording_active});
  // The palette shows the base tempo until the first tempo event has played; tempo changes
  // before the start set only the stream's tempo.
  if (follow_) follow_->state().follow_bpm = controls_.base_tempo;
  StreamBuildInput input{sender_.document(), perf_, range_, request_.metronome_interval, controls_, true};
  build_ = std::make_shared<const StreamBuild>(BuildStreamBuffers(input, notes_));
  const auto& buffers = build_->set.buffers;
  // A stream of an earlier playback may still be closing on the MIDI thread: its reports carry
  // its own number and are dropped.
  const uint32_t generation = generation_.fetch_add(1) + 1;
  last_buffer_ = static_cast<uint32_t>(buffers.size() - 1);
  const std::vector<uint8_t>& tail = buffers.back().events;
  StreamEventRef last = {last_buffer_, 0};
  // Events vary in length, so the offset of the last one is found by walking the buffer from its
  // beginning.
  for (uint32_t at = 0; at < tail.size(); at = NextStreamEvent(tail, at)) last.offset = at;
  last_event_.Store(last);
  now_playing_.Store({0, 0});

  // The device part runs behind any set-up still being sent, so the music starts after it.
  bool started = true;
  // `started` is a local captured by reference. It may be written only when the work runs inline;
  // on the MIDI thread this call may already have returned. The copied `build` keeps the buffers
  // alive even if PlayStop replaces build_ first.
  devices_.Run([this, build = build_, start_tick = range_.start_tick, &started, inline_run = !devices_.deferred(),
                generation] {
    SendSongPosition(start_tick);
    platform::StreamCallbacks callbacks;
    callbacks.on_position = [this, generation](uint32_t id, uint32_t offset) {
      if (generation == generation_.load()) now_playing_.Store({id, offset});
    };
    callbacks.on_buffer_done = [this, generation](uint32_t id) {
      if (generation == generation_.load()) OnBufferDone(id);
    };
    platform::MidiStream* stream = devices_.OpenStream(output_index_, std::move(callbacks));
    if (!stream) {
      devices_.OpenMidiOut(output_index_);
      if (inline_run) started = false;
      // Handed over after the start: the view ends the playback as if the music had ended.
      else if (stop_report_) stop_report_();
      return;
    }
    // Division, tempo and all buffers are in place before Restart sets the stream running.
    stream->SetTimeDivision(platform::kStreamTimeDivision);
    stream->SetTempo(build->initial_tempo_us);
    for (uint32_t id = 0; id < build->set.buffers.size(); ++id) stream->Queue(build->set.buffers[id].events, id);
    stream->Restart();
    play_start_ms_ = devices_.clock().NowMs();
  });
  if (!started) {
    // Undoes the start, so that a later PlayStart is accepted again.
    build_ = std::make_shared<const StreamBuild>();
    playing_.TryClear();
    return false;
  }
  // Remembers whether the follow was really started, so PlayStop ends it even if follow_enabled_
  // has changed since.
  follow_active_ = follow_ != nullptr && follow_enabled_;
  if (follow_active_) follow_->StartPlaybackFollow();
  return true;
}

void StreamPlayer::OnBufferDone(uint32_t id) {
  // Earlier buffers also report here, but only the last one ends the playback. The position is
  // then set to the final event, in case no position report arrived for it.
  if (id != last_buffer_.load()) return;
  now_playing_.Store(last_event_.Load());
  if (stop_report_) stop_report_();
}

void StreamPlayer::PlayStop() {
  // A repeated stop, or one without a playback, does nothing, so the destructor can call this
  // unconditionally.
  if (!playing_.TryClear()) return;
  devices_.Run([this] {
    devices_.CloseStream();  // stops first, which silences every note the stream started
    devices_.OpenMidiOut(output_index_);
    if (devices_.IsOutputOpen()) devices_.SendLong(std::array<uint8_t, 1>{kMidiStop});
  });
  build_ = std::make_shared<const StreamBuild>();
  for (int ch = 0; ch < 16; ++ch) {
    // The stream may end in the middle of a held pedal or a bend; 0 and 0x40 are the data bytes of
    // the centre position.
    sender_.SendHoldPedal(ch, 0);
    sender_.SendPitchBend(ch, 0, 0x40);
  }
  if (follow_active_) follow_->StopPlaybackFollow();
  follow_active_ = false;
  notes_.ClearSoundingNotes();
}

// The lower bound keeps the tempo usable as a divisor. Tempos are computed during the merge, so a
// new base applies from the next PlayStart.
void StreamPlayer::SetBaseTempo(int bpm) { controls_.base_tempo = static_cast<BaseTempo>(std::clamp(bpm, 1, 255)); }

void StreamPlayer::SetGlobalTranspose(int semitones) {
  controls_.global_transpose = static_cast<GlobalTranspose>(std::clamp(semitones, -127, 127));
  // Entries are stored under transposed keys, which would no longer match after the shift changes.
  notes_.ClearSoundingNotes();
  notes_.ClearSwallowedNoteOffs();
}

void StreamPlayer::SetChannelEnabled(int channel, uint8_t value) {
  if (channel < 0 || channel > 15) return;
  // The merger plays notes only for exactly 1; any other value mutes them, but only 0 also forgets
  // the channel's sounding notes.
  controls_.channel_enabled[static_cast<size_t>(channel)] = value;
  if (value == 0) notes_.ForgetChannelNotes(static_cast<uint8_t>(channel));
}

SetupHooks StreamPlayer::MakeSetupHooks(std::function<void()> refresh_perf_screen_tones) {
  SetupHooks hooks;
  // The hooks capture this player and must not be called after it is destroyed.
  hooks.set_global_transpose = [this](int semitones) { SetGlobalTranspose(semitones); };
  hooks.set_base_tempo = [this](int bpm) { SetBaseTempo(bpm); };
  hooks.refresh_perf_screen_tones = std::move(refresh_perf_screen_tones);
  return hooks;
}

}  // namespace melodar::playback
