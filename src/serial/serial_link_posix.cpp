#include "serial/serial_link_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

#include "serial/blocking_open.h"

namespace kv {
namespace {

using Clock = std::chrono::steady_clock;

// Linux's major device number of RFCOMM (Bluetooth serial) ports.
constexpr unsigned kRfcommMajor = 216;
// How often closing looks whether the port has sent what it holds.
constexpr auto kDrainPoll = std::chrono::milliseconds(5);
// The longest a read naps while the rest of its bytes are on their way: a
// port faster than the line (a simulated one) is not held to its pace.
constexpr auto kLongestReadNap = std::chrono::milliseconds(10);

// The device speaks at one rate only.
static_assert(kLineBaudRate == 115200, "the termios speed below is the line's rate");
constexpr speed_t kLineSpeed = B115200;

// Raw 8N1 without any flow control; modem status lines ignored.
bool applyLineSettings(int fd, speed_t speed, const termios& found) {
  termios settings = found;
  cfmakeraw(&settings);
  settings.c_iflag &=
      ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNPAR | PARMRK);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
  settings.c_cflag |= CS8 | CREAD | CLOCAL;
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  settings.c_cc[VSTART] = 0x11;
  settings.c_cc[VSTOP] = 0x13;
  if (cfsetispeed(&settings, speed) != 0 || cfsetospeed(&settings, speed) != 0) return false;
  if (tcsetattr(fd, TCSANOW, &settings) != 0) return false;
  // tcsetattr succeeds when any of the changes took; read back what stands.
  termios applied{};
  return tcgetattr(fd, &applied) == 0 && cfgetospeed(&applied) == speed &&
         (applied.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS)) == CS8;
}

int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool isRfcommNode(const std::filesystem::path& path) {
  struct stat node {};
  return ::stat(path.c_str(), &node) == 0 && S_ISCHR(node.st_mode) &&
         major(node.st_rdev) == kRfcommMajor;
}

// Errors after which the port is of no further use.
bool isHangUp(int error) {
  return error == EIO || error == ENXIO || error == ENODEV || error == EBADF;
}

}  // namespace

PosixSerialLink::PosixSerialLink(LinkTimeouts timeouts, const StopRequest* stop)
    : timeouts_(timeouts), stop_(stop) {}

PosixSerialLink::~PosixSerialLink() {
  closePort();
}

bool PosixSerialLink::fail(OpenStep step, int error) {
  failure_.step = step;
  failure_.error = error;
  return false;
}

bool PosixSerialLink::connectsWhenOpened(const PortName& port) const {
  return isRfcommNode(port.path);
}

bool PosixSerialLink::open(const PortName& port) {
  closePort();
  lost_ = false;
  failure_ = {};
  const std::filesystem::path& path = port.path;
  failure_.path = path;
  if (path.empty()) return fail(OpenStep::Resolve, ENOENT);

  // Never create a node, never become its controlling terminal. A Bluetooth
  // port connects its radio link only during a blocking open, so that one
  // waits (bounded) for the device before anything is sent.
  constexpr int kFlags = O_RDWR | O_NOCTTY | O_CLOEXEC;
  const bool rfcomm = isRfcommNode(path);
  const int fd = rfcomm ? openWithin(path, kFlags, timeouts_.connectLimit,
                                     [this] { return stop_ && stop_->requested(); })
                        : ::open(path.c_str(), kFlags | O_NONBLOCK);
  if (fd < 0) return fail(OpenStep::Open, errno);
  // The lock first: it keeps out every program that locks too, and this
  // process's own second open. Only a port that is ours gets the exclusive
  // flag, which keeps out other openers that do not lock (root excepted);
  // a refused open must never touch the flag another holder set.
  const auto refuse = [this, fd](OpenStep step) {
    const int error = errno;
    ::close(fd);
    return fail(step, error);
  };
  if (rfcomm && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0)
    return refuse(OpenStep::Open);
  if (!isatty(fd)) return refuse(OpenStep::NotTerminal);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return refuse(OpenStep::Lock);
  // A flag already set is someone else's: root's open gets past it, and so
  // would take a port another program holds for itself alone. Refused,
  // flag untouched, whether its holder is there or has ended.
  int exclusive = 0;
  if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
    errno = EBUSY;
    return refuse(OpenStep::Exclusive);
  }
  if (ioctl(fd, TIOCEXCL) != 0) return refuse(OpenStep::Exclusive);
  auto found = std::make_unique<termios>();
  const bool foundRead = tcgetattr(fd, found.get()) == 0;
  if (!foundRead || !applyLineSettings(fd, kLineSpeed, *found)) {
    const int error = errno;
    if (foundRead) tcsetattr(fd, TCSANOW, found.get());  // undoes any change that took
    ioctl(fd, TIOCNXCL);                                 // ours, set just above
    ::close(fd);
    return fail(OpenStep::LineSettings, error);
  }
  // DTR and RTS held low on a serial line. Over RFCOMM they travel to the
  // device as its "not ready" modem status, so there they are left alone.
  // Ports without modem lines (pseudo-terminals) refuse this harmlessly.
  if (!rfcomm) {
    const int modemLines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIC, &modemLines);
  }
  // Bytes the device sent before this session are not part of its exchange.
  // Only input: what an earlier session wrote may still be on its way out,
  // its exit token among it.
  tcflush(fd, TCIFLUSH);
  fd_ = fd;
  exclusiveSet_ = true;
  foundSettings_ = std::move(found);
  pace_.start(kLineBaudRate, kBitsPerByteOnLine, timeouts_.maxAheadOfLine,
              timeouts_.writeStallLimit);
  return true;
}

