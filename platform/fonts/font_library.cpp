/*
 * Loads the music font once, in the constructor, and answers later music queries from that result.
 * A failed load still leaves a usable object: ok stays false, the error text is kept, and the
 * queries return false, nothing or an invalid font. Text faces do not need that file; they go
 * through SubstituteFace and then Qt's own matching.
 */
#include "platform/fonts/font_library.h"

#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QRawFont>
#include <QString>
#include <cstdlib>

namespace melodar::platform {

#ifndef MELODAR_BRAVURA_OTF
#define MELODAR_BRAVURA_OTF ""
#endif

std::string DefaultMusicFontPath() {
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("MELODAR_MUSIC_FONT"); env != nullptr && *env != '\0') return env;
  return MELODAR_BRAVURA_OTF;
}

struct FontLibrary::Impl {
  std::string path;
  std::string error;
  QByteArray data;  // the font file, kept so every size loads from memory
  QRawFont font;    // loaded at a reference size, for cmap look-ups
  bool ok = false;
};

FontLibrary::FontLibrary(std::string music_font_path) : impl_(std::make_unique<Impl>()) {
  impl_->path = std::move(music_font_path);
  QFile file(QString::fromStdString(impl_->path));
  if (impl_->path.empty() || !file.open(QIODevice::ReadOnly)) {
    impl_->error = "music font not found: " + impl_->path;
    return;
  }
  impl_->data = file.readAll();
  impl_->font.loadFromData(impl_->data, 100.0, QFont::PreferNoHinting);
  if (!impl_->font.isValid()) {
    impl_->error = "music font cannot be loaded: " + impl_->path;
    return;
  }
  const std::string family = impl_->font.familyName().toStdString();
  // The font object is already valid at this point, so the other methods have to test ok and not
  // the font itself.
  if (family != kMusicFamily) {
    impl_->error = "music font is " + family + ", not " + std::string(kMusicFamily) + ": " + impl_->path;
    return;
  }
  impl_->ok = true;
}

FontLibrary::~FontLibrary() = default;

bool FontLibrary::MusicFontAvailable() const { return impl_->ok; }
const std::string& FontLibrary::MusicFontError() const { return impl_->error; }
const std::string& FontLibrary::music_font_path() const { return impl_->path; }

bool FontLibrary::HasMusicGlyph(char32_t code_point) const {
  if (!impl_->ok) return false;
  return impl_->font.supportsCharacter(static_cast<uint>(code_point));
}

QRawFont FontLibrary::MusicRawFont(double em_pixels) const {
  // The reference font stays at 100 pixels; each call builds another from the kept bytes.
  if (!impl_->ok || em_pixels <= 0) return QRawFont();
  return QRawFont(impl_->data, em_pixels, QFont::PreferNoHinting);
}

std::optional<std::string> FontLibrary::LoadedFamily(std::string_view face) const {
  const FaceChoice choice = SubstituteFace(face);
  if (choice.kind == FaceKind::Music) {
    if (!impl_->ok) return std::nullopt;
    return impl_->font.familyName().toStdString();
  }
  QFont font(QString::fromStdString(choice.family));
  font.setPixelSize(16);
  // QFontInfo reports the family Qt matched, while QFont would return the name asked for.
  return QFontInfo(font).family().toStdString();
}

// MS Gothic, for example, counts as installed only when Qt resolves IPAGothic, in whatever letter
// case.
bool FontLibrary::FaceInstalled(std::string_view face) const {
  const std::optional<std::string> loaded = LoadedFamily(face);
  return loaded.has_value() && QString::fromStdString(*loaded).compare(
                                   QString::fromStdString(SubstituteFace(face).family), Qt::CaseInsensitive) == 0;
}

}  // namespace melodar::platform
