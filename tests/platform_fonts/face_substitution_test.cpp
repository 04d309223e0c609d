/*
 * Checks the mapping from requested face names to a kind and a substitute family, one table row
 * per run of the parameterised test. The whole name is compared, so a different letter case or a
 * trailing space falls through and comes back as Text with the requested name itself as the
 * family, and so does the empty name.
 */
#include "platform/fonts/face_substitution.h"

#include <gtest/gtest.h>

namespace melodar::platform {
namespace {

struct FaceCase {
  const char* face;
  FaceKind kind;
  const char* family;
};

class FaceSubstitutionTest : public ::testing::TestWithParam<FaceCase> {};

TEST_P(FaceSubstitutionTest, MapsFaceToFamily) {
  const FaceCase& c = GetParam();
  const FaceChoice choice = SubstituteFace(c.face);
  EXPECT_EQ(choice.kind, c.kind) << c.face;
  EXPECT_EQ(choice.family, c.family) << c.face;
}

INSTANTIATE_TEST_SUITE_P(
    Faces, FaceSubstitutionTest,
    ::testing::Values(FaceCase{"Vorna5", FaceKind::Music, "Bravura"},
                      FaceCase{"Vorna Rehearsal", FaceKind::Rehearsal, "DejaVu Serif"},
                      FaceCase{"ＭＳ Ｐ明朝", FaceKind::Text, "IPAPMincho"},
                      FaceCase{"ＭＳ 明朝", FaceKind::Text, "IPAMincho"},
                      FaceCase{"ＭＳ ゴシック", FaceKind::Text, "IPAGothic"},
                      FaceCase{"ＭＳ Ｐゴシック", FaceKind::Text, "IPAPGothic"},
                      // Near misses stay with fontconfig: the match is exact.
                      FaceCase{"vorna5", FaceKind::Text, "vorna5"},
                      FaceCase{"ＭＳ Ｐ明朝 ", FaceKind::Text, "ＭＳ Ｐ明朝 "},
                      FaceCase{"DejaVu Sans", FaceKind::Text, "DejaVu Sans"},
                      FaceCase{"", FaceKind::Text, ""}));

// The weight is checked only here; the table covers the kind and family of the same face.
TEST(FaceSubstitution, RehearsalLettersAreBold) { EXPECT_EQ(SubstituteFace("Vorna Rehearsal").forced_weight, 700); }

}  // namespace
}  // namespace melodar::platform