// Waits while the port's output queue still shrinks, at most the write stall
// limit without progress: a closed descriptor must not cut our bytes off.
void PosixSerialLink::drainOutput() {
  int queued = 0;
  int lastQueued = -1;
  auto lastProgress = Clock::now();
  while (ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0) {
    const auto now = Clock::now();
    if (lastQueued < 0 || queued < lastQueued) lastProgress = now;
    if (now - lastProgress >= timeouts_.writeStallLimit) return;
    lastQueued = queued;
    std::this_thread::sleep_for(kDrainPoll);
  }
}

void PosixSerialLink::closePort() {
  if (fd_ < 0) return;
  if (!lost_) drainOutput();
  // Like the exclusive flag, the settings belong to the node, not to our
  // descriptor, and would outlive it. Put back only now that our bytes have
  // left (or the wait for them gave up): TCSANOW, as a wait for the output
  // to drain could be endless.
  if (foundSettings_) tcsetattr(fd_, TCSANOW, foundSettings_.get());
  if (exclusiveSet_) ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  fd_ = -1;
  exclusiveSet_ = false;
  foundSettings_.reset();
}

WriteResult PosixSerialLink::writeAll(ByteSpan bytes) {
  if (fd_ < 0 || lost_) return {0, bytes.empty()};
  std::size_t offset = 0;
  auto lastProgress = Clock::now();
  while (offset < bytes.size()) {
    const ssize_t written = ::write(fd_, bytes.data() + offset, bytes.size() - offset);
    if (written > 0) {
      offset += static_cast<std::size_t>(written);
      lastProgress = Clock::now();
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EINTR) {
      lost_ = isHangUp(errno);
      return {offset, false};
    }
    const int waitMs = remainingMs(lastProgress + timeouts_.writeStallLimit);
    if (waitMs == 0) return {offset, false};
    pollfd watch{fd_, POLLOUT, 0};
    if (poll(&watch, 1, waitMs) > 0 && (watch.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      lost_ = true;
      return {offset, false};
    }
  }
  pace_.wrote(offset, [this]() -> std::optional<long> {
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0) return std::nullopt;
    return queued;
  });
  return {offset, true};
}

std::size_t PosixSerialLink::readOnce(std::span<Byte> buffer) {
  if (fd_ < 0 || lost_) return 0;
  const auto deadline = Clock::now() + timeouts_.readWindow;
  std::size_t received = 0;
  while (received < buffer.size()) {
    const int waitMs = remainingMs(deadline);
    if (waitMs == 0) break;
    // Once bytes flow, the rest comes no faster than the line carries it:
    // a nap for that long, rather than a wake-up for every few bytes.
    if (received > 0) {
      const auto rest = kByteLineTime * (buffer.size() - received);
      std::this_thread::sleep_until(
          std::min(Clock::now() + std::min<Clock::duration>(rest, kLongestReadNap), deadline));
      const ssize_t count = ::read(fd_, buffer.data() + received, buffer.size() - received);
      if (count > 0) {
        received += static_cast<std::size_t>(count);
        continue;
      }
    }
    pollfd watch{fd_, POLLIN, 0};
    const int ready = poll(&watch, 1, waitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t count = ::read(fd_, buffer.data() + received, buffer.size() - received);
    if (count > 0) {
      received += static_cast<std::size_t>(count);
    } else if ((count == 0 && (watch.revents & (POLLHUP | POLLERR))) ||
               (count < 0 && errno != EAGAIN && errno != EINTR)) {
      // A hang-up: the device has gone.
      lost_ = true;
      break;
    }
  }
  return received;
}

}  // namespace kv
