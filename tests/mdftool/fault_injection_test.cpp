// Every output command, run over an existing good file on a full filesystem, into a folder it
// may not write, and killed part-way: the good file stays byte for byte, nothing is left beside
// it, and a refusal is exit 1 with the path and the system's reason.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "tests/mdftool/mdftool_support.h"
#include "tests/mdftool/tool_process.h"
#include "tests/support/old_doc_builder.h"

namespace melodar::testing {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
// The arguments, given the folder of the inputs and the output's path.
using ArgsFor = std::function<Args(const fs::path& in, const std::string& out)>;

struct OutputCommand {
  const char* name;
  const char* file;  // the output's name
  ArgsFor args;
};

std::string S(const fs::path& p) { return p.string(); }

const std::vector<OutputCommand>& OutputCommands() {
  static const std::vector<OutputCommand> commands = {
      {"new", "out.mdf", [](const fs::path&, const std::string& o) { return Args{"new", "-o", o, "--measures", "300"}; }},
      {"upgrade", "out.mdf", [](const fs::path& in, const std::string& o) { return Args{"upgrade", S(in / "old.mdf"), "-o", o}; }},
      {"import", "out.mdf", [](const fs::path& in, const std::string& o) { return Args{"import", S(in / "in.mid"), "-o", o}; }},
      {"export", "out.mid", [](const fs::path& in, const std::string& o) { return Args{"export", S(in / "doc.mdf"), "-o", o}; }},
      {"render_png", "out.png", [](const fs::path& in, const std::string& o) { return Args{"render", S(in / "doc.mdf"), "-o", o}; }},
      {"render_pdf", "out.pdf", [](const fs::path& in, const std::string& o) { return Args{"render", S(in / "doc.mdf"), "-o", o}; }},
      {"render_svg", "out.svg", [](const fs::path& in, const std::string& o) { return Args{"render", S(in / "doc.mdf"), "-o", o}; }},
      {"play_wav", "out.wav", [](const fs::path& in, const std::string& o) { return Args{"play", S(in / "short.mdf"), "--wav", o}; }},
      {"play_events", "out.txt", [](const fs::path& in, const std::string& o) { return Args{"play", S(in / "doc.mdf"), "--events", o}; }},
  };
  return commands;
}

// A good file that none of the commands would write.
std::string GoodContents(const OutputCommand& c) {
  std::string s = std::string("the good ") + c.file + " of " + c.name + "\n";
  for (int i = 0; s.size() < 6000; ++i) s += std::to_string(i * 7919 % 1000) + ' ';
  return s;
}

class OutputFaults : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    command_ = &OutputCommands()[GetParam()];
    // Tests run side by side: each has folders of its own.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    base_ = fs::path(MELODAR_BINARY_DIR) / "test-output" / "faults" / (std::string(info->name()) + "-" + command_->name);
    fs::remove_all(base_);
    in_ = base_ / "inputs";
    fs::create_directories(in_);
    fs::create_directories(base_ / "scratch");
    fs::copy_file(MELODAR_OPENMSX_DIR "/5432gone_redfarn.mid", in_ / "in.mid");
    WriteBytes(in_ / "old.mdf", OldDocBuilder::DocOld("Vorna ver2.2 Dsc").Title("Old tune").Build());
    ASSERT_EQ(RunTool({"import", S(in_ / "in.mid"), "-o", S(in_ / "doc.mdf")}).exit_code, 0);
    ASSERT_EQ(RunTool({"new", "-o", S(in_ / "short.mdf"), "--measures", "2"}).exit_code, 0);
    // What the command writes when nothing fails: the scenarios below cut it in half.
    const std::string whole = (base_ / "scratch" / command_->file).string();
    const ProcessResult r = RunTool(command_->args(in_, whole));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    expected_size_ = fs::file_size(whole);
    ASSERT_GT(expected_size_, 64u);
  }

  // A folder holding only the good file.
  fs::path FolderWithGoodFile(const std::string& name) {
    const fs::path dir = base_ / name;
    fs::create_directories(dir);
    PutGood(dir);
    return dir;
  }
  void PutGood(const fs::path& dir) {
    std::ofstream(dir / command_->file, std::ios::binary) << GoodContents(*command_);
  }
  std::string Target(const fs::path& dir) const { return (dir / command_->file).string(); }

  void ExpectGoodFileAlone(const fs::path& dir, std::set<std::string> others = {}) {
    EXPECT_EQ(ReadAll(dir / command_->file), GoodContents(*command_));
    others.insert(command_->file);
    EXPECT_EQ(FolderNames(dir), others);
  }

  const OutputCommand* command_ = nullptr;
  fs::path base_;
  fs::path in_;
  uintmax_t expected_size_ = 0;
};

// A small tmpfs in a mount namespace of this test's own; nothing when this process may not
// make one (not root), and the file-size limit stands in for the full disk.
bool MountFullTmpfs(const fs::path& dir) {
  static const bool own_namespace =
      unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return own_namespace && mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=8m,mode=0755") == 0;
}

