/*
 * Passes a file path from a later start to the running one over a Qt local socket, with both ends
 * checking by uid that the peer is the same user. The sending side blocks with timeouts and sorts
 * each try into an Attempt, of which only Dropped is repeated. The listening side is driven by
 * signals: Accept gives each connection its own decoder and deadline, Read feeds the decoder,
 * acknowledges and then calls the handler, and Refuse counts and aborts. Close sets a flag that
 * Read checks, so no path is acknowledged after it.
 */
#include "platform/instance/instance_channel.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QTimer>
#include <cerrno>
#include <cstdlib>

#include "platform/instance/hand_over_protocol.h"

namespace melodar::platform {
namespace {

// The name becomes part of a file name, so one containing '/' would point into another folder; the
// numeric uid is used instead, as it is when there is no name.
std::string UserName() {
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name && pw->pw_name[0]) {
    std::string name = pw->pw_name;
    bool plain = true;
    for (char c : name) plain = plain && c != '/';
    if (plain) return name;
  }
  return std::to_string(getuid());
}

// A folder that exists, belongs to us and nobody else can enter.
bool PrivateFolder(const std::string& folder, bool create) {
  // EEXIST is no failure: the checks below decide whether the folder already there will do.
  if (create && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // lstat does not follow a symbolic link, so a link in place of the folder fails the S_ISDIR
  // test, wherever it leads.
  if (lstat(folder.c_str(), &st) != 0) return false;
  // Any group or other bit rules the folder out: 0700 & 0077 is 0, while 0750 leaves 0050.
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0077) == 0;
}

}  // namespace

std::optional<std::string> InstanceSocketPath() {
  // The runtime folder is used only if it already exists and passes the checks; it is never
  // created here. Otherwise the folder under /tmp is tried.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    if (PrivateFolder(runtime, false)) return std::string(runtime) + "/" + kServiceName + "-" + UserName();
  }
  const std::string folder = std::string("/tmp/") + kServiceName + "-" + std::to_string(getuid());
  if (!PrivateFolder(folder, true)) return std::nullopt;
  return folder + "/socket";
}

// SO_PEERCRED has the kernel report the peer's credentials, so nothing the peer sends can
// influence the answer.
std::optional<unsigned> PeerUid(long long socket_descriptor) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (socket_descriptor < 0 ||
      getsockopt(static_cast<int>(socket_descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
      len != sizeof cred)
    return std::nullopt;
  return static_cast<unsigned>(cred.uid);
}

namespace {

enum class Attempt { NoInstance, Sent, Failed, Dropped };

Attempt TryHandOver(const std::string& socket_path, const std::string& path, int timeout_ms) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(socket_path));
  if (!socket.waitForConnected(timeout_ms)) return Attempt::NoInstance;
  // The listener must be this user too, or the path goes to nobody we trust.
  const auto uid = PeerUid(socket.socketDescriptor());
  if (!uid || *uid != getuid()) return Attempt::Failed;
  // Without a path, reaching an instance of the same user is the whole job, and no acknowledgement
  // is awaited.
  if (path.empty()) {
    socket.disconnectFromServer();
    return Attempt::Sent;
  }
  const auto message = EncodeHandOver(kOpenTopic, path);
  if (!message) return Attempt::Failed;
  // Tells a connection closed by the other end, which is worth another try, from a timeout on one
  // still open, which is not.
  const auto dropped = [&] { return socket.state() == QLocalSocket::UnconnectedState; };
  socket.write(reinterpret_cast<const char*>(message->data()), static_cast<qint64>(message->size()));
  if (!socket.waitForBytesWritten(timeout_ms)) return dropped() ? Attempt::Dropped : Attempt::Failed;
  // The answer may already have been read in while waiting for the write; waitForReadyRead would
  // then wait for further data that never comes.
  if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeout_ms))
    return dropped() ? Attempt::Dropped : Attempt::Failed;
  char ack = 0;
  if (socket.read(&ack, 1) != 1 || static_cast<uint8_t>(ack) != kHandOverAck) return Attempt::Failed;
  socket.disconnectFromServer();
  return Attempt::Sent;
}

}  // namespace

