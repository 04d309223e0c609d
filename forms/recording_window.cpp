/*
 * Carries the recording values from the settings store through playback, live input and conversion
 * into a document. Open loads a shown copy and a working copy; Gather moves the shown values into
 * the working copy and the store, and Play, Record and Convert call it first because the steps
 * after it read the working copy. Record opens the input port and starts playback with a
 * two-measure count-in, and the host's stop notification ends the take and aligns its buffer to
 * the downbeat. Convert then passes that buffer to the library and replaces the chosen measures
 * with the result.
 */
#include "forms/recording_window.h"

#include <algorithm>
#include <cstring>

#include "core/doc/directory.h"
#include "core/doc/edit.h"
#include "core/doc/format.h"
#include "core/doc/measures.h"
#include "core/doc/columns.h"
#include "core/doc/score_stream.h"
#include "core/doc/song_header.h"
#include "core/doc/structure_edit.h"
#include "playback/follow.h"

namespace melodar::forms {
namespace {

struct IndexRange {
  int index;
  RecordingRange range;
};
// Both ends are inclusive and apply to stored values, before measure fields are lowered for
// numbering from 0. An index missing here has no control: SetShown ignores it and Gather stores it
// back as it was loaded.
constexpr IndexRange kRanges[] = {
    {rec::kFirstMeasure, {1, 999}}, {rec::kLastMeasure, {1, 999}}, {rec::kDenominator, {2, 8}},
    {rec::kNumerator, {2, 12}},     {rec::kTempo, {20, 255}},      {rec::kCount, {0, 1}},
    {rec::kQuantize, {0, 3}},       {rec::kPositionAdjust, {0, 1}}, {rec::kPart, {1, 16}},
    {rec::kStaff, {0, 2}},          {rec::kAccidentals, {0, 1}},
};

struct ErrorText {
  uint32_t code;
  std::string_view text;
};
constexpr ErrorText kErrorTexts[] = {
    {2, "範囲外のデバイスIDが指定されました。"},
    {4, "指定されたリソースは､ すでに割り当てられています。"},
    {7, "メモリの割り当てまたはロックができません。"},
    {5, "指定されたデバイス ハンドルが無効です。"},
    {0x41, "キュー内にバッファがまだ残っています。"},
};
// The codes Record and StopRecording choose themselves. kErrorOther has no row in kErrorTexts, so
// it shows the general text.
constexpr uint32_t kErrorBadDeviceId = 2, kErrorAllocated = 4, kErrorInvalidHandle = 5, kErrorOther = 1;

constexpr uint32_t kConvCapacity = 0x1FFFFF;
constexpr uint16_t kWriterSetup = 76;
constexpr uint16_t kStaffTypeIgnoredBits = 0x0F80;

bool IsMeasureField(int index) { return index == rec::kFirstMeasure || index == rec::kLastMeasure; }

// The library's read callback carries no context: the buffer of the conversion that runs.
thread_local const RecordingBuffer* g_read_source = nullptr;
// With no conversion running the destination is filled with zeros, so the caller never reads
// uninitialised bytes.
void RecordingReadCallback(void* dest, uint32_t offset, uint32_t count) {
  auto* d = static_cast<uint8_t*>(dest);
  if (g_read_source) {
    g_read_source->Read(d, offset, count);
  } else if (d) {
    std::memset(d, 0, count);
  }
}

// Moves past the n-th bar line that opens a measure; nothing when the stream ends first.
std::optional<doc::Pos> SkipMeasures(const doc::StreamView& s, doc::Pos p, uint32_t n) {
  if (n == 0) return p;
  uint32_t bars = 0;
  while (s.Contains(p) && s.At(p) != doc::EV_END) {
    // The count rises only on bar lines that open a measure, so other bar lines are passed over
    // without using up n.
    if (doc::IsCountingBarLine(s, p) && ++bars == n) {
      const doc::ColumnWalk w = doc::NextColumn(s, p);
      return w.pos;
    }
    const doc::Pos next = doc::SkipEvent(s, p);
    // An event that does not advance the position would keep this loop running forever; it counts
    // as the end of the stream.
    if (next == p) break;
    p = next;
  }
  return std::nullopt;
}

const std::string_view kFullDigits[] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};

}  // namespace

