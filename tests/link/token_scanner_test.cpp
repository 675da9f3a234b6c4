// Finding the device's tokens in its byte stream however reads split it.
#include "link/token_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

// Appends the NUL that must follow a token's text; the "without its NUL" row puts "x" in its
// place, and the scanner then must not report done.
std::string tokenText(const DeviceToken& token) {
  return std::string(token.text()) + '\0';
}

ByteSpan bytesOf(const std::string& text) {
  return {reinterpret_cast<const Byte*>(text.data()), text.size()};
}

TEST(TokenScanner, FindsTokensAcrossReadsAndBehindNoise) {
  const std::string done = tokenText(token::kDone);
  const std::string bad = tokenText(token::kChecksumBad);
  const std::string good = tokenText(token::kChecksumGood);
  // Each row feeds its reads in order to a new scanner, then checks both flags: "split by a pause"
  // cuts the token after 8 bytes, "behind noise" puts text before it, and "a part of the token
  // only" drops its first byte, so a tail alone never counts.
  const struct {
    const char* name;
    std::vector<std::string> reads;
    bool done;
    bool checksumBad;
  } cases[] = {
      {"whole", {done}, true, false},
      {"split by a pause", {done.substr(0, 8), done.substr(8)}, true, false},
      {"one byte a read", {done.substr(0, 1), done.substr(1, 1), done.substr(2)}, true, false},
      {"behind noise", {"\r\nbusy...\r\n" + done.substr(0, 3), done.substr(3)}, true, false},
      {"without its NUL", {done.substr(0, 14), "x"}, false, false},
      {"bad verdict, then good, then done", {bad + good, done}, true, true},
      {"good verdict", {good + done}, true, false},
      {"a part of the token only", {done.substr(1)}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TokenScanner scanner;
    for (const std::string& read : c.reads) scanner.feed(bytesOf(read));
    EXPECT_EQ(scanner.doneSeen(), c.done);
    EXPECT_EQ(scanner.checksumBadSeen(), c.checksumBad);
    // Clears what was seen, so a scanner can be reused without carrying done into the next
    // transfer.
    scanner.reset();
    EXPECT_FALSE(scanner.doneSeen());
  }
}

}  // namespace
}  // namespace kv
