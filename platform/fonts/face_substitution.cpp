/*
 * Turns a face name into the kind, family and weight to draw it with, by searching a constant
 * table in order and taking the first exact match.
 */
#include "platform/fonts/face_substitution.h"

#include <array>

namespace melodar::platform {
namespace {

struct FaceRow {
  std::string_view face;
  FaceKind kind;
  std::string_view family;
  int forced_weight;
};

constexpr std::array kFaceRows{
    FaceRow{"Vorna5", FaceKind::Music, kMusicFamily, 0},
    FaceRow{"Vorna Rehearsal", FaceKind::Rehearsal, kRehearsalFamily, 700},
    FaceRow{"ＭＳ Ｐ明朝", FaceKind::Text, "IPAPMincho", 0},
    FaceRow{"ＭＳ 明朝", FaceKind::Text, "IPAMincho", 0},
    FaceRow{"ＭＳ ゴシック", FaceKind::Text, "IPAGothic", 0},
    FaceRow{"ＭＳ Ｐゴシック", FaceKind::Text, "IPAPGothic", 0},
    // The half-width spellings that older documents and other programs use.
    FaceRow{"MS PMincho", FaceKind::Text, "IPAPMincho", 0},
    FaceRow{"MS Mincho", FaceKind::Text, "IPAMincho", 0},
    FaceRow{"MS Gothic", FaceKind::Text, "IPAGothic", 0},
    FaceRow{"MS PGothic", FaceKind::Text, "IPAPGothic", 0},
};

}  // namespace

FaceChoice SubstituteFace(std::string_view face) {
  for (const FaceRow& row : kFaceRows) {
    if (row.face == face) return {row.kind, std::string(row.family), row.forced_weight};
  }
  // An unlisted name, even an empty one, comes back as its own family with no forced weight, so
  // "vorna5" in lower case is treated as a text face and not as music.
  return {FaceKind::Text, std::string(face), 0};
}

}  // namespace melodar::platform
