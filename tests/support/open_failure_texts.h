// The two-line messages a port that cannot be opened shows, as tests expect them.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string>

#include "text/messages.h"

namespace kv::test {

// The open failure shown when a port is held by this very process, which the
// port's holders then name.
inline std::string heldByThisProcess(int comNumber) {
  const std::string name = program_invocation_short_name;
  return "Can not Open COM" + std::to_string(comNumber) + "\n" +
         text::heldBy(name + " (pid " + std::to_string(getpid()) + ")");
}

inline std::string noSuchPort(int comNumber) {
  return "Can not Open COM" + std::to_string(comNumber) + "\n" + std::string(text::kNoSuchPort);
}

}  // namespace kv::test
