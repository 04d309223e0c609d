#include "vexil/smf/smf_import.h"

#include <algorithm>
#include <optional>

#include "core/doc/bytes.h"
#include "core/doc/format.h"
#include "core/doc/song_header.h"
#include "vexil/default_header_blocks.h"
#include "vexil/output_writer.h"
#include "vexil/smf/doc_skeleton.h"
#include "vexil/smf/event_lookahead.h"
#include "vexil/smf/note_writer.h"
#include "vexil/smf/section_output.h"
#include "vexil/smf/smf_reader.h"

namespace vexil {

namespace {

using namespace melodar::doc;

constexpr uint32_t kSh = kLibrarySongHeaderOffset;
constexpr int kDrumChannel = 10;
constexpr uint8_t kInitialSplitKey = 72;

// InstrumentType by program: 0 treble staff, 3 alto, 6 bass, 7 two joined staves.
constexpr std::array<uint8_t, 128> kProgramInstrumentTable = [] {
  std::array<uint8_t, 128> t{};
  struct Range {
    int first, last;
    uint8_t type;
  };
  constexpr Range kRanges[] = {{0, 7, 7},    {8, 11, 0},   {12, 12, 7},  {13, 15, 0},  {16, 31, 7},  {32, 39, 6},
                               {40, 40, 0},  {41, 41, 3},  {42, 43, 6},  {44, 46, 7},  {47, 47, 6},  {48, 55, 7},
                               {56, 56, 0},  {57, 58, 6},  {59, 60, 0},  {61, 63, 7},  {64, 64, 0},  {65, 65, 3},
                               {66, 67, 6},  {68, 69, 0},  {70, 70, 6},  {71, 79, 0},  {80, 103, 7}, {104, 114, 0},
                               {115, 127, 3}};
  for (const Range& r : kRanges)
    for (int p = r.first; p <= r.last; ++p) t[static_cast<size_t>(p)] = r.type;
  return t;
}();

// Controllers whose first value per channel goes into the channel set-up, and where.
struct SetupController {
  uint8_t controller;
  uint32_t field;
};
constexpr SetupController kSetupControllers[] = {{0, kSetupBankMsb},  {32, kSetupBankLsb}, {7, kSetupVolume},
                                                  {10, kSetupPan},    {91, kSetupReverb},  {93, kSetupChorus}};
constexpr int kTakenProgram = 6;  // slot after the controllers

// The standard resets, matched on the data after F0 with the device byte (index 1) ignored.
struct SoundModuleReset {
  std::array<uint8_t, 8> bytes;
  uint8_t size;
  uint8_t module;
};
constexpr SoundModuleReset kResets[] = {{{0x41, 0, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00}, 8, SOUND_MODULE_GS},
                                        {{0x43, 0, 0x4C, 0x00, 0x00, 0x7E, 0x00}, 7, SOUND_MODULE_XG},
                                        {{0x7E, 0, 0x09, 0x01}, 4, SOUND_MODULE_GM}};

// Input ticks to 96 per quarter, rounding up.
int64_t To96(int64_t ticks, uint32_t division) { return (ticks * 96 + division - 1) / division; }

// Measures counted by time over the file, in ticks x 32 so every measure length is exact.
class MeasureClock {
 public:
  void Reset(uint32_t division) {
    division_ = division;
    start_ = 0;
    nominal_ = length_ = int64_t{4} * 32 * division;
    closed_ = 0;
    last_ = 0;
  }
  void Advance(int64_t time) {
    const int64_t t = time * 32;
    last_ = std::max(last_, t);
    if (t < start_ + length_) return;
    start_ += length_;
    ++closed_;
    length_ = nominal_;
    // Long silences are counted, not walked measure by measure.
    const int64_t skip = (t - start_) / length_;
    start_ += skip * length_;
    closed_ += static_cast<uint64_t>(skip);
  }
  void OnSignature(int64_t time, uint32_t numerator, uint32_t denominator, int64_t next_distance) {
    nominal_ = length_ = int64_t{numerator} * (128 / denominator) * division_;
    if (next_distance > 0) {
      const int64_t end = (time + next_distance) * 32;
      if (end < start_ + length_ && end > start_) length_ = end - start_;
    }
  }
  uint64_t closed() const { return closed_; }
  uint64_t begun() const { return closed_ + (last_ > start_ ? 1 : 0); }

