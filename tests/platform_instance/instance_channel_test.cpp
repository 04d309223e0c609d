#include "platform/instance/instance_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/instance/hand_over_protocol.h"

namespace melodar::platform {
namespace {

namespace fs = std::filesystem;

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "instance_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Runs the event loop until `done` or the time is up.
template <typename F>
bool PumpUntil(F done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Writes raw bytes to the socket the way a foreign program would; returns what came back.
std::string RawExchange(const std::string& path, const std::string& bytes) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  std::string reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    if (!bytes.empty()) (void)!write(fd, bytes.data(), bytes.size());
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[64];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) reply.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return reply;
}

class InstanceChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    char tmpl[] = "/tmp/melodar_instance_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    socket_ = dir_ + "/MelodarView5-test";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_, socket_;
};

TEST_F(InstanceChannelTest, SocketPathIsPrivateToTheUser) {
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  auto path = InstanceSocketPath();
  ASSERT_TRUE(path);
  EXPECT_EQ(path->rfind(dir_ + "/MelodarView5-", 0), 0u);
  // A runtime folder others can enter is not used; the private fallback folder is.
  chmod(dir_.c_str(), 0755);
  path = InstanceSocketPath();
  ASSERT_TRUE(path);
  EXPECT_EQ(path->rfind("/tmp/MelodarView5-" + std::to_string(getuid()) + "/", 0), 0u);
  struct stat st {};
  ASSERT_EQ(stat(fs::path(*path).parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, getuid());
  chmod(dir_.c_str(), 0700);
  if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(InstanceChannelTest, SecondStartHandsOverThePathAndGetsTheAcknowledgement) {
  std::vector<std::string> opened;
  InstanceServer server([&](const std::string& p) { opened.push_back(p); });
  ASSERT_TRUE(server.Listen(socket_));
  // Only this user may connect to the socket itself.
  struct stat st {};
  ASSERT_EQ(stat(socket_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);

  const std::string path = "/home/user/a file with blanks.mdf";
  auto result = std::async(std::launch::async, [&] { return HandOverToRunningInstance(socket_, path); });
  ASSERT_TRUE(PumpUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(result.get(), HandOverResult::Sent);
  ASSERT_TRUE(PumpUntil([&] { return !opened.empty(); }));
  EXPECT_EQ(opened, std::vector<std::string>{path});
  // A second server on the same socket is refused while the first listens.
  InstanceServer second([](const std::string&) {});
  EXPECT_FALSE(second.Listen(socket_));
}

TEST_F(InstanceChannelTest, NoInstanceAndStaleSocketFile) {
  EXPECT_EQ(HandOverToRunningInstance(socket_, "/x.mdf", 500), HandOverResult::NoInstance);
  {
    InstanceServer crashed([](const std::string&) {});
    ASSERT_TRUE(crashed.Listen(socket_));
  }
  // A file left behind with nobody listening is replaced.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
  ASSERT_TRUE(fs::exists(socket_));
  EXPECT_FALSE(IsInstanceRunning(socket_, 300));
  InstanceServer server([](const std::string&) {});
  EXPECT_TRUE(server.Listen(socket_));
}

TEST_F(InstanceChannelTest, GarbageIsRefusedWithoutAnAcknowledgement) {
  std::vector<std::string> opened;
  InstanceServer server([&](const std::string& p) { opened.push_back(p); });
  ASSERT_TRUE(server.Listen(socket_));
  const std::string inputs[] = {
      "GET / HTTP/1.1\r\n\r\n",
      std::string("MV5H\x04Open\xff\xff", 11),
      std::string("MV5H\x04Shut\x02\0/a", 13),   // other topic
      std::string(5000, 'M'),
  };
  for (const auto& in : inputs) {
    auto reply = std::async(std::launch::async, [&] { return RawExchange(socket_, in); });
    ASSERT_TRUE(PumpUntil([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(reply.get(), "");
  }
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(server.refused_count(), 4);
}

TEST_F(InstanceChannelTest, ASilentPeerIsDroppedAfterTheTimeout) {
  InstanceServer server([](const std::string&) {});
  ASSERT_TRUE(server.Listen(socket_));
  // Half a message, then nothing: the reader must not wait for ever.
  auto reply = std::async(std::launch::async, [&] { return RawExchange(socket_, "MV5H\x04Op"); });
  ASSERT_TRUE(PumpUntil([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                        InstanceServer::kReadTimeoutMs + 4000));
  EXPECT_EQ(reply.get(), "");
  EXPECT_EQ(server.refused_count(), 1);
}

// An ending instance takes no hand-over: a start whose connection it had not answered yet tries
// again and reaches the instance that started after it, or finds none and becomes the program.
TEST_F(InstanceChannelTest, AClosedServerTakesNoHandOverAndItsStartsGoElsewhere) {
  std::vector<std::string> old_opened, new_opened;
  auto ending = std::make_unique<InstanceServer>([&](const std::string& p) { old_opened.push_back(p); });
  ASSERT_TRUE(ending->Listen(socket_));
  // Connected, not answered: the ending instance's loop does not run before it closes.
  auto handed = std::async(std::launch::async, [&] { return HandOverToRunningInstance(socket_, "/a/handed.mdf"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ending->Close();
  EXPECT_FALSE(fs::exists(socket_));
  InstanceServer next([&](const std::string& p) { new_opened.push_back(p); });
  ASSERT_TRUE(next.Listen(socket_));
  ASSERT_TRUE(PumpUntil([&] { return handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(handed.get(), HandOverResult::Sent);
  ASSERT_TRUE(PumpUntil([&] { return !new_opened.empty(); }));
  EXPECT_EQ(new_opened, std::vector<std::string>{"/a/handed.mdf"});
  ending.reset();  // the first instance's end leaves the second's socket alone
  EXPECT_TRUE(IsInstanceRunning(socket_));

  // With no instance after it, the start finds none.
  auto alone = std::async(std::launch::async, [&] { return HandOverToRunningInstance(socket_, "/a/alone.mdf"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  next.Close();
  ASSERT_TRUE(PumpUntil([&] { return alone.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(alone.get(), HandOverResult::NoInstance);
  PumpUntil([] { return false; }, 300);
  EXPECT_TRUE(old_opened.empty());
  EXPECT_EQ(new_opened, std::vector<std::string>{"/a/handed.mdf"});
}

}  // namespace
}  // namespace melodar::platform
