// The tool's side of the device's update-mode protocol: the session bracket
// around every command (open port, entry token, reply check ... exit token,
// close), the command frames, and the waits for the device's tokens.
//
// Every exchange goes through one transfer buffer: commands are assembled and
// replies read there, and a short read leaves older bytes behind the new ones.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

#include "link/protocol.h"
#include "link/serial_link.h"
#include "window/window_services.h"

namespace kv {

// Large enough for the largest single read, the device information record.
inline constexpr std::size_t kTransferBufferSize = kDeviceInfoRecordSize;
using TransferBuffer = std::array<Byte, kTransferBufferSize>;

struct SessionLimits {
  // How long the device may stay silent while the tool waits for its tokens;
  // generous, because the device says nothing while it plays its wave test.
  std::chrono::milliseconds tokenSilence{30000};
};

class DeviceSession {
 public:
  DeviceSession(SerialLink& link, TransferBuffer& buffer, WindowServices& window,
                SessionLimits limits = {});

  // Opens the port selected in the window and puts the device into update
  // mode. On success switches the window to its working state. On failure the
  // user has been told why and the port is closed.
  [[nodiscard]] bool beginSession();
  // Sends the exit token (when the line still takes bytes) and closes the port.
  void endSession();

  // The following fail only when the line has failed; the user has then been
  // told, and the session is over (port closed).
  [[nodiscard]] bool sendCommand(Opcode opcode, std::uint32_t argument, Byte checksum);
  // Copies `bytes` (at most the buffer's size) into the transfer buffer and writes them.
  [[nodiscard]] bool sendBlock(ByteSpan bytes);
  // Reads 15-byte replies, dropping everything else, until the done token.
  [[nodiscard]] bool waitForToken();
  // Reads 15-byte replies and hands each (the buffer's first 15 bytes) to
  // `onReply` until it returns true. Gives up, like waitForToken, when the
  // device stays silent for too long.
  [[nodiscard]] bool readReplies(const std::function<bool(ByteSpan reply)>& onReply);

  // One read into the start of the transfer buffer.
  std::size_t readIntoBuffer(std::size_t count);
  TransferBuffer& buffer() { return buffer_; }
  WindowServices& window() { return window_; }
  SerialLink& link() { return link_; }

  // Ends the session after a failure the caller found: shows `message`, then
  // leaves update mode. Returns false for the caller to pass on.
  bool abandon(std::string_view message);

 private:
  bool writeFromBuffer(std::size_t count);

  SerialLink& link_;
  TransferBuffer& buffer_;
  WindowServices& window_;
  SessionLimits limits_;
};

}  // namespace kv