HandOverResult HandOverToRunningInstance(const std::string& socket_path, const std::string& path, int timeout_ms) {
  // An ending instance drops what it has not acknowledged and stops listening; the next
  // attempt finds the instance that starts after it, or none.
  constexpr int kAttempts = 20;
  // The pauses add up to about one second (20 times 50 ms), on top of the waits inside each
  // attempt.
  for (int i = 0; i < kAttempts; ++i) {
    switch (TryHandOver(socket_path, path, timeout_ms)) {
      case Attempt::NoInstance: return HandOverResult::NoInstance;
      case Attempt::Sent: return HandOverResult::Sent;
      case Attempt::Failed: return HandOverResult::Failed;
      case Attempt::Dropped: break;
    }
    usleep(50'000);
  }
  return HandOverResult::Failed;
}

bool IsInstanceRunning(const std::string& socket_path, int timeout_ms) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(socket_path));
  const bool up = socket.waitForConnected(timeout_ms);
  if (up) socket.abort();
  return up;
}

struct InstanceServer::Impl {
  Impl(InstanceServer& o, OpenHandler h) : owner(o), on_open(std::move(h)) {}
  InstanceServer& owner;
  OpenHandler on_open;
  QLocalServer server;
  bool closed = false;

  void Accept() {
    // Takes everything that is queued, since several connections may be pending by the time the
    // slot runs.
    while (QLocalSocket* socket = server.nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      const auto uid = PeerUid(socket->socketDescriptor());
      if (!uid || *uid != getuid()) {
        Refuse(socket);
        continue;
      }
      // Shared by the timer and the readyRead handler, so the decoder lives as long as either of
      // them can still use it.
      auto decoder = std::make_shared<HandOverDecoder>();
      // With the socket as context object, the timer does nothing once the socket is deleted. The
      // deadline covers the whole message, so sending byte by byte does not extend it.
      QTimer::singleShot(kReadTimeoutMs, socket, [this, socket, decoder] {
        if (decoder->state() == HandOverDecoder::State::NeedMore) Refuse(socket);
      });
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, decoder] { Read(socket, *decoder); });
      // Bytes that came before the connect above raised no readyRead for this handler, so they are
      // read now.
      if (socket->bytesAvailable() > 0) Read(socket, *decoder);
    }
  }

  void Read(QLocalSocket* socket, HandOverDecoder& decoder) {
    if (closed) {
      socket->abort();
      return;
    }
    // After the outcome is settled, later bytes are discarded and cannot call the handler twice.
    if (decoder.state() != HandOverDecoder::State::NeedMore) {
      socket->readAll();
      return;
    }
    // Reading one byte more than the longest message lets Feed see an oversized one and refuse it.
    const QByteArray bytes = socket->read(static_cast<qint64>(kMaxHandOverMessage) + 1);
    const auto state =
        decoder.Feed({reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())});
    if (state == HandOverDecoder::State::Refused ||
        (state == HandOverDecoder::State::Done && decoder.result().topic != kOpenTopic)) {
      Refuse(socket);
      return;
    }
    if (state != HandOverDecoder::State::Done) return;
    const char ack = static_cast<char>(kHandOverAck);
    socket->write(&ack, 1);
    socket->flush();
    socket->disconnectFromServer();
    // The handler may run a modal loop; the socket is finished with before it.
    if (on_open) on_open(decoder.result().path);
  }

  void Refuse(QLocalSocket* socket) {
    ++owner.refused_;
    socket->abort();
  }
};

InstanceServer::InstanceServer(OpenHandler on_open) : impl_(std::make_unique<Impl>(*this, std::move(on_open))) {
  QObject::connect(&impl_->server, &QLocalServer::newConnection, &impl_->server, [this] { impl_->Accept(); });
}

InstanceServer::~InstanceServer() { impl_->server.close(); }

void InstanceServer::Close() {
  // Set before closing, so a readyRead still to be delivered makes Read abort the connection
  // instead of acknowledging it.
  impl_->closed = true;
  impl_->server.close();  // removes the socket file: nobody connects any more
  // Connections accepted but not answered: their starts try again.
  for (QLocalSocket* socket : impl_->server.findChildren<QLocalSocket*>())
    if (socket->state() == QLocalSocket::ConnectedState) socket->abort();
}

bool InstanceServer::Listen(const std::string& socket_path) {
  const QString name = QString::fromStdString(socket_path);
  // This test must come before removeServer, which would otherwise delete the socket file of a
  // live instance and leave it unreachable.
  if (IsInstanceRunning(socket_path, 500)) return false;
  QLocalServer::removeServer(name);  // a file left by a start that crashed
  // Takes effect only when set before listen, which creates the socket with access for this user
  // alone.
  impl_->server.setSocketOptions(QLocalServer::UserAccessOption);
  if (!impl_->server.listen(name)) return false;
  socket_path_ = socket_path;
  return true;
}

}  // namespace melodar::platform
