// The port layer against a real pseudo-terminal whose other end the test holds.
#include "serial/serial_link_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "serial/blocking_open.h"
#include "support/simulated_device.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

// The far end of a pseudo-terminal, opened as COM1.
// Its line starts raw, as a device's does: the link puts back the settings it
// found when it closes, and a terminal's echo would answer the peer's bytes.
class PtyPeer {
 public:
  PtyPeer() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(grantpt(master_), 0);
    EXPECT_EQ(unlockpt(master_), 0);
    slave_ = ptsname(master_);
    termios raw = settings();
    cfmakeraw(&raw);
    setSettings(raw);
  }
  ~PtyPeer() { hangUp(); }

  // The line's settings, as whoever opens the port finds them.
  termios settings() const {
    termios current{};
    EXPECT_EQ(tcgetattr(master_, &current), 0);
    return current;
  }
  void setSettings(const termios& wanted) { EXPECT_EQ(tcsetattr(master_, TCSANOW, &wanted), 0); }

  const std::string& slavePath() const { return slave_; }
  PortName port() const { return {"COM1", slave_}; }
  void send(const std::vector<Byte>& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::vector<Byte> drain() {
    std::vector<Byte> got(4096);
    const ssize_t n = ::read(master_, got.data(), got.size());
    got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return got;
  }
  void hangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string slave_;
};

class PosixSerialLinkTest : public ::testing::Test {
 protected:
  PtyPeer peer;
};

// A name that leads nowhere on this machine opens nothing.
TEST_F(PosixSerialLinkTest, OpensThePortItIsGivenAndNothingForANameWithoutPath) {
  PosixSerialLink link;
  EXPECT_FALSE(link.open({"COM2", {}}));
  EXPECT_EQ(link.lastOpenFailure().step, OpenStep::Resolve);
  ASSERT_TRUE(link.open(peer.port()));
  EXPECT_TRUE(link.isOpen());
  EXPECT_EQ(link.lastOpenFailure().step, OpenStep::None);
  link.closePort();
  EXPECT_FALSE(link.isOpen());
}

TEST_F(PosixSerialLinkTest, AppliesRawEightNOneWithoutFlowControl) {
  PosixSerialLink link;
  ASSERT_TRUE(link.open(peer.port()));
  // The settings belong to the terminal, so another descriptor sees them.
  const int fd = ::open(peer.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) GTEST_SKIP() << "the exclusive port can only be inspected with privileges";
  termios settings{};
  ASSERT_EQ(tcgetattr(fd, &settings), 0);
  ::close(fd);
  EXPECT_EQ(cfgetospeed(&settings), B115200);
  EXPECT_EQ(cfgetispeed(&settings), B115200);
  EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS | HUPCL), 0u);
  EXPECT_EQ(settings.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
  EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | ICRNL | INPCK | ISTRIP), 0u);
  EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(settings.c_oflag & OPOST, 0u);
}

TEST_F(PosixSerialLinkTest, RefusesNodesThatAreNotSerialPorts) {
  test::TempFolder folder;
  const std::filesystem::path file = folder.path() / "COM1";
  { std::ofstream(file) << "not a port"; }
  PosixSerialLink link;
  EXPECT_FALSE(link.open({"COM1", file}));
  EXPECT_FALSE(link.isOpen());
  EXPECT_FALSE(link.open({"COM2", folder.path() / "COM2"}));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "COM2"))
      << "opening must never create the node";
}

TEST_F(PosixSerialLinkTest, PortHeldHereOrByAnotherProcessCannotBeOpenedAgain) {
  PosixSerialLink first;
  ASSERT_TRUE(first.open(peer.port()));
  PosixSerialLink second;
  EXPECT_FALSE(second.open(peer.port()));
  first.closePort();

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    PosixSerialLink held;
    const char opened = held.open(peer.port()) ? 'y' : 'n';
    (void)!::write(ready[1], &opened, 1);
    pause();
    _exit(0);
  }
  char opened = 0;
  ASSERT_EQ(::read(ready[0], &opened, 1), 1);
  EXPECT_EQ(opened, 'y');
  EXPECT_FALSE(second.open(peer.port()));
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  // Killed outright, the holder could not clear its exclusive flag, which a
  // pseudo-terminal keeps while its other side is open: not ours to take,
  // even as root.
  EXPECT_FALSE(second.open(peer.port()));
  EXPECT_EQ(second.lastOpenFailure().step, OpenStep::Exclusive);
  EXPECT_EQ(second.lastOpenFailure().error, EBUSY);
  close(ready[0]);
  close(ready[1]);
}

