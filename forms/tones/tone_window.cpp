/*
 * Runs one tone window at a time for the part named by the stored request. Open reads the request,
 * picks the kind and builds the part's tone access and, for melodic kinds, the list. position_ is
 * the place in the song that edits and look-ups use, and field_ is its measure as shown. Browsing
 * the list or the drum sets takes effect at once, while current_ or saved_start_ keeps the tone
 * that Close puts back; Enter can replace it.
 */
#include "forms/tones/tone_window.h"

#include <algorithm>
#include <cstring>

#include "core/doc/directory.h"
#include "core/doc/edit.h"
#include "core/doc/format.h"
#include "core/doc/song_header.h"

namespace melodar::forms {

namespace {

constexpr uint32_t kDrumChannelIndex = 9;
constexpr int kMeasureMin = 1, kMeasureMax = 999;

// CP932: "プログラムチェンジ" (9 full-width characters).
constexpr char kProgramChangeText[] = "\203v\203\215\203O\203\211\203\200\203`\203F\203\223\203W";
constexpr char kFullWidthSpace[] = "\201@";

}  // namespace

ToneWindowKind ChooseToneWindow(const doc::Document& doc, uint32_t channel_index) {
  // Checked before the index is narrowed to int for the document look-up; the stored channel is a
  // raw 32-bit value.
  if (channel_index >= doc::kPartCount) return ToneWindowKind::kNone;
  const bool drum = channel_index == kDrumChannelIndex ||
                    doc::IsPercussionType(doc::GetPartChunkKind(doc, static_cast<int>(channel_index)));
  return ToneWindowKindFor(doc::SongHeader(doc).SoundModule(), drum);
}

ToneWindowKind ToneWindowKindFor(uint8_t sound_module, bool drum) {
  switch (sound_module) {
    case playback::SOUND_MODULE_OTHER:
      return ToneWindowKind::kProgramNumber;
    case playback::SOUND_MODULE_GM:
      return drum ? ToneWindowKind::kNone : ToneWindowKind::kToneGm;
    case playback::SOUND_MODULE_XG:
      return drum ? ToneWindowKind::kDrumKitXg : ToneWindowKind::kToneXg;
    default:
      return drum ? ToneWindowKind::kDrumSetGs : ToneWindowKind::kToneGs;
  }
}

std::optional<ToneName> ToneNameFor(uint8_t sound_module, bool drum, const Tone& tone) {
  // MatchDrumSet gives 0 when nothing matches, so an unmatched tone takes the first set's name;
  // the blank name is left for an empty list.
  auto set_name = [&](const DrumSetList& list) {
    const size_t i = MatchDrumSet(list, tone);
    return i < list.entries.size() ? list.entries[i].name : kBlankToneName;
  };
  switch (ToneWindowKindFor(sound_module, drum)) {
    case ToneWindowKind::kToneGs: return FindToneEntry(GsToneTable(), tone).name;
    case ToneWindowKind::kToneXg: return FindToneEntry(XgToneTable(), tone).name;
    case ToneWindowKind::kToneGm: return FindToneEntry(GmToneTable(), tone).name;
    case ToneWindowKind::kDrumSetGs: return set_name(GsDrumSets());
    case ToneWindowKind::kDrumKitXg: return set_name(XgDrumKits());
    case ToneWindowKind::kProgramNumber: return ProgramNumberName(tone.program + 1);
    case ToneWindowKind::kNone: break;
  }
  return std::nullopt;
}

// The channel is in bytes 0-3, low byte first, the tone in 4-6 and the name in 7-34. Bytes writes
// the same offsets, so the two must change together. Channel 9 is stored as 09 00 00 00.
ToneChoiceRecord ToneChoiceRecord::From(std::span<const uint8_t, kToneChoiceSize> b) {
  ToneChoiceRecord r;
  r.channel = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  r.tone = {b[4], b[5], b[6]};
  std::memcpy(r.name.data(), b.data() + 7, kToneNameSize);
  return r;
}

std::array<uint8_t, kToneChoiceSize> ToneChoiceRecord::Bytes() const {
  std::array<uint8_t, kToneChoiceSize> b{};
  for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(channel >> (8 * i));
  b[4] = tone.program;
  b[5] = tone.bank_msb;
  b[6] = tone.bank_lsb;
  std::memcpy(b.data() + 7, name.data(), kToneNameSize);
  return b;
}

// Fills exactly 28 bytes: 18 of text, 2 of space, 6 for three digit cells and 2 of space. A blank
// cell is as wide as a digit, so the length never varies. 5 gives two blanks and a 5; 105 keeps
// its inner zero, because leading ends at the 1.
ToneName ProgramNumberName(int program_number) {
  ToneName name{};
  size_t at = 0;
  auto put = [&](const char* bytes, size_t n) {
    for (size_t i = 0; i < n && at < name.size(); ++i) name[at++] = bytes[i];
  };
  put(kProgramChangeText, sizeof kProgramChangeText - 1);
  put(kFullWidthSpace, 2);
  const int n = std::clamp(program_number, 0, 999);
  const int digits[3] = {n / 100, n / 10 % 10, n % 10};
  bool leading = true;
  for (int i = 0; i < 3; ++i) {
    leading = leading && digits[i] == 0 && i < 2;
    if (leading) {
      put(kFullWidthSpace, 2);
    } else {
      // Full-width digits are 82 4F - 82 58.
      const char d[2] = {static_cast<char>(0x82), static_cast<char>(0x4F + digits[i])};
      put(d, 2);
    }
  }
  put(kFullWidthSpace, 2);
  return name;
}

ToneWindows::ToneWindows(doc::Document& doc, playback::MidiSender& sender, SettingsStore& store,
                         ToneWindowServices services)
    : doc_(doc), sender_(sender), store_(store), services_(std::move(services)) {}

ToneWindows::~ToneWindows() = default;

bool ToneWindows::IsMelodic() const {
  return kind_ == ToneWindowKind::kToneGs || kind_ == ToneWindowKind::kToneXg || kind_ == ToneWindowKind::kToneGm;
}
bool ToneWindows::IsDrum() const { return kind_ == ToneWindowKind::kDrumSetGs || kind_ == ToneWindowKind::kDrumKitXg; }

const ToneTable* ToneWindows::Table() const {
  switch (kind_) {
    case ToneWindowKind::kToneGs: return &GsToneTable();
    case ToneWindowKind::kToneXg: return &XgToneTable();
    case ToneWindowKind::kToneGm: return &GmToneTable();
    default: return nullptr;
  }
}

DrumSetList ToneWindows::drum_sets() const {
  return kind_ == ToneWindowKind::kDrumKitXg ? XgDrumKits() : GsDrumSets();
}

int ToneWindows::DisplayOffset() const {
  return doc::SongHeader(doc_).Byte(doc::sh::kMeasureNumberOffset) != 0 ? 1 : 0;
}

// Without the service the undo position is the start of the part's own entry; that look-up gets
// the channel index plus one.
doc::UndoCursor ToneWindows::UndoAt() const {
  if (services_.undo_cursor) return services_.undo_cursor();
  return {doc::GetPartEntry(channel_index() + 1), 0};
}

ToneWindowKind ToneWindows::Open() {
  // The request is read before the open window closes: a melodic window's close stores its
  // own part's record into the ToneChoice, over the request.
  const auto& choice = store_.GetToneChoice();
  const ToneChoiceRecord request =
      ToneChoiceRecord::From(std::span<const uint8_t, kToneChoiceSize>(choice.data(), kToneChoiceSize));
  if (IsOpen()) Close();
  // Assigned only after Close, which still writes the old part's record from work_.
  work_ = request;
  kind_ = ChooseToneWindow(doc_, work_.channel);
  if (kind_ == ToneWindowKind::kNone) return kind_;

  part_ = std::make_unique<PartTones>(doc_, sender_, channel_index());
  const Tone start = part_->GetPartInitialTone();
  const int offset = DisplayOffset();
  // With an offset of 1 the field runs 0-998 and a shown 0 is measure 1; without it the field runs
  // 1-999.
  field_min_ = kMeasureMin - offset;
  field_max_ = kMeasureMax - offset;
  field_ = kMeasureMin - offset;
  position_ = part_->MeasureToTonePosition(field_ + offset);
  field_ = position_.measure - offset;
  list_.reset();

  if (IsMelodic()) {
    current_ = start;
    const int channel = channel_index();
    // The callbacks use part_, so the list must not outlive it; DocumentReplaced drops the list
    // first. channel is copied, so auditions stay with the part this list was opened for.
    list_ = std::make_unique<ToneListModel>(
        *Table(), [this](const Tone& t) { part_->SendTone(t); },
        [this, channel](uint8_t key) {
          if (services_.audition) services_.audition(channel, key);
        });
    list_->ShowTone(start);
  } else if (IsDrum()) {
    // Opening writes the matched set over the part's start tone, which may change it: an unmatched
    // tone becomes set 0. The original is kept here for Close to restore.
    saved_start_ = start;
    const DrumSetList sets = drum_sets();
    drum_index_ = MatchDrumSet(sets, start);
    part_->WriteStartTone(sets.entries[drum_index_].tone());
  } else {
    current_ = start;
    ShowFields(start);
  }
  return kind_;
}

// Brings raw bytes into the fields' ranges: program 0 shows as 1, and 200 is held at 128.
void ToneWindows::ShowFields(const Tone& t) {
  program_field_ = std::clamp(int{t.program} + 1, 1, 128);
  msb_field_ = std::min<int>(t.bank_msb, 127);
  lsb_field_ = std::min<int>(t.bank_lsb, 127);
}

// Everything that sends or writes comes before DocumentReplaced, which destroys part_ and clears
// the kind the branches test. Sending current_ replaces a tone that was only browsed; a drum
// window puts its saved start tone back instead.
void ToneWindows::Close() {
  if (!IsOpen()) return;
  if (IsMelodic()) {
    part_->SendTone(current_);
    work_.name = FindToneEntry(*Table(), current_).name;
    store_.SetToneChoice(work_.Bytes());
  } else if (IsDrum()) {
    part_->SetStartTone(saved_start_);
  } else {
    part_->SendTone(current_);
  }
  DocumentReplaced();
}

void ToneWindows::DocumentReplaced() {
  kind_ = ToneWindowKind::kNone;
  list_.reset();
  part_.reset();
  // The next opening starts from the stored bounds again.
  field_ = kMeasureMin;
  field_min_ = kMeasureMin;
  field_max_ = kMeasureMax;
}

bool ToneWindows::SetMeasureField(int shown) {
  if (!IsOpen() || shown < field_min_ || shown > field_max_) return false;
  // The offset applies only if the bounds were set with it and the header still asks for it.
  // field_ is then taken from the position found, not from the argument, so the two agree.
  const int offset = DisplayOffset() != 0 && field_min_ < kMeasureMin ? 1 : 0;
  position_ = part_->MeasureToTonePosition(shown + offset);
  field_ = position_.measure - offset;
  ShowToneAtPosition();
  return true;
}

void ToneWindows::SetDirection(int direction) {
  // Each kind has its own slot, kNone included, so the index is in range with no window open.
  directions_[static_cast<size_t>(kind_)] = direction == 1 ? 1 : 0;
}
int ToneWindows::direction() const { return directions_[static_cast<size_t>(kind_)]; }

// The list sends the tone it shows through its callback and the program-number kind sends it here;
// the drum kind only moves the index. Drums pass saved_start_ as the initial tone, because the
// document's start tone is the set being tried.
void ToneWindows::ShowToneAtPosition() {
  if (!IsOpen()) return;
  if (IsMelodic()) {
    list_->ShowTone(part_->ToneInEffectAt(position_.tick, part_->GetPartInitialTone()));
  } else if (IsDrum()) {
    drum_index_ = MatchDrumSet(drum_sets(), part_->ToneInEffectAt(position_.tick, saved_start_));
  } else {
    const Tone t = part_->ToneInEffectAt(position_.tick, part_->GetPartInitialTone());
    ShowFields(t);
    part_->SendTone(t);
  }
}

void ToneWindows::HandBack(ToneName name, const Tone& tone, bool drum) {
  work_.name = name;
  work_.tone = tone;
  store_.SetToneChoice(work_.Bytes());
  const auto& hook = drum ? services_.set_perf_channel_drum_set : services_.set_perf_channel_tone;
  if (hook) hook(work_);
}

// At tick 0 the chosen tone becomes the part's start tone; later it replaces the tone changes at
// that tick within an undo step. A refused edit leaves the kept tone alone and hands nothing back,
// but restore_cursor still runs to pair with note_cursor.
void ToneWindows::Enter() {
  if (!IsOpen()) return;
  std::optional<Tone> chosen;
  if (IsMelodic()) chosen = list_->SelectedTone();  // a blank row carries no tone: nothing to enter
  else if (IsDrum()) chosen = part_->GetPartInitialTone();
  else chosen = Tone{static_cast<uint8_t>(program_field_ - 1), static_cast<uint8_t>(msb_field_), static_cast<uint8_t>(lsb_field_)};
  if (!chosen) return;

  sender_.devices().MarkDeviceTime();
  if (services_.note_cursor) services_.note_cursor();
  bool done = true;
  if (position_.tick == 0) {
    if (IsDrum()) {
      // The set is already the part's start tone, written by Open or SelectDrumSet; taking it as
      // saved_start_ keeps Close from putting the earlier one back.
      saved_start_ = *chosen;
      part_->SendTone(*chosen);
    } else {
      done = part_->SetStartTone(*chosen);
    }
  } else {
    doc::BeginUndoStep(doc_);
    done = part_->ReplaceToneChangesAt(position_.tick, *chosen, UndoAt()) != doc::EditOutcome::kRefused;
  }
  if (done) {
    if (IsMelodic()) {
      current_ = *chosen;
      HandBack(FindToneEntry(*Table(), *chosen).name, *chosen, false);
    } else if (IsDrum()) {
      ShowToneAtPosition();
      HandBack(drum_sets().entries[drum_index_].name, saved_start_, true);
    } else {
      current_ = *chosen;
      HandBack(ProgramNumberName(program_field_), *chosen, false);
    }
  }
  if (services_.restore_cursor) services_.restore_cursor();
}

void ToneWindows::Delete() {
  if (!IsOpen()) return;
  sender_.devices().MarkDeviceTime();
  if (services_.note_cursor) services_.note_cursor();
  doc::BeginUndoStep(doc_);
  part_->DeleteToneChangesAt(position_.tick, UndoAt());
  ShowToneAtPosition();
  if (services_.restore_cursor) services_.restore_cursor();
}

void ToneWindows::Move() {
  if (!IsOpen()) return;
  sender_.devices().MarkDeviceTime();
  // The forward search starts one past the current tick, so a change here is left behind; at
  // UINT32_MAX adding one would wrap to 0 and search from the beginning.
  const uint32_t tick = direction() == 0 ? part_->PrevToneChangeTick(position_.tick)
                                         : part_->NextToneChangeTick(position_.tick == UINT32_MAX ? position_.tick : position_.tick + 1);
  position_ = {tick, part_->MeasureOfTick(tick)};
  field_ = position_.measure - (field_min_ < kMeasureMin ? 1 : 0);
  ShowToneAtPosition();
}

uint32_t ToneWindows::SettleRemainingMs() { return sender_.devices().SettleRemainingMs(); }

void ToneWindows::SelectDrumSet(size_t index) {
  if (!IsDrum()) return;
  const DrumSetList sets = drum_sets();
  if (index >= sets.entries.size() || index == drum_index_) return;
  drum_index_ = index;
  part_->SetStartTone(sets.entries[index].tone());
}

// The three setters only store a value; it reaches the part through Enter, and showing another
// position overwrites it.
bool ToneWindows::SetProgramField(int value) {
  if (kind_ != ToneWindowKind::kProgramNumber || value < 1 || value > 128) return false;
  program_field_ = value;
  return true;
}
bool ToneWindows::SetBankMsbField(int value) {
  if (kind_ != ToneWindowKind::kProgramNumber || value < 0 || value > 127) return false;
  msb_field_ = value;
  return true;
}
bool ToneWindows::SetBankLsbField(int value) {
  if (kind_ != ToneWindowKind::kProgramNumber || value < 0 || value > 127) return false;
  lsb_field_ = value;
  return true;
}

}  // namespace melodar::forms
