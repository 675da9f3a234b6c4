#include "serial/blocking_open.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace kv {
namespace {

constexpr auto kCancelPoll = std::chrono::milliseconds(20);

struct PendingOpen {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;
  int fd = -1;
  int error = 0;
};

}  // namespace

int openWithin(const std::filesystem::path& path, int flags, std::chrono::milliseconds limit,
               const std::function<bool()>& cancelled) {
  auto pending = std::make_shared<PendingOpen>();
  // Detached, because a thread blocked in open() cannot be joined on time.
  std::thread([pending, path, flags] {
    const int fd = ::open(path.c_str(), flags);
    const int error = errno;
    std::lock_guard lock(pending->mutex);
    if (pending->abandoned) {
      if (fd >= 0) ::close(fd);
      return;
    }
    pending->fd = fd;
    pending->error = error;
    pending->done = true;
    pending->finished.notify_one();
  }).detach();

  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(pending->mutex);
  while (!pending->done) {
    const bool stop = cancelled && cancelled();
    if (stop || std::chrono::steady_clock::now() >= deadline) {
      pending->abandoned = true;
      errno = stop ? ECANCELED : ETIMEDOUT;
      return -1;
    }
    pending->finished.wait_until(
        lock, std::min(deadline, std::chrono::steady_clock::now() + kCancelPoll));
  }
  errno = pending->error;
  return pending->fd;
}

}  // namespace kv