 private:
  uint32_t division_ = 96;
  int64_t start_ = 0, nominal_ = 0, length_ = 0, last_ = 0;
  uint64_t closed_ = 0;
};

struct KeyState {
  uint8_t kind = 1;
  uint8_t count = 0;
  // Sharps above 0, flats below; naturals cancel to none.
  int Signed() const { return kind == 1 ? count : kind == 2 ? -int{count} : 0; }
};

}  // namespace

struct SmfImporter::State {
  explicit State(const SmfImportRequest& r) : request(r), reader(r.read, r.input_size) {}

  const SmfImportRequest& request;
  SmfReader reader;
  EventLookahead lookahead;
  std::span<uint8_t> doc;
  EntryClefs clefs{};
  uint32_t division = 96;
  MeasureClock clock;
  KeyState key;
  int64_t song_end = 0;
  std::array<std::array<bool, 7>, 16> taken{};
  std::array<bool, 16> has_channel_events{};
  bool title_taken = false, tempo_taken = false, time_taken = false, key_taken = false;
  // The signatures the file opens with, the ones the song header takes: an override stands in
  // for them wherever the file states them; the file's other signatures are changes and stay.
  std::optional<int> file_key;  // signed count as the file writes it
  std::optional<std::pair<uint8_t, uint8_t>> file_time;
  // The last walk stopped at the measure limit.
  bool limit_reached = false;
  std::array<uint16_t, 128>* drum_counters = nullptr;

  uint8_t& Header(uint32_t offset) { return doc[kSh + offset]; }
  uint8_t& Setup(int channel, uint32_t field) {
    return doc[kSh + sh::kChannelSetup + 8 * static_cast<uint32_t>(channel - 1) + field];
  }

  // Runs one pass: every event of the file in time order until the walk ends, the output
  // overflows or the measure limit is reached. False when a track chunk is missing.
  // Tracks that hold what a pass uses, with the time and key signatures every pass follows.
  // Other tracks only move the grid, which the song's end does as well; with a measure limit
  // every track is walked, since the limit stops the walk at an event of any track.
  template <class Pick>
  uint32_t TracksWith(Pick&& pick) const {
    if (request.max_measures) return ~0u;
    uint32_t mask = 0;
    for (int t = 0; t < reader.track_count(); ++t) {
      const auto& c = lookahead.contents(t);
      if (c.signatures || pick(c)) mask |= 1u << t;
    }
    return mask;
  }
  bool Filtered() const { return request.max_measures == 0; }

  template <class Handler>
  bool Walk(const SectionOutput* out, Handler&& handler, uint32_t tracks = ~0u) {
    if (!reader.OpenTracks(tracks)) return false;
    key = {Header(sh::kKeyKind), Header(sh::kKeyCount)};
    clock.Reset(division);
    // The staves open in the given meter, so measures are counted in it from the start.
    if (const auto given = TimeOverride()) clock.OnSignature(0, given->first, given->second, 0);
    limit_reached = false;
    const auto at_limit = [&] { return limit_reached = request.max_measures && clock.closed() >= request.max_measures; };
    LookaheadCursor cursor;
    SmfEvent ev;
    while (!(out && out->error())) {
      if (at_limit()) break;
      if (!reader.Next(ev)) break;
      const uint32_t ordinal = cursor.Count(ev);
      clock.Advance(ev.time);
      if (at_limit()) break;
      if (ev.IsMeta(0x58)) {
        const auto sig = TakenSignature(ev);
        if (sig) clock.OnSignature(ev.time, sig->first, sig->second, lookahead.NextSignatureDistance(ev.track, ordinal));
      }
      handler(ev, ordinal);
    }
    return true;
  }

