#include "platform/settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/files/atomic_output.h"

namespace melodar::platform {
namespace {

constexpr char kFileName[] = "settings";
constexpr size_t kNameLimit = 64;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool ValidName(std::string_view name) {
  if (name.empty() || name.size() > kNameLimit) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool MakeFolders(const std::string& folder) {
  // Each level in turn; an existing one is fine.
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == '/') {
      const std::string part = folder.substr(0, i);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat st {};
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string SettingsFolder() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && home[0]) {
    base = std::string(home) + "/.config";
  } else {
    base = "/tmp";
  }
  return base + "/Korvane/MelodarView5";
}

std::optional<SettingsValues> ParseSettings(std::string_view text) {
  if (text.size() > kSettingsFileLimit) return std::nullopt;
  SettingsValues values;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view name = line.substr(0, eq);
    const std::string_view hex = line.substr(eq + 1);
    if (!ValidName(name) || hex.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
      const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
      if (hi < 0 || lo < 0) return std::nullopt;
      bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    values[std::string(name)] = std::move(bytes);
  }
  return values;
}

std::string FormatSettings(const SettingsValues& values) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const auto& [name, bytes] : values) {
    out += name;
    out += '=';
    for (uint8_t b : bytes) {
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
    out += '\n';
  }
  return out;
}

SettingsFile::SettingsFile(std::string folder) : folder_(std::move(folder)), path_(folder_ + "/" + kFileName) {}

SettingsValues SettingsFile::ReadAll() const {
  // Only a regular file is read: a pipe or a device in its place must not hold the start-up,
  // so the open does not wait and the rest reads as no file.
  const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  std::string text;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= kSettingsFileLimit) {
    // One byte more than the limit shows a file that grew meanwhile.
    text.resize(kSettingsFileLimit + 1);
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = read(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    text.resize(done);
  }
  close(fd);
  auto values = ParseSettings(text);
  return values ? std::move(*values) : SettingsValues{};
}

std::optional<std::vector<uint8_t>> SettingsFile::Read(const std::string& name) const {
  auto values = ReadAll();
  auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  return std::move(it->second);
}

bool SettingsFile::Write(const std::string& name, std::span<const uint8_t> bytes) {
  if (!ValidName(name) || !MakeFolders(folder_)) return false;
  // Something else in the file's place is not ours to replace, and a pipe would hold the write
  // (and the program's end) until somebody read it.
  struct stat st {};
  if (stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  SettingsValues values = ReadAll();
  values[name].assign(bytes.begin(), bytes.end());
  const std::string text = FormatSettings(values);
  return WriteFileAtomically(path_, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

OptionsRecord LoadOptionsRecord(const SettingsFile& file) {
  // What a save killed at its last step left beside the file goes at the next start.
  RemoveLeftoverOutputs(file.path());
  OptionsRecord options;
  if (auto stored = file.Read(kOptionsValueName)) options.Load(*stored);
  return options;
}

bool SaveOptionsRecord(SettingsFile& file, const OptionsRecord& options) {
  return file.Write(kOptionsValueName, options.Bytes());
}

}  // namespace melodar::platform
