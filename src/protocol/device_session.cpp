#include "protocol/device_session.h"

#include <algorithm>
#include <string>
#include <utility>

#include "text/messages.h"

namespace kv {
namespace {

using Clock = std::chrono::steady_clock;

// A fixed-size reply is read this many bytes at a time: each read then ends
// as soon as its bytes are there, and its length shows a pause.
constexpr std::size_t kReplyPiece = 8;
// How much longer than the line needs a read may take without counting as a
// pause: a busy machine wakes a reader late. Far shorter than the pauses that
// cut a reply, and than a read window.
constexpr auto kBurstSlack = std::chrono::milliseconds(30);

// Counts what arrives in windows of a fixed length, to tell a stream at the
// line's pace from a device's occasional chatter.
class ArrivalRate {
 public:
  explicit ArrivalRate(std::chrono::milliseconds window) : window_(window) {}
  void add(std::size_t bytes, Clock::time_point now) {
    if (now - windowStart_ >= window_) {
      lastWindowBytes_ = windowBytes_;
      windowBytes_ = 0;
      windowStart_ = now;
    }
    windowBytes_ += bytes;
  }
  // Whether the last whole window carried at least a quarter of what the
  // line can: a radio link may be slower than the line, chatter is far slower.
  bool streaming() const {
    using Seconds = std::chrono::duration<double>;
    const double lineBytes =
        Seconds(window_).count() * kLineBaudRate / static_cast<double>(kBitsPerByteOnLine);
    return static_cast<double>(lastWindowBytes_) >= lineBytes / 4;
  }

