// Why a port could not be opened, and what the user can do about it, from the
// step that failed, the system's error and a look at the node.
#pragma once

#include <string>

#include "link/open_failure.h"

namespace kv {

enum class OpenFailureReason {
  NoSuchPort,
  PermissionDenied,
  HeldByAnother,
  NotSerialPort,
  PseudoTerminalUnserved,
  SettingsRefused,
  Other,
};

struct PortDiagnosis {
  OpenFailureReason reason = OpenFailureReason::Other;
  std::string advice;  // one sentence: the reason and what to do
};

PortDiagnosis diagnoseOpenFailure(const OpenFailure& failure);

// The failing step, the path and the system's error text, for traces.
std::string describeSystemError(const OpenFailure& failure);

}  // namespace kv
