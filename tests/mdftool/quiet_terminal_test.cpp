// In a plain shell (no runtime folder, no display, no platform named) every command prints its
// own result and nothing else: the libraries the drawing and playing commands load keep their
// diagnostics off the terminal.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/mdftool/mdftool_support.h"
#include "tests/mdftool/tool_process.h"
#include "tests/support/doc_builder.h"

namespace melodar::testing {
namespace {

namespace fs = std::filesystem;

TEST(MdftoolTerminal, EveryCommandPrintsOnlyItsOwnResultInAPlainShell) {
  const fs::path dir = TestDir("quiet_terminal");
  const std::string doc = (dir / "doc.mdf").string();
  WriteBytes(doc, DocBuilder().Staff(1, StreamBuilder().Clef(0).Time(4, 4).N(0x40, 96).Bar(0x50).End()).Build());
  const std::string mid = MELODAR_OPENMSX_DIR "/5432gone_redfarn.mid";
  struct Case {
    std::vector<std::string> args;
    std::string out;  // all it prints; empty: compared with the same run in a full session
  };
  const Case cases[] = {
      {{"render", doc, "-o", (dir / "r.png").string()}, "page 1 of 1\n"},
      {{"render", doc, "-o", (dir / "r.pdf").string()}, "1 page\n"},
      {{"render", doc, "-o", (dir / "r.svg").string()}, "1 page\n"},
      {{"render", doc, "-o", (dir / "p.png").string(), "--plain", "--zoom", "200"}, "page 1 of 1\n"},
      {{"play", doc, "--events", (dir / "p.txt").string()}, ""},
      {{"info", doc}, ""},
      {{"validate", doc}, ""},
      {{"new", "-o", (dir / "n.mdf").string()}, ""},
      {{"import", mid, "-o", (dir / "i.mdf").string()}, ""},
      {{"export", doc, "-o", (dir / "e.mid").string()}, ""},
      {{"perform", doc}, ""},
  };
  ProcessOptions plain;
  plain.unset = {"XDG_RUNTIME_DIR", "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
  const fs::path runtime = dir / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  ProcessOptions session;
  session.environment = {"XDG_RUNTIME_DIR=" + runtime.string(), "QT_QPA_PLATFORM=offscreen"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const ProcessResult r = RunTool(c.args, plain);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out.find("QStandardPaths"), std::string::npos) << r.out;
    if (!c.out.empty()) {
      EXPECT_EQ(r.out, c.out);
    } else {
      const ProcessResult full = RunTool(c.args, session);
      ASSERT_EQ(full.exit_code, 0) << full.out;
      EXPECT_EQ(r.out, full.out);
    }
  }
}

}  // namespace
}  // namespace melodar::testing
