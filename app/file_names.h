// Names of documents: the ".mdf" test, the name an import gives its document, the frame title,
// the start-up argument and the program's own folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace melodar::app {

inline constexpr char kProgramTitle[] = "Korvane Melodar View";
inline constexpr char kDefaultDocumentName[] = "Vavi.sat";
// Names the program keeps fit 260 bytes with their terminator.
inline constexpr size_t kMaxNameLength = 259;

// The last dot of the whole name followed by "mdf" in any case ("song.mdfx" counts too).
bool HasMdfExtension(std::string_view name);
// The name with the text from the file part's last dot replaced by `extension` (".mdf"); a
// file part without a dot is replaced whole.
std::string ReplaceExtension(std::string_view name, std::string_view extension);
// "tune  - Korvane Melodar View" for ".../tune.mdf"; " - Korvane Melodar View" when the file
// part has no dot, nothing before it, or there is no name.
std::string TitleForFileName(std::string_view name);
// The argument the program was started with, or nothing when absent, empty or 259 characters
// or longer.
std::optional<std::string> StartupArgument(int argc, const char* const* argv);
// The folder of the running executable (from /proc/self/exe), with a trailing slash.
std::string ProgramFolder();
// `path` made absolute against the current folder.
std::string AbsolutePath(const std::string& path);

}  // namespace melodar::app
