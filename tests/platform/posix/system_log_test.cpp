// The POSIX trail's own line to the system log: a datagram as the syslog
// daemon reads one from a program, sent without ever waiting for the log.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/posix/trail.h"
#include "support/temporary_folder.h"

namespace crustora::platform::posix {
namespace {

// A log's socket that this test reads, or leaves unread.
class LogSocket {
 public:
  explicit LogSocket(std::string path) : path_(std::move(path)) {
    socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
    bound_ = ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  }
  LogSocket(const LogSocket&) = delete;
  LogSocket& operator=(const LogSocket&) = delete;
  LogSocket(LogSocket&&) = delete;
  LogSocket& operator=(LogSocket&&) = delete;
  ~LogSocket() { (void)::close(socket_); }

  bool bound() const { return bound_; }

  // The next datagram, or empty when none is waiting.
  std::string Next() const {
    std::array<char, 8192> buffer{};
    const ssize_t length = ::recv(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    return length > 0 ? std::string(buffer.data(), static_cast<std::size_t>(length)) : "";
  }

  // A reader that has stalled: its queue filled to the brim by another
  // sender, as the lines of other programs fill a log nobody reads.
  bool Stall() const {
    const int other = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
    bool full = false;
    if (::connect(other, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
      const std::string filler(200, 'x');
      for (int i = 0; i < 100000 && !full; ++i) {
        full = ::send(other, filler.data(), filler.size(), MSG_DONTWAIT) < 0 && errno == EAGAIN;
      }
    }
    (void)::close(other);
    return full;
  }

 private:
  std::string path_;
  int socket_ = -1;
  bool bound_ = false;
};

// Whether `stamp` is a local time as the daemon reads it, "Jan  4 15:42:05":
// A an upper-case letter, a a lower-case one, _ a space or a digit, 9 a
// digit.
bool IsStamp(std::string_view stamp) {
  constexpr std::string_view kForm = "Aaa _9 99:99:99";
  if (stamp.size() != kForm.size()) return false;
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    const auto c = static_cast<unsigned char>(stamp[i]);
    const bool fits = kForm[i] == 'A'   ? std::isupper(c) != 0
                      : kForm[i] == 'a' ? std::islower(c) != 0
                      : kForm[i] == '9' ? std::isdigit(c) != 0
                      : kForm[i] == '_' ? (c == ' ' || std::isdigit(c) != 0)
                                        : c == static_cast<unsigned char>(kForm[i]);
    if (!fits) return false;
  }
  return true;
}

TEST(SystemLog, ALineIsADatagramAsTheDaemonReadsIt) {
  test::TemporaryFolder folder;
  const std::string path = (folder.path() / "log").string();
  const LogSocket log(path);
  ASSERT_TRUE(log.bound());
  ASSERT_EQ(SendToLog(path.c_str(), LOG_ERR, "open /shop/DATA/Crustora.CFG: EIO"), 0);
  // <11>: the user facility (8) at the error priority (3).
  const std::string sent = log.Next();
  const std::string tail =
      " RemoveSampleData[" + std::to_string(::getpid()) + "]: open /shop/DATA/Crustora.CFG: EIO";
  ASSERT_EQ(sent.size(), 4 + 15 + tail.size()) << sent;
  EXPECT_EQ(sent.substr(0, 4), "<11>") << sent;
  EXPECT_TRUE(IsStamp(std::string_view(sent).substr(4, 15))) << sent;
  EXPECT_EQ(sent.substr(19), tail) << sent;
}

// A log whose reader has stalled takes nothing, at once: the line is
// dropped and the run goes on (syslog() would wait for the reader).
TEST(SystemLog, AStalledLogDropsTheLineAtOnce) {
  test::TemporaryFolder folder;
  const std::string path = (folder.path() / "log").string();
  const LogSocket log(path);
  ASSERT_TRUE(log.bound());
  ASSERT_TRUE(log.Stall());
  const auto start = std::chrono::steady_clock::now();
  errno = 0;
  EXPECT_EQ(SendToLog(path.c_str(), LOG_ERR, "open /shop/DATA/Crustora.CFG: EIO"), -1);
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(SystemLog, NoLogThereIsAFailureOfItsOwn) {
  test::TemporaryFolder folder;
  errno = 0;
  EXPECT_EQ(SendToLog((folder.path() / "none").c_str(), LOG_ERR, "line"), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace crustora::platform::posix
