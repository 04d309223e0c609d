// Which installed family stands in for a face that a document or the program
// names. Pure table logic, no font loading.
#pragma once

#include <string>
#include <string_view>

namespace melodar::platform {

enum class FaceKind : uint8_t {
  Music,      // SMuFL glyphs from the bundled music font, by glyph index
  Rehearsal,  // rehearsal letters: the music font has no Latin letters, so a bold serif text face
  Text,       // any text face, through the system font configuration
};

struct FaceChoice {
  FaceKind kind = FaceKind::Text;
  std::string family;  // family to load; for Music the family the font file must report
  int forced_weight = 0;  // non-zero: the weight the substitute is drawn with
  friend bool operator==(const FaceChoice&, const FaceChoice&) = default;
};

inline constexpr std::string_view kMusicFamily = "Bravura";
inline constexpr std::string_view kRehearsalFamily = "DejaVu Serif";

// Faces are compared byte for byte (UTF-8), as documents store them after
// conversion; a face not in the table is passed to fontconfig unchanged.
FaceChoice SubstituteFace(std::string_view face);

}  // namespace melodar::platform
