/*
 * Prepares a sound module for a song by sending reset, master settings and channel settings
 * through the MidiSender. The setters look up the document's module code when called and choose
 * the message form from it; a module without a form for a setting gets nothing. SendDocumentSetup
 * runs the full sequence with pauses, while SendChannelSetup repeats just the channel part without
 * them. Transpose, base tempo and screen tones go to the owner through optional hooks.
 */
#include "playback/sound_module_setup.h"

#include <algorithm>

#include "core/doc/header_blocks.h"
#include "core/doc/song_header.h"

namespace melodar::playback {

namespace {
// Messages sent as they stand (F0 .. F7); a 0xFF byte marks the value's place.
constexpr std::array<uint8_t, 6> kGmSystemOn = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
constexpr std::array<uint8_t, 9> kXgSystemOn = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
constexpr std::array<uint8_t, 8> kGmMasterVolume = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0xFF, 0xF7};
constexpr std::array<uint8_t, 9> kXgMasterVolume = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x04, 0xFF, 0xF7};
constexpr std::array<uint8_t, 7> kXgMasterTuneHead = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x00};

constexpr DataAddress kGsReset = {0x40, 0x00, 0x7F};
constexpr DataAddress kGsMasterVolume = {0x40, 0x00, 0x04};
constexpr DataAddress kGsMasterTune = {0x40, 0x00, 0x00};
constexpr DataAddress kGsReverbMacro = {0x40, 0x01, 0x30};
constexpr DataAddress kGsChorusMacro = {0x40, 0x01, 0x38};
constexpr DataAddress kR16Reset = {0x7F, 0x00, 0x00};
constexpr DataAddress kR16VolumeA = {0x10, 0x00, 0x16};
constexpr DataAddress kR16VolumeB = {0x52, 0x00, 0x10};
constexpr DataAddress kR16TuneA = {0x10, 0x00, 0x00};
constexpr DataAddress kR16TuneB = {0x52, 0x00, 0x00};
constexpr DataAddress kR16ReverbA = {0x10, 0x00, 0x01};
constexpr DataAddress kR16ReverbB = {0x52, 0x00, 0x01};

// The value is cut to seven bits because a data byte inside a SysEx message must keep its top bit
// clear.
template <size_t N>
std::vector<uint8_t> WithValue(const std::array<uint8_t, N>& pattern, uint8_t value) {
  std::vector<uint8_t> m(pattern.begin(), pattern.end());
  std::replace(m.begin(), m.end(), uint8_t{0xFF}, static_cast<uint8_t>(value & 0x7F));
  return m;
}

bool IsRoland16(SoundModuleCode c) { return c == SOUND_MODULE_ROLAND16_1 || c == SOUND_MODULE_ROLAND16_2; }
}  // namespace

// Row i belongs to kMasterTuneLowestHz + i; a frequency outside the table gives nothing, and
// SetMasterTune then sends no message.
std::optional<MasterTuneEntry> MasterTuneFor(int hz) {
  const int i = hz - kMasterTuneLowestHz;
  if (i < 0 || i >= static_cast<int>(MasterTuneTable.size())) return std::nullopt;
  return MasterTuneTable[static_cast<size_t>(i)];
}

SoundModuleSetup::SoundModuleSetup(MidiSender& sender, SetupHooks hooks) : sender_(sender), hooks_(std::move(hooks)) {}

void SoundModuleSetup::SendModuleReset() {
  switch (SongSoundModule(sender_.document())) {
    case SOUND_MODULE_GS: sender_.SendGsDataSet(kGsReset, 0x00); break;
    case SOUND_MODULE_ROLAND16_1:
    case SOUND_MODULE_ROLAND16_2: sender_.SendRoland16DataSet(kR16Reset, 0x00); break;
    case SOUND_MODULE_GM: sender_.SendSysEx(kGmSystemOn); break;
    case SOUND_MODULE_XG: sender_.SendSysEx(kXgSystemOn); break;
    case SOUND_MODULE_OTHER: break;
  }
}

void SoundModuleSetup::SetMasterVolume(int percent) {
  const int p = std::clamp(percent, 0, 100);
  // Scales percent to 0-127, rounding down: 50 becomes 63 and 100 becomes 127. The Roland16
  // modules below take the percentage itself.
  const auto v = static_cast<uint8_t>(p * 127 / 100);
  switch (SongSoundModule(sender_.document())) {
    case SOUND_MODULE_GS: sender_.SendGsDataSet(kGsMasterVolume, v); break;
    case SOUND_MODULE_ROLAND16_1:
    case SOUND_MODULE_ROLAND16_2:
      sender_.SendRoland16DataSet(kR16VolumeA, static_cast<uint8_t>(p));
      sender_.SendRoland16DataSet(kR16VolumeB, static_cast<uint8_t>(p));
      break;
    case SOUND_MODULE_GM: sender_.SendSysEx(WithValue(kGmMasterVolume, v)); break;
    case SOUND_MODULE_XG: sender_.SendSysEx(WithValue(kXgMasterVolume, v)); break;
    case SOUND_MODULE_OTHER: break;
  }
}

