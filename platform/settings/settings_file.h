// The user's settings file: named binary values ("OPTION", ...) in
// $XDG_CONFIG_HOME/Korvane/MelodarView5/settings (default ~/.config). Each line is NAME=HEX.
// Reading survives any file: a damaged file reads as empty; writing replaces the file
// whole or not at all (platform/files), so a crash never leaves half a file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/settings/options_record.h"

namespace melodar::platform {

inline constexpr char kOptionsValueName[] = "OPTION";
// Larger files are not settings files of ours and are refused whole.
inline constexpr size_t kSettingsFileLimit = 64 * 1024;

// The folder of the settings: $XDG_CONFIG_HOME (or $HOME/.config) + "/Korvane/MelodarView5".
std::string SettingsFolder();

using SettingsValues = std::map<std::string, std::vector<uint8_t>>;

// Nothing when the text is not a settings file (bad line, bad hex, too large).
std::optional<SettingsValues> ParseSettings(std::string_view text);
std::string FormatSettings(const SettingsValues& values);

class SettingsFile {
 public:
  explicit SettingsFile(std::string folder = SettingsFolder());
  const std::string& path() const { return path_; }

  // All values of the file; empty when it is missing or damaged.
  SettingsValues ReadAll() const;
  std::optional<std::vector<uint8_t>> Read(const std::string& name) const;
  // Writes one value, keeping the others; false when the folder or file cannot be written.
  bool Write(const std::string& name, std::span<const uint8_t> bytes);

 private:
  std::string folder_;
  std::string path_;
};

// The options record from the file (defaults for what it does not supply) and back.
OptionsRecord LoadOptionsRecord(const SettingsFile& file);
bool SaveOptionsRecord(SettingsFile& file, const OptionsRecord& options);

}  // namespace melodar::platform
