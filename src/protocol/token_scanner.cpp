#include "protocol/token_scanner.h"

#include <algorithm>
#include <array>

namespace kv {
namespace {

// Bytes taken at a time; with the tail before them they fit one fixed window,
// so that a dump's stream of records costs no allocation.
constexpr std::size_t kPiece = 64;

}  // namespace

void TokenScanner::reset() {
  tailSize_ = 0;
  fed_ = 0;
  doneStart_ = 0;
  doneSeen_ = false;
  checksumBadSeen_ = false;
  checksumVerdictSeen_ = false;
}

void TokenScanner::feed(ByteSpan bytes) {
  while (!bytes.empty()) {
    const std::size_t take = std::min(bytes.size(), kPiece);
    std::array<Byte, kTailSize + kPiece> window;
    std::copy_n(tail_.begin(), tailSize_, window.begin());
    std::copy_n(bytes.begin(), take, window.begin() + static_cast<std::ptrdiff_t>(tailSize_));
    const ByteSpan seen(window.data(), tailSize_ + take);
    // The window's first byte is the tail's, which came before this piece.
    const std::size_t seenStart = fed_ - tailSize_;
    for (std::size_t start = 0; start + kReplyTokenSize <= seen.size(); ++start) {
      const ByteSpan candidate = seen.subspan(start, kReplyTokenSize);
      const bool bad = token::kChecksumBad.matches(candidate);
      checksumBadSeen_ = checksumBadSeen_ || bad;
      checksumVerdictSeen_ = checksumVerdictSeen_ || bad || token::kChecksumGood.matches(candidate);
      if (!doneSeen_ && token::kDone.matches(candidate)) {
        doneSeen_ = true;
        doneStart_ = seenStart + start;
      }
    }
    fed_ += take;
    tailSize_ = std::min(seen.size(), kTailSize);
    std::copy_n(seen.end() - static_cast<std::ptrdiff_t>(tailSize_), tailSize_, tail_.begin());
    bytes = bytes.subspan(take);
  }
}

}  // namespace kv
