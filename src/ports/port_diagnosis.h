// Why a port could not be opened, and what the user can do about it, from the
// step that failed, the system's error and a look at the node.
// Implemented in port_diagnosis_posix.cpp (the page's too) and
// port_diagnosis_win32.cpp.
#pragma once

#include <string>

#include "serial/open_failure.h"

namespace kv {

enum class OpenFailureReason {
  NoSuchPort,
  PermissionDenied,
  HeldByAnother,
  // A pseudo-terminal's exclusive flag outlived the program that set it.
  ExclusiveFlagLeft,
  NotSerialPort,
  PseudoTerminalUnserved,
  SettingsRefused,
  // A Bluetooth port whose device did not answer: switched off or too far.
  DeviceUnreachable,
  Other,
};

struct PortDiagnosis {
  OpenFailureReason reason = OpenFailureReason::Other;
  std::string advice;  // one sentence: the reason and what to do
};

PortDiagnosis diagnoseOpenFailure(const OpenFailure& failure);

}  // namespace kv
