#include "process/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace kv {
namespace {

// Besides Ctrl+C, a closed terminal and a terminate request, the signals
// whose default would kill the process with the device left in update mode.
constexpr std::array<int, 7> kStopSignals{SIGINT,  SIGTERM, SIGHUP, SIGQUIT,
                                          SIGUSR1, SIGUSR2, SIGALRM};
// A reader that went away (| head) costs our output, never the device's
// session; a file that may grow no further (ulimit -f) fails its write, which
// the command reports as any other failed write.
constexpr std::array<int, 2> kIgnoredSignals{SIGPIPE, SIGXFSZ};
constexpr int kSignalExitBase = 128;

// Every command running in this process, one per port; the list ends at the
// first empty slot.
constexpr std::size_t kMaxTargets = 128;
std::array<std::atomic<StopRequest*>, kMaxTargets> targets{};
std::atomic<int> wakeTarget{-1};
static_assert(std::atomic<StopRequest*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

struct sigaction previous[kStopSignals.size()];
struct sigaction previousIgnored[kIgnoredSignals.size()];

extern "C" void requestStop(int signal) {
  const int savedErrno = errno;
  for (const auto& target : targets) {
    StopRequest* stop = target.load();
    if (!stop) break;
    stop->request(signal);
  }
  if (const int fd = wakeTarget.load(); fd >= 0) {
    const auto number = static_cast<unsigned char>(signal);
    // A full pipe already holds a wake-up; losing this one costs nothing.
    [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
  }
  errno = savedErrno;
}

}  // namespace

StopSignals::StopSignals(StopRequest& stop, int wakeFd) : StopSignals({&stop}, wakeFd) {}

StopSignals::StopSignals(const std::vector<StopRequest*>& stops, int wakeFd) {
  for (std::size_t i = 0; i < stops.size() && i < kMaxTargets; ++i) targets[i].store(stops[i]);
  wakeTarget.store(wakeFd);
  struct sigaction action {};
  action.sa_handler = requestStop;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait in progress wakes up and looks at the request.
  action.sa_flags = 0;
  for (std::size_t i = 0; i < kStopSignals.size(); ++i)
    sigaction(kStopSignals[i], &action, &previous[i]);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (std::size_t i = 0; i < kIgnoredSignals.size(); ++i)
    sigaction(kIgnoredSignals[i], &ignore, &previousIgnored[i]);
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < kStopSignals.size(); ++i)
    sigaction(kStopSignals[i], &previous[i], nullptr);
  for (std::size_t i = 0; i < kIgnoredSignals.size(); ++i)
    sigaction(kIgnoredSignals[i], &previousIgnored[i], nullptr);
  for (auto& target : targets) target.store(nullptr);
  wakeTarget.store(-1);
}

int exitStatusForStop(int reason) {
  return kSignalExitBase + reason;
}

}  // namespace kv
