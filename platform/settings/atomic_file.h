// Replacing a file so that a crash or a full disk never leaves a half-written one: the bytes go
// to a temporary file beside it, which is synced and then renamed over the target.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace melodar::platform {

// False (and the target untouched) when any step fails; `error` then says which.
bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes, std::string* error = nullptr);

}  // namespace melodar::platform
