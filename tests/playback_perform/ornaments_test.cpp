// The ornament engine: arpeggios, glissandos, tremolos and figures with their exact notes.
#include <gtest/gtest.h>

#include "tests/playback_perform/perform_cases.h"

namespace melodar::testing {
namespace {

class OrnamentTest : public ::testing::TestWithParam<OrnamentCase> {};
TEST_P(OrnamentTest, PerformsExactly) { EXPECT_EQ(PerformNotes(GetParam().stream), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Engine, OrnamentTest,
    ::testing::ValuesIn(OrnamentCases()),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace melodar::testing
