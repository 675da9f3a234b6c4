// SerialLink over POSIX termios.
// Implemented in serial_link_posix.cpp.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "process/stop_request.h"
#include "serial/line_pace.h"
#include "serial/link_timing.h"
#include "serial/serial_link.h"

struct termios;

namespace kv {

class PosixSerialLink final : public SerialLink {
 public:
  // `stop`, when given, cuts short the wait for a Bluetooth port to connect.
  explicit PosixSerialLink(LinkTimeouts timeouts = {}, const StopRequest* stop = nullptr);
  ~PosixSerialLink() override;
  PosixSerialLink(const PosixSerialLink&) = delete;
  PosixSerialLink& operator=(const PosixSerialLink&) = delete;

  bool open(const PortName& port) override;
  void closePort() override;
  bool isOpen() const override { return fd_ >= 0; }
  bool connectsWhenOpened(const PortName& port) const override;
  WriteResult writeAll(ByteSpan bytes) override;
  std::size_t readOnce(std::span<Byte> buffer) override;
  bool connectionLost() const override { return lost_; }
  OpenFailure lastOpenFailure() const override { return failure_; }

 private:
  void drainOutput();
  bool fail(OpenStep step, int error);

  LinkTimeouts timeouts_;
  const StopRequest* stop_;
  int fd_ = -1;
  bool lost_ = false;
  // Whether we set the exclusive flag on fd_, and so must clear it again.
  bool exclusiveSet_ = false;
  // The port's settings as we found them, put back when it is closed: a
  // terminal (a shell's pseudo-terminal) is not left raw and silent.
  std::unique_ptr<termios> foundSettings_;
  LinePace pace_;
  OpenFailure failure_;
};

}  // namespace kv
