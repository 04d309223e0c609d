// The program's MIDI devices: opened at start-up by the indexes of the options record, and
// chosen again in the MIDI settings dialog.
#pragma once

#include <functional>

#include "app/dialogs.h"
#include "app/player.h"
#include "platform/midi/midi_system.h"
#include "platform/midi/midi_worker.h"
#include "platform/settings/options_record.h"
#include "playback/midi_devices.h"
#include "playback/sound_module_setup.h"

namespace melodar::app {

struct MidiOpenResult {
  bool output = false;
  bool input = false;
};

// The output, then the input; the input only when the output opened.
MidiOpenResult OpenMidiDevices(playback::MidiDevices& devices, const platform::OptionsRecord& options);
// The same as device work of the MIDI thread, behind what is queued there (at once without a
// thread): the interface thread does not wait while the built-in synthesizer loads its SoundFont.
// The indexes are those the options hold now.
void OpenMidiDevicesInOrder(playback::MidiDevices& devices, const platform::OptionsRecord& options);

// The document's sound-module set-up as one batch of the MIDI thread: a newer document's set-up
// supersedes what is still queued of it, and the program's end drops it (MidiWorker::Batch).
// Without a thread (nullptr) it is sent as it stands.
void SendDocumentSetupAsBatch(platform::MidiWorker* worker, playback::SoundModuleSetup& setup);

// The device lists with the options' indexes selected.
MidiSettingsForm LoadMidiSettings(platform::MidiSystem& system, const platform::OptionsRecord& options);

// The dialog: on OK the chosen indexes go into the options; unless a score plays, both devices
// are reopened by them and the document's set-up is sent. While playing the open devices stay
// and the new indexes count from the next start. The reopening is device work of the MIDI
// thread, so the set-up sent after it reaches the new devices. False when cancelled.
bool ShowMidiSettingsDialog(Dialogs& dialogs, platform::MidiSystem& system, playback::MidiDevices& devices,
                            platform::OptionsRecord& options, const Player& player,
                            const std::function<void()>& send_document_setup);

}  // namespace melodar::app
