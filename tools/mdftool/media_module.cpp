// Entry point of mdftool-media.so: runs one of the commands registered inside the module.
#include <string>
#include <type_traits>

#include "tools/mdftool/command.h"
#include "tools/mdftool/media_commands.h"

extern "C" __attribute__((visibility("default"))) int mdftool_media_run(const char* command, int argc,
                                                                        const char* const* argv) {
  const mdftool::Command* c = mdftool::FindCommand(command);
  if (!c) return mdftool::Refuse(std::string("the media module has no command ") + command);
  return c->run(mdftool::Args(argv, argv + argc));
}

// The entry point's type is the tool's, checked here where both are seen.
static_assert(std::is_same_v<decltype(mdftool_media_run), mdftool::MediaEntry>);
