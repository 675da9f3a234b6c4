// Progress of a long transfer (an upload's blocks, a dump's records), for
// front ends that show a bar. Called on the thread that runs the command.
#pragma once

#include <cstddef>

namespace kv {

class TransferProgress {
 public:
  virtual ~TransferProgress() = default;
  virtual void transferStarted(std::size_t total) = 0;
  virtual void transferAdvanced(std::size_t done) = 0;
  virtual void transferEnded() = 0;
};

}  // namespace kv

namespace kv {

// Tells a TransferProgress (if any) of one transfer, ending it however the
// transfer ends.
class ProgressScope {
 public:
  ProgressScope(TransferProgress* progress, std::size_t total) : progress_(progress) {
    if (progress_) progress_->transferStarted(total);
  }
  ~ProgressScope() {
    if (progress_) progress_->transferEnded();
  }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

  void advance(std::size_t done) {
    if (progress_) progress_->transferAdvanced(done);
  }

 private:
  TransferProgress* progress_;
};

}  // namespace kv
