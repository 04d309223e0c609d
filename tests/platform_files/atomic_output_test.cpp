// The one writer of output files: a target is replaced whole or left as it was, keeps its mode,
// is reached through symbolic links, and no failure leaves a file beside it.
#include "platform/files/atomic_output.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace melodar::platform {

// Test names say which method, not its bytes.
void PrintTo(AtomicOutput::Method m, std::ostream* os) {
  *os << (m == AtomicOutput::Method::kNameless ? "nameless file" : "temporary name");
}

namespace {

namespace fs = std::filesystem;
using Method = AtomicOutput::Method;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Put(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

class AtomicOutputTest : public ::testing::TestWithParam<Method> {
 protected:
  void SetUp() override {
    // Tests run side by side: each has a folder of its own.
    dir_ = fs::path(MELODAR_BINARY_DIR) / "test-output" / "atomic_output" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "a");
    fs::create_directories(dir_ / "b");
    old_umask_ = umask(027);
  }
  void TearDown() override { umask(old_umask_); }

  bool Write(const fs::path& path, const std::string& text, std::string* error = nullptr) {
    AtomicOutput out;
    const bool ok = out.Open(path.string(), GetParam()) && out.Write(Bytes(text)) && out.Commit();
    if (error) *error = out.error();
    return ok;
  }

  fs::path dir_;
  mode_t old_umask_ = 0;
};

TEST_P(AtomicOutputTest, NewAndReplacedFilesGetTheirModeAndNothingElseAppears) {
  const fs::path fresh = dir_ / "a" / "new.bin";
  ASSERT_TRUE(Write(fresh, "first"));
  EXPECT_EQ(Slurp(fresh), "first");
  EXPECT_EQ(ModeOf(fresh), 0640u);  // 0666 under the umask 027

  const fs::path kept = dir_ / "a" / "kept.bin";
  Put(kept, "old contents, longer than the new");
  chmod(kept.c_str(), 0604);
  ASSERT_TRUE(Write(kept, "new"));
  EXPECT_EQ(Slurp(kept), "new");
  EXPECT_EQ(ModeOf(kept), 0604u);
  EXPECT_EQ(Names(dir_ / "a"), (std::set<std::string>{"new.bin", "kept.bin"}));
}

TEST_P(AtomicOutputTest, SymbolicLinksAreWrittenThroughToTheirTarget) {
  const fs::path target = dir_ / "b" / "target.bin";
  Put(target, "old");
  chmod(target.c_str(), 0600);
  const fs::path link = dir_ / "a" / "link.bin";
  const fs::path chain = dir_ / "a" / "chain.bin";
  fs::create_symlink("../b/target.bin", link);  // relative to the link's folder
  fs::create_symlink(link, chain);
  ASSERT_TRUE(Write(chain, "through two links"));
  EXPECT_TRUE(fs::is_symlink(chain));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Slurp(target), "through two links");
  EXPECT_EQ(ModeOf(target), 0600u);
  EXPECT_EQ(Names(dir_ / "a"), (std::set<std::string>{"link.bin", "chain.bin"}));
  EXPECT_EQ(Names(dir_ / "b"), (std::set<std::string>{"target.bin"}));

  // A link to a name that does not exist yet creates it, as the shell's > does.
  const fs::path dangling = dir_ / "a" / "dangling.bin";
  fs::create_symlink("../b/later.bin", dangling);
  ASSERT_TRUE(Write(dangling, "later"));
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(Slurp(dir_ / "b" / "later.bin"), "later");
}

