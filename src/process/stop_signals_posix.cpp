#include "process/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

namespace kv {

struct StopTargets {
  std::vector<StopRequest*> stops;
  int wakeFd = -1;
};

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

// Every command running in this process, one per port, however many. The
// list is made before the handler is installed and not changed while it is;
// the handler only reads it through this pointer.
std::atomic<const StopTargets*> current{nullptr};
// Handlers running now, on any thread: the list is freed only when none is.
std::atomic<int> handlersRunning{0};
static_assert(std::atomic<const StopTargets*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

struct sigaction previous[kStopSignals.size()];
struct sigaction previousIgnored[kIgnoredSignals.size()];

extern "C" void requestStop(int signal) {
  const int savedErrno = errno;
  handlersRunning.fetch_add(1);
  if (const StopTargets* targets = current.load()) {
    for (StopRequest* stop : targets->stops) stop->request(signal);
    if (targets->wakeFd >= 0) {
      const auto number = static_cast<unsigned char>(signal);
      // A full pipe already holds a wake-up; losing this one costs nothing.
      [[maybe_unused]] const ssize_t written = ::write(targets->wakeFd, &number, 1);
    }
  }
  handlersRunning.fetch_sub(1);
  errno = savedErrno;
}

}  // namespace

StopSignals::StopSignals(StopRequest& stop, int wakeFd) : StopSignals({&stop}, wakeFd) {}

StopSignals::StopSignals(const std::vector<StopRequest*>& stops, int wakeFd)
    : targets_(new StopTargets{stops, wakeFd}) {
  current.store(targets_.get());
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
  // A handler that began before the signals were given back may still be
  // reading the list on another thread; it ends in a moment.
  current.store(nullptr);
  while (handlersRunning.load() != 0) std::this_thread::yield();
}

int exitStatusForStop(int reason) {
  return kSignalExitBase + reason;
}

std::string_view stopUsage() {
  return "Ctrl+C (or closing the terminal, SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM)\n"
         "stops the command safely: a wait or a dump ends with the device out of update\n"
         "mode, an upload at its next block.\n"
         "Exit status: 0 the command succeeded, 1 it failed, 2 wrong usage, 128 + the\n"
         "signal's number when a signal stopped it (130 for Ctrl+C, 129 for a closed\n"
         "terminal).\n";
}

}  // namespace kv
