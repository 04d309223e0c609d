// Running mdftool as a child process under the conditions a user's machine may put it in: a
// file-size limit, another user, a kill part-way.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace melodar::testing {

struct ProcessOptions {
  std::optional<uint64_t> file_size_limit;  // RLIMIT_FSIZE of the child
  bool ignore_file_size_signal = false;     // SIGXFSZ ignored: writes past the limit fail instead
  bool as_other_user = false;               // root runs the child as nobody (permissions apply)
  std::vector<std::string> environment;     // NAME=VALUE added to the child's environment
  std::vector<std::string> unset;           // names taken out of the child's environment
  std::optional<int> kill_after_ms;         // SIGKILL this long after the start
  std::optional<std::string> stdout_path;   // standard output into this file instead
};

struct ProcessResult {
  int exit_code = -1;  // -1 when killed
  int signal = 0;      // the signal that ended it, 0 when it exited
  std::string out;     // standard output and standard error together
};

inline ProcessResult RunTool(const std::vector<std::string>& args, const ProcessOptions& options = {}) {
  ProcessResult r;
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) return r;
  const pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    dup2(pipe_fd[1], 1);
    dup2(pipe_fd[1], 2);
    close(pipe_fd[0]);
    close(pipe_fd[1]);
    if (options.stdout_path) {
      const int fd = open(options.stdout_path->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0) _exit(121);
      close(fd);
    }
    if (options.ignore_file_size_signal) signal(SIGXFSZ, SIG_IGN);
    if (options.file_size_limit) {
      const rlimit limit{*options.file_size_limit, *options.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (options.as_other_user && geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(120);
    }
    for (const std::string& name : options.unset) unsetenv(name.c_str());
    for (const std::string& e : options.environment) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    std::string tool = MDFTOOL_PATH;
    argv.push_back(tool.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  close(pipe_fd[1]);
  std::thread killer;
  if (options.kill_after_ms) {
    killer = std::thread([pid, ms = *options.kill_after_ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      kill(pid, SIGKILL);  // the child is not reaped before the join below, so pid is still its
    });
  }
  char buf[4096];
  ssize_t n;
  while ((n = read(pipe_fd[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
  close(pipe_fd[0]);
  int status = 0;
  if (killer.joinable()) killer.join();
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}

// Whether the user a child runs as with as_other_user can read `path` (and run the tool):
// a build folder that only root may enter leaves such tests nothing to show.
inline bool OtherUserReaches(const std::string& path) {
  if (geteuid() != 0) return true;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    _exit(access(path.c_str(), R_OK) == 0 && access(MDFTOOL_PATH, X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline std::set<std::string> FolderNames(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace melodar::testing
