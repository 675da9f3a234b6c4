#include "serial/tracing_link.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string>

namespace kv {
namespace {

constexpr std::size_t kBytesPerLine = 16;

}  // namespace

TracingLink::TracingLink(std::unique_ptr<SerialLink> inner, std::ostream& out)
    : inner_(std::move(inner)), out_(out), start_(std::chrono::steady_clock::now()) {}

bool TracingLink::open(const PortName& port) {
  const bool opened = inner_->open(port);
  if (opened) {
    note("port opened");
  } else {
    const OpenFailure failure = inner_->lastOpenFailure();
    note(failure.step == OpenStep::None ? "port not opened"
                                        : "port not opened: " + describeSystemError(failure));
  }
  return opened;
}

void TracingLink::closePort() {
  if (inner_->isOpen()) note("port closed");
  inner_->closePort();
}

// Only what went out is shown as sent, also when the write failed part-way.
WriteResult TracingLink::writeAll(ByteSpan bytes) {
  const WriteResult result = inner_->writeAll(bytes);
  dump(">>", bytes.first(result.written));
  if (!result) {
    note(("write failed after " + std::to_string(result.written) + " of " +
          std::to_string(bytes.size()) + " bytes")
             .c_str());
  }
  return result;
}

std::size_t TracingLink::readOnce(std::span<Byte> buffer) {
  const std::size_t received = inner_->readOnce(buffer);
  if (received > 0) dump("<<", ByteSpan(buffer.data(), received));
  return received;
}

void TracingLink::note(std::string_view event) {
  const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_);
  out_ << fmt::format("{:10.6f} {}\n", elapsed.count(), event);
}

// Each line: seconds since start, direction, offset, hex bytes, printable text.
void TracingLink::dump(const char* direction, ByteSpan bytes) {
  const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_);
  for (std::size_t offset = 0; offset < bytes.size(); offset += kBytesPerLine) {
    const ByteSpan row = bytes.subspan(offset, std::min(kBytesPerLine, bytes.size() - offset));
    std::string text;
    for (const Byte byte : row) text += (byte >= 0x20 && byte < 0x7F) ? static_cast<char>(byte) : '.';
    out_ << fmt::format("{:10.6f} {} {:06x} {:<{}} {}\n", elapsed.count(), direction, offset,
                        fmt::format("{:02X} ", fmt::join(row, " ")), kBytesPerLine * 3, text);
  }
  out_.flush();
}

}  // namespace kv
