// The tool's side of the device's update-mode protocol: the session bracket
// around every command (open port, entry token, reply check ... exit token,
// close), the command frames, and the waits for the device's replies.
//
// Every exchange goes through one transfer buffer: commands are assembled and
// replies read there, and a short read leaves older bytes behind the new ones.
// Only an image's bytes go out straight from the image.
// Every wait has a bound, and every wait gives way to a stop request.
//
// The session shows nothing itself. A failure it finds ends the session
// first (exit token where the line takes it, port closed) and is kept as its
// outcome, which the command hands up when it returns.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "process/stop_request.h"
#include "protocol/outcome.h"
#include "protocol/protocol.h"
#include "protocol/session_events.h"
#include "protocol/token_scanner.h"
#include "serial/serial_link.h"

namespace kv {

// Large enough for the largest single read, the device information record.
inline constexpr std::size_t kTransferBufferSize = kDeviceInfoRecordSize;
using TransferBuffer = std::array<Byte, kTransferBufferSize>;

// A wait for the device ends when it has been silent for `silence`, or at the
// latest `overall` after it began, whatever the device keeps sending.
struct WaitLimits {
  std::chrono::milliseconds silence;
  std::chrono::milliseconds overall;
};

struct SessionLimits {
  // The entry reply. What comes before it is left over from an earlier
  // session that was cut short (a dump's records, a done token) and is
  // dropped, for as long as the device keeps sending, up to `overall`.
  WaitLimits entryReply{std::chrono::milliseconds(1000), std::chrono::seconds(5)};
  // A device whose dump was stopped goes on sending it until its flash is
  // done, and only then reads the exit token and the next entry token. A
  // stream at the line's pace that outlasts the entry wait is taken for such
  // a dump and skipped for at most this long: the longest dump there is.
  // Zero skips none. The operations know the longest dump and set it.
  std::chrono::milliseconds earlierDump{0};
  // A fixed-size reply (the information and database version records) is
  // gathered until whole; a gap this long ends it short. Longer
  // than a radio link's pauses.
  std::chrono::milliseconds replyGap{1000};
  // The done token after the information query, the verdict after an upload.
  WaitLimits reply{std::chrono::seconds(30), std::chrono::seconds(60)};
  // The device says nothing while it plays its prompts, up to 1 MiB of audio.
  WaitLimits waveTest{std::chrono::minutes(3), std::chrono::minutes(5)};
  // A device whose reply was cut short goes on sending it for a while (a
  // dump's records are still on their way), and those bytes would take the
  // place of the next session's entry reply. After the exit token the line
  // is read and dropped until it has been quiet this long, at most `overall`:
  // a stop still ends within 3 s.
  WaitLimits settle{std::chrono::milliseconds(500), std::chrono::milliseconds(2500)};
};

// What a gather brought: the bytes, and whether the line paused inside them.
struct Gathered {
  std::size_t count = 0;
  bool paused = false;
};

// Why a port would not open and what to do, as the second line of the
// message. The session knows the failure but not the ports, so its owner
// says how to tell it.
using OpenFailureAdvice = std::function<std::string(const OpenFailure& failure)>;

class DeviceSession {
 public:
  DeviceSession(SerialLink& link, TransferBuffer& buffer, SessionEvents& events,
                SessionLimits limits = {}, StopRequest* stop = nullptr,
                OpenFailureAdvice advice = nullptr);

  // Opens `port` and puts the device into update mode. On failure the
  // session is over, the port closed, and outcome() says why. A stop
  // requested before the port opens ends it with no message.
  [[nodiscard]] bool beginSession(const PortName& port);

  // Ends the session as it went: the exit token (when the line still takes
  // bytes), the port closed; `ending` and `message` are its outcome.
  Outcome finish(Ending ending = Ending::Succeeded, std::string_view message = {},
                 std::string_view caption = {});
  // Ends a session whose exchange the tool cut short, after a failure the
  // caller found: as finish, but the line is let settle before the port
  // closes, as the device may still be sending.
  Outcome abandon(std::string_view message, std::string_view caption = {});
  // Ends the session because a stop was requested, with `message` told once
  // (a stop is reported by one command only), and leaves update mode unless
  // `sendExit` is false (in the middle of an image an exit token would be
  // taken as image data).
  Outcome stopNow(std::string_view message, bool sendExit = true);
  // How the session ended, once one of the calls here returned false or one
  // of the three above ended it.
  const Outcome& outcome() const { return outcome_; }

