// What each command does. Every command that talks to the device is one
// session on one port, and ends with the device finished with (exit token
// where the line takes it, port closed) before it returns its outcome: only
// then is the user told anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "operations/command_inputs.h"
#include "operations/device_info.h"
#include "operations/device_line.h"
#include "protocol/outcome.h"
#include "protocol/session_events.h"
#include "serial/port_name.h"

namespace kv {

enum class Command { OpenComPort, TestWave, UpdateDatabase, UpdateWave, DumpDatabase };

struct CommandRequest {
  Command command = Command::OpenComPort;
  PortName port;
  // The serial number the front end shows, from the device it last opened.
  // A database update or dump whose session meets another device says so.
  std::optional<std::uint32_t> serialShown;
  // A finished dump's message says how it compares with the folder's
  // CameraDB.sr, as the windows' box does; the command line has verify-db.
  bool compareDump = false;
};

struct CommandOutcome : Outcome {
  CommandOutcome() = default;
  CommandOutcome(Outcome outcome, std::optional<DeviceInfo> read = std::nullopt)
      : Outcome(std::move(outcome)), device(std::move(read)) {}

  // The device's record as this command's session read it, when it was valid.
  std::optional<DeviceInfo> device;
};

CommandOutcome runCommand(DeviceLine& line, CommandInputs& inputs, const CommandRequest& request,
                          SessionEvents& events);

// What a window asks before it stops `command`: what the stop leaves behind.
std::string_view stopQuestion(Command command);

}  // namespace kv
