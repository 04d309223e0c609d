// The fonts the program draws with: the bundled music font, loaded once from
// its file, and the text faces, resolved through face substitution and the
// system font configuration. One object owned by the caller; needs a running
// QGuiApplication.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fonts/face_substitution.h"

class QRawFont;

namespace melodar::platform {

// Path of the music font: $MELODAR_MUSIC_FONT when set, else the file the
// build found.
std::string DefaultMusicFontPath();

class FontLibrary {
 public:
  explicit FontLibrary(std::string music_font_path = DefaultMusicFontPath());
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  // False when the file is missing, unreadable or not the expected family;
  // MusicFontError() then says why. Music glyphs are then not drawn at all.
  bool MusicFontAvailable() const;
  const std::string& MusicFontError() const;
  const std::string& music_font_path() const;

  // True when the music font has an outline for this code point.
  bool HasMusicGlyph(char32_t code_point) const;

  // The family the system actually loads for a face (after substitution), or
  // nothing when a music face is named and the music font is missing.
  std::optional<std::string> LoadedFamily(std::string_view face) const;
  // True when the loaded family is the one substitution asked for, i.e. the
  // font configuration did not fall back to another face.
  bool FaceInstalled(std::string_view face) const;

  // The music font at an em size in pixels; only valid while
  // MusicFontAvailable(). For the back-ends.
  QRawFont MusicRawFont(double em_pixels) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace melodar::platform
