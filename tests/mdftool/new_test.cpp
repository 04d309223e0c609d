/*
 * Runs the new command with various settings and lets the tool's own validate and info commands
 * judge the result. A case that expects a refusal ends at its exit status. The others must pass
 * validation and show the expected text in info.
 */
#include <gtest/gtest.h>

#include "core/doc/format.h"
#include "core/doc/validate.h"
#include "tests/mdftool/mdftool_support.h"

namespace melodar::testing {
namespace {

TEST(MdftoolNew, BuildsSoundDocumentsAndRefusesBadSettings) {
  const auto dir = TestDir("new");
  struct Case {
    std::string options;
    int status;
    std::string info;  // a line `mdftool info` shows for the result
  };
  // The position in --types is the part number: nine 255s take up parts 1 to 9, so the 90 lands on
  // part 10.
  const Case cases[] = {
      {"", 0, "time: 4/4  key: kind 1 count 0  tempo: 120  measures: 20"},
      {"--time 3/4 --measures 4 --types 0,6", 0, "part  2: instrument   6 [r1 c0 2005 five-line] [r5 c0 1000 lyrics]  bars 4"},
      {"--key -3 --tempo 90 --title Etude", 0, "title: Etude"},
      {"--types 255,255,255,255,255,255,255,255,255,90", 0, "part 10: instrument  90 [r1 c0 2015 percussion] [r1 c1 2815"},
      // Values the options do not take are usage errors; settings the library refuses, 1.
      {"--time 3/0", 2, ""},
      {"--time 4/128", 2, ""},
      {"--key 8", 2, ""},
      {"--types 255", 1, ""},
      {"--types 0,x", 2, ""},
      {"--measures", 2, ""},
      {"--bogus 1", 2, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const auto out = dir / ("n" + std::to_string(n++) + ".mdf");
    ToolRun r = RunMdftool("new -o " + out.string() + " " + c.options);
    // Fatal, because the steps below read the file this run writes.
    ASSERT_EQ(r.status, c.status) << r.out;
    if (c.status != 0) continue;
    ToolRun v = RunMdftool("validate " + out.string());
    EXPECT_EQ(v.status, 0) << v.out;
    ToolRun info = RunMdftool("info " + out.string());
    EXPECT_NE(info.out.find(c.info), std::string::npos) << info.out;
  }
}

}  // namespace
}  // namespace melodar::testing
