#pragma once
// A finished output file passed through a text transformation and replaced atomically.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace melodar::platform {

// Reads the file, and when `transform` gives a different text, writes it to a temporary file
// beside it and renames that over the file. Nothing from `transform` leaves the file as it is.
// False when the file cannot be read or replaced.
bool RewriteFile(const std::string& path, const std::function<std::optional<std::string>(std::string_view)>& transform);

}  // namespace melodar::platform
