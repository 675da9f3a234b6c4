// One simulated device and a command line to it, wired as a front end wires
// them, with short silence limits: the bytes on the line are recorded, and
// so is what the user would have been told.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "operations/commands.h"
#include "serial/serial_link_posix.h"
#include "support/line_bytes.h"
#include "support/open_failure_texts.h"
#include "support/quick_limits.h"
#include "support/recording_link.h"
#include "support/recording_user.h"
#include "support/simulated_device.h"

namespace kv::test {

// Asks the running command to stop once a transfer has moved `after` blocks
// or records, as Ctrl+C in the middle of it would.
class StopPartWay final : public ForwardingEvents {
 public:
  StopPartWay(SessionEvents& inner, StopRequest& stop, std::size_t after)
      : ForwardingEvents(inner), stop_(stop), after_(after) {}
  void transferAdvanced(std::size_t done) override {
    ForwardingEvents::transferAdvanced(done);
    if (done >= after_) stop_.request(kInterrupt);
  }
  static constexpr int kInterrupt = 2;  // SIGINT

 private:
  StopRequest& stop_;
  std::size_t after_;
};

class DeviceFixture : public ::testing::Test {
 protected:
  explicit DeviceFixture(sim::SimulatorOptions options = SimulatedDevice::fastOptions(),
                         LinkTimeouts timeouts = kUnheldLine)
      : sim(std::move(options)),
        line(std::make_unique<RecordingLink>(std::make_unique<PosixSerialLink>(timeouts))),
        wire(static_cast<RecordingLink&>(*line.link)),
        port(sim.port()) {
    line.limits = quickLimits();
    inputs.folder = files.path();
  }

  // Runs `command` on `port` as a front end does, naming the serial number
  // of the device it last heard of, and tells the user its outcome once it
  // has returned. True when it succeeded.
  bool run(Command command) { return run(command, user); }
  // The same, with the command's events going to `events`.
  bool run(Command command, SessionEvents& events) {
    last = runCommand(line, inputs, {command, port, serialShown, compareDump}, events);
    if (last.device) serialShown = last.device->keys.serial;
    user.tell(last);
    return last.succeeded();
  }

  SimulatedDevice sim;
  TempFolder files;
  DeviceLine line;
  // What the tool wrote to and read from the port, in order.
  RecordingLink& wire;
  CommandInputs inputs;
  PortName port;
  RecordingUser user;
  // What a window shows of the device: the serial number of the last record read.
  std::optional<std::uint32_t> serialShown;
  bool compareDump = false;
  // The outcome of the last command run.
  CommandOutcome last;
};

}  // namespace kv::test
