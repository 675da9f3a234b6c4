// A SerialLink that passes everything through to another and writes each
// byte on the line to a stream as a timestamped hex dump, marked by direction.
#pragma once

#include <chrono>
#include <memory>
#include <ostream>

#include "serial/serial_link.h"

namespace kv {

class TracingLink final : public SerialLink {
 public:
  TracingLink(std::unique_ptr<SerialLink> inner, std::ostream& out);

  bool open(const PortName& port) override;
  void closePort() override;
  bool isOpen() const override { return inner_->isOpen(); }
  bool connectsWhenOpened(const PortName& port) const override {
    return inner_->connectsWhenOpened(port);
  }
  WriteResult writeAll(ByteSpan bytes) override;
  std::size_t readOnce(std::span<Byte> buffer) override;
  bool connectionLost() const override { return inner_->connectionLost(); }
  OpenFailure lastOpenFailure() const override { return inner_->lastOpenFailure(); }

 private:
  void note(std::string_view event);
  void dump(const char* direction, ByteSpan bytes);

  std::unique_ptr<SerialLink> inner_;
  std::ostream& out_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace kv
