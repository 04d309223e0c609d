#include "app/vexil_library.h"

#include <dlfcn.h>

namespace melodar::app {

VexilLibrary::~VexilLibrary() {
  if (handle_) dlclose(handle_);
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
  handle_ = h;
  s2n_ = s2n;
  n2n_ = n2n;
  return true;
}

}  // namespace melodar::app
