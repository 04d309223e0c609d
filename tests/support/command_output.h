// What a shell command printed on standard output (and whatever else the command itself
// redirects there).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace melodar::testing {

inline std::string CommandOutput(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
  return out;
}

}  // namespace melodar::testing
