/*
 * Loads the shared library at run time, finds its two entry points and imports SMF data through
 * one of them. Load must succeed before ImportSmf can do more than return VEXIL_FAILED.
 */
#include "app/vexil_library.h"

#include <dlfcn.h>

#include "vexil/smf/smf_reader.h"

namespace melodar::app {
namespace {

// The library's own reader, told the file's size, over its chunks only.
bool ChunksWithinFile(std::span<const uint8_t> file) {
  // The reader takes a 32-bit size, which a larger file would overflow.
  if (file.size() > UINT32_MAX) return false;
  vexil::SmfReader reader(vexil::ReadFromBytes(file), static_cast<uint32_t>(file.size()));
  return reader.CheckHeader() && reader.OpenTracks(0);
}

}  // namespace

VexilLibrary::~VexilLibrary() {
  if (handle_) dlclose(handle_);
}

int32_t VexilLibrary::ImportSmf(S2N_ConvArg& arg, std::span<const uint8_t> file) const {
  if (!s2n_ || !ChunksWithinFile(file)) return VEXIL_FAILED;
  return s2n_(&arg);
}

bool VexilLibrary::Load(const std::string& path) {
  if (handle_) return true;
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = dlerror();
    error_ = e ? e : "cannot load " + path;
    return false;
  }
  auto s2n = reinterpret_cast<S2N>(dlsym(h, "VEXIL_S2N"));
  auto n2n = reinterpret_cast<N2N>(dlsym(h, "VEXIL_N2N"));
  if (!s2n || !n2n) {
    error_ = path + " lacks VEXIL_S2N or VEXIL_N2N";
    dlclose(h);
    return false;
  }
  // The members are set only once both symbols are found, so a failed Load leaves the object
  // unloaded and can be tried again.
  handle_ = h;
  s2n_ = s2n;
  n2n_ = n2n;
  return true;
}

}  // namespace melodar::app
