// mdftool: the program's document code without windows, for tests and for looking at results.
#include <cstdio>
#include <cstring>

#include "tools/mdftool/command.h"

namespace mdftool {
std::vector<Command>& Commands() {
  static std::vector<Command> commands;
  return commands;
}
}  // namespace mdftool

static void PrintUsage() {
  std::fprintf(stderr, "usage:\n");
  for (const auto& c : mdftool::Commands()) std::fprintf(stderr, "  mdftool %s %s\n", c.name, c.usage);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage();
    return mdftool::kUsage;
  }
  for (const auto& c : mdftool::Commands()) {
    if (std::strcmp(c.name, argv[1]) == 0) return c.run(mdftool::Args(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "mdftool: unknown command '%s'\n", argv[1]);
  PrintUsage();
  return mdftool::kUsage;
}