 private:
  std::chrono::milliseconds window_;
  Clock::time_point windowStart_ = Clock::now();
  std::size_t windowBytes_ = 0;
  std::size_t lastWindowBytes_ = 0;
};

}  // namespace

DeviceSession::DeviceSession(SerialLink& link, TransferBuffer& buffer, SessionEvents& events,
                             SessionLimits limits, StopRequest* stop, OpenFailureAdvice advice)
    : link_(link),
      buffer_(buffer),
      events_(events),
      limits_(limits),
      stop_(stop),
      advice_(std::move(advice)) {}

bool DeviceSession::beginSession(const PortName& port) {
  outcome_ = {};
  if (stopRequested()) {
    ended(Ending::Stopped, {});
    return false;
  }
  if (link_.connectsWhenOpened(port)) events_.show(Shown::Status, text::kConnecting);
  if (!link_.open(port)) {
    outcome_.portLost = true;
    if (stopRequested()) {
      ended(Ending::Stopped, {});
      return false;
    }
    std::string message = text::cannotOpen(port.shown);
    // The first line is the one users know; the second says why and what to do.
    const OpenFailure failure = link_.lastOpenFailure();
    if (failure.step != OpenStep::None && advice_) message += "\n" + advice_(failure);
    ended(Ending::Failed, message);
    return false;
  }

  if (!enterUpdateMode()) return false;
  events_.show(Shown::Status, text::kPortOpened);
  return true;
}

Outcome DeviceSession::ended(Ending ending, std::string_view message, std::string_view caption) {
  outcome_.ending = ending;
  outcome_.message = message;
  outcome_.caption = caption;
  if (link_.connectionLost()) outcome_.portLost = true;
  return outcome_;
}

void DeviceSession::close(bool cutShort) {
  if (!link_.isOpen()) return;
  if (sendExitToken()) {
    outcome_.left = DeviceLeft::OutOfUpdateMode;
    if (cutShort) settleLine();
  } else {
    outcome_.left = DeviceLeft::Unreachable;
  }
  link_.closePort();
}

bool DeviceSession::lineFailed(std::string_view message) {
  outcome_.left = DeviceLeft::Unreachable;
  link_.closePort();
  ended(Ending::Failed, message);
  return false;
}

Outcome DeviceSession::finish(Ending ending, std::string_view message, std::string_view caption) {
  close(false);
  return ended(ending, message, caption);
}

Outcome DeviceSession::abandon(std::string_view message, std::string_view caption) {
  close(true);
  return ended(Ending::Failed, message, caption);
}

bool DeviceSession::sendExitToken() {
  if (!link_.isOpen() || link_.connectionLost()) return false;
  const ByteSpan exit = token::kExit.bytes();
  std::copy(exit.begin(), exit.end(), buffer_.begin());
  // Nothing more can be done for a device that does not take its exit token.
  return link_.writeAll(ByteSpan(buffer_.data(), exit.size())).complete;
}

// The device reads its exit token once it has sent what it was sending; until
// then everything it sends is dropped. A second stop request changes nothing
// here: the wait is bounded anyway.
void DeviceSession::settleLine() {
  const auto started = Clock::now();
  auto lastArrival = started;
  while (link_.isOpen() && !link_.connectionLost()) {
    const std::size_t got = link_.readOnce(buffer_);
    const auto now = Clock::now();
    if (got > 0) lastArrival = now;
    const bool quiet = got == 0 && now - lastArrival >= limits_.settle.silence;
    if (quiet || now - started >= limits_.settle.overall) return;
  }
}

Outcome DeviceSession::stopNow(std::string_view message, bool sendExit) {
  if (sendExit) {
    close(true);
  } else if (link_.isOpen()) {
    outcome_.left = DeviceLeft::HoldingPartOfImage;
    link_.closePort();
  }
  const bool told = !stop_ || stop_->claimReport();
  return ended(Ending::Stopped, told ? message : std::string_view());
}

bool DeviceSession::enterUpdateMode() {
  bool retried = false;
  for (;;) {
    const ByteSpan entry = token::kEntry.bytes();
    std::copy(entry.begin(), entry.end(), buffer_.begin());
    if (!writeFromBuffer(entry.size())) return false;
    const EntryWait result = awaitEntryReply();
    if (stopRequested()) {
      stopNow(text::kStopped);
      return false;
    }
    if (result == EntryWait::Entered) return true;
    const bool deviceWasBusy = result == EntryWait::UploadEnded || result == EntryWait::DumpSkipped;
    if (link_.connectionLost() || !deviceWasBusy || retried) {
      abandon(link_.connectionLost() ? text::kDeviceGone : text::kNoUpdateMode);
      return false;
    }
    if (result == EntryWait::UploadEnded) events_.show(Shown::Status, text::kUploadEndedAtEntry);
    // The earlier session's work is over, and this session's entry token
    // went into it. The device may still be in update mode, where it does
    // not answer an entry token: it leaves it first, then enters afresh.
    if (!sendExitToken()) {
      abandon(text::kNoUpdateMode);
      return false;
    }
    retried = true;
  }
}

// Gathered whole, however a radio link splits it. A user who stopped a
// command and starts again at once meets the rest of the old answer first:
// the device reads the exit token and the new entry token only once it has
// sent it. Those bytes are skipped; the reply is never read past its end, as
// what follows it belongs to the command. A stream that outlasts the wait is
// an earlier dump, skipped to its end; a checksum verdict ends the wait at once.
DeviceSession::EntryWait DeviceSession::awaitEntryReply() {
  const ByteSpan reply = token::kEntryReply.bytes();
  std::size_t matched = 0;  // the reply's first bytes, at the start of the buffer
  TokenScanner verdicts;
  ArrivalRate rate(limits_.entryReply.silence);
  const auto started = Clock::now();
  auto deadline = started + limits_.entryReply.overall;
  auto lastArrival = started;
  bool skippingDump = false;
  while (matched < reply.size()) {
    if (stopRequested() || !link_.isOpen() || link_.connectionLost()) return EntryWait::Interrupted;
    const std::size_t got =
        link_.readOnce(std::span<Byte>(buffer_.data() + matched, reply.size() - matched));
    const auto now = Clock::now();
    rate.add(got, now);
    if (got > 0) {
      lastArrival = now;
      verdicts.feed(ByteSpan(buffer_.data() + matched, got));
      // Keep the longest tail of what came that can still begin the reply.
      const std::size_t end = matched + got;
      std::size_t keep = std::min(end, reply.size());
      while (keep > 0 &&
             !std::equal(buffer_.begin() + static_cast<std::ptrdiff_t>(end - keep),
                         buffer_.begin() + static_cast<std::ptrdiff_t>(end), reply.begin()))
        --keep;
      std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(end - keep),
                buffer_.begin() + static_cast<std::ptrdiff_t>(end), buffer_.begin());
      matched = keep;
    }
    if (matched == reply.size()) break;
    if (verdicts.checksumVerdictSeen()) return EntryWait::UploadEnded;
    if (now - lastArrival >= limits_.entryReply.silence)
      return skippingDump ? EntryWait::DumpSkipped : EntryWait::NoReply;
    if (now < deadline) continue;
    if (skippingDump || limits_.earlierDump.count() <= 0 || !rate.streaming())
      return EntryWait::NoReply;
    skippingDump = true;
    deadline = started + limits_.earlierDump;
    const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - now);
    events_.show(Shown::Status, text::earlierDumpNotice(left.count()));
  }
  return EntryWait::Entered;
}

