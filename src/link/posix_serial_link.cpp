#include "link/posix_serial_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>

namespace kv {
namespace {

using Clock = std::chrono::steady_clock;

std::optional<speed_t> speedFor(int baud) {
  switch (baud) {
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    default:
      return std::nullopt;
  }
}

// Raw 8N1 without any flow control; modem status lines ignored.
bool applyLineSettings(int fd, speed_t speed) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return false;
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

// Errors after which the port is of no further use.
bool isHangUp(int error) {
  return error == EIO || error == ENXIO || error == ENODEV || error == EBADF;
}

}  // namespace

PosixSerialLink::PosixSerialLink(PortResolver resolver, LinkTimeouts timeouts)
    : resolver_(std::move(resolver)), timeouts_(timeouts) {}

PosixSerialLink::~PosixSerialLink() {
  closePort();
}

std::unique_ptr<PosixSerialLink> PosixSerialLink::forDevice(std::filesystem::path device,
                                                            LinkTimeouts timeouts) {
  auto link = std::make_unique<PosixSerialLink>([device](int) { return device; }, timeouts);
  link->deviceName_ = device.string();
  return link;
}

std::string PosixSerialLink::portName(int listIndex) const {
  return deviceName_.empty() ? SerialLink::portName(listIndex) : deviceName_;
}

bool PosixSerialLink::fail(OpenStep step, int error) {
  failure_.step = step;
  failure_.error = error;
  return false;
}

bool PosixSerialLink::openPort(int listIndex, int baud) {
  closePort();
  lost_ = false;
  failure_ = {};
  const std::optional<speed_t> speed = speedFor(baud);
  const std::filesystem::path path = resolver_(listIndex + 1);
  failure_.path = path;
  if (path.empty()) return fail(OpenStep::Resolve, ENOENT);
  if (!speed) return fail(OpenStep::LineSettings, EINVAL);

  // Never create a node, never become its controlling terminal.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(OpenStep::Open, errno);
  // Exclusive: TIOCEXCL keeps out other openers (not root); the lock keeps out
  // every other program that also locks, and this process's own second open.
  errno = 0;
  OpenStep failed = OpenStep::None;
  if (!isatty(fd))
    failed = OpenStep::NotTerminal;
  else if (ioctl(fd, TIOCEXCL) != 0)
    failed = OpenStep::Exclusive;
  else if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    failed = OpenStep::Lock;
  else if (!applyLineSettings(fd, *speed))
    failed = OpenStep::LineSettings;
  if (failed != OpenStep::None) {
    const int error = errno;
    ioctl(fd, TIOCNXCL);
    ::close(fd);
    return fail(failed, error);
  }
  // DTR and RTS held low; ports without modem lines (pseudo-terminals) refuse this harmlessly.
  const int modemLines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd, TIOCMBIC, &modemLines);
  // Bytes from before this session are not part of its exchange.
  tcflush(fd, TCIOFLUSH);
  fd_ = fd;
  return true;
}

void PosixSerialLink::closePort() {
  if (fd_ < 0) return;
  // The exclusive flag outlives our descriptor while others hold the node.
  ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  fd_ = -1;
}

bool PosixSerialLink::writeAll(ByteSpan bytes) {
  if (fd_ < 0 || lost_) return bytes.empty();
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
      return false;
    }
    const int waitMs = remainingMs(lastProgress + timeouts_.writeStallLimit);
    if (waitMs == 0) return false;
    pollfd watch{fd_, POLLOUT, 0};
    if (poll(&watch, 1, waitMs) > 0 && (watch.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      lost_ = true;
      return false;
    }
  }
  return true;
}

std::size_t PosixSerialLink::readOnce(std::span<Byte> buffer) {
  if (fd_ < 0 || lost_) return 0;
  const auto deadline = Clock::now() + timeouts_.readWindow;
  std::size_t received = 0;
  while (received < buffer.size()) {
    const int waitMs = remainingMs(deadline);
    if (waitMs == 0) break;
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
