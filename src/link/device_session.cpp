#include "link/device_session.h"

#include <algorithm>
#include <string>

#include "link/port_diagnosis.h"
#include "link/session_texts.h"
#include "window/control_ids.h"

namespace kv {
namespace {

// Filled in before the entry reply is read, so that a silent device cannot
// leave bytes behind that look like a reply.
constexpr Byte kEntryReplyFill = 0xFF;

constexpr int kControlsOfIdleState[] = {control::kPortList, control::kOpenPortButton};
constexpr int kControlsOfWorkingState[] = {control::kUpdateWaveButton,
                                           control::kUpdateDatabaseButton, control::kTestWaveButton,
                                           control::kDumpButton};

}  // namespace

DeviceSession::DeviceSession(SerialLink& link, TransferBuffer& buffer, WindowServices& window,
                             SessionLimits limits)
    : link_(link), buffer_(buffer), window_(window), limits_(limits) {}

bool DeviceSession::beginSession() {
  const int listIndex = window_.selectedPortIndex();
  if (!link_.openPort(listIndex, kLineBaudRate)) {
    std::string message = std::string(text::kCannotOpenPrefix) + link_.portName(listIndex);
    // The first line is the one users know; the second says why and what to do.
    const OpenFailure failure = link_.lastOpenFailure();
    if (failure.step != OpenStep::None) message += "\n" + diagnoseOpenFailure(failure).advice;
    window_.showMessage(message);
    return false;
  }

  const ByteSpan entry = token::kEntry.bytes();
  std::copy(entry.begin(), entry.end(), buffer_.begin());
  if (!writeFromBuffer(entry.size())) return false;

  const std::size_t replySize = token::kEntryReply.size();
  std::fill_n(buffer_.begin(), replySize, kEntryReplyFill);
  readIntoBuffer(replySize);
  if (!token::kEntryReply.matches(ByteSpan(buffer_.data(), replySize)))
    return abandon(text::kNoUpdateMode);

  for (const int id : kControlsOfIdleState) window_.enableControl(id, false);
  for (const int id : kControlsOfWorkingState) window_.enableControl(id, true);
  window_.setFieldText(DisplayField::StatusLine, text::kPortOpened);
  return true;
}

void DeviceSession::endSession() {
  if (link_.isOpen() && !link_.connectionLost()) {
    const ByteSpan exit = token::kExit.bytes();
    std::copy(exit.begin(), exit.end(), buffer_.begin());
    // Nothing more can be done for a device that does not take its exit token.
    (void)link_.writeAll(ByteSpan(buffer_.data(), exit.size()));
  }
  link_.closePort();
}

bool DeviceSession::abandon(std::string_view message) {
  window_.showMessage(message);
  endSession();
  return false;
}

bool DeviceSession::sendCommand(Opcode opcode, std::uint32_t argument, Byte checksum) {
  const auto frame = CommandFrame{opcode, argument, checksum}.encode();
  std::copy(frame.begin(), frame.end(), buffer_.begin());
  return writeFromBuffer(frame.size());
}

bool DeviceSession::sendBlock(ByteSpan bytes) {
  const std::size_t count = std::min(bytes.size(), buffer_.size());
  std::copy_n(bytes.begin(), count, buffer_.begin());
  return writeFromBuffer(count);
}

bool DeviceSession::writeFromBuffer(std::size_t count) {
  if (link_.writeAll(ByteSpan(buffer_.data(), count))) return true;
  // A line that takes no bytes will not take the exit token either.
  window_.showMessage(link_.connectionLost() ? text::kDeviceGone : text::kCannotSend);
  link_.closePort();
  return false;
}

std::size_t DeviceSession::readIntoBuffer(std::size_t count) {
  return link_.readOnce(std::span<Byte>(buffer_.data(), std::min(count, buffer_.size())));
}

bool DeviceSession::waitForToken() {
  return readReplies([](ByteSpan reply) { return token::kDone.matches(reply); });
}

// Each read lands at the start of the buffer and the whole first 15 bytes are
// judged, so a token is recognised only when one read delivers it whole.
bool DeviceSession::readReplies(const std::function<bool(ByteSpan reply)>& onReply) {
  auto lastArrival = std::chrono::steady_clock::now();
  while (true) {
    if (readIntoBuffer(kReplyTokenSize) > 0) {
      lastArrival = std::chrono::steady_clock::now();
      if (onReply(ByteSpan(buffer_.data(), kReplyTokenSize))) return true;
    } else if (link_.connectionLost() || !link_.isOpen()) {
      window_.showMessage(text::kDeviceGone);
      link_.closePort();
      return false;
    } else if (std::chrono::steady_clock::now() - lastArrival >= limits_.tokenSilence) {
      return abandon(text::kDeviceSilent);
    }
  }
}

}  // namespace kv
