// The one connection between the tool and the device: a serial port opened by
// its name, read and written with fixed time-outs. One small interface; each platform has its
// backend behind it. The backends: serial_link_posix.cpp, serial_link_win32.cpp and, for the page,
// src/web/serial_link_web.cpp.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "serial/line.h"
#include "serial/open_failure.h"
#include "serial/port_name.h"

namespace kv {

// How far a write got: the bytes that went out, even when it failed part-way.
struct WriteResult {
  std::size_t written = 0;
  bool complete = false;
  explicit operator bool() const { return complete; }
};

class SerialLink {
 public:
  virtual ~SerialLink() = default;

  // Opens `port` exclusively with the line's fixed settings. False when the
  // port does not exist, is held elsewhere, or refuses the settings; the port
  // is then not left open.
  virtual bool open(const PortName& port) = 0;
  // Lets what was written reach the line (within the write stall limit), then
  // closes: a closing port never discards our own bytes.
  virtual void closePort() = 0;
  virtual bool isOpen() const = 0;
  // Whether opening `port` first brings up a radio link (a Bluetooth port),
  // which takes seconds: the user is told that it connects meanwhile.
  virtual bool connectsWhenOpened(const PortName& /*port*/) const { return false; }

  // Why the last open failed; step None after a success or for links
  // that cannot tell.
  virtual OpenFailure lastOpenFailure() const { return {}; }
  // Writes every byte, retrying while the port makes progress. Incomplete when
  // the port stopped accepting bytes for too long or failed outright.
  [[nodiscard]] virtual WriteResult writeAll(ByteSpan bytes) = 0;

  // One read of up to buffer.size() bytes: returns as soon as that many have
  // arrived, otherwise when the read window has passed, with what arrived
  // (possibly nothing). Bytes of the buffer beyond those delivered keep what
  // they held. A failed read delivers 0.
  virtual std::size_t readOnce(std::span<Byte> buffer) = 0;

  // True once the far end has gone (hang-up, device unplugged): every further
  // read and write fails at once.
  virtual bool connectionLost() const = 0;
};

}  // namespace kv
