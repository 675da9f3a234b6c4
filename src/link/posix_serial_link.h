// SerialLink over POSIX termios.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "link/link_timing.h"
#include "link/serial_link.h"

namespace kv {

class PosixSerialLink final : public SerialLink {
 public:
  // Maps a COM number to the device node to open.
  using PortResolver = std::function<std::filesystem::path(int comNumber)>;

  explicit PosixSerialLink(PortResolver resolver, LinkTimeouts timeouts = {});
  // A link that opens `device` whatever port is selected, and names it so.
  static std::unique_ptr<PosixSerialLink> forDevice(std::filesystem::path device,
                                                    LinkTimeouts timeouts = {});
  ~PosixSerialLink() override;
  PosixSerialLink(const PosixSerialLink&) = delete;
  PosixSerialLink& operator=(const PosixSerialLink&) = delete;

  bool openPort(int listIndex, int baud) override;
  void closePort() override;
  bool isOpen() const override { return fd_ >= 0; }
  bool writeAll(ByteSpan bytes) override;
  std::size_t readOnce(std::span<Byte> buffer) override;
  bool connectionLost() const override { return lost_; }
  OpenFailure lastOpenFailure() const override { return failure_; }
  std::string portName(int listIndex) const override;

 private:
  bool fail(OpenStep step, int error);

  PortResolver resolver_;
  LinkTimeouts timeouts_;
  int fd_ = -1;
  bool lost_ = false;
  OpenFailure failure_;
  std::string deviceName_;  // set when the user named the device
};

}  // namespace kv
