#include "link/win32_serial_link.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace kv {
namespace {

using Clock = std::chrono::steady_clock;

// Sizes asked of the driver for its queues: a whole 64-byte upload block and
// a dump's records fit many times over.
constexpr DWORD kInputQueueBytes = 4096;
constexpr DWORD kOutputQueueBytes = 4096;
// One write call returns after this long with what the driver took; writeAll
// keeps trying while the port makes progress.
constexpr DWORD kWriteCallMs = 100;
// How often closing looks whether the port has sent what it holds.
constexpr auto kDrainPoll = std::chrono::milliseconds(5);
// Writes are cut into pieces of this size, so that a stalled write call
// returns within its time-out with a known number of bytes taken.
constexpr std::size_t kWritePiece = 4096;

DWORD milliseconds(std::chrono::milliseconds duration) {
  return static_cast<DWORD>(duration.count());
}

// 8N1, binary, no flow control of any kind, DTR and RTS held low.
bool applyLineSettings(HANDLE port, int baud) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(port, &dcb)) return false;
  dcb.BaudRate = static_cast<DWORD>(baud);
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fAbortOnError = FALSE;
  dcb.XonLim = 0;
  dcb.XoffLim = 0;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  dcb.ErrorChar = 0;
  dcb.EofChar = 0;
  dcb.EvtChar = 0;
  return SetCommState(port, &dcb) != 0;
}

// A read returns when its buffer is full, otherwise when the read window has
// passed since it began: the total has no per-byte part, and the gap limit
// equals the window, so it never ends a read earlier.
bool applyTimeouts(HANDLE port, const LinkTimeouts& timeouts) {
  COMMTIMEOUTS commTimeouts{};
  commTimeouts.ReadIntervalTimeout = milliseconds(timeouts.readWindow);
  commTimeouts.ReadTotalTimeoutMultiplier = 0;
  commTimeouts.ReadTotalTimeoutConstant = milliseconds(timeouts.readWindow);
  commTimeouts.WriteTotalTimeoutMultiplier = 0;
  commTimeouts.WriteTotalTimeoutConstant = kWriteCallMs;
  return SetCommTimeouts(port, &commTimeouts) != 0;
}

}  // namespace

Win32SerialLink::Win32SerialLink(PortResolver resolver, LinkTimeouts timeouts, std::string name)
    : resolver_(std::move(resolver)), timeouts_(timeouts), name_(std::move(name)) {}

Win32SerialLink::~Win32SerialLink() {
  closePort();
}

bool Win32SerialLink::openPort(int listIndex, int baud) {
  closePort();
  lost_ = false;
  const std::filesystem::path path = resolver_(listIndex + 1);
  failure_ = {OpenStep::None, 0, path};
  const auto fail = [this](OpenStep step, DWORD error) {
    failure_.step = step;
    failure_.error = static_cast<int>(error);
    return false;
  };
  if (path.empty()) return fail(OpenStep::Resolve, ERROR_FILE_NOT_FOUND);
  if (baud <= 0) return fail(OpenStep::LineSettings, ERROR_INVALID_PARAMETER);
  // No sharing: a second opener, in this process or another, is refused
  // while we hold the port.
  const HANDLE port = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (port == INVALID_HANDLE_VALUE) return fail(OpenStep::Open, GetLastError());
  // Queue sizes are a wish the driver may ignore; nothing depends on them.
  SetupComm(port, kInputQueueBytes, kOutputQueueBytes);
  if (!applyTimeouts(port, timeouts_) || !applyLineSettings(port, baud)) {
    const DWORD error = GetLastError();
    CloseHandle(port);
    return fail(OpenStep::LineSettings, error);
  }
  // Bytes the device sent before this session are not part of its exchange.
  // Only input: what an earlier session wrote may still be on its way out,
  // its exit token among it.
  PurgeComm(port, PURGE_RXCLEAR);
  handle_ = port;
  pace_.start(baud, kBitsPerByteOnLine, timeouts_.maxAheadOfLine, timeouts_.writeStallLimit);
  return true;
}

// Waits while the port's output queue still shrinks, at most the write stall
// limit without progress: a closed handle must not cut our bytes off.
void Win32SerialLink::drainOutput() {
  DWORD lastQueued = 0;
  bool first = true;
  auto lastProgress = Clock::now();
  for (;;) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(static_cast<HANDLE>(handle_), &errors, &status) || status.cbOutQue == 0)
      return;
    const auto now = Clock::now();
    if (first || status.cbOutQue < lastQueued) lastProgress = now;
    if (now - lastProgress >= timeouts_.writeStallLimit) return;
    first = false;
    lastQueued = status.cbOutQue;
    std::this_thread::sleep_for(kDrainPoll);
  }
}

void Win32SerialLink::closePort() {
  if (!handle_) return;
  if (!lost_) drainOutput();
  CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

void Win32SerialLink::checkStillThere() {
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(static_cast<HANDLE>(handle_), &errors, &status)) lost_ = true;
}

WriteResult Win32SerialLink::writeAll(ByteSpan bytes) {
  if (!handle_ || lost_) return {0, bytes.empty()};
  std::size_t offset = 0;
  auto lastProgress = Clock::now();
  while (offset < bytes.size()) {
    const DWORD piece = static_cast<DWORD>(std::min(bytes.size() - offset, kWritePiece));
    DWORD written = 0;
    const BOOL ok =
        WriteFile(static_cast<HANDLE>(handle_), bytes.data() + offset, piece, &written, nullptr);
    offset += written;
    if (written > 0) {
      lastProgress = Clock::now();
      continue;
    }
    // A serial write fails only when the port is gone (a Bluetooth link
    // dropped, an adaptor unplugged); a slow one returns with nothing taken.
    if (!ok) {
      lost_ = true;
      return {offset, false};
    }
    checkStillThere();
    if (lost_ || Clock::now() - lastProgress >= timeouts_.writeStallLimit) return {offset, false};
  }
  pace_.wrote(offset, [this]() -> std::optional<long> {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(static_cast<HANDLE>(handle_), &errors, &status)) return std::nullopt;
    return static_cast<long>(status.cbOutQue);
  });
  return {offset, true};
}

std::size_t Win32SerialLink::readOnce(std::span<Byte> buffer) {
  if (!handle_ || lost_ || buffer.empty()) return 0;
  DWORD received = 0;
  if (!ReadFile(static_cast<HANDLE>(handle_), buffer.data(), static_cast<DWORD>(buffer.size()),
                &received, nullptr)) {
    lost_ = true;
    return 0;
  }
  if (received == 0) checkStillThere();
  return received;
}

}  // namespace kv
