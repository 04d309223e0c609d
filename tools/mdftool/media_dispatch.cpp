// render and play as the tool sees them: their usage is known here, their code is loaded from
// mdftool-media.so only when one of them runs.
#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tools/mdftool/command.h"
#include "tools/mdftool/media_commands.h"

namespace mdftool {
namespace {

std::string ToolFolder() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return ".";
  path.resize(static_cast<size_t>(n));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

int RunInModule(const char* command, const Args& args) {
  const std::string module = ToolFolder() + "/" + kMediaModuleFile;
  // Kept loaded until the process ends: Qt's own clean-up runs at exit.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return Refuse(std::string("cannot load the drawing and playing commands: ") + dlerror());
  auto* entry = reinterpret_cast<MediaEntry*>(dlsym(handle, kMediaEntryName));
  if (!entry) return Refuse(module + " has no entry " + kMediaEntryName);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return entry(command, static_cast<int>(args.size()), argv.data());
}

int Render(const Args& args) { return RunInModule("render", args); }
int Play(const Args& args) { return RunInModule("play", args); }

}  // namespace

MDFTOOL_COMMAND("render", kRenderUsage, Render, kRenderOptions);
MDFTOOL_COMMAND("play", kPlayUsage, Play);

}  // namespace mdftool
