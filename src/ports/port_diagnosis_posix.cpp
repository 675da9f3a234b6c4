#include "ports/port_diagnosis.h"

#include <cerrno>

#include "ports/process_scan.h"
#include "text/messages.h"

namespace kv {
namespace {

using Reason = OpenFailureReason;

PortDiagnosis heldBy(const std::filesystem::path& node) {
  const std::vector<ProcessName> holders = processesHolding(node);
  std::string who = holders.empty() ? std::string(text::kHeldByUnknown) : "";
  for (const ProcessName& holder : holders) {
    if (!who.empty()) who += ", ";
    who += describeProcess(holder);
  }
  return {Reason::HeldByAnother, text::heldBy(who)};
}

// The port's exclusive flag is set, and it is not ours. A program with the
// port open holds it. With none, the flag was left behind: a terminal keeps
// it past its last holder only while its other side stays open, as a
// pseudo-terminal's server does, and only restarting that server gives a
// fresh one (no one else may clear it, root aside). Elsewhere the flag goes
// with the last holder, so a holder we may not see (another user's program)
// is the likelier reason.
PortDiagnosis heldExclusively(const std::filesystem::path& node) {
  const auto index = pseudoTerminalIndex(finalLinkTarget(node));
  if (!index || !processesHolding(node).empty()) return heldBy(node);
  const std::optional<ProcessName> server = pseudoTerminalServer(*index);
  const std::string who =
      server ? describeProcess(*server) : std::string(text::kFlagLeftUnknownServer);
  return {Reason::ExclusiveFlagLeft, text::flagLeft(who)};
}

PortDiagnosis because(Reason reason, std::string_view advice) {
  return {reason, std::string(advice)};
}

// The system refused the open itself.
PortDiagnosis diagnoseOpen(const OpenFailure& failure) {
  const bool pseudoTerminal = pseudoTerminalIndex(finalLinkTarget(failure.path)).has_value();
  switch (failure.error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case EIO:
    case ENXIO:
    case ENODEV:
      // A pseudo-terminal's node goes with the program that served it (and
      // one not yet unlocked refuses with EIO); a UART name without hardware
      // behind it refuses the same way.
      return pseudoTerminal ? because(Reason::PseudoTerminalUnserved, text::kPtyUnserved)
                            : because(Reason::NoSuchPort, text::kNoSuchPort);
    case EACCES:
    case EPERM:
      return because(Reason::PermissionDenied, text::kPermissionDenied);
    case EBUSY:
      // Only the exclusive flag refuses an open with this.
      return heldExclusively(failure.path);
    case EISDIR:
      return because(Reason::NotSerialPort, text::kNotSerialPort);
    default:
      return because(Reason::Other, text::kOpenFailedOtherwise);
  }
}

}  // namespace

PortDiagnosis diagnoseOpenFailure(const OpenFailure& failure) {
  switch (failure.step) {
    case OpenStep::Resolve:
      return because(Reason::NoSuchPort, text::kNoSuchPort);
    case OpenStep::Open:
      return diagnoseOpen(failure);
    case OpenStep::NotTerminal:
      return because(Reason::NotSerialPort, text::kNotSerialPort);
    case OpenStep::Lock:
      return heldBy(failure.path);
    case OpenStep::LineSettings:
      return because(Reason::SettingsRefused, text::kSettingsRefused);
    case OpenStep::Exclusive:
      if (failure.error == EBUSY) return heldExclusively(failure.path);
      break;
    case OpenStep::None:
      break;
  }
  return because(Reason::Other, text::kOpenFailedOtherwise);
}

}  // namespace kv
