// Start-up to the first visible window, timed over whole processes: each run starts the program
// on the current X display and waits until a top-level window whose title holds the given text
// is viewable; then the program is asked to end (SIGTERM) and the next run starts.
//
//   startup_bench [--runs N] [--title TEXT] [--config DIR] -- PROGRAM [ARGS...]
//
// Run it under xvfb-run. Each run gets its own XDG_RUNTIME_DIR, XDG_CONFIG_HOME, XDG_DATA_HOME
// and XDG_CACHE_HOME, so a single-instance program never hands over to another copy, nothing
// is left over from the run before (a session to restore), and the program starts with its
// defaults, or with a copy of DIR as its configuration (settings that skip a first-start
// wizard, for instance).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string WindowTitle(Display* d, Window w) {
  std::string title;
  const Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, rest;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &count, &rest, &data) == Success && data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
      title = name;
      XFree(name);
    }
  }
  return title;
}

// A viewable child of the root whose title holds `text` (any viewable one when it is empty).
bool WindowShown(Display* d, const std::string& text) {
  Window root_return, parent;
  Window* children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &n)) return false;
  bool found = false;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || a.override_redirect) continue;
    if (a.width < 50 || a.height < 50) continue;
    found = text.empty() || WindowTitle(d, children[i]).find(text) != std::string::npos;
  }
  if (children) XFree(children);
  return found;
}

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string title;
  std::string config;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--title" && i + 1 < argc) title = argv[++i];
    else if (a == "--config" && i + 1 < argc) config = argv[++i];
    else if (a == "--") { ++i; break; }
    else break;
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: startup_bench [--runs N] [--title TEXT] [--config DIR] -- PROGRAM [ARGS...]\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "startup_bench: no X display (run it under xvfb-run)\n");
    return 2;
  }
  std::vector<double> ms;
  for (int run = 0; run < runs; ++run) {
    const auto home = std::filesystem::temp_directory_path() / ("startup_bench." + std::to_string(getpid()) + "." + std::to_string(run));
    std::filesystem::create_directories(home / "config");
    std::filesystem::create_directories(home / "runtime");
    std::filesystem::create_directories(home / "data");
    std::filesystem::create_directories(home / "cache");
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    if (!config.empty())
      std::filesystem::copy(config, home / "config", std::filesystem::copy_options::recursive);
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      const std::string_view entry = *e;
      const bool ours = entry.starts_with("XDG_RUNTIME_DIR=") || entry.starts_with("XDG_CONFIG_HOME=") ||
                        entry.starts_with("XDG_DATA_HOME=") || entry.starts_with("XDG_CACHE_HOME=");
      if (!ours) env_text.push_back(*e);
    }
    env_text.push_back("XDG_RUNTIME_DIR=" + (home / "runtime").string());
    env_text.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env_text.push_back("XDG_DATA_HOME=" + (home / "data").string());
    env_text.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    std::vector<char*> env;
    for (auto& s : env_text) env.push_back(s.data());
    env.push_back(nullptr);

    const auto t0 = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[i], nullptr, nullptr, argv + i, env.data()) != 0) {
      std::perror("startup_bench: spawn");
      return 1;
    }
    bool shown = false;
    while (Clock::now() - t0 < std::chrono::seconds(60)) {
      if (WindowShown(d, title)) {
        shown = true;
        break;
      }
      if (waitpid(pid, nullptr, WNOHANG) == pid) break;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    Stop(pid);
    std::filesystem::remove_all(home);
    if (!shown) {
      std::fprintf(stderr, "startup_bench: run %d: no window appeared\n", run + 1);
      return 1;
    }
    ms.push_back(elapsed);
    std::printf("run %d: %.1f ms\n", run + 1, elapsed);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  double sum = 0;
  for (double v : ms) sum += v;
  std::printf("first visible window: min %.1f ms, median %.1f ms, mean %.1f ms over %zu runs\n", sorted.front(),
              sorted[sorted.size() / 2], sum / static_cast<double>(ms.size()), ms.size());
  XCloseDisplay(d);
  return 0;
}