void SoundModuleSetup::SetMasterTune(int hz) {
  const auto entry = MasterTuneFor(hz);
  if (!entry) return;
  const SoundModuleCode code = SongSoundModule(sender_.document());
  if (code == SOUND_MODULE_GS) {
    sender_.SendGsDataSetLong(kGsMasterTune, entry->gs);
  } else if (IsRoland16(code)) {
    sender_.SendRoland16DataSet(kR16TuneA, entry->roland16_a);
    sender_.SendRoland16DataSet(kR16TuneB, entry->roland16_b);
  } else if (code == SOUND_MODULE_XG) {
    // XG gets the same tuning bytes as GS, placed between its own head and the closing F7.
    std::vector<uint8_t> m(kXgMasterTuneHead.begin(), kXgMasterTuneHead.end());
    m.insert(m.end(), entry->gs.begin(), entry->gs.end());
    m.push_back(0xF7);
    sender_.SendSysEx(m);
  }
}

void SoundModuleSetup::SetReverbType(int macro) {
  // The clamp also keeps r a usable index for the mode table below.
  const auto r = static_cast<uint8_t>(std::clamp(macro, 0, 7));
  const SoundModuleCode code = SongSoundModule(sender_.document());
  if (code == SOUND_MODULE_GS) {
    sender_.SendGsDataSet(kGsReverbMacro, r);
  } else if (IsRoland16(code)) {
    sender_.SendRoland16DataSet(kR16ReverbA, kRoland16ReverbMode[r]);
    sender_.SendRoland16DataSet(kR16ReverbB, kRoland16ReverbMode[r]);
  }
}

void SoundModuleSetup::SetChorusType(int macro) {
  if (SongSoundModule(sender_.document()) == SOUND_MODULE_GS)
    sender_.SendGsDataSet(kGsChorusMacro, static_cast<uint8_t>(std::clamp(macro, 0, 7)));
}

void SoundModuleSetup::Pause() { sender_.Pause(kSetupStepPauseMs); }

// Parts are numbered from 1 in the document and channels from 0 here. With stored_effects off, the
// song's reverb and chorus sends are replaced by 40 and 0 on all 16 channels.
void SoundModuleSetup::SendChannels(bool stored_effects, bool pause) {
  const doc::Document& document = sender_.document();
  const doc::SongHeader song(document);
  // Without the block the document says nothing about expression, so none is sent.
  const auto expression_block = doc::GetExpressionSetting(document);
  const std::optional<int> expression =
      expression_block ? std::optional<int>(document.U8(expression_block->data)) : std::nullopt;
  using Send = void (MidiSender::*)(int, int);
  for (int ch = 0; ch < 16; ++ch) {
    const int part = ch + 1;
    // The order matters: a bank select takes effect only with the program change that follows it,
    // so both bank bytes go first.
    const std::pair<Send, std::optional<int>> steps[] = {
        {&MidiSender::SendBankMsb, song.Setup(part, doc::kSetupBankMsb)},
        {&MidiSender::SendBankLsb, song.Setup(part, doc::kSetupBankLsb)},
        {&MidiSender::SendProgramChange, song.Setup(part, doc::kSetupProgram)},
        {&MidiSender::SendVolume, song.Setup(part, doc::kSetupVolume)},
        {&MidiSender::SendExpression, expression},
        {&MidiSender::SendPan, song.Setup(part, doc::kSetupPan)},
        {&MidiSender::SendReverbSend, stored_effects ? song.Setup(part, doc::kSetupReverb) : 40},
        {&MidiSender::SendChorusSend, stored_effects ? song.Setup(part, doc::kSetupChorus) : 0},
    };
    for (const auto& [send, value] : steps) {
      // A setting the song leaves out is not sent and costs no pause; a stored 0 is still sent.
      if (!value) continue;
      (sender_.*send)(ch, *value);
      if (pause) Pause();
    }
  }
}

void SoundModuleSetup::SendDocumentSetup() {
  const doc::SongHeader song(sender_.document());
  // The reset has to come first, since it would wipe out settings sent before it. The pauses give
  // the module time between steps, and they are made even where a step sends nothing.
  SendModuleReset();
  Pause();
  SetMasterVolume(song.MasterVolume());
  Pause();
  SetMasterTune(song.MasterTune());
  Pause();
  if (hooks_.set_global_transpose) hooks_.set_global_transpose(song.KeyShift());
  Pause();
  SetReverbType(song.ReverbType());
  Pause();
  SetChorusType(song.ChorusType());
  Pause();
  if (hooks_.set_base_tempo) hooks_.set_base_tempo(song.Tempo());
  Pause();
  // Starts the channels with the fixed effect sends; the stored ones go out through
  // SendChannelSetup.
  SendChannels(false, true);
}

// Sends no reset and no master settings, so what the module already holds for those stays as it
// is.
void SoundModuleSetup::SendChannelSetup() {
  SendChannels(true, false);
  if (hooks_.refresh_perf_screen_tones) hooks_.refresh_perf_screen_tones();
}

}  // namespace melodar::playback
