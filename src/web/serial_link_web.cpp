#include "web/serial_link_web.h"

#include <emscripten.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "text/messages.h"

namespace kv {
namespace {

// How an open stands, as web/port_channel.js's kOpenState tells it.
enum class OpenState { Pending = 0, Opened = 1, HeldElsewhere = 2, Failed = 3 };
// How often a pending open looks at the stop request.
constexpr int kOpenPollMs = 50;

// The bridge to web/port_channel.js. Each async call returns to the core only
// once the browser has answered; every one of them is bounded there, the
// open by its steps here.
EM_JS(void, portChannelStartOpen, (int baud), { Module.portChannel.startOpen(baud); });
EM_ASYNC_JS(int, portChannelAwaitOpen, (int waitMs),
            { return await Module.portChannel.awaitOpen(waitMs); });
EM_JS(void, portChannelAbandonOpen, (), { Module.portChannel.abandonOpen(); });
EM_JS(int, portChannelIsBluetooth, (), { return Module.portChannel.isBluetooth() ? 1 : 0; });
EM_ASYNC_JS(void, portChannelClose, (int drainMs), { await Module.portChannel.close(drainMs); });
EM_ASYNC_JS(int, portChannelRead, (Byte * buffer, int size, int windowMs), {
  const bytes = await Module.portChannel.read(size, windowMs);
  HEAPU8.set(bytes, buffer);
  return bytes.length;
});
EM_ASYNC_JS(int, portChannelWrite, (const Byte* data, int size, int stallMs), {
  // Copied before the wait: the core's buffer is reused once this returns.
  return await Module.portChannel.write(HEAPU8.slice(data, data + size), stallMs);
});
EM_JS(int, portChannelLost, (), { return Module.portChannel.lost ? 1 : 0; });
// Not emscripten_sleep: its timer is the page's own, which a hidden tab
// wakes about once a second.
EM_ASYNC_JS(void, portChannelPause, (int ms), { await Module.portChannel.pause(ms); });

// The pace's waits give the page its turn instead of blocking it.
void yieldUntil(LinePace::Clock::time_point until) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(until - LinePace::Clock::now());
  if (left.count() > 0) portChannelPause(static_cast<int>(left.count()));
}

int millisecondsOf(std::chrono::milliseconds duration) {
  return static_cast<int>(std::min<long long>(duration.count(), INT_MAX));
}

}  // namespace

WebSerialLink::WebSerialLink(LinkTimeouts timeouts, const StopRequest* stop)
    : timeouts_(timeouts), stop_(stop), pace_(yieldUntil) {}

WebSerialLink::~WebSerialLink() {
  closePort();
}

// A Bluetooth port connects its radio link while it opens.
bool WebSerialLink::connectsWhenOpened(const PortName&) const {
  return portChannelIsBluetooth() != 0;
}

// The browser's open may never settle (a Bluetooth device out of reach): it is
// waited for in steps, at most the connect limit, and a stop ends the wait. An
// open given up on is closed by the channel once it settles.
bool WebSerialLink::open(const PortName&) {
  constexpr int baud = kLineBaudRate;
  closePort();
  lost_ = false;
  failure_ = {};
  const auto deadline = LinePace::Clock::now() + timeouts_.connectLimit;
  portChannelStartOpen(baud);
  auto state = OpenState::Pending;
  while ((state = static_cast<OpenState>(portChannelAwaitOpen(kOpenPollMs))) ==
         OpenState::Pending) {
    const bool stopped = stop_ && stop_->requested();
    if (stopped || LinePace::Clock::now() >= deadline) {
      portChannelAbandonOpen();
      return fail(stopped ? ECANCELED : ETIMEDOUT);
    }
  }
  if (state == OpenState::HeldElsewhere) {
    failure_.step = OpenStep::Lock;
    failure_.error = EBUSY;
    return false;
  }
  if (state != OpenState::Opened) return fail(EIO);
  open_ = true;
  pace_.start(baud, kBitsPerByteOnLine, timeouts_.maxAheadOfLine, timeouts_.writeStallLimit);
  return true;
}

bool WebSerialLink::fail(int error) {
  failure_.step = OpenStep::Open;
  failure_.error = error;
  return false;
}

std::string WebSerialLink::openFailureAdvice(const OpenFailure& failure) {
  if (failure.step == OpenStep::Lock) return std::string(text::kPortHeldElsewhere);
  if (failure.error == ETIMEDOUT) return std::string(text::kPortDidNotAnswer);
  return std::string(text::kPortNotUsable);
}

void WebSerialLink::closePort() {
  if (!open_) return;
  portChannelClose(millisecondsOf(timeouts_.writeStallLimit));
  open_ = false;
}

WriteResult WebSerialLink::writeAll(ByteSpan bytes) {
  if (!open_ || noteLoss()) return {0, bytes.empty()};
  if (bytes.empty()) return {0, true};
  const int written = portChannelWrite(bytes.data(), static_cast<int>(bytes.size()),
                                       millisecondsOf(timeouts_.writeStallLimit));
  noteLoss();
  const auto sent = static_cast<std::size_t>(std::max(written, 0));
  if (sent < bytes.size()) return {sent, false};
  // Web Serial does not tell how much waits in the port: the clock alone paces.
  pace_.wrote(sent, [] { return std::optional<long>(); });
  return {sent, true};
}

std::size_t WebSerialLink::readOnce(std::span<Byte> buffer) {
  if (!open_ || noteLoss() || buffer.empty()) return 0;
  const int received = portChannelRead(buffer.data(), static_cast<int>(buffer.size()),
                                       millisecondsOf(timeouts_.readWindow));
  noteLoss();
  return static_cast<std::size_t>(std::clamp(received, 0, static_cast<int>(buffer.size())));
}

// The port may vanish between two calls (its disconnect event): each call
// looks first, and once lost stays lost until the next open.
bool WebSerialLink::noteLoss() {
  if (open_ && portChannelLost() != 0) lost_ = true;
  return lost_;
}

}  // namespace kv
