// The pages of the settings window's frame.
#pragma once

#include <memory>

#include "forms/settings_pages_window.h"

namespace melodar::forms {

// Each factory builds one page of the settings window and gives the caller ownership; the window's
// constructor passes itself in, and the page keeps that reference while it lives.
std::unique_ptr<SettingsPage> MakeSoundModulePage(SettingsWindow& w);
std::unique_ptr<SettingsPage> MakeNoteLengthPage(SettingsWindow& w);
std::unique_ptr<SettingsPage> MakeReverbChorusPage(SettingsWindow& w);
std::unique_ptr<SettingsPage> MakeSyncPage(SettingsWindow& w);
std::unique_ptr<SettingsPage> MakeMasterTunePage(SettingsWindow& w);
std::unique_ptr<SettingsPage> MakeRhythmNotationPage(SettingsWindow& w);

}  // namespace melodar::forms
