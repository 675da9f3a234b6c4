#include "ports/port_diagnosis.h"

#include <windows.h>

#include <string>

#include "text/messages.h"

namespace kv {

// Windows says why in its error code; the advice follows from it and from
// the step that failed.
PortDiagnosis diagnoseOpenFailure(const OpenFailure& failure) {
  using Reason = OpenFailureReason;
  switch (failure.step) {
    case OpenStep::Resolve:
      return {Reason::NoSuchPort, std::string(text::kNoSuchPort)};
    case OpenStep::NotTerminal:
      return {Reason::NotSerialPort, std::string(text::kNotSerialPort)};
    case OpenStep::LineSettings:
      return {Reason::SettingsRefused, std::string(text::kSettingsRefused)};
    case OpenStep::Open:
      break;
    default:
      return {Reason::Other, std::string(text::kOpenFailedOtherwise)};
  }
  switch (static_cast<DWORD>(failure.error)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return {Reason::NoSuchPort, std::string(text::kNoSuchPort)};
    // Windows' serial driver refuses a second opener with access denied; no
    // permission keeps a user from a port.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return {Reason::HeldByAnother, text::heldBy(text::kHeldByUnknown)};
    // Windows' Bluetooth serial port calls the paired device as it is opened;
    // a device that is off or out of range lets the call time out, or is
    // not found.
    case ERROR_SEM_TIMEOUT:
    case ERROR_NOT_FOUND:
      return {Reason::DeviceUnreachable, std::string(text::kDeviceOffOrOutOfRange)};
    default:
      return {Reason::Other, std::string(text::kOpenFailedOtherwise)};
  }
}

}  // namespace kv
