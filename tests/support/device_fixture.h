// One simulated device and the tool's whole process state wired to it, as
// the application wires them, with short silence limits.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "serial/serial_link_posix.h"
#include "operations/commands.h"
#include "support/open_failure_texts.h"
#include "support/quick_limits.h"
#include "support/recording_link.h"
#include "support/recording_window.h"
#include "support/simulated_device.h"

namespace kv::test {

// Concatenates pieces of a line transcript.
inline std::vector<Byte> lineBytes(std::initializer_list<ByteSpan> pieces) {
  std::vector<Byte> all;
  for (const ByteSpan piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
  return all;
}

inline std::vector<Byte> frameBytes(Opcode opcode, std::uint32_t argument = 0, Byte checksum = 0) {
  const auto frame = CommandFrame{opcode, argument, checksum}.encode();
  return {frame.begin(), frame.end()};
}

// Asks the running command to stop once a transfer has moved `after` blocks
// or records, as Ctrl+C in the middle of it would.
class StopPartWay final : public TransferProgress {
 public:
  StopPartWay(StopRequest& stop, std::size_t after) : stop_(stop), after_(after) {}
  void transferStarted(std::size_t) override {}
  void transferAdvanced(std::size_t done) override {
    if (done >= after_) stop_.request(kInterrupt);
  }
  void transferEnded() override {}
  static constexpr int kInterrupt = 2;  // SIGINT

 private:
  StopRequest& stop_;
  std::size_t after_;
};

// Whether the tool's bytes on the line end with the exit token.
inline bool endsWithExitToken(const std::vector<Byte>& sent) {
  const ByteSpan exit = token::kExit.bytes();
  return sent.size() >= exit.size() && std::equal(exit.rbegin(), exit.rend(), sent.rbegin());
}

class DeviceFixture : public ::testing::Test {
 protected:
  explicit DeviceFixture(sim::SimulatorOptions options = SimulatedDevice::fastOptions(),
                         LinkTimeouts timeouts = kUnheldLine)
      : sim(std::move(options)),
        context(std::make_unique<RecordingLink>(std::make_unique<PosixSerialLink>(
            [folder = sim.portsFolder()](int com) {
              return folder / ("COM" + std::to_string(com));
            },
            timeouts))),
        line(static_cast<RecordingLink&>(*context.link)) {
    window.model.setSelectedPortIndex(sim.listIndex());
    context.windows.add(kMainWindowCaption, window.model);
    context.limits = quickLimits();
    context.folder = files.path();
  }

  bool run(Command command) { return runCommand(context, command); }

  SimulatedDevice sim;
  RecordingWindow window;
  TempFolder files;
  UpdaterContext context;
  // What the tool wrote to and read from the port, in order.
  RecordingLink& line;
};

}  // namespace kv::test