std::optional<RecordingRange> RecordingValueRange(int index) {
  for (const IndexRange& r : kRanges)
    if (r.index == index) return r.range;
  return std::nullopt;
}

std::string_view RecordingErrorText(uint32_t code) {
  for (const ErrorText& e : kErrorTexts)
    if (e.code == code) return e.text;
  return "エラー";
}

std::string RecordingCounterText(int measure_index, int beat, uint32_t first_measure, bool numbering_from_zero) {
  std::string t = "　";
  t += measure_index < 0 ? "－" : "　";
  // Count-in measures are negative and show their distance to the take: -2 gives "－００２". From 0
  // on, the first measure is added: index 0 with first measure 5 shows 005, or 004 when numbering
  // starts from zero.
  int64_t shown = measure_index < 0 ? -int64_t{measure_index}
                                    : int64_t{measure_index} + first_measure - (numbering_from_zero ? 1 : 0);
  // Three digits: numbers above 999 show their last three.
  shown = std::clamp<int64_t>(shown, 0, INT64_MAX) % 1000;
  t += kFullDigits[shown / 100];
  t += kFullDigits[shown / 10 % 10];
  t += kFullDigits[shown % 10];
  t += "　";
  // Twelve cells match the largest numerator. The beat is 1-based, so beat 3 fills three cells.
  for (int i = 0; i < 12; ++i) t += i < beat ? "■" : "□";
  return t;
}

RecordingWindow::RecordingWindow(SettingsStore& store, playback::MidiDevices& devices, platform::MidiSystem& system,
                                 RecordingHost& host)
    : store_(store), devices_(devices), system_(system), host_(host) {
  // Matches what FillRecordingConvArg writes for quantize choice 0, so conv_arg() shows usable
  // values before the first conversion.
  conv_.quantize = 4;
  conv_.source_channel = 0xFF;
}

RecordingWindow::~RecordingWindow() {
  input_.reset();  // no callback may outlive the buffer
}

// Values lie one after another as little-endian 32-bit words, value i at byte 4 * i. The index is
// not checked here; callers pass 0 to kValueCount - 1.
uint32_t RecordingWindow::Stored(int index) const {
  const auto& r = const_cast<SettingsStore&>(store_).GetRecordingSettings();
  const size_t o = static_cast<size_t>(index) * 4;
  return uint32_t{r[o]} | uint32_t{r[o + 1]} << 8 | uint32_t{r[o + 2]} << 16 | uint32_t{r[o + 3]} << 24;
}

void RecordingWindow::Open(uint8_t measure_numbering) {
  open_ = true;
  numbering_ = measure_numbering;
  for (int i = 0; i < rec::kValueCount; ++i) {
    working_[static_cast<size_t>(i)] = Stored(i);
    uint32_t v = Stored(i);
    // Only the shown copy is clamped; the working copy keeps the stored value until the next
    // Gather. Clamping must come before the measure fields are lowered, since the table's range is
    // for stored numbers: a stored 1 then shows as 0.
    if (const auto range = RecordingValueRange(i)) v = std::clamp(v, range->min, range->max);
    if (i == rec::kNumerator) v = std::min(v, numerator_max_);
    if (IsMeasureField(i) && numbering_ == 1) v -= 1;
    shown_[static_cast<size_t>(i)] = v;
  }
}

void RecordingWindow::Close() {
  // Storing comes first; once open_ is false CounterTick gives no more text, although a take still
  // runs to its end.
  Gather();
  open_ = false;
}

RecordingRange RecordingWindow::ShownRange(int index) const {
  RecordingRange r = RecordingValueRange(index).value_or(RecordingRange{0, UINT32_MAX});
  if (index == rec::kNumerator) r.max = numerator_max_;
  // Lowers both ends together, so 1-999 becomes 0-998 and matches the shown values.
  if (IsMeasureField(index) && numbering_ == 1) --r.min, --r.max;
  return r;
}

