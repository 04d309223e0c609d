// Entry point of mdftool-media.so: runs one of the commands registered inside the module.
#include <QtGlobal>
#include <string>
#include <type_traits>

#include "tools/mdftool/command.h"
#include "tools/mdftool/media_commands.h"

namespace {

// The tool prints its results and its own reasons only: Qt's warnings about the session it
// runs in (no runtime folder, no display) are not the user's business, and every failure that
// matters reaches the user as the command's own refusal.
void DropQtMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

extern "C" __attribute__((visibility("default"))) int mdftool_media_run(const char* command, int argc,
                                                                        const char* const* argv) {
  const mdftool::Command* c = mdftool::FindCommand(command);
  if (!c) return mdftool::Refuse(std::string("the media module has no command ") + command);
  qInstallMessageHandler(DropQtMessage);
  return c->run(mdftool::Args(argv, argv + argc));
}

// The entry point's type is the tool's, checked here where both are seen.
static_assert(std::is_same_v<decltype(mdftool_media_run), mdftool::MediaEntry>);