// A holder that locks and set the exclusive flag keeps it when we are refused
// (as root our open itself gets past the flag; the lock refuses us).
TEST_F(PosixSerialLinkTest, RefusedOpenLeavesTheHoldersExclusiveFlag) {
  const int holder = ::open(peer.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(ioctl(holder, TIOCEXCL), 0);
  PosixSerialLink link;
  EXPECT_FALSE(link.open(peer.port()));
  int exclusive = 0;
  ASSERT_EQ(ioctl(holder, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 1);
  ::close(holder);
}

// Two sessions back to back: what the first wrote last (its exit token) is
// still on its way when the second opens, and must not be thrown away; what
// the device sent before the second opened is not part of its exchange.
TEST_F(PosixSerialLinkTest, ReopeningDiscardsStaleInputButNeverOurOutput) {
  PosixSerialLink link;
  ASSERT_TRUE(link.open(peer.port()));
  const std::vector<Byte> exitToken(token::kExit.bytes().begin(), token::kExit.bytes().end());
  ASSERT_TRUE(link.writeAll(exitToken));
  link.closePort();
  peer.send({0xEE, 0xEE});
  ASSERT_TRUE(link.open(peer.port()));
  EXPECT_EQ(peer.drain(), exitToken);
  std::array<Byte, 2> stale{};
  EXPECT_EQ(link.readOnce(stale), 0u);
}

// A port that leads to a terminal (a shell's pseudo-terminal, given by
// mistake) is left as it was found, not raw and silent.
TEST_F(PosixSerialLinkTest, ClosingPutsBackTheSettingsThePortHad) {
  termios cooked = peer.settings();
  cooked.c_iflag = ICRNL | IXON;
  cooked.c_oflag = OPOST | ONLCR;
  cooked.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  cooked.c_cflag |= HUPCL;
  ASSERT_EQ(cfsetspeed(&cooked, B9600), 0);
  peer.setSettings(cooked);
  cooked = peer.settings();  // a pseudo-terminal keeps to 8 bits without parity
  const auto sameAsCooked = [&cooked](const termios& now) {
    return now.c_iflag == cooked.c_iflag && now.c_oflag == cooked.c_oflag &&
           now.c_lflag == cooked.c_lflag && now.c_cflag == cooked.c_cflag &&
           cfgetospeed(&now) == B9600 && cfgetispeed(&now) == B9600;
  };

  PosixSerialLink link;
  ASSERT_TRUE(link.open(peer.port()));
  EXPECT_FALSE(sameAsCooked(peer.settings())) << "the session runs raw";
  ASSERT_TRUE(link.writeAll(std::vector<Byte>{'K', 'V', '\n'}));
  peer.send({'o', 'k', '\n'});
  std::array<Byte, 3> reply{};
  EXPECT_EQ(link.readOnce(reply), 3u);
  link.closePort();
  EXPECT_TRUE(sameAsCooked(peer.settings()));
}

// The bounded blocking open that Bluetooth ports connect in, shown on a FIFO:
// opening it for writing blocks until a reader comes.
TEST(OpenWithin, WaitsForTheOpenAtMostItsLimit) {
  test::TempFolder folder;
  const std::filesystem::path fifo = folder.path() / "port";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(openWithin(fifo, O_WRONLY | O_CLOEXEC, 200ms), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

  EXPECT_EQ(openWithin(fifo, O_WRONLY | O_CLOEXEC, 10s, [] { return true; }), -1);
  EXPECT_EQ(errno, ECANCELED);

  std::jthread reader([&] {
    std::this_thread::sleep_for(50ms);
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  });
  const int fd = openWithin(fifo, O_WRONLY | O_CLOEXEC, 10s);
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
}

TEST_F(PosixSerialLinkTest, ReadOnceLeavesUndeliveredBytesAsTheyWere) {
  PosixSerialLink link;
  ASSERT_TRUE(link.open(peer.port()));
  std::array<Byte, 15> buffer;
  buffer.fill(0xAA);
  EXPECT_EQ(link.readOnce(buffer), 0u) << "silent line";
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](Byte b) { return b == 0xAA; }));

  peer.send({1, 2, 3, 4, 5, 6, 7, 8, 9});
  ASSERT_EQ(link.readOnce(buffer), 9u);
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(buffer[i], i + 1);
  for (std::size_t i = 9; i < 15; ++i) EXPECT_EQ(buffer[i], 0xAA);
}

TEST_F(PosixSerialLinkTest, ReadOnceGathersBytesArrivingWithinItsWindow) {
  PosixSerialLink link;
  ASSERT_TRUE(link.open(peer.port()));
  std::jthread sender([this] {
    peer.send({1, 2, 3});
    std::this_thread::sleep_for(30ms);
    peer.send({4, 5, 6});
  });
  std::array<Byte, 6> buffer{};
  EXPECT_EQ(link.readOnce(buffer), 6u);
  EXPECT_EQ(buffer, (std::array<Byte, 6>{1, 2, 3, 4, 5, 6}));
}

TEST_F(PosixSerialLinkTest, WritesEverythingAndNothingForAnEmptyWrite) {
  PosixSerialLink link;
  ASSERT_TRUE(link.open(peer.port()));
  EXPECT_TRUE(link.writeAll({}));
  std::vector<Byte> block(64);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<Byte>(i);
  ASSERT_TRUE(link.writeAll(block));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(peer.drain(), block);
}

TEST_F(PosixSerialLinkTest, WriteGivesUpWhenTheLineTakesNothingMore) {
  PosixSerialLink link({.readWindow = 100ms, .writeStallLimit = 200ms});
  ASSERT_TRUE(link.open(peer.port()));
  // Nobody reads the far end, so the terminal's buffers fill and stay full.
  const std::vector<Byte> flood(1 << 20, 0x55);
  EXPECT_FALSE(link.writeAll(flood));
  EXPECT_FALSE(link.connectionLost());
}

TEST_F(PosixSerialLinkTest, HangUpEndsReadsAndWritesAtOnce) {
  PosixSerialLink link;
  ASSERT_TRUE(link.open(peer.port()));
  peer.hangUp();
  std::array<Byte, 15> buffer{};
  EXPECT_EQ(link.readOnce(buffer), 0u);
  EXPECT_TRUE(link.connectionLost());
  EXPECT_FALSE(link.writeAll(std::vector<Byte>{1, 2, 3}));
}

}  // namespace
}  // namespace kv
