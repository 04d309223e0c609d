/*
 * Opens the MIDI output and input by the stored indexes and lets the user choose them again. The
 * dialog fills its form through LoadMidiSettings, stores the choice and, when no score plays,
 * closes both devices, reopens them and calls the set-up callback. The options hold unsigned
 * indexes with UINT32_MAX for no choice, while the form uses -1; SelectedIndex and the dialog's
 * lambda convert between the two.
 */
#include "app/midi_session.h"

namespace melodar::app {
namespace {

// With three devices a stored 2 stays 2, while 3 or UINT32_MAX gives -1, so an index whose device
// is gone selects nothing.
int SelectedIndex(uint32_t stored, size_t count) {
  return stored < count ? static_cast<int>(stored) : -1;
}

}  // namespace

MidiOpenResult OpenMidiDevices(playback::MidiDevices& devices, const platform::OptionsRecord& options) {
  MidiOpenResult r;
  r.output = devices.OpenMidiOut(options.MidiOutIndex());
  if (r.output) r.input = devices.OpenMidiIn(options.MidiInIndex());
  return r;
}

void OpenMidiDevicesInOrder(playback::MidiDevices& devices, const platform::OptionsRecord& options) {
  // The indexes are copied now, but the devices are captured by reference and must outlive the
  // queued work.
  devices.Run([&devices, out = options.MidiOutIndex(), in = options.MidiInIndex()] {
    if (devices.OpenMidiOut(out)) devices.OpenMidiIn(in);
  });
}

void SendDocumentSetupAsBatch(platform::MidiWorker* worker, playback::SoundModuleSetup& setup) {
  platform::MidiWorker::Batch batch(worker);
  setup.SendDocumentSetup();
}

MidiSettingsForm LoadMidiSettings(platform::MidiSystem& system, const platform::OptionsRecord& options) {
  MidiSettingsForm form;
  form.outputs = system.OutputNames();
  form.inputs = system.InputNames();
  form.output = SelectedIndex(options.MidiOutIndex(), form.outputs.size());
  form.input = SelectedIndex(options.MidiInIndex(), form.inputs.size());
  return form;
}

bool ShowMidiSettingsDialog(Dialogs& dialogs, platform::MidiSystem& system, playback::MidiDevices& devices,
                            platform::OptionsRecord& options, const Player& player,
                            const std::function<void()>& send_document_setup) {
  MidiSettingsForm form = LoadMidiSettings(system, options);
  if (!dialogs.EditMidiSettings(form)) return false;
  // An empty list, or a choice outside it, stores -1.
  const auto index = [](int chosen, size_t count) {
    return chosen >= 0 && static_cast<size_t>(chosen) < count ? static_cast<uint32_t>(chosen) : UINT32_MAX;
  };
  options.SetU32(platform::opt::kMidiOutIndex, index(form.output, form.outputs.size()));
  options.SetU32(platform::opt::kMidiInIndex, index(form.input, form.inputs.size()));
  if (player.IsPlaying()) return true;
  // The closing goes through Run like the reopening below, so the two keep their order.
  devices.Run([&devices] {
    devices.CloseMidiIn();
    devices.CloseMidiOut();
  });
  OpenMidiDevicesInOrder(devices, options);
  if (send_document_setup) send_document_setup();
  return true;
}

}  // namespace melodar::app
