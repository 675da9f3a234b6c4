/*
 * Scans each fed chunk for the done and checksum-bad reply tokens, keeping the last
 * token-size-minus-one bytes so that a token split across feeds is still found; both flags stay
 * set until reset.
 */
#include "link/token_scanner.h"

#include <algorithm>

namespace kv {

void TokenScanner::reset() {
  tail_.clear();
  doneSeen_ = false;
  checksumBadSeen_ = false;
}

void TokenScanner::feed(ByteSpan bytes) {
  std::vector<Byte> window = tail_;
  window.insert(window.end(), bytes.begin(), bytes.end());
  const ByteSpan seen(window);
  for (std::size_t start = 0; start + kReplyTokenSize <= seen.size(); ++start) {
    const ByteSpan candidate = seen.subspan(start, kReplyTokenSize);
    checksumBadSeen_ = checksumBadSeen_ || token::kChecksumBad.matches(candidate);
    doneSeen_ = doneSeen_ || token::kDone.matches(candidate);
  }
  // One byte short of a token, so no whole token is matched twice.
  const std::size_t keep = std::min(window.size(), kReplyTokenSize - 1);
  tail_.assign(window.end() - static_cast<std::ptrdiff_t>(keep), window.end());
}

}  // namespace kv
