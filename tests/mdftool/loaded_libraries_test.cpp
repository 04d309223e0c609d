// The commands that neither draw nor play start without Qt and FluidSynth: the dynamic
// loader's own account (LD_DEBUG=files) of every object the process maps.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/mdftool/mdftool_support.h"
#include "tests/mdftool/tool_process.h"
#include "tests/support/doc_builder.h"

namespace melodar::testing {
namespace {

namespace fs = std::filesystem;

// The loader logs file= followed by the full library name, so a prefix such as libQt6Core matches
// whatever version suffix comes after it.
bool Maps(const std::string& loader_log, const std::string& library) {
  return loader_log.find("file=" + library) != std::string::npos;
}

TEST(MdftoolLibraries, OnlyDrawingAndPlayingLoadQtAndFluidSynth) {
  const fs::path dir = TestDir("libraries");
  const std::string doc = (dir / "doc.mdf").string();
  WriteBytes(doc, DocBuilder().Staff(1, StreamBuilder().Clef(0).Time(4, 4).N(0x40, 96).Bar(0x50).End()).Build());
  const std::string mid = MELODAR_OPENMSX_DIR "/5432gone_redfarn.mid";
  struct Case {
    std::vector<std::string> args;
    bool heavy;  // draws or plays
  };
  const Case cases[] = {
      {{"info", doc}, false},
      {{"validate", doc}, false},
      {{"new", "-o", (dir / "n.mdf").string()}, false},
      {{"upgrade", doc, "-o", (dir / "u.mdf").string()}, false},
      {{"import", mid, "-o", (dir / "i.mdf").string()}, false},
      {{"export", doc, "-o", (dir / "e.mid").string()}, false},
      {{"perform", doc}, false},
      {{"render", doc, "-o", (dir / "r.png").string()}, true},
      {{"play", doc, "--events", (dir / "p.txt").string()}, true},
  };
  ProcessOptions options;
  // Added to the child's environment alone. The loader logs to standard error, which RunTool
  // gathers into out with the command's own text.
  options.environment = {"LD_DEBUG=files"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const ProcessResult r = RunTool(c.args, options);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // With no log at all, the absence checks below would pass for nothing, so a library that the
    // C++ tool maps in every case must show up first.
    ASSERT_TRUE(Maps(r.out, "libstdc++")) << "the loader said nothing: " << r.out.substr(0, 400);
    // Equality tests both directions: render and play must each map all three libraries, the other
    // commands none.
    EXPECT_EQ(Maps(r.out, "libQt6Core"), c.heavy);
    EXPECT_EQ(Maps(r.out, "libQt6Gui"), c.heavy);
    EXPECT_EQ(Maps(r.out, "libfluidsynth"), c.heavy);
    if (!c.heavy) {
      // Whether drawing or playing maps this one is left open.
      EXPECT_FALSE(Maps(r.out, "libasound"));
    }
  }
}

}  // namespace
}  // namespace melodar::testing
