#include "cli/stop_signals.h"

#include <signal.h>

#include <array>
#include <atomic>

namespace kv::cli {
namespace {

constexpr std::array<int, 3> kStopSignals{SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalExitBase = 128;

std::atomic<StopRequest*> target{nullptr};
static_assert(std::atomic<StopRequest*>::is_always_lock_free);

struct sigaction previous[kStopSignals.size()];
struct sigaction previousPipe;

extern "C" void requestStop(int signal) {
  if (StopRequest* stop = target.load()) stop->request(signal);
}

}  // namespace

StopSignals::StopSignals(StopRequest& stop) {
  target.store(&stop);
  struct sigaction action {};
  action.sa_handler = requestStop;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait in progress wakes up and looks at the request.
  action.sa_flags = 0;
  for (std::size_t i = 0; i < kStopSignals.size(); ++i)
    sigaction(kStopSignals[i], &action, &previous[i]);
  // A reader that went away (| head) costs our output, never the device's session.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previousPipe);
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < kStopSignals.size(); ++i)
    sigaction(kStopSignals[i], &previous[i], nullptr);
  sigaction(SIGPIPE, &previousPipe, nullptr);
  target.store(nullptr);
}

int exitStatusForStop(int reason) {
  return kSignalExitBase + reason;
}

}  // namespace kv::cli
