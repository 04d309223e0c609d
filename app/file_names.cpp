/*
 * Cuts and tests names as plain bytes, with '/' as the only separator. The functions that change a
 * name find the last slash and the last dot and compare the two, so a dot in a folder's name
 * doesn't pass for an extension. Nothing is shared between calls, and failures come back as a
 * fallback value, never as an exception for the caller to sort out.
 */
#include "app/file_names.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <vector>

namespace melodar::app {
namespace {

size_t FilePartStart(std::string_view name) {
  const size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

bool HasMdfExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  // Three characters must follow the dot, which keeps the loop's index inside the name.
  if (dot == std::string_view::npos || name.size() - dot - 1 < 3) return false;
  static constexpr char kExt[] = "mdf";
  for (int i = 0; i < 3; ++i) {
    if (std::tolower(static_cast<unsigned char>(name[dot + 1 + i])) != kExt[i]) return false;
  }
  return true;
}

std::string ReplaceExtension(std::string_view name, std::string_view extension) {
  const size_t file = FilePartStart(name);
  const size_t dot = name.rfind('.');
  // For "dir.d/tune" the dot at 3 lies before the file part at 6, so the cut is 6.
  const size_t cut = (dot == std::string_view::npos || dot < file) ? file : dot;
  return std::string(name.substr(0, cut)) + std::string(extension);
}

std::string TitleForFileName(std::string_view name) {
  const size_t file = FilePartStart(name);
  const size_t dot = name.rfind('.');
  std::string stem;
  if (dot != std::string_view::npos && dot >= file) stem = std::string(name.substr(file, dot - file));
  if (stem.empty()) return std::string(" - ") + kProgramTitle;
  return stem + "  - " + kProgramTitle;
}

std::optional<std::string> StartupArgument(int argc, const char* const* argv) {
  if (argc < 2 || !argv[1] || !argv[1][0]) return std::nullopt;
  std::string arg = argv[1];
  if (arg.size() >= kMaxNameLength) return std::nullopt;
  return arg;
}

std::string ProgramFolder() {
  std::vector<char> buf(4096);
  // readlink writes no terminator, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "./";
  std::string path(buf.data(), static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  const auto abs = std::filesystem::absolute(path, ec);
  // Resolves "." and ".." by text alone, without following links; on an error the path comes back
  // unchanged.
  return ec ? path : abs.lexically_normal().string();
}

}  // namespace melodar::app
