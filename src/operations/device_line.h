// The line to one device: its port, the transfer buffer every exchange goes
// through, the bounds of every wait and the stop request that cuts them
// short. One per port; a command borrows it for its session.
#pragma once

#include <memory>
#include <string>

#include "operations/dump_size.h"
#include "ports/port_diagnosis.h"
#include "process/stop_request.h"
#include "protocol/device_session.h"
#include "serial/serial_link.h"
#include "text/messages.h"

namespace kv {

struct OperationLimits {
  // An earlier dump that the device is still sending is waited out for as
  // long as the longest dump takes.
  SessionLimits session{.earlierDump = kLongestDumpLineTime};
  // A dump stops waiting for records once the line has been silent this long.
  std::chrono::milliseconds dumpSilence{2000};
};

struct DeviceLine {
  // The link may be given later, for one that needs the line's stop request.
  explicit DeviceLine(std::unique_ptr<SerialLink> serialLink = nullptr)
      : link(std::move(serialLink)) {}

  std::unique_ptr<SerialLink> link;
  TransferBuffer buffer{};
  OperationLimits limits;
  // Set from a signal handler or by the window; commands stop at their next
  // safe point.
  StopRequest stop;
  // How the advice for a port that does not open names the command line.
  std::string commandLine{text::kCommandLineName};

  // What a port that would not open is told with. Empty: the system's ports
  // are diagnosed, their advice naming the command line as above; a link of
  // another kind (the browser's) gives its own.
  OpenFailureAdvice openFailureAdvice;

  // A session over this line, telling `events`.
  DeviceSession sessionFor(SessionEvents& events) {
    OpenFailureAdvice advice = openFailureAdvice;
    if (!advice)
      advice = [this](const OpenFailure& failure) {
        return text::namingCommandLine(diagnoseOpenFailure(failure).advice, commandLine);
      };
    return DeviceSession(*link, buffer, events, limits.session, &stop, std::move(advice));
  }
};

}  // namespace kv
