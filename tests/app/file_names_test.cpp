/*
 * Pins down the file name rules with tables of inputs and expected results: recognising the
 * extension, replacing it, building the window title and accepting a path from the command line.
 */
#include "app/file_names.h"

#include <gtest/gtest.h>

namespace melodar::app {
namespace {

// Case is ignored and only the start of the extension has to match, so "song.mdfx" passes while
// "song.md" is too short.
TEST(FileNamesTest, HasMdfExtension) {
  struct Case {
    const char* name;
    bool mdf;
  } cases[] = {
      {"SONG.MDF", true},   {"song.Mdf", true},       {"song.mdfx", true},     {"/a/b/song.mdf", true},
      {"song.mid", false},  {"song.smf", false},      {"song", false},         {"song.md", false},
      {"song.", false},     {"/a.mdf/song", true},  // the last dot of the whole name counts   {".mdf", true},          {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HasMdfExtension(c.name), c.mdf) << c.name;
}

// Only the last extension is replaced: "/a/b.c.smf" keeps its ".c".
TEST(FileNamesTest, ImportNamesTheDocumentBesideTheFile) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/a/b.mid", "/a/b.mdf"},
      {"/a/b", "/a/.mdf"},             // no dot: the whole file part goes
      {"/a.dir/b", "/a.dir/.mdf"},     // a dot in a folder name does not count
      {"/a/b.c.smf", "/a/b.c.mdf"},
      {"b.mid", "b.mdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceExtension(c.in, ".mdf"), c.out) << c.in;
}

// A name with text before its last dot is followed by two spaces and the dash; where nothing is
// left, as for "/music/tune", just one space remains.
TEST(FileNamesTest, TitleText) {
  struct Case {
    const char* name;
    const char* title;
  } cases[] = {
      {"/music/tune.mdf", "tune  - Korvane Melodar View"},
      {"/music/a.b.mdf", "a.b  - Korvane Melodar View"},
      {"/music/tune", " - Korvane Melodar View"},
      {"/music/.mdf", " - Korvane Melodar View"},
      {"", " - Korvane Melodar View"},
  };
  for (const auto& c : cases) EXPECT_EQ(TitleForFileName(c.name), c.title) << c.name;
}

// The program name alone or an empty argument yields no path, and blanks inside one argument are
// kept. The length limit is tested on both sides: 258 characters are accepted, 259 refused.
TEST(FileNamesTest, StartupArgument) {
  const std::string long258(258, 'a'), long259(259, 'a');
  const char* none[] = {"MelodarView"};
  const char* empty[] = {"MelodarView", ""};
  const char* blanks[] = {"MelodarView", "/my music/a b.mdf"};
  const char* ok258[] = {"MelodarView", long258.c_str()};
  const char* bad259[] = {"MelodarView", long259.c_str()};
  EXPECT_FALSE(StartupArgument(1, none));
  EXPECT_FALSE(StartupArgument(2, empty));
  EXPECT_EQ(StartupArgument(2, blanks), "/my music/a b.mdf");
  EXPECT_EQ(StartupArgument(2, ok258), long258);
  EXPECT_FALSE(StartupArgument(2, bad259));
}

}  // namespace
}  // namespace melodar::app
