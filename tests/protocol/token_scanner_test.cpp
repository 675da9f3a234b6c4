// Finding the device's tokens in its byte stream however reads split it.
#include "protocol/token_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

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
  const struct {
    const char* name;
    std::vector<std::string> reads;
    bool done;
    bool checksumBad;
    std::size_t doneStart;  // where the done token began, when seen
  } cases[] = {
      {"whole", {done}, true, false, 0},
      {"split by a pause", {done.substr(0, 8), done.substr(8)}, true, false, 0},
      {"one byte a read", {done.substr(0, 1), done.substr(1, 1), done.substr(2)}, true, false, 0},
      {"behind noise", {"\r\nbusy...\r\n" + done.substr(0, 3), done.substr(3)}, true, false, 11},
      {"without its NUL", {done.substr(0, 14), "x"}, false, false, 0},
      {"bad verdict, then good, then done", {bad + good, done}, true, true, 30},
      {"good verdict", {good + done}, true, false, 15},
      {"a part of the token only", {done.substr(1)}, false, false, 0},
      {"across pieces of a long read", {std::string(60, 'x') + done + done}, true, false, 60},
      {"after long reads", {std::string(100, 'x'), std::string(30, 'y') + done}, true, false, 130},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TokenScanner scanner;
    for (const std::string& read : c.reads) scanner.feed(bytesOf(read));
    EXPECT_EQ(scanner.doneSeen(), c.done);
    EXPECT_EQ(scanner.checksumBadSeen(), c.checksumBad);
    if (c.done) {
      EXPECT_EQ(scanner.doneStart(), c.doneStart);
    }
    scanner.reset();
    EXPECT_FALSE(scanner.doneSeen());
  }
}

}  // namespace
}  // namespace kv
