// A SerialLink that passes everything to another and keeps, in order, the
// bytes the tool put on the line and the bytes it took from it.
#pragma once

#include <memory>
#include <vector>

#include "serial/serial_link.h"

namespace kv::test {

class RecordingLink final : public SerialLink {
 public:
  explicit RecordingLink(std::unique_ptr<SerialLink> inner) : inner_(std::move(inner)) {}

  bool open(const PortName& port) override { return inner_->open(port); }
  void closePort() override { inner_->closePort(); }
  bool isOpen() const override { return inner_->isOpen(); }
  bool connectsWhenOpened(const PortName& port) const override {
    return inner_->connectsWhenOpened(port);
  }
  WriteResult writeAll(ByteSpan bytes) override {
    const WriteResult result = inner_->writeAll(bytes);
    ++writes_;
    sent_.insert(sent_.end(), bytes.begin(),
                 bytes.begin() + static_cast<std::ptrdiff_t>(result.written));
    return result;
  }
  std::size_t readOnce(std::span<Byte> buffer) override {
    const std::size_t count = inner_->readOnce(buffer);
    if (count > 0) ++readsWithBytes_;
    received_.insert(received_.end(), buffer.begin(),
                     buffer.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
  }
  bool connectionLost() const override { return inner_->connectionLost(); }
  OpenFailure lastOpenFailure() const override { return inner_->lastOpenFailure(); }

  const std::vector<Byte>& sent() const { return sent_; }
  const std::vector<Byte>& received() const { return received_; }
  // How many writes, and reads that brought bytes, since the last clear:
  // each costs the machine a system call or more.
  std::size_t writes() const { return writes_; }
  std::size_t readsWithBytes() const { return readsWithBytes_; }
  void clear() {
    sent_.clear();
    received_.clear();
    writes_ = 0;
    readsWithBytes_ = 0;
  }

 private:
  std::unique_ptr<SerialLink> inner_;
  std::vector<Byte> sent_;
  std::vector<Byte> received_;
  std::size_t writes_ = 0;
  std::size_t readsWithBytes_ = 0;
};

}  // namespace kv::test
