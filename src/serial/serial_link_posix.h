// SerialLink over POSIX termios.
// Implemented in serial_link_posix.cpp.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "serial/line_pace.h"
#include "serial/link_timing.h"
#include "serial/serial_link.h"
#include "process/stop_request.h"

struct termios;

namespace kv {

class PosixSerialLink final : public SerialLink {
 public:
  // Maps a COM number to the device node to open.
  using PortResolver = std::function<std::filesystem::path(int comNumber)>;

  // `stop`, when given, cuts short the wait for a Bluetooth port to connect.
  explicit PosixSerialLink(PortResolver resolver, LinkTimeouts timeouts = {},
                           const StopRequest* stop = nullptr);
  // A link that opens `device` whatever port is selected, and calls it `name`.
  static std::unique_ptr<PosixSerialLink> forDevice(std::filesystem::path device, std::string name,
                                                    LinkTimeouts timeouts = {},
                                                    const StopRequest* stop = nullptr);
  ~PosixSerialLink() override;
  PosixSerialLink(const PosixSerialLink&) = delete;
  PosixSerialLink& operator=(const PosixSerialLink&) = delete;

  bool openPort(int listIndex, int baud) override;
  void closePort() override;
  bool isOpen() const override { return fd_ >= 0; }
  WriteResult writeAll(ByteSpan bytes) override;
  std::size_t readOnce(std::span<Byte> buffer) override;
  bool connectionLost() const override { return lost_; }
  OpenFailure lastOpenFailure() const override { return failure_; }
  std::string portName(int listIndex) const override;

 private:
  void drainOutput();
  bool fail(OpenStep step, int error);

  PortResolver resolver_;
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
  std::string deviceName_;  // set when the user named the device
};

}  // namespace kv
