// SerialLink over the browser's Web Serial API. The port is the one the user
// picked in the browser's own chooser; the page hands it to the port channel
// (web/port_channel.js) before a command runs, so the name's path names
// nothing here. Web Serial answers later, the core wants an answer now: each
// call suspends the core (Asyncify) until the browser answers, and the page
// runs on meanwhile.
// Implemented in serial_link_web.cpp.
#pragma once

#include <string>

#include "process/stop_request.h"
#include "serial/line_pace.h"
#include "serial/link_timing.h"
#include "serial/serial_link.h"

namespace kv {

class WebSerialLink final : public SerialLink {
 public:
  // `stop`, when given, cuts short the wait for a port to open.
  explicit WebSerialLink(LinkTimeouts timeouts = {}, const StopRequest* stop = nullptr);
  ~WebSerialLink() override;
  WebSerialLink(const WebSerialLink&) = delete;
  WebSerialLink& operator=(const WebSerialLink&) = delete;

  bool open(const PortName& port) override;
  void closePort() override;
  bool isOpen() const override { return open_; }
  bool connectsWhenOpened(const PortName& port) const override;
  OpenFailure lastOpenFailure() const override { return failure_; }
  WriteResult writeAll(ByteSpan bytes) override;
  std::size_t readOnce(std::span<Byte> buffer) override;
  bool connectionLost() const override { return lost_; }

  // The second line under "Can not Open ..." for a port of the browser's.
  static std::string openFailureAdvice(const OpenFailure& failure);

 private:
  bool noteLoss();
  bool fail(int error);

  LinkTimeouts timeouts_;
  const StopRequest* stop_;
  OpenFailure failure_;
  bool open_ = false;
  bool lost_ = false;
  LinePace pace_;
};

}  // namespace kv
