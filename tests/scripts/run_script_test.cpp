// ./run.sh as a newcomer meets it in a fresh clone: without a display it says so in one line
// and neither installs nor builds anything; with one it goes on to set up, build and start.
// The tools it would call (cmake, apt-get, sudo, npm) are stand-ins that log their arguments.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

struct ScriptRun {
  int status = -1;
  std::string out;
  std::string calls;  // what the stand-ins were asked
};

class RunScript : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(MELODAR_BINARY_DIR) / "test-output" /
           (std::string("run_script-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    clone_ = dir_ / "clone";
    fs::create_directories(clone_ / "scripts");
    fs::copy_file(fs::path(MELODAR_SOURCE_DIR) / "run.sh", clone_ / "run.sh");
    fs::copy(fs::path(MELODAR_SOURCE_DIR) / "scripts", clone_ / "scripts", fs::copy_options::recursive);
    fs::create_directories(dir_ / "stand-ins");
    for (const char* tool : {"cmake", "apt-get", "sudo", "npm"}) {
      const fs::path p = dir_ / "stand-ins" / tool;
      std::ofstream(p) << "#!/bin/sh\necho \"" << tool << " $*\" >> '" << (dir_ / "calls.log").string() << "'\n";
      fs::permissions(p, fs::perms::owner_all);
    }
  }

  ScriptRun Start(const std::string& display) const {
    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY " + display + " PATH='" +
                            (dir_ / "stand-ins").string() + ":/usr/bin:/bin' ";
    ScriptRun r;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        popen((env + "'" + (clone_ / "run.sh").string() + "' 2>&1 </dev/null").c_str(), "r"), pclose);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) r.out.append(buffer, n);
    const int status = pclose(pipe.release());
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream log(dir_ / "calls.log");
    r.calls.assign(std::istreambuf_iterator<char>(log), {});
    return r;
  }

  fs::path dir_, clone_;
};

TEST_F(RunScript, WithoutADisplayItSaysSoInOneLineAndBuildsNothing) {
  const ScriptRun r = Start("");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "No display found: start ./run.sh from a desktop session, or without one as: xvfb-run -a ./run.sh\n");
  EXPECT_EQ(r.calls, "") << "set up or built before the check";
  EXPECT_FALSE(fs::exists(clone_ / "build-run"));
  EXPECT_FALSE(fs::exists(clone_ / ".deps"));
}

TEST_F(RunScript, WithADisplayItSetsUpBuildsAndStarts) {
  const ScriptRun r = Start("DISPLAY=:99");
  EXPECT_EQ(r.out.find("No display found"), std::string::npos) << r.out;
  EXPECT_NE(r.calls.find("cmake -S " + clone_.string() + " -B " + (clone_ / "build-run").string()), std::string::npos)
      << r.calls;
  EXPECT_NE(r.calls.find("cmake --build " + (clone_ / "build-run").string() + " --target MelodarView"),
            std::string::npos)
      << r.calls;
  // The stand-in built no program, so starting it fails.
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("build-run/bin/MelodarView"), std::string::npos) << r.out;
}

}  // namespace
