// Single instance per user: the first start listens on a local socket named after the service
// and the user, in a folder only that user can enter; a later start connects, hands over the
// absolute path of its file on the topic "Open", waits for the acknowledgement and ends.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace melodar::platform {

// The socket path: $XDG_RUNTIME_DIR/MelodarView5-USER, else /tmp/MelodarView5-UID/socket in a
// 0700 folder of this user. Nothing when no such private folder can be had.
std::optional<std::string> InstanceSocketPath();

enum class HandOverResult {
  NoInstance,  // nobody listens: this start becomes the instance
  Sent,        // the running instance acknowledged the path
  Failed,      // an instance answered, but not with the acknowledgement
};

// Connects to the instance at `socket_path`; with a path, hands it over. `timeout_ms` bounds
// each wait. An instance that closes the connection without the acknowledgement is ending:
// the hand-over is tried again, so it reaches a live instance or finds none.
HandOverResult HandOverToRunningInstance(const std::string& socket_path, const std::string& path,
                                         int timeout_ms = 3000);
// True when an instance listens at the path (nothing is sent).
bool IsInstanceRunning(const std::string& socket_path, int timeout_ms = 1000);

// The listening side. Runs on the Qt event loop of the thread that created it.
class InstanceServer {
 public:
  using OpenHandler = std::function<void(const std::string& path)>;
  explicit InstanceServer(OpenHandler on_open);
  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  // Starts listening; a stale socket file (nobody listening) is replaced. False when another
  // instance listens or the socket cannot be made.
  bool Listen(const std::string& socket_path);
  // Takes no hand-over from now on (the program is ending): later starts find no instance, and
  // a connection not acknowledged yet is dropped, so its start tries again.
  void Close();
  const std::string& socket_path() const { return socket_path_; }
  // Connections dropped: another user, garbage, or too slow.
  int refused_count() const { return refused_; }

  // A connection must complete its message within this time.
  static constexpr int kReadTimeoutMs = 3000;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string socket_path_;
  int refused_ = 0;
  friend struct Impl;
};

// The uid of the process at the other end of a connected local socket descriptor.
std::optional<unsigned> PeerUid(long long socket_descriptor);

}  // namespace melodar::platform