  // The time the record gives in place of the file's, when a staff can show it.
  std::optional<std::pair<uint8_t, uint8_t>> TimeOverride() const {
    const auto& o = request.overrides;
    if (!o.time || !IsUsableTimeSignature(o.time_value[0], o.time_value[1])) return std::nullopt;
    return std::make_pair(o.time_value[0], o.time_value[1]);
  }
  // The signature a time-signature event stands for: the given time in place of the file's own
  // (the first one met is the file's own until the first pass has seen it).
  std::optional<std::pair<uint8_t, uint8_t>> TakenSignature(const SmfEvent& ev) const {
    const auto sig = AcceptedSignature(ev);
    const auto given = TimeOverride();
    if (sig && given && (!file_time || *sig == *file_time)) return given;
    return sig;
  }
  static int FileKeyCount(const SmfReader& r, const SmfEvent& ev) {
    return std::clamp<int>(static_cast<int8_t>(r.DataByte(ev, 0)), -7, 7);
  }

  // numerator, denominator of a time signature the import takes; nothing for others.
  std::optional<std::pair<uint8_t, uint8_t>> AcceptedSignature(const SmfEvent& ev) const {
    const uint8_t num = reader.DataByte(ev, 0), power = reader.DataByte(ev, 1);
    if (power < 1 || power > 5) return std::nullopt;
    const uint8_t den = static_cast<uint8_t>(1u << power);
    if (num < 1 || num > 2 * den) return std::nullopt;  // 0 would make a measure of no length
    return std::make_pair(num, den);
  }

  // The key a key-signature event leads to from the current one.
  KeyState ConvertKey(const SmfEvent& ev) const {
    const int count = FileKeyCount(reader, ev);
    KeyState k;
    if (count == 0 && key.count > 0) {
      k.count = key.count;
      k.kind = key.kind == 1 ? 0 : key.kind == 2 ? 3 : key.kind;
    } else {
      k.kind = count < 0 ? 2 : 1;
      k.count = static_cast<uint8_t>(std::abs(count));
    }
    return k;
  }

  static uint32_t TempoOf(uint32_t us) {
    if (us == 0) return 255;
    return std::clamp<uint32_t>(60000000u / us, 20, 255);
  }
  uint32_t TempoMicroseconds(const SmfEvent& ev) const {
    return uint32_t{reader.DataByte(ev, 0)} << 16 | uint32_t{reader.DataByte(ev, 1)} << 8 | reader.DataByte(ev, 2);
  }

  // Where each key first stands in the drum map (row-major), or -1: looked up per drum note, so
  // the map is indexed once per pass instead of searched per note.
  std::array<int16_t, 256> drum_index{};
  void IndexDrumMap() {
    drum_index.fill(-1);
    for (uint32_t slot = 512; slot-- > 0;)
      drum_index[doc[kSh + sh::kPercussionKeyMap + slot]] = static_cast<int16_t>(slot);
  }
  std::optional<std::pair<uint8_t, int>> DrumLookup(uint8_t key_number) const {
    const int16_t slot = drum_index[key_number];
    if (slot < 0) return std::nullopt;
    return std::make_pair(static_cast<uint8_t>(slot % 128), slot / 128);
  }

  std::optional<uint8_t> ResetModule(const SmfEvent& ev) const {
    for (const SoundModuleReset& r : kResets) {
      if (ev.length < r.size) continue;
      bool match = true;
      for (uint32_t i = 0; i < r.size && match; ++i) match = i == 1 || reader.DataByte(ev, i) == r.bytes[i];
      if (match) return r.module;
    }
    return std::nullopt;
  }