bool DeviceSession::sendCommand(Opcode opcode, std::uint32_t argument, Byte checksum) {
  scanner_.reset();
  const auto frame = CommandFrame{opcode, argument, checksum}.encode();
  std::copy(frame.begin(), frame.end(), buffer_.begin());
  return writeFromBuffer(frame.size());
}

bool DeviceSession::sendImageBytes(ByteSpan bytes) {
  return write(bytes);
}

bool DeviceSession::writeFromBuffer(std::size_t count) {
  return write(ByteSpan(buffer_.data(), count));
}

bool DeviceSession::write(ByteSpan bytes) {
  if (link_.writeAll(bytes)) return true;
  // A line that takes no bytes will not take the exit token either.
  return lineFailed(link_.connectionLost() ? text::kDeviceGone : text::kCannotSend);
}

Gathered DeviceSession::gatherReply(std::size_t count) {
  return gather(std::span<Byte>(buffer_).first(std::min(count, buffer_.size())), limits_.replyGap,
                kReplyPiece);
}

// Every byte gathered also goes past the token scanner, so that a done token
// that follows a short record closely is not lost inside it. Once the reply
// has begun, a read that takes longer than its bytes take on the line (and a
// little more, for a busy machine) waited on a silent line: a pause inside.
// The first read waited for the reply to begin, which tells nothing, unless
// its window ran out in the middle of its piece.
Gathered DeviceSession::gather(std::span<Byte> into, std::chrono::milliseconds gap,
                               std::size_t piece) {
  Gathered gathered;
  auto lastArrival = Clock::now();
  while (gathered.count < into.size() && !stopRequested() && link_.isOpen() &&
         !link_.connectionLost()) {
    const std::size_t asked = std::min(piece, into.size() - gathered.count);
    const auto began = Clock::now();
    const std::size_t got = link_.readOnce(into.subspan(gathered.count, asked));
    const auto now = Clock::now();
    const bool cutByWindow = got > 0 && got < asked;
    const bool waitedInside = gathered.count > 0 && now - began > kByteLineTime * got + kBurstSlack;
    gathered.paused = gathered.paused || cutByWindow || waitedInside;
    if (got > 0) {
      scanner_.feed(into.subspan(gathered.count, got));
      gathered.count += got;
      lastArrival = now;
    } else if (now - lastArrival >= gap) {
      break;
    }
  }
  return gathered;
}

// Reads in pieces of a token's length; the scanner finds the token however
// the pieces fall. Noise does not extend the wait beyond its overall bound.
bool DeviceSession::waitForToken(const WaitLimits& limits) {
  const auto started = Clock::now();
  auto lastArrival = started;
  while (!scanner_.doneSeen()) {
    if (stopRequested()) {
      stopNow(text::kStopped);
      return false;
    }
    const std::size_t got = link_.readOnce(std::span<Byte>(buffer_.data(), kReplyTokenSize));
    const auto now = Clock::now();
    if (got > 0) {
      scanner_.feed(ByteSpan(buffer_.data(), got));
      lastArrival = now;
    } else if (link_.connectionLost() || !link_.isOpen()) {
      return lineFailed(text::kDeviceGone);
    }
    const bool silent = got == 0 && now - lastArrival >= limits.silence;
    if (!scanner_.doneSeen() && (silent || now - started >= limits.overall)) {
      abandon(text::kDeviceSilent);
      return false;
    }
  }
  return true;
}

}  // namespace kv