void RecordingWindow::SetShown(int index, uint32_t value) {
  if (index < 0 || index >= rec::kValueCount || !RecordingValueRange(index)) return;
  const RecordingRange r = ShownRange(index);
  if (index == rec::kDenominator) {
    // Only the powers of two the field steps through.
    value = value >= 8 ? 8 : value >= 4 ? 4 : 2;
  }
  shown_[static_cast<size_t>(index)] = std::clamp(value, r.min, r.max);
  if (index == rec::kDenominator) {
    // Reads the denominator just stored above, so the order matters. Denominator 2 allows a
    // numerator up to 4, 4 allows 8, and 8 would allow 16 but is held at 12. A numerator above the
    // new limit is lowered at once: 7 over 4 turned to denominator 2 becomes 4.
    numerator_max_ = std::min<uint32_t>(2 * shown_[rec::kDenominator], 12);
    auto& num = shown_[rec::kNumerator];
    num = std::min(num, numerator_max_);
  }
}

// The inverse of Open: measure fields are raised again when numbering starts from 0, then all
// values are written in the byte order Stored reads. Values without a control come from the
// working copy, so they survive the round trip.
void RecordingWindow::Gather() {
  for (int i = 0; i < rec::kValueCount; ++i) {
    if (!RecordingValueRange(i)) continue;  // no control: stored back unchanged
    uint32_t v = shown_[static_cast<size_t>(i)];
    if (IsMeasureField(i) && numbering_ == 1) v += 1;
    working_[static_cast<size_t>(i)] = v;
  }
  forms::Record<kRecordingSize> bytes{};
  for (size_t i = 0; i < rec::kValueCount; ++i)
    for (size_t b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(working_[i] >> (8 * b));
  store_.SetRecordingSettings(bytes);
}

uint32_t RecordingWindow::MeasureTicks() const {
  // The working copy is all zeros until Open, so the divisor is kept at 1 or more. A quarter note
  // has 96 ticks: 4/4 gives 96 * 4 = 384 and 6/8 gives 48 * 6 = 288.
  const uint32_t den = std::max<uint32_t>(working_[rec::kDenominator], 1);
  return (384 / den) * working_[rec::kNumerator];
}

void RecordingWindow::StartTakePlayback() {
  const uint32_t m = MeasureTicks();
  const uint32_t first = working_[rec::kFirstMeasure];
  const uint32_t last = working_[rec::kLastMeasure];
  const uint32_t f = host_.FirstMeasureTick(first);
  // Two measures of count-in. The value is kept in a member because StopRecording needs the same
  // length to find the downbeat.
  count_in_ = 2 * m;
  playback::PlayRequest req;
  // Playback starts two measures early where the song has room; otherwise it starts at 0 and the
  // missing part becomes pre-roll. In 4/4 the count-in is 768 ticks: a first measure at 1152
  // starts at 384 with no pre-roll, one at 384 starts at 0 with 384 ticks of pre-roll.
  if (f >= count_in_) {
    req.start_tick = f - count_in_;
    req.pre_roll = 0;
  } else {
    req.start_tick = 0;
    req.pre_roll = count_in_ - f;
  }
  // A range whose last measure lies before the first plays no measure after the count-in.
  const uint32_t measures = last >= first ? last - first + 1 : 0;
  req.end_tick = f + measures * m;
  const uint32_t den = std::max<uint32_t>(working_[rec::kDenominator], 1);
  // The click falls on each beat, 96 ticks apart at denominator 4; any count choice other than 0
  // sends interval 0.
  req.metronome_interval = working_[rec::kCount] == 0 ? 384 / den : 0;
  req.recording_active = active_;
  host_.StartPlayback(req);
}

void RecordingWindow::Play() {
  if (playing_) return;
  Gather();
  // playing_ is not set here; it follows when the host reports the start through OnPlayStarted.
  StartTakePlayback();
}

bool RecordingWindow::Record() {
  if (playing_) return false;
  Gather();
  counter_measure_ = -2;
  counter_beat_ = 1;
  counter_drawn_.reset();

  // The shared input is closed before this window opens its own port, since both may name the same
  // device. Each way out must reopen it: the error branch below, or StopRecording after a take.
  devices_.CloseMidiIn();
  recorder_.Begin(working_[rec::kTempo]);
  const uint32_t index = host_.InputIndex();
  // The callback holds `this` and can run as long as input_ exists, so the port must be destroyed
  // before the recorder or its buffer is used for anything else.
  input_ = system_.OpenInput(index, [this](uint32_t message, uint32_t time_ms) {
    recorder_.OnMessage(message, time_ms, [this](uint32_t m) { return devices_.SendShort(m); });
  });
  uint32_t error = 0;
  if (!input_) {
    // A failed open is told apart by the device list: an index past its end is a bad device,
    // anything else counts as already in use.
    error = index >= system_.InputNames().size() ? kErrorBadDeviceId : kErrorAllocated;
  } else if (!input_->Start()) {
    error = kErrorOther;
  }
  if (error) {
    host_.MessageBox(RecordingErrorText(error), true);
    // The failed port is released before the shared input is reopened. Tempo and active_ have not
    // been touched yet, so nothing else needs undoing.
    input_.reset();
    devices_.OpenMidiIn(host_.InputIndex());
    return false;
  }
  host_.SetBaseTempo(static_cast<int>(working_[rec::kTempo]));
  record_start_ms_ = devices_.clock().NowMs();
  take_recorded_ = false;
  // Must be set before StartTakePlayback, which copies it into the play request.
  active_ = true;
  StartTakePlayback();
  playing_ = true;
  return true;
}

void RecordingWindow::Stop() {
  // Only asks the host to stop. The state changes when OnPlayStopped arrives, so a take ends the
  // same way whether the user or the end of the range stopped it.
  if (!playing_) return;
  host_.StopPlayback();
}

void RecordingWindow::OnPlayStarted() { playing_ = true; }

void RecordingWindow::OnPlayStopped() {
  StopRecording();
  playing_ = false;
}

void RecordingWindow::StopRecording() {
  if (!active_) return;
  if (devices_.IsOutputOpen()) {
    // Keys still held when the take ends would go on sounding, so each gets a note-off with
    // velocity 0x40. Channel index 2 and key 60 give the message 0x403C82.
    for (int ch = 0; ch < 16; ++ch)
      for (int key = 0; key < 128; ++key)
        if (recorder_.HeldVelocity(ch, key)) {
          devices_.SendShort((0x80u + static_cast<uint32_t>(ch)) | static_cast<uint32_t>(key) << 8 | 0x40u << 16);
          recorder_.ClearHeld(ch, key);
        }
  }
  const bool stopped = input_ && input_->Stop();
  // Destroying the port ends its callbacks; only then is the buffer the user-interface thread's.
  input_.reset();
  // The end is appended after the port is gone, so no late message can land behind it.
  buffer_.AppendEnd();
  devices_.OpenMidiIn(host_.InputIndex());
  if (stopped) {
    const uint32_t elapsed = host_.PlaybackStartTime() - record_start_ms_;
    // Ticks from the start of recording to the first downbeat: the wait until playback began,
    // turned into ticks, plus the count-in. At 11520 ticks a minute, 500 ms give 96, and with a
    // 4/4 count-in of 768 the downbeat is at 864. The 64-bit product keeps long waits from
    // overflowing.
    const uint64_t downbeat = uint64_t{elapsed} * recorder_.ticks_per_minute() / 60000 + count_in_;
    buffer_.AlignToDownbeat(downbeat);
  } else {
    host_.MessageBox(RecordingErrorText(kErrorInvalidHandle), true);
  }
  host_.SetBaseTempo(host_.SongTempo());
  active_ = false;
  // Only a take whose port stopped properly can be converted; Convert checks this flag.
  take_recorded_ = stopped;
}

std::optional<std::string> RecordingWindow::CounterTick(uint32_t walked_ticks) {
  if (!open_ || !active_) return std::nullopt;
  const uint32_t m = std::max<uint32_t>(MeasureTicks(), 1);
  const uint32_t beat_len = std::max<uint32_t>(384 / std::max<uint32_t>(working_[rec::kDenominator], 1), 1);
  // Ticks inside the lead-in count as 0, which keeps the unsigned subtraction from wrapping.
  const uint32_t elapsed = walked_ticks > playback::LEAD_IN_TICKS ? walked_ticks - playback::LEAD_IN_TICKS : 0;
  // The two count-in measures become -2 and -1, and the first recorded one 0. In 4/4, 864 elapsed
  // ticks give 864 / 384 - 2 = 0 and a remainder of 96, which is beat 2.
  counter_measure_ = static_cast<int>(elapsed / m) - 2;
  counter_beat_ = static_cast<int>((elapsed % m) / beat_len) + 1;
  if (counter_drawn_ && counter_drawn_->first == counter_measure_ && counter_drawn_->second == counter_beat_)
    return std::nullopt;
  counter_drawn_ = std::pair{counter_measure_, counter_beat_};
  return RecordingCounterText(counter_measure_, counter_beat_, working_[rec::kFirstMeasure], numbering_ == 1);
}

std::optional<RecordingWindow::Target> RecordingWindow::FindRecordingTarget(const doc::Document& doc) const {
  const int part = static_cast<int>(working_[rec::kPart]);
  // The staff choice counts from 0, directory rows from 1.
  const int row = static_cast<int>(working_[rec::kStaff]) + 1;
  if (part < 1 || part > 16 || row < 1 || row > 3) return std::nullopt;
  Target t;
  t.entry = doc::DirEntryAddress(part, row, 0);
  const uint16_t type = doc::EntryType(doc, t.entry) & static_cast<uint16_t>(~kStaffTypeIgnoredBits);
  if (type != doc::SEC_STAFF_FIVE_LINE && type != doc::SEC_STAFF_PERC_FIVE_LINE) return std::nullopt;
  const doc::StreamView s = doc::EntryStream(doc, t.entry);
  const uint32_t first = working_[rec::kFirstMeasure];
  // Measure 1 starts at the stream's beginning, so first - 1 measures are skipped. A staff that
  // ends sooner gives no target.
  const auto at = SkipMeasures(s, s.begin(), first > 0 ? first - 1 : 0);
  if (!at) return std::nullopt;
  t.insertion = doc::SkipToNoteOrBar(s, *at);
  return t;
}

void RecordingWindow::FillRecordingConvArg(doc::Document& doc, const Target& target) {
  const doc::StreamView s = doc::EntryStream(doc, target.entry);
  // Searching up to the first note or rest behind the insertion point lets a key or clef written
  // at the head of the measure count as the one in force.
  const doc::Pos before = doc::SkipToNoteOrRest(s, target.insertion);
  const doc::KeySignature key = doc::FindPrevKeySignature(s, s.begin(), before);
  const uint8_t clef = doc::FindPrevClef(s, s.begin(), before);
  const int part = static_cast<int>(working_[rec::kPart]);

  conv_.owner = nullptr;
  conv_.output = doc.Scratch().data();
  // Never larger than the scratch buffer that receives the output.
  conv_.capacity = std::min<uint32_t>(kConvCapacity, static_cast<uint32_t>(doc.Scratch().size()));
  conv_.unused_0c = 0;
  conv_.input_length = kConvCapacity;
  conv_.unused_14 = 0;
  conv_.read = &RecordingReadCallback;
  // Choices 0 to 3 give 4, 8, 16 and 32.
  conv_.quantize = static_cast<uint16_t>(4u << std::min<uint32_t>(working_[rec::kQuantize], 3));
  conv_.writer_setup = kWriterSetup;
  conv_.no_note_perf = working_[rec::kPositionAdjust] == 0 ? 1 : 0;
  conv_.flats = static_cast<uint8_t>(working_[rec::kAccidentals] & 1);
  conv_.reserved_22[0] = conv_.reserved_22[1] = 0;
  // Taken from the part's first row, whichever row the take goes to.
  conv_.drum = doc::IsPercussionType(doc::EntryType(doc, doc::DirEntryAddress(part, 1, 0))) ? 1 : 0;
  if (conv_.drum) {
    const doc::SongHeader header(doc);
    const uint64_t map = uint64_t{header.base()} + doc::sh::kPercussionKeyMap;
    // The map is four notation rows of 128 keys, 512 bytes, and is used only when it lies wholly
    // inside the image.
    if (map + 512 <= doc.Image().size()) conv_.drum_map = doc.Image().data() + map;
  }
  conv_.first_measure = static_cast<uint16_t>(working_[rec::kFirstMeasure]);
  conv_.last_measure = static_cast<uint16_t>(working_[rec::kLastMeasure]);
  conv_.key_kind = key.kind;
  conv_.key_count = key.count & 7;
  conv_.time_numerator = static_cast<uint8_t>(working_[rec::kNumerator]);
  conv_.time_denominator = static_cast<uint8_t>(working_[rec::kDenominator]);
  conv_.clef = clef & 7;
  conv_.source_channel = 0xFF;
  conv_.output_channel = static_cast<uint8_t>(part - 1);
}

ConvertOutcome RecordingWindow::Convert(doc::Document& doc, RecordingConverter converter,
                                        const doc::UndoCursor& cursor) {
  if (!take_recorded_) {
    host_.MessageBox(kNoTakeText, false);
    return ConvertOutcome::kNoTake;
  }
  Gather();
  // Checked before the undo step begins, so wrong settings leave the document and its undo log
  // alone.
  std::optional<Target> target = FindRecordingTarget(doc);
  if (!target || converter == nullptr) {
    host_.MessageBox(kCheckSettingsText, false);
    return ConvertOutcome::kBadTarget;
  }
  doc::BeginUndoStep(doc);

  FillRecordingConvArg(doc, *target);
  int32_t result = -1;
  {
    // The source is set only around the call. Being thread-local, it serves a converter that calls
    // back on this same thread.
    g_read_source = &buffer_;
    result = converter(&conv_);
    g_read_source = nullptr;
  }
  // A refused take leaves the scratch buffer as it was: inserting it would corrupt the staff.
  const std::span<const uint8_t> out = doc.Scratch().first(conv_.capacity);
  // The output length is found by its end mark, not reported by the converter. No mark within the
  // capacity counts as a refusal, and nothing has been cleared at that point.
  const auto end = std::find(out.begin(), out.end(), doc::EV_END);
  if (result < 0 || end == out.end()) return ConvertOutcome::kRefused;
  const auto count = static_cast<uint32_t>(end - out.begin());

  doc::ClearRequest clear;
  clear.group = static_cast<uint8_t>(working_[rec::kPart]);
  clear.row = static_cast<uint8_t>(working_[rec::kStaff] + 1);
  clear.column = 0;
  clear.first_measure = working_[rec::kFirstMeasure];
  // Exclusive end: measures 3 to 5 are cleared as 3 up to 6.
  clear.end_measure = working_[rec::kLastMeasure] + 1;
  clear.delete_events = 1;
  clear.start_mode = 2;
  doc::ClearMeasureRange(doc, cursor, clear);
  // The range began at the insertion point; re-locate it in case the clear moved anything.
  target = FindRecordingTarget(doc);
  if (!target) return ConvertOutcome::kNoRoom;
  // A result holding only the end mark leaves the cleared measures and still counts as converted.
  if (count == 0) return ConvertOutcome::kConverted;
  if (!doc::InsertDocBytes(doc, cursor, target->insertion, count)) return ConvertOutcome::kNoRoom;

  const uint8_t group_pos = static_cast<uint8_t>(doc::StaffGroupPosition(doc::EntryType(doc, target->entry)));
  // Taken after the insert, so it addresses the opened gap. The scratch buffer must stay unused
  // between the converter's call and the copy below.
  uint8_t* gap = doc.Image().data() + target->insertion;
  std::memcpy(gap, doc.Scratch().data(), count);
  // The byte after a bar line holds the staff's place in its group in its low two bits: 0x13 with
  // position 1 becomes 0x11. Stopping at i + 1 < count keeps the write inside the inserted bytes.
  for (uint32_t i = 0; i + 1 < count; ++i)
    if (gap[i] == doc::EV_BAR_LINE) gap[i + 1] = static_cast<uint8_t>((gap[i + 1] & ~3u) | group_pos);
  return ConvertOutcome::kConverted;
}

}  // namespace melodar::forms
