// What a command tells whoever shows it while it runs: its status line, what
// the device says of itself, and how far a transfer has got. Called on the
// thread that runs the command. It knows no window: each front end decides
// where these go.
#pragma once

#include <cstddef>
#include <string_view>

namespace kv {

// The texts a command keeps current while it runs.
enum class Shown {
  Status,
  DataSize,
  FirmwareVersion,
  HardwareVersion,
  SerialNumber,
  DatabaseVersion,
};

class SessionEvents {
 public:
  virtual ~SessionEvents() = default;
  virtual void show(Shown what, std::string_view text) = 0;
  // A long transfer (an upload's blocks, a dump's records): its total, each
  // step done, and its end however it ended.
  virtual void transferStarted(std::size_t /*total*/) {}
  virtual void transferAdvanced(std::size_t /*done*/) {}
  virtual void transferEnded() {}
};

// Tells `events` of one transfer, ending it however the transfer ends.
class TransferScope {
 public:
  TransferScope(SessionEvents& events, std::size_t total) : events_(events) {
    events_.transferStarted(total);
  }
  ~TransferScope() { events_.transferEnded(); }
  TransferScope(const TransferScope&) = delete;
  TransferScope& operator=(const TransferScope&) = delete;

  void advance(std::size_t done) { events_.transferAdvanced(done); }

 private:
  SessionEvents& events_;
};

}  // namespace kv