  void FirstPass();
  bool WriteSysEx(SectionOutput& out);
  bool WriteTempo(SectionOutput& out);
  bool WriteChannelEvents(SectionOutput& out, int channel);
  bool WriteStaff(SectionOutput& out, int channel, uint32_t entry);
  std::optional<uint32_t> WriteHeaderBlocks(std::span<uint8_t> room);
  void EndTimedStream(SectionOutput& out, int64_t last_written) {
    out.PutVlq(static_cast<uint64_t>(std::max<int64_t>(0, To96(song_end, division) - To96(last_written, division))));
    out.Put({0xFF, 0x2F, 0x00});
  }
};

void SmfImporter::State::FirstPass() {
  int64_t last_time = 0;
  if (request.drum_mode) IndexDrumMap();
  Walk(nullptr, [&](const SmfEvent& ev, uint32_t) {
    last_time = std::max(last_time, ev.time);
    if (ev.meta) {
      if (ev.kind == 0x03 && !title_taken) {
        title_taken = true;
        CopyTitle(std::span<uint8_t, 40>(doc.data() + kTitleOffset, 40), ev.length,
                  [&](uint32_t i) { return reader.DataByte(ev, i); });
      } else if (ev.kind == 0x51 && !tempo_taken && ev.length >= 3) {
        tempo_taken = true;
        Header(sh::kTempoBeat) = 31;
        Header(sh::kTempo) = static_cast<uint8_t>(TempoOf(TempoMicroseconds(ev)));
      } else if (ev.kind == 0x58) {
        const auto sig = AcceptedSignature(ev);
        if (sig && !time_taken) {
          time_taken = true;
          file_time = sig;
          Header(sh::kTimeNumerator) = sig->first;
          Header(sh::kTimeDenominator) = sig->second;
        }
      } else if (ev.kind == 0x59 && ev.length >= 1) {
        key = ConvertKey(ev);
        if (!key_taken) {
          key_taken = true;
          file_key = FileKeyCount(reader, ev);
          Header(sh::kKeyKind) = key.kind;
          Header(sh::kKeyCount) = key.count;
        }
      }
      return;
    }
    if (ev.kind == 0xF0) {
      if (auto m = ResetModule(ev))
        for (uint32_t i = 0; i < 16; ++i) Header(sh::kSoundModule + i) = *m;
      return;
    }
    if (ev.channel < 0) return;
    const int ch = ev.channel + 1;
    switch (ev.kind) {
      case 0x90:
      case 0x80:
        Setup(ch, kSetupFlags) |= CHANNEL_HAS_NOTES;
        if (ev.IsNoteOn() && request.drum_mode && ch == kDrumChannel) {
          if (drum_counters) ++(*drum_counters)[ev.d1 & 0x7F];
          if (!DrumLookup(ev.d1)) Setup(ch, kSetupFlags) &= static_cast<uint8_t>(~CHANNEL_DRUMS_MAPPED);
        }
        return;
      case 0xB0:
        for (size_t i = 0; i < std::size(kSetupControllers); ++i) {
          if (kSetupControllers[i].controller == ev.d1 && !taken[ch - 1][i]) {
            taken[ch - 1][i] = true;
            Setup(ch, kSetupControllers[i].field) = ev.d2;
          }
        }
        break;
      case 0xC0:
        if (!taken[ch - 1][kTakenProgram]) {
          taken[ch - 1][kTakenProgram] = true;
          Setup(ch, kSetupProgram) = ev.d1;
        }
        break;
      default:
        break;
    }
    Setup(ch, kSetupFlags) |= CHANNEL_HAS_EVENTS;
    has_channel_events[ch - 1] = true;
  });
  song_end = last_time;
  // Every measure begun counts, up to the limit: the staves end there too.
  uint64_t measures = clock.begun();
  if (limit_reached) measures = std::min<uint64_t>(measures, request.max_measures);
  StoreU16(doc, kSh + sh::kMeasureCount, static_cast<uint16_t>(std::min<uint64_t>(measures, 0xFFFF)));
  // AssignInstrumentTypes.
  for (int ch = 1; ch <= 16; ++ch) {
    uint8_t type = 0;
    const uint8_t flags = Setup(ch, kSetupFlags);
    if (flags & CHANNEL_HAS_NOTES) {
      type = kProgramInstrumentTable[Setup(ch, kSetupProgram) & 0x7F];
      if (ch == kDrumChannel) type = !request.drum_mode ? 6 : (flags & CHANNEL_DRUMS_MAPPED) ? 90 : 91;
    }
    doc[kSh + sh::kChannelStaffSetup + 8 * static_cast<uint32_t>(ch - 1)] = type;
  }
  BuildDocDirectory(doc, clefs);
}

bool SmfImporter::State::WriteSysEx(SectionOutput& out) {
  int64_t last = 0;
  const bool ok = Walk(&out, [&](const SmfEvent& ev, uint32_t) {
    if (ev.meta || ev.kind != 0xF0 || ResetModule(ev)) return;
    // The program reads system-exclusive lengths of at most two bytes.
    if (ev.length > 0x3FFF) return;
    out.PutVlq(static_cast<uint64_t>(To96(ev.time, division) - To96(last, division)));
    last = ev.time;
    out.Put(0xF0);
    out.PutVlq(ev.length);
    for (uint32_t i = 0; i < ev.length; ++i) out.Put(reader.DataByte(ev, i));
  }, TracksWith([](const auto& c) { return c.sysex; }));
  EndTimedStream(out, last);
  return ok && !out.error();
}

bool SmfImporter::State::WriteTempo(SectionOutput& out) {
  int64_t last = 0;
  const uint32_t base = std::max<uint32_t>(Header(sh::kTempo), 1);
  const bool ok = Walk(&out, [&](const SmfEvent& ev, uint32_t) {
    if (!ev.IsMeta(0x51) || ev.length < 3) return;
    const uint32_t bpm = TempoOf(TempoMicroseconds(ev));
    // A data byte holds at most 127 (about twice the base tempo).
    const uint32_t value = std::min<uint32_t>((bpm * 64 + base - 1) / base, 127);
    out.PutVlq(static_cast<uint64_t>(To96(ev.time, division) - To96(last, division)));
    last = ev.time;
    out.Put({0xC0, static_cast<uint8_t>(value)});
  }, TracksWith([](const auto& c) { return c.tempo; }));
  EndTimedStream(out, last);
  return ok && !out.error();
}

bool SmfImporter::State::WriteChannelEvents(SectionOutput& out, int channel) {
  int64_t last = 0;
  bool ok = true;
  // A channel without such events gets the same stream without walking the file again.
  if ((Setup(channel, kSetupFlags) & CHANNEL_HAS_EVENTS) && has_channel_events[channel - 1]) {
    ok = Walk(&out, [&](const SmfEvent& ev, uint32_t) {
      if (ev.channel != channel - 1 || ev.kind < 0xA0) return;
      out.PutVlq(static_cast<uint64_t>(To96(ev.time, division) - To96(last, division)));
      last = ev.time;
      out.Put({ev.status, ev.d1});
      if (ev.length == 2) out.Put(ev.d2);
    }, TracksWith([&](const auto& c) { return (c.event_channels >> (channel - 1)) & 1; }));
  } else if (!reader.OpenTracks(0)) {  // only the check of the chunks
    ok = false;
  }
  EndTimedStream(out, last);
  return ok && !out.error();
}

bool SmfImporter::State::WriteStaff(SectionOutput& out, int channel, uint32_t entry) {
  const Pos address = kDirOffset + kDirEntrySize * (kHeadGroupEntries * static_cast<uint32_t>(channel) + entry);
  const uint16_t type = LoadU16(doc, address + kEntryTypeField);
  const uint16_t kind = type & static_cast<uint16_t>(~(STAFF_GROUP_POS_MASK | STAFF_OVERLAY));
  const uint8_t flags = Setup(channel, kSetupFlags);
  const bool drum_part = request.drum_mode && channel == kDrumChannel;
  const bool writable = kind == SEC_STAFF_FIVE_LINE || kind == SEC_STAFF_PERC_FIVE_LINE;
  const bool bare_companion = drum_part && kind == SEC_STAFF_FIVE_LINE && (flags & CHANNEL_DRUMS_MAPPED);
  if (!writable || !(flags & CHANNEL_HAS_NOTES) || bare_companion) {
    out.Put(EV_END);
    return !out.error();
  }
  if (drum_part) IndexDrumMap();
  const bool upper_drums = drum_part && type == 0x2015;
  const bool lower_drums = drum_part && type == 0x2815;
  const bool percussion = IsPercussionType(type);
  const int group_pos = StaffGroupPosition(type);
  const uint8_t clef = clefs[kHeadGroupEntries * static_cast<uint32_t>(channel) + entry];

  NoteWriter w(out);
  w.SetConnection(static_cast<uint8_t>(group_pos));
  uint8_t split = kInitialSplitKey;
  w.WriteBarLine(0x00);
  w.WriteClef(clef);
  w.Init(division, clef, request.quantize, request.no_perf, request.flats);
  // The key the staff shows: files often repeat their key event, and a repeat must not show the
  // signature a second time.
  int key_in_force = 0;
  const auto write_key = [&](KeyState k) {
    if (k.Signed() == key_in_force) return;
    w.WriteKeySignature(k.kind, k.count, percussion);
    key_in_force = k.Signed();
  };
  const KeyState given_key{Header(sh::kKeyKind), Header(sh::kKeyCount)};
  if (request.overrides.key) {
    w.WriteKeySignature(given_key.kind, given_key.count, percussion);
    key_in_force = given_key.Signed();
  }
  if (request.overrides.time) w.WriteTimeSignature(Header(sh::kTimeNumerator), Header(sh::kTimeDenominator));
  if (upper_drums) w.WriteMark({EV_STEM_MODE, 1});
  if (lower_drums) w.WriteMark({EV_STEM_MODE, 2});
  const bool fitting = !(upper_drums || lower_drums);
  const int nudge = upper_drums ? -12 : lower_drums ? 12 : 0;

  const bool ok = Walk(&out, [&](const SmfEvent& ev, uint32_t ordinal) {
    w.AdvanceGrid(ev.time, fitting, nudge);
    if (ev.IsMeta(0x58)) {
      if (const auto sig = TakenSignature(ev)) {
        if (sig->first != w.time_numerator() || sig->second != w.time_denominator())
          w.WriteTimeSignature(sig->first, sig->second);
        w.ShortenMeasure(lookahead.NextSignatureDistance(ev.track, ordinal));
      }
      return;
    }
    if (ev.IsMeta(0x59) && ev.length >= 1) {
      key = request.overrides.key && FileKeyCount(reader, ev) == file_key ? given_key : ConvertKey(ev);
      write_key(key);
      return;
    }
    if (!ev.IsNoteOn() || ev.channel != channel - 1) return;
    const int64_t end = ev.time + lookahead.NoteLength(ev.track, ordinal);
    const int64_t length = To96(end, division) - To96(ev.time, division);
    const uint8_t k = ev.d1;
    if (drum_part) {
      const auto found = DrumLookup(k);
      if (kind == SEC_STAFF_FIVE_LINE) {
        if (!found) w.WriteImportNote(k, ev.d2, length);
      } else if (found && ((upper_drums && found->first >= 47) || (lower_drums && found->first <= 46))) {
        w.WriteDrumNote(found->first, ev.d2, length, found->second);
      }
      return;
    }
    bool take = true;
    if (group_pos == 1) take = k >= split - 12;
    if (group_pos == 3) take = k < split - 12;
    if (k >= 64 && k <= 72) split = k;
    if (take) w.WriteImportNote(k, ev.d2, length);
  }, TracksWith([&](const auto& c) { return (c.note_channels >> (channel - 1)) & 1; }));
  if (!ok) return false;
  if (Filtered()) w.AdvanceGrid(song_end, fitting, nudge);
  // The walk stops at the first event past the limit, before the grid reaches it.
  if (limit_reached) w.CloseMeasuresUpTo(request.max_measures);
  w.FinishStaff();
  w.MakeLastBarFinal();
  out.Put(EV_END);
  return !out.error();
}

// The default list with the print flag of every channel that has notes; none when no channel has.
std::optional<uint32_t> SmfImporter::State::WriteHeaderBlocks(std::span<uint8_t> room) {
  PrintSettingsBlock print = DefaultPrintSettings();
  bool any = false;
  for (int ch = 1; ch <= 16; ++ch) {
    print[kPrintPartFlags + static_cast<size_t>(ch - 1)] = Setup(ch, kSetupFlags) & CHANNEL_HAS_NOTES;
    any = any || print[kPrintPartFlags + static_cast<size_t>(ch - 1)];
  }
  if (!any) return std::nullopt;
  OutputWriter w(room);
  return WriteHeaderBlockSection(print, w);
}

SmfImporter::SmfImporter() = default;
SmfImporter::~SmfImporter() = default;

int32_t SmfImporter::Run(const SmfImportRequest& request, std::span<uint8_t> out) {
  drum_key_counters_.fill(0);
  const uint64_t capacity = out.size() >= kSpareBytes ? out.size() - kSpareBytes : out.size();
  if (capacity <= kSkeletonSize || !request.read) return kImportFailed;
  const uint32_t limit = static_cast<uint32_t>(std::min<uint64_t>(capacity, kImageSize));
  state_ = std::make_unique<State>(request);
  State& s = *state_;
  s.doc = out.first(limit);
  s.drum_counters = &drum_key_counters_;

  InitNewDocument(s.doc, s.clefs);
  if (request.drum_mode) InstallDrumModeKeyMap(s.doc);
  if (!s.reader.CheckHeader()) return kImportHeaderRefused;
  s.division = s.reader.header().division;
  if (!s.lookahead.Build(s.reader, false, 0)) return kImportFailed;
  s.FirstPass();
  ApplyScoreSettings(s.doc, request.overrides, s.clefs);

  // Sections in directory order, each at the running end with at most kSectionRoom bytes.
  uint32_t end = kLibrarySongHeaderOffset;
  auto section = [&](uint32_t index, auto&& write) -> bool {
    if (request.progress) request.progress(static_cast<int32_t>(index));
    StoreU32(s.doc, kDirOffset + kDirEntrySize * index + kEntryOffsetField, end);
    const std::optional<uint32_t> size = write(s.doc.subspan(end, std::min<uint32_t>(limit - end, kSectionRoom)));
    if (!size) return false;
    end += *size;
    return true;
  };
  auto with_output = [](auto&& fn) {
    return [fn](std::span<uint8_t> room) -> std::optional<uint32_t> {
      SectionOutput o(room);
      if (!fn(o) || o.error()) return std::nullopt;
      return static_cast<uint32_t>(o.size());
    };
  };
  auto empty = with_output([](SectionOutput& o) {
    o.Put(EV_END);
    return true;
  });

  // The song header already stands at its place.
  if (!section(kHeadSongHeader, [](std::span<uint8_t>) { return std::optional<uint32_t>(kSongHeaderSize); }))
    return kImportFailed;
  if (!section(kHeadSysexStream, with_output([&](SectionOutput& o) { return s.WriteSysEx(o); }))) return kImportFailed;
  if (!section(kHeadTempoStream, with_output([&](SectionOutput& o) { return s.WriteTempo(o); }))) return kImportFailed;
  if (!section(kHeadHeaderBlocks, [&](std::span<uint8_t> room) { return s.WriteHeaderBlocks(room); }))
    return kImportFailed;
  for (uint32_t i = 4; i < kHeadGroupEntries; ++i)
    if (!section(i, empty)) return kImportFailed;
  for (int ch = 1; ch <= 16; ++ch) {
    const uint32_t base = kHeadGroupEntries * static_cast<uint32_t>(ch);
    for (uint32_t e = 0; e < kHeadGroupEntries; ++e) {
      const uint16_t type = LoadU16(s.doc, kDirOffset + kDirEntrySize * (base + e) + kEntryTypeField);
      bool ok;
      if (e == 0)
        ok = section(base, with_output([&](SectionOutput& o) { return s.WriteChannelEvents(o, ch); }));
      else if ((e >= 4 && e <= 7 && type != SEC_EMPTY) || e == 8)
        ok = section(base + e, with_output([&](SectionOutput& o) { return s.WriteStaff(o, ch, e); }));
      else
        ok = section(base + e, empty);
      if (!ok) return kImportFailed;
    }
  }
  if (request.progress) request.progress(static_cast<int32_t>(kEndEntryIndex));
  StoreU32(s.doc, kEndEntry + kEntryOffsetField, end);
  return static_cast<int32_t>(end);
}

}  // namespace vexil
