// Short limits for the tool's waits, so that tests of failures end quickly;
// still well above what the simulated device needs on a busy machine.
#pragma once

#include "operations/device_line.h"
#include "serial/link_timing.h"

namespace kv::test {

inline OperationLimits quickLimits() {
  using std::chrono::milliseconds;
  OperationLimits limits;
  limits.session.entryReply = {milliseconds(300), milliseconds(3000)};
  limits.session.replyGap = milliseconds(300);
  limits.session.reply = {milliseconds(400), milliseconds(3000)};
  limits.session.waveTest = {milliseconds(400), milliseconds(3000)};
  limits.dumpSilence = milliseconds(400);
  return limits;
}

// The simulated device of most tests takes bytes as fast as they come; holding
// the tool to a line rate it does not have would only make the tests slow.
inline constexpr LinkTimeouts kUnheldLine{.maxAheadOfLine = std::chrono::milliseconds(0)};

}  // namespace kv::test
