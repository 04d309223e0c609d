/*
 * Checks the text and exit status of the info and validate commands. Each test builds documents in
 * memory, writes them to a folder of its own and runs the tool through the shell. The expected
 * text is then searched for in standard output and standard error joined together, so a case does
 * not tell which stream carried it.
 */
#include <gtest/gtest.h>

#include "core/doc/bytes.h"
#include "core/doc/format.h"
#include "tests/mdftool/mdftool_support.h"
#include "tests/support/doc_builder.h"

namespace melodar::testing {
namespace {

TEST(MdftoolInfo, DescribesADocument) {
  const auto dir = TestDir("info");
  WriteBytes(dir / "a.mdf", DocBuilder()
                                .Title("Little Song")
                                .Staff(2, StreamBuilder().Clef(0).Time(3, 4).N(0x40, 96).Bar().N(0x42, 96).Bar(0x50).End())
                                .Staff(10, StreamBuilder().End(), doc::SEC_STAFF_PERC_FIVE_LINE)
                                .Build());
  ToolRun r = RunMdftool("info " + (dir / "a.mdf").string());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("title: Little Song"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Vorna ver5.0 Dsc"), std::string::npos);
  // Both the plain Bar() and the closing Bar(0x50) count, hence bars 2. The numbers are padded, so
  // the spaces matter.
  EXPECT_NE(r.out.find("part  2: instrument   0 [r1 c0 2005 five-line]  bars 2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[r1 c0 2015 percussion empty]"), std::string::npos) << r.out;
}

TEST(MdftoolInfo, TitleIsShownFromShiftJis) {
  const auto dir = TestDir("info-title");
  // "楽譜～" in CP932; the wave dash is where CP932 and plain Shift-JIS differ.
  WriteBytes(dir / "t.mdf", DocBuilder().Title("\x8a\x79\x95\x88\x81\x60").Build());
  ToolRun r = RunMdftool("info " + (dir / "t.mdf").string());
  ASSERT_EQ(r.status, 0) << r.out;
  // 81 60 must come out as U+FF5E (ef bd 9e); plain Shift-JIS would give U+301C. The newline makes
  // the match fail if anything follows the title.
  EXPECT_NE(r.out.find("title: \xe6\xa5\xbd\xe8\xad\x9c\xef\xbd\x9e\n"), std::string::npos) << r.out;
}

TEST(MdftoolValidate, ExitStatusByInput) {
  const auto dir = TestDir("validate");
  Bytes good = DocBuilder().Build();
  Bytes broken = good;
  // The stored length now claims 10 bytes more than the file holds.
  doc::StoreU32(broken, doc::kEndEntry + 2, static_cast<uint32_t>(broken.size() + 10));
  Bytes old = good;
  // Offsets 9 and 11 are the two version digits, so 5.0 becomes 4.1 while the rest stays current.
  old[9] = '4';
  old[11] = '1';
  WriteBytes(dir / "good.mdf", good);
  WriteBytes(dir / "broken.mdf", broken);
  WriteBytes(dir / "old.mdf", old);
  // One byte over the limit.
  WriteBytes(dir / "huge.mdf", Bytes(doc::kImageSize + 1, 0));
  struct Case { std::string args; int status; std::string says; };
  const Case cases[] = {
      {"validate " + (dir / "good.mdf").string(), 0, "ok"},
      {"validate " + (dir / "broken.mdf").string(), 1, "length"},
      {"validate " + (dir / "old.mdf").string(), 1, "older version (\"Vorna ver4.1 Dsc\"); convert it with mdftool upgrade"},
      {"validate " + (dir / "huge.mdf").string(), 1, "larger than"},
      {"validate " + (dir / "missing.mdf").string(), 1, "missing.mdf: No such file or directory"},
      {"validate", 2, "usage"},
      {"frobnicate x", 2, "unknown command"},
      {"", 2, "usage"},
  };
  for (const Case& c : cases) {
    ToolRun r = RunMdftool(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
}

}  // namespace
}  // namespace melodar::testing
