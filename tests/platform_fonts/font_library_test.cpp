/*
 * Builds font libraries from a good, a missing and an unsuitable music font path and checks what
 * they report. A load problem shows as MusicFontAvailable() being false, a message in
 * MusicFontError(), and empty or invalid results from the glyph and font queries. Text faces go
 * through the same library but depend on the fonts installed on the machine that runs the tests.
 */
#include "platform/fonts/font_library.h"

#include <gtest/gtest.h>

#include <QRawFont>

namespace melodar::platform {
namespace {

TEST(FontLibrary, LoadsTheBundledMusicFont) {
  FontLibrary fonts(MELODAR_BRAVURA_OTF);
  // The checks below need a loaded font, so a failure ends the test here and prints the library's
  // own reason.
  ASSERT_TRUE(fonts.MusicFontAvailable()) << fonts.MusicFontError();
  EXPECT_EQ(fonts.LoadedFamily("Vorna5"), "Bravura");
  EXPECT_TRUE(fonts.HasMusicGlyph(U'\uE050'));   // gClef
  EXPECT_FALSE(fonts.HasMusicGlyph(U'A'));       // no Latin letters in the music font
  const QRawFont f = fonts.MusicRawFont(40.0);
  ASSERT_TRUE(f.isValid());
  EXPECT_DOUBLE_EQ(f.pixelSize(), 40.0);
}

struct MissingCase {
  const char* path;
  const char* error_start;
};

class MissingMusicFontTest : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingMusicFontTest, IsReportedNotDrawn) {
  FontLibrary fonts(GetParam().path);
  EXPECT_FALSE(fonts.MusicFontAvailable());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test and
  // the rest of the message may vary.
  EXPECT_EQ(fonts.MusicFontError().rfind(GetParam().error_start, 0), 0u) << fonts.MusicFontError();
  EXPECT_FALSE(fonts.HasMusicGlyph(U'\uE050'));
  EXPECT_EQ(fonts.LoadedFamily("Vorna5"), std::nullopt);
  EXPECT_FALSE(fonts.MusicRawFont(40.0).isValid());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MissingMusicFontTest,
    ::testing::Values(MissingCase{"", "music font not found"},
                      MissingCase{"/nonexistent/bravura.otf", "music font not found"},
                      // A readable file that is no font at all.
                      MissingCase{MELODAR_SOURCE_DIR "/CMakeLists.txt", "music font cannot be loaded"},
                      // A real font of the wrong family must not stand in for the music font.
                      MissingCase{"/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf", "music font is IPAPMincho"}));

TEST(FontLibrary, RuntimeOverrideOfThePath) {
  // The environment belongs to the whole process, so the variable is removed again before the
  // built-in path is checked and before other tests run.
  setenv("MELODAR_MUSIC_FONT", "/elsewhere/bravura.otf", 1);
  EXPECT_EQ(DefaultMusicFontPath(), "/elsewhere/bravura.otf");
  unsetenv("MELODAR_MUSIC_FONT");
  EXPECT_EQ(DefaultMusicFontPath(), MELODAR_BRAVURA_OTF);
}

struct TextFaceCase {
  const char* face;
  const char* family;
};

class TextFaceTest : public ::testing::TestWithParam<TextFaceCase> {};

TEST_P(TextFaceTest, LoadsTheIpaFamilies) {
  FontLibrary fonts(MELODAR_BRAVURA_OTF);
  EXPECT_EQ(fonts.LoadedFamily(GetParam().face), GetParam().family);
  // The question is put with the requested name, so a face has to count as installed when its
  // substitute is.
  EXPECT_TRUE(fonts.FaceInstalled(GetParam().face));
}

INSTANTIATE_TEST_SUITE_P(Faces, TextFaceTest,
                         ::testing::Values(TextFaceCase{"ＭＳ Ｐ明朝", "IPAPMincho"},
                                           TextFaceCase{"ＭＳ 明朝", "IPAMincho"},
                                           TextFaceCase{"ＭＳ ゴシック", "IPAGothic"},
                                           TextFaceCase{"ＭＳ Ｐゴシック", "IPAPGothic"},
                                           TextFaceCase{"Vorna Rehearsal", "DejaVu Serif"}));

TEST(FontLibrary, UnknownFaceFallsBackAndSaysSo) {
  FontLibrary fonts(MELODAR_BRAVURA_OTF);
  const auto loaded = fonts.LoadedFamily("No Such Face 4711");
  ASSERT_TRUE(loaded.has_value());
  // Which family steps in depends on the machine, so only the difference from the requested name
  // is checked.
  EXPECT_NE(*loaded, "No Such Face 4711");
  EXPECT_FALSE(fonts.FaceInstalled("No Such Face 4711"));
}

}  // namespace
}  // namespace melodar::platform