  // The following fail only when the line has failed; the session is then
  // over (port closed), and outcome() says why. Each command begins a new
  // exchange: replies seen before it no longer count.
  [[nodiscard]] bool sendCommand(Opcode opcode, std::uint32_t argument, Byte checksum);
  // Writes image bytes as they are, straight from the image: several blocks
  // at once cost one write where a block at a time through the transfer
  // buffer costs one each.
  [[nodiscard]] bool sendImageBytes(ByteSpan bytes);

  // Reads into the start of the transfer buffer until `count` bytes have
  // arrived, the line has been quiet for the gap, the device is gone or a
  // stop is requested. Returns the count gathered and whether the line
  // paused inside; bytes of the buffer beyond the count keep what they held.
  // A fixed-size reply (the first form) is read a few bytes at a time, so
  // that a pause inside it shows; a dump's records are read whole.
  Gathered gatherReply(std::size_t count);
  Gathered gatherReply(std::size_t count, std::chrono::milliseconds gap) {
    return gather(std::span<Byte>(buffer_).first(std::min(count, buffer_.size())), gap, count);
  }
  // As above, into `into` and with `into` whole as the count: many of a
  // dump's records at once, more than the transfer buffer holds.
  Gathered gatherInto(std::span<Byte> into, std::chrono::milliseconds gap) {
    return gather(into, gap, into.size());
  }

  // Reads until the done token of the current exchange has arrived, dropping
  // everything else. False when the wait ran out ("Device no response..."),
  // the device went, or a stop was requested; the session is then over.
  [[nodiscard]] bool waitForToken() { return waitForToken(limits_.reply); }
  [[nodiscard]] bool waitForToken(const WaitLimits& limits);
  // Whether the current exchange has carried the checksum-bad token.
  bool checksumBadSeen() const { return scanner_.checksumBadSeen(); }
  bool doneSeen() const { return scanner_.doneSeen(); }
  // Where the done token began among the bytes received since the command.
  std::size_t doneStart() const { return scanner_.doneStart(); }

  TransferBuffer& buffer() { return buffer_; }
  SessionEvents& events() { return events_; }
  SerialLink& link() { return link_; }
  const SessionLimits& limits() const { return limits_; }

  bool stopRequested() const { return stop_ && stop_->requested(); }

 private:
  // Sends the exit token (when the line still takes bytes) and closes the
  // port; with `cutShort`, lets the line settle in between.
  void close(bool cutShort);
  // Closes the port at once, the line having failed, and keeps `message`.
  bool lineFailed(std::string_view message);
  Outcome ended(Ending ending, std::string_view message, std::string_view caption = {});
  bool writeFromBuffer(std::size_t count);
  bool write(ByteSpan bytes);
  Gathered gather(std::span<Byte> into, std::chrono::milliseconds gap, std::size_t piece);
  // What the wait for the entry reply ended with.
  enum class EntryWait {
    Entered,
    NoReply,
    // A checksum verdict came instead: the device took the entry token as
    // the missing end of an upload that an earlier session left unfinished.
    UploadEnded,
    // An earlier dump was skipped to its end, and no reply followed it.
    DumpSkipped,
    Interrupted,  // a stop request, or the line is gone
  };
  EntryWait awaitEntryReply();
  // Sends the entry token and waits for the reply; once more after a device
  // that was busy with an earlier session's work. On failure the session is
  // over.
  bool enterUpdateMode();
  // True when the exit token went out.
  bool sendExitToken();
  void settleLine();

  SerialLink& link_;
  TransferBuffer& buffer_;
  SessionEvents& events_;
  SessionLimits limits_;
  StopRequest* stop_;
  OpenFailureAdvice advice_;
  TokenScanner scanner_;
  Outcome outcome_;
};

}  // namespace kv