// Fills the filesystem of `dir` with a filler file until `free_bytes` (whole pages) remain.
void FillLeaving(const fs::path& dir, uintmax_t free_bytes) {
  const fs::path filler = dir / "filler";
  const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::string block(65536, 'f');
  off_t size = 0;
  for (;;) {
    const ssize_t n = write(fd, block.data(), block.size());
    if (n <= 0) break;
    size += n;
  }
  ASSERT_EQ(errno, ENOSPC);
  const off_t keep = size > static_cast<off_t>(free_bytes) ? size - static_cast<off_t>(free_bytes) : 0;
  ASSERT_EQ(ftruncate(fd, keep), 0);
  close(fd);
}

TEST_P(OutputFaults, AFullFilesystemKeepsTheGoodFile) {
  const fs::path dir = base_ / "full";
  fs::create_directories(dir);
  ProcessOptions options;
  std::string reason;
  std::set<std::string> others;
  if (MountFullTmpfs(dir)) {
    PutGood(dir);
    FillLeaving(dir, (expected_size_ / 2) & ~uintmax_t{4095});
    others.insert("filler");
    reason = "No space left on device";
  } else {
    PutGood(dir);
    options.file_size_limit = expected_size_ / 2;
    options.ignore_file_size_signal = true;
    reason = "File too large";
  }
  const ProcessResult r = RunTool(command_->args(in_, Target(dir)), options);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find(Target(dir) + ": " + reason), std::string::npos) << r.out;
  ExpectGoodFileAlone(dir, others);
  umount2(dir.c_str(), MNT_DETACH);
}

TEST_P(OutputFaults, AnUnwritableFolderKeepsTheGoodFile) {
  if (!OtherUserReaches(S(in_ / "doc.mdf"))) GTEST_SKIP() << "the build folder is closed to other users";
  const fs::path dir = FolderWithGoodFile("locked");
  chmod(dir.c_str(), 0555);
  ProcessOptions options;
  options.as_other_user = true;  // root writes everywhere
  const ProcessResult r = RunTool(command_->args(in_, Target(dir)), options);
  chmod(dir.c_str(), 0755);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find(Target(dir) + ": Permission denied"), std::string::npos) << r.out;
  ExpectGoodFileAlone(dir);
}

// A file-size limit as the shell sets it (its signal left as it is) is a refusal like a full
// disk: exit 1 with the path and the reason, never a death without a word.
TEST_P(OutputFaults, AFileSizeLimitIsARefusalThatKeepsTheGoodFile) {
  const fs::path dir = FolderWithGoodFile("limited");
  ProcessOptions options;
  options.file_size_limit = expected_size_ / 2;
  const ProcessResult r = RunTool(command_->args(in_, Target(dir)), options);
  EXPECT_EQ(r.signal, 0) << r.out;
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find(Target(dir) + ": File too large"), std::string::npos) << r.out;
  ExpectGoodFileAlone(dir);
}

// What killed writes left beside the file (its hidden copies) goes with the next write of it;
// a hidden copy that a write still running holds (here this test holds one) stays.
TEST_P(OutputFaults, TheNextWriteRemovesWhatKilledWritesLeft) {
  const fs::path dir = FolderWithGoodFile("leftovers");
  const std::string left = std::string(".") + command_->file + ".a1b2c3d4e5";
  const std::string held = std::string(".") + command_->file + ".z9y8x7w6v5";
  std::ofstream(dir / left) << "left by a kill";
  std::ofstream(dir / held) << "still being written";
  const int fd = open((dir / held).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  const ProcessResult r = RunTool(command_->args(in_, Target(dir)));
  close(fd);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(ReadAll(dir / command_->file), GoodContents(*command_));
  EXPECT_EQ(FolderNames(dir), (std::set<std::string>{command_->file, held}));
}

// The back-end's start is checked: nothing is drawn or played for an output that cannot be.
TEST_P(OutputFaults, AMissingFolderIsRefusedBeforeAnythingIsReported) {
  const fs::path dir = base_ / "missing";
  const ProcessResult r = RunTool(command_->args(in_, Target(dir)));
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("cannot write " + Target(dir) + ": No such file or directory"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("page"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir));
}

INSTANTIATE_TEST_SUITE_P(EveryOutput, OutputFaults, ::testing::Range<size_t>(0, OutputCommands().size()),
                         [](const auto& info) { return std::string(OutputCommands()[info.param].name); });

// The WAV render writes as it synthesizes: a kill at any moment leaves the good file.
TEST(OutputKills, AKilledRenderLeavesTheGoodFile) {
  const fs::path dir = TestDir("faults-wav-kill");
  ASSERT_EQ(RunTool({"import", MELODAR_OPENMSX_DIR "/5432gone_redfarn.mid", "-o", (dir / "doc.mdf").string()}).exit_code, 0);
  const std::string good = "a good WAV file, in a way";
  for (int ms : {150, 400, 800}) {
    SCOPED_TRACE(ms);
    std::ofstream(dir / "out.wav", std::ios::binary) << good;
    ProcessOptions options;
    options.kill_after_ms = ms;
    const ProcessResult r = RunTool({"play", (dir / "doc.mdf").string(), "--wav", (dir / "out.wav").string()}, options);
    ASSERT_EQ(r.signal, SIGKILL) << "the render ended before the kill: " << r.out;
    EXPECT_EQ(ReadAll(dir / "out.wav"), good);
    EXPECT_EQ(FolderNames(dir), (std::set<std::string>{"doc.mdf", "out.wav"}));
  }
}

}  // namespace
}  // namespace melodar::testing
