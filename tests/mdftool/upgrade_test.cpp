/*
 * Checks that upgrade turns older files into current ones and leaves no output when it refuses.
 * Each case writes its input, runs the tool and compares the first 16 bytes of the result with the
 * expected signature. Full documents also go through validate. The closing checks reuse the files
 * of the first case.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/doc/validate.h"
#include "tests/mdftool/mdftool_support.h"
#include "tests/support/old_doc_builder.h"

namespace melodar::testing {
namespace {

// A file that cannot be opened gives an empty result, which the size check in the test catches.
Bytes ReadBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

TEST(MdftoolUpgrade, WritesCurrentDocumentsAndRefusesTheRest) {
  const auto dir = TestDir("upgrade");
  OldDocBuilder old = OldDocBuilder::DocOld("Vorna ver2.2 Dsc");
  old.Title("Old tune").Content(OldDocBuilder::OldStaff(1, 0), {0xA0, 0x00, 0xC1, 0x40, 0x00, 0xD0, 0x1F, 0xA4, 0x50, 0xFF});
  OldDocBuilder part = OldDocBuilder::PartFile22();
  Bytes truncated = OldDocBuilder::Doc4x("Vorna ver4.1 Dsc").Build();
  // The same 4.1 document is accepted whole in the table below, so the lost last byte alone must
  // cause the refusal.
  truncated.resize(truncated.size() - 1);
  const Bytes current = DocBuilder().Build();

  struct Case {
    const char* name;
    Bytes input;
    int status;
    std::string magic;  // of the written file
  };
  // The old document has to stay first, since in0.mdf and out0.mdf are used again after the loop.
  const Case cases[] = {
      {"old document", old.Build(), 0, "Vorna ver5.0 Dsc"},
      {"4.1 document", OldDocBuilder::Doc4x("Vorna ver4.1 Dsc").Build(), 0, "Vorna ver5.0 Dsc"},
      {"part file", part.Build(), 0, "Vorna ver3.1 Prt"},
      {"current document", current, 0, "Vorna ver5.0 Dsc"},
      {"truncated", truncated, 1, ""},
      {"refused version", Bytes{'P', 'e', 'l', 't', 'o', ' ', 'v', 'e', 'r', '1', '.', '0', ' ', 'D', 's', 'c'}, 1, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto in = dir / ("in" + std::to_string(n) + ".mdf");
    // The increment sits here so that input and output share one number.
    const auto out = dir / ("out" + std::to_string(n++) + ".mdf");
    WriteBytes(in, c.input);
    ToolRun r = RunMdftool("upgrade " + in.string() + " -o " + out.string());
    ASSERT_EQ(r.status, c.status) << r.out;
    if (c.status != 0) {
      EXPECT_FALSE(std::filesystem::exists(out));
      continue;
    }
    const Bytes written = ReadBytes(out);
    ASSERT_GE(written.size(), 16u);
    EXPECT_EQ(std::string(written.begin(), written.begin() + 16), c.magic);
    // The part file keeps a Prt signature and is not put through validate.
    if (c.magic == "Vorna ver5.0 Dsc") {
      ToolRun v = RunMdftool("validate " + out.string());
      EXPECT_EQ(v.status, 0) << v.out;
    }
  }
  ToolRun info = RunMdftool("info " + (dir / "out0.mdf").string());
  EXPECT_NE(info.out.find("Old tune"), std::string::npos) << info.out;
  // Leaving out either the output or the input is a usage error, status 2, unlike the 1 for a
  // refused file.
  EXPECT_EQ(RunMdftool("upgrade " + (dir / "in0.mdf").string()).status, 2);
  EXPECT_EQ(RunMdftool("upgrade -o x").status, 2);
}

}  // namespace
}  // namespace melodar::testing
