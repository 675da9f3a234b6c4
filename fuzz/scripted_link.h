// A SerialLink whose far end is fuzz input: every byte the tool reads, and
// where each read ends, comes from the script, so the fuzzer controls both the
// content of the device's replies and how the line splits them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>

#include "fuzz_support.h"
#include "serial/serial_link.h"

namespace kv::fuzz {

// How the line misbehaves besides what the replies say.
struct LineFaults {
  // 1-based number of the write that fails; 0 when every write succeeds.
  unsigned failingWrite = 0;
  // The failing write is a hang-up: from then on every read and write fails.
  bool hangUpOnFailure = false;
  // Once the script is used up the line hangs up instead of staying silent.
  bool hangUpWhenDone = false;
};

// The script is a sequence of replies, each a length byte then that many
// bytes (fewer when the script ends first). A read delivers what is left of
// the current reply, at most what was asked for; the rest waits for the next
// read, as on a real line. An empty reply is one silent read. After the last
// reply every read is silent.
class ScriptedLink final : public SerialLink {
 public:
  void load(ByteSpan script, LineFaults faults) {
    script_ = InputReader(script);
    pending_ = {};
    faults_ = faults;
    open_ = false;
    lost_ = false;
    writes_ = 0;
    opens_ = 0;
    usedWhileClosed_ = false;
    lastWriteWasExitToken_ = false;
  }

  bool open(const PortName&) override {
    ++opens_;
    open_ = true;
    return true;
  }
  void closePort() override { open_ = false; }
  bool isOpen() const override { return open_; }

  WriteResult writeAll(ByteSpan bytes) override {
    if (!open_) usedWhileClosed_ = true;
    lastWriteWasExitToken_ = false;
    if (lost_ || !open_) return {};
    if (++writes_ == faults_.failingWrite) {
      lost_ = faults_.hangUpOnFailure;
      return {bytes.size() / 2, false};
    }
    const ByteSpan exit = token::kExit.bytes();
    lastWriteWasExitToken_ = std::equal(bytes.begin(), bytes.end(), exit.begin(), exit.end());
    return {bytes.size(), true};
  }

  std::size_t readOnce(std::span<Byte> buffer) override {
    if (!open_) usedWhileClosed_ = true;
    if (lost_ || !open_) return 0;
    if (pending_.empty()) {
      if (script_.empty()) {
        lost_ = faults_.hangUpWhenDone;
        return 0;
      }
      pending_ = script_.bytes(script_.byte());
    }
    const std::size_t count = std::min(buffer.size(), pending_.size());
    std::copy_n(pending_.begin(), count, buffer.begin());
    pending_ = pending_.subspan(count);
    return count;
  }

  bool connectionLost() const override { return lost_; }

  // One command is one session, opened once.
  unsigned opens() const { return opens_; }
  // A read or write on a closed port: the tool lost track of its session.
  bool usedWhileClosed() const { return usedWhileClosed_; }
  // Whether the last write went out whole and was the exit token.
  bool lastWriteWasExitToken() const { return lastWriteWasExitToken_; }

 private:
  InputReader script_{{}};
  ByteSpan pending_;
  LineFaults faults_;
  bool open_ = false;
  bool lost_ = false;
  unsigned writes_ = 0;
  unsigned opens_ = 0;
  bool usedWhileClosed_ = false;
  bool lastWriteWasExitToken_ = false;
};

}  // namespace kv::fuzz
