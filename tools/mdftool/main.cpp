// mdftool: the program's document code without windows, for tests and for looking at results.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "tools/mdftool/command.h"

namespace {

// The order the usage lists the commands in; registration order depends on the link.
constexpr std::string_view kOrder[] = {"info", "validate", "new", "upgrade", "import", "export", "perform", "render", "play"};

void PrintUsage(std::FILE* to) {
  std::fprintf(to, "usage:\n");
  for (std::string_view name : kOrder)
    if (const mdftool::Command* c = mdftool::FindCommand(name)) mdftool::PrintCommandUsage(to, *c, "  ");
  std::fprintf(to, "exit status: 0 done, 1 input or output refused, 2 usage error\n");
}

// What a command printed must have reached standard output (a full disk, a closed pipe).
int Finish(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "mdftool: cannot write standard output: %s\n", std::strerror(errno));
    return status == mdftool::kOk ? mdftool::kRefused : status;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit makes a write fail (EFBIG), which the writer reports, instead of ending
  // the tool without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  if (argc < 2) {
    PrintUsage(stderr);
    return mdftool::kUsage;
  }
  const std::string_view name = argv[1];
  if (name == "--help" || name == "help") {
    PrintUsage(stdout);
    return Finish(mdftool::kOk);
  }
  if (const mdftool::Command* c = mdftool::FindCommand(name))
    return Finish(c->run(mdftool::Args(argv + 2, argv + argc)));
  std::fprintf(stderr, "mdftool: unknown command '%s'\n", argv[1]);
  PrintUsage(stderr);
  return mdftool::kUsage;
}
