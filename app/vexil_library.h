// libvexil.so, loaded from the program's own folder and bound by export name.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "vexil.h"

namespace melodar::app {

class VexilLibrary {
 public:
  using S2N = int32_t (*)(S2N_ConvArg*);
  using N2N = int32_t (*)(const N2N_ConvArg*);

  VexilLibrary() = default;
  ~VexilLibrary();
  VexilLibrary(const VexilLibrary&) = delete;
  VexilLibrary& operator=(const VexilLibrary&) = delete;

  // False, with the reason kept, when the file or an export is missing.
  bool Load(const std::string& path);
  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

  // Nothing bound (library missing) reads as a refused conversion. `file` is what `arg.read`
  // delivers: the library sees the file only through the callback and cannot tell where it
  // ends, so a file whose chunks run past its end (cut short) is refused here, as mdftool's
  // import refuses it, instead of being read on into zeros.
  int32_t ImportSmf(S2N_ConvArg& arg, std::span<const uint8_t> file) const;
  int32_t UpgradeDocument(const N2N_ConvArg& arg) const { return n2n_ ? n2n_(&arg) : VEXIL_FAILED; }

 private:
  void* handle_ = nullptr;
  S2N s2n_ = nullptr;
  N2N n2n_ = nullptr;
  std::string error_;
};

}  // namespace melodar::app
