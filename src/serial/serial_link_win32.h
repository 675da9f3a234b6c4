// SerialLink over the Win32 serial file interface (\\.\COMn).
// Implemented in serial_link_win32.cpp.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "serial/line_pace.h"
#include "serial/link_timing.h"
#include "serial/serial_link.h"

namespace kv {

// How a WriteFile that failed is taken. Some drivers (Bluetooth ones among
// them) fail a write that timed out instead of returning the bytes taken: a
// stall, bounded by the write stall limit, and the port is asked whether it
// still answers. Only errors that say the device has gone lose the port at
// once.
enum class WriteFailure { Stall, PortGone };
WriteFailure classifyWriteError(unsigned long error);

class Win32SerialLink final : public SerialLink {
 public:
  explicit Win32SerialLink(LinkTimeouts timeouts = {});
  ~Win32SerialLink() override;
  Win32SerialLink(const Win32SerialLink&) = delete;
  Win32SerialLink& operator=(const Win32SerialLink&) = delete;

  bool open(const PortName& port) override;
  OpenFailure lastOpenFailure() const override { return failure_; }
  void closePort() override;
  bool isOpen() const override { return handle_ != nullptr; }
  WriteResult writeAll(ByteSpan bytes) override;
  std::size_t readOnce(std::span<Byte> buffer) override;
  bool connectionLost() const override { return lost_; }

 private:
  void drainOutput();
  // After a read or write that moved nothing: a port that no longer answers
  // its status has vanished.
  void checkStillThere();

  LinkTimeouts timeouts_;
  // The port's HANDLE; kept as void* so that this header needs no windows.h.
  void* handle_ = nullptr;
  bool lost_ = false;
  OpenFailure failure_;
  LinePace pace_;
};

}  // namespace kv
