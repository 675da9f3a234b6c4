// The trace shows what went out on the line, not what the tool meant to send.
#include "serial/tracing_link.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kv {
namespace {

// A port that takes only the first `accepted` bytes of a write, then stalls.
class StallingLink final : public SerialLink {
 public:
  explicit StallingLink(std::size_t accepted) : accepted_(accepted) {}
  bool open(const PortName&) override { return open_ = true; }
  void closePort() override { open_ = false; }
  bool isOpen() const override { return open_; }
  WriteResult writeAll(ByteSpan bytes) override {
    const std::size_t written = std::min(accepted_, bytes.size());
    return {written, written == bytes.size()};
  }
  std::size_t readOnce(std::span<Byte>) override { return 0; }
  bool connectionLost() const override { return false; }

 private:
  std::size_t accepted_;
  bool open_ = false;
};

TEST(TracingLink, ShowsOnlyTheBytesThatWentOut) {
  std::ostringstream trace;
  TracingLink link(std::make_unique<StallingLink>(3), trace);
  const std::vector<Byte> block{0x41, 0x42, 0x43, 0x44, 0x45};
  const WriteResult result = link.writeAll(block);
  EXPECT_FALSE(result);
  EXPECT_EQ(result.written, 3u);
  const std::string text = trace.str();
  EXPECT_NE(text.find(">> 000000 41 42 43 "), std::string::npos) << text;
  // The byte that did not go out has no column; a timestamp may hold "44".
  EXPECT_EQ(text.find(" 44 "), std::string::npos) << text;
  EXPECT_NE(text.find("write failed after 3 of 5 bytes"), std::string::npos) << text;
}

}  // namespace
}  // namespace kv