TEST_P(AtomicOutputTest, RefusalsNameThePathAndTheReasonAndLeaveNoFile) {
  fs::create_symlink("loop2", dir_ / "a" / "loop1");
  fs::create_symlink("loop1", dir_ / "a" / "loop2");
  struct Case {
    fs::path path;
    std::string reason;
  };
  const Case cases[] = {
      {dir_ / "a" / "missing" / "x.bin", "No such file or directory"},
      {dir_ / "b", "Is a directory"},
      {dir_ / "a" / "loop1", "Too many levels of symbolic links"},
      {"", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    std::string error;
    EXPECT_FALSE(Write(c.path, "x", &error));
    EXPECT_EQ(error, "cannot write " + c.path.string() + ": " + c.reason);
  }
  EXPECT_EQ(Names(dir_ / "a"), (std::set<std::string>{"loop1", "loop2"}));
  EXPECT_TRUE(Names(dir_ / "b").empty());
}

TEST_P(AtomicOutputTest, AnAbandonedOutputLeavesTheTargetAsItWas) {
  const fs::path target = dir_ / "a" / "t.bin";
  Put(target, "good");
  {
    AtomicOutput out;
    ASSERT_TRUE(out.Open(target.string(), GetParam()));
    ASSERT_TRUE(out.Write(Bytes("half of someth")));
  }  // destroyed without Commit, as on an early return
  EXPECT_EQ(Slurp(target), "good");
  EXPECT_EQ(Names(dir_ / "a"), (std::set<std::string>{"t.bin"}));
}

TEST_P(AtomicOutputTest, AHeaderWrittenLastLandsAtItsOffset) {
  const fs::path target = dir_ / "a" / "h.bin";
  AtomicOutput out;
  ASSERT_TRUE(out.Open(target.string(), GetParam()));
  ASSERT_TRUE(out.Write(Bytes("....body")));
  ASSERT_TRUE(out.Write(Bytes("+tail")));
  ASSERT_TRUE(out.WriteAt(0, "HEAD", 4));
  EXPECT_EQ(out.size(), 13u);
  ASSERT_TRUE(out.Commit());
  EXPECT_EQ(Slurp(target), "HEADbody+tail");
}

// A write that passes the file-size limit fails (the limit stands in for a full disk) in a
// child process, so the limit does not reach the test itself.
TEST_P(AtomicOutputTest, AFailedWriteKeepsTheTargetAndLeavesNoFile) {
  const fs::path target = dir_ / "a" / "big.bin";
  Put(target, "the good file");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    AtomicOutput out;
    if (!out.Open(target.string(), GetParam())) _exit(10);
    const std::string block(1000, 'x');
    bool wrote = true;
    for (int i = 0; i < 10 && wrote; ++i) wrote = out.Write(Bytes(block));
    const bool committed = out.Commit();
    const bool says_why = out.error() == "cannot write " + target.string() + ": File too large";
    _exit(wrote || committed ? 11 : says_why ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Slurp(target), "the good file");
  EXPECT_EQ(Names(dir_ / "a"), (std::set<std::string>{"big.bin"}));
}

// Set in a child process only: the write stops just before its rename.
int g_at_rename_fd = -1;   // told when the write gets there
int g_go_on_fd = -1;       // read before it goes on
void KillAtRename() { kill(getpid(), SIGKILL); }
void WaitAtRename() {
  char b = 1;
  if (write(g_at_rename_fd, &b, 1) != 1 || read(g_go_on_fd, &b, 1) != 1) _exit(20);
}

// The hidden files beside `target`, by name.
std::vector<fs::path> HiddenBeside(const fs::path& target) {
  std::vector<fs::path> found;
  const std::string head = "." + target.filename().string() + ".";
  for (const auto& e : fs::directory_iterator(target.parent_path()))
    if (e.path().filename().string().rfind(head, 0) == 0) found.push_back(e.path());
  return found;
}

// A kill between the hidden name and the rename leaves the new file whole beside the old one;
// the next write of the same target takes it away, and nothing that is not such a leftover.
TEST_P(AtomicOutputTest, TheNextWriteRemovesWhatAKilledWriteLeft) {
  const fs::path folder = dir_ / "a";
  const fs::path target = folder / "k.bin";
  Put(target, "old");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    SetBeforeRenameHookForTesting(KillAtRename);
    Write(target, "killed");
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(Slurp(target), "old");
  const auto left = HiddenBeside(target);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(Slurp(left[0]), "killed");

  // Look-alikes stay: another target's leftover, names of another shape, and what a write of
  // ours never makes (a pipe, which must not block the cleaner, and a link).
  const std::set<std::string> others = {".k.bin.ABCDEFGHIJ", ".k.bin.abc", ".k.bin.0123456789x", "k.bin.0123456789",
                                        ".kk.bin.0123456789", ".k.bin.pipe000000", ".k.bin.link000000"};
  for (const std::string& name : others)
    if (name.find("pipe") == std::string::npos && name.find("link") == std::string::npos) Put(folder / name, "x");
  ASSERT_EQ(mkfifo((folder / ".k.bin.pipe000000").c_str(), 0600), 0);
  fs::create_symlink("k.bin", folder / ".k.bin.link000000");
  ASSERT_TRUE(Write(target, "next"));
  EXPECT_EQ(Slurp(target), "next");
  std::set<std::string> expected = others;
  expected.insert("k.bin");
  EXPECT_EQ(Names(folder), expected);
}

// Another write that is still running holds its hidden file: a write of the same target in the
// meantime leaves it alone, and the first write still ends in place.
TEST_P(AtomicOutputTest, AHiddenFileThatAWriteStillHoldsStays) {
  const fs::path folder = dir_ / "a";
  const fs::path target = folder / "h.bin";
  Put(target, "old");
  int at_rename[2], go_on[2];
  ASSERT_EQ(pipe(at_rename), 0);
  ASSERT_EQ(pipe(go_on), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(at_rename[0]);
    close(go_on[1]);  // the parent's end closing lets the child go on even when a check fails
    g_at_rename_fd = at_rename[1];
    g_go_on_fd = go_on[0];
    SetBeforeRenameHookForTesting(WaitAtRename);
    _exit(Write(target, "first, held") ? 0 : 1);
  }
  close(at_rename[1]);
  close(go_on[0]);
  struct Release {
    int fd;
    ~Release() { close(fd); }
  } release{go_on[1]};
  char b = 0;
  ASSERT_EQ(read(at_rename[0], &b, 1), 1);
  close(at_rename[0]);
  ASSERT_EQ(HiddenBeside(target).size(), 1u);

  ASSERT_TRUE(Write(target, "second"));
  EXPECT_EQ(Slurp(target), "second");
  const auto held = HiddenBeside(target);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(Slurp(held[0]), "first, held");

  ASSERT_EQ(write(go_on[1], &b, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Slurp(target), "first, held");
  EXPECT_EQ(Names(folder), (std::set<std::string>{"h.bin"}));
}

// The program clears its settings' leftovers at start, without writing.
TEST_P(AtomicOutputTest, LeftoversGoWithoutAWriteAndThroughLinks) {
  const fs::path target = dir_ / "b" / "settings";
  Put(target, "kept");
  fs::create_symlink("../b/settings", dir_ / "a" / "settings");
  Put(dir_ / "b" / ".settings.a1b2c3d4e5", "left by a kill");
  RemoveLeftoverOutputs((dir_ / "a" / "settings").string());
  EXPECT_EQ(Names(dir_ / "b"), (std::set<std::string>{"settings"}));
  EXPECT_EQ(Slurp(target), "kept");
}

// Another user's view (root may write anything): a read-only target in a writable folder.
TEST_P(AtomicOutputTest, AReadOnlyTargetIsRefused) {
  const fs::path folder = dir_ / "a";
  const fs::path target = folder / "ro.bin";
  Put(target, "keep me");
  chmod(target.c_str(), 0444);
  chmod(folder.c_str(), 0777);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    std::string error;
    const bool wrote = Write(target, "overwritten", &error);
    _exit(wrote ? 11 : error == "cannot write " + target.string() + ": Permission denied" ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  chmod(folder.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Slurp(target), "keep me");
  EXPECT_EQ(Names(folder), (std::set<std::string>{"ro.bin"}));
}

INSTANTIATE_TEST_SUITE_P(BothMethods, AtomicOutputTest, ::testing::Values(Method::kNameless, Method::kTemporaryName),
                         [](const auto& info) { return info.param == Method::kNameless ? "Nameless" : "TemporaryName"; });

TEST(AtomicOutput, DevicesAndPipesAreWrittenAsTheyStand) {
  ASSERT_TRUE(WriteFileAtomically("/dev/null", Bytes("discarded")));
  struct stat st {};
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // A pipe reached by a name, as `-o /dev/stdout` reaches the shell's pipe.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  AtomicOutput out;
  ASSERT_TRUE(out.Open("/proc/self/fd/" + std::to_string(fds[1]))) << out.error();
  ASSERT_TRUE(out.Write(Bytes("through the pipe")));
  ASSERT_TRUE(out.Commit()) << out.error();
  close(fds[1]);
  char buf[64] = {};
  EXPECT_EQ(read(fds[0], buf, sizeof buf), 16);
  EXPECT_STREQ(buf, "through the pipe");
  close(fds[0]);
}

TEST(AtomicOutput, ResolvesLinksWithoutNeedingTheTargetToExist) {
  const fs::path dir = fs::path(MELODAR_BINARY_DIR) / "test-output" / "atomic_resolve";
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  fs::create_symlink("sub/x", dir / "rel");
  fs::create_symlink("/absolute/y", dir / "abs");
  EXPECT_EQ(ResolveWriteTarget((dir / "rel").string()), (dir / "sub/x").string());
  EXPECT_EQ(ResolveWriteTarget((dir / "abs").string()), "/absolute/y");
  EXPECT_EQ(ResolveWriteTarget((dir / "plain").string()), (dir / "plain").string());
  EXPECT_EQ(ResolveWriteTarget("plain"), "plain");
}

}  // namespace
}  // namespace melodar::platform
