// Finds the device's reply tokens in the stream of bytes it sends, wherever
// the line splits them into reads: over a radio link a token may arrive in
// two bursts, or behind bytes that mean nothing to the tool.
#pragma once

#include <array>

#include "protocol/protocol.h"

namespace kv {

class TokenScanner {
 public:
  // Forgets everything seen, for a new exchange.
  void reset();
  // Takes the next received bytes.
  void feed(ByteSpan bytes);

  bool doneSeen() const { return doneSeen_; }
  // Where the first done token began, counted in bytes fed since the reset;
  // meaningful once doneSeen().
  std::size_t doneStart() const { return doneStart_; }
  // Once reported, a checksum error stands, whatever the device says after it.
  bool checksumBadSeen() const { return checksumBadSeen_; }
  // Either checksum token: the device has just ended an upload.
  bool checksumVerdictSeen() const { return checksumVerdictSeen_; }

 private:
  // The end of what came before, long enough to hold all but the last byte
  // of a token that the next bytes complete.
  static constexpr std::size_t kTailSize = kReplyTokenSize - 1;
  std::array<Byte, kTailSize> tail_{};
  std::size_t tailSize_ = 0;
  std::size_t fed_ = 0;  // bytes fed since the reset
  std::size_t doneStart_ = 0;
  bool doneSeen_ = false;
  bool checksumBadSeen_ = false;
  bool checksumVerdictSeen_ = false;
};

}  // namespace kv
