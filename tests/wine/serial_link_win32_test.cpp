// Win32SerialLink under Wine against the simulated device, which
// with_device.sh makes the prefix's COM2: what the link promises on any
// platform (see serial_link_posix_test.cpp for the same on Linux).
#include "serial/serial_link_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "ports/port_names.h"
#include "protocol/protocol.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const PortName kComTwo = comPort(2);

// Wine's serial devices ignore the sharing mode that Windows' serial driver
// enforces; what Wine cannot show is skipped, and says so.
bool underWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

TEST(Win32SerialLink, OpensComTwoAndNoPortThatDoesNotExist) {
  EXPECT_EQ(comPortPath(2), L"\\\\.\\COM2");
  EXPECT_EQ(comPortPath(42), L"\\\\.\\COM42");
  Win32SerialLink link;
  ASSERT_TRUE(link.open(kComTwo));
  EXPECT_TRUE(link.isOpen());
  link.closePort();
  EXPECT_FALSE(link.isOpen());
  EXPECT_TRUE(link.open(kComTwo)) << "closing let the port go";

  for (const int number : {0, 42}) {
    Win32SerialLink missing;
    EXPECT_FALSE(missing.open(comPort(number))) << number;
    EXPECT_FALSE(missing.isOpen());
  }
}

TEST(Win32SerialLink, HeldPortRefusesASecondOpener) {
  if (underWine()) GTEST_SKIP() << "Wine does not enforce a serial port's sharing mode";
  Win32SerialLink link;
  ASSERT_TRUE(link.open(kComTwo));
  Win32SerialLink second;
  EXPECT_FALSE(second.open(kComTwo));
}

TEST(Win32SerialLink, SilentReadEndsWithinItsWindowAndLeavesTheBuffer) {
  Win32SerialLink link;
  ASSERT_TRUE(link.open(kComTwo));
  std::array<Byte, 15> buffer;
  buffer.fill(0xAA);
  const auto started = Clock::now();
  EXPECT_EQ(link.readOnce(buffer), 0u);
  const auto took = Clock::now() - started;
  EXPECT_GE(took, 80ms);
  EXPECT_LT(took, 1s);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](Byte b) { return b == 0xAA; }));
  EXPECT_FALSE(link.connectionLost());
}

// The device answers the entry token; its reply is read whole, and bytes of
// the buffer past it keep what they held.
TEST(Win32SerialLink, WritesTheEntryTokenAndReadsTheReply) {
  Win32SerialLink link;
  ASSERT_TRUE(link.open(kComTwo));
  EXPECT_TRUE(link.writeAll({}));
  const WriteResult sent = link.writeAll(token::kEntry.bytes());
  EXPECT_TRUE(sent);
  EXPECT_EQ(sent.written, token::kEntry.size());

  std::array<Byte, 32> buffer;
  buffer.fill(0xAA);
  std::size_t received = 0;
  for (int i = 0; i < 20 && received < token::kEntryReply.size(); ++i)
    received +=
        link.readOnce(std::span(buffer).subspan(received, token::kEntryReply.size() - received));
  ASSERT_EQ(received, token::kEntryReply.size());
  EXPECT_TRUE(token::kEntryReply.matches(std::span(buffer).first(received)));
  EXPECT_EQ(buffer[received], 0xAA);
  // Out of update mode again, so the next test finds the device as it was.
  EXPECT_TRUE(link.writeAll(token::kExit.bytes()));
  link.closePort();
}

}  // namespace
}  // namespace kv
