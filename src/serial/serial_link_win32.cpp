#include "serial/serial_link_win32.h"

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
// A write that failed at once is tried again after this pause, so that the
// stall limit is not spent spinning.
constexpr auto kFailedWritePause = std::chrono::milliseconds(20);

bool isFolder(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

DWORD milliseconds(std::chrono::milliseconds duration) {
  return static_cast<DWORD>(duration.count());
}

// 8N1, binary, no flow control of any kind, DTR and RTS held low; what the
// port's state holds beyond these stays as it was.
bool applyLineSettings(HANDLE port, DCB dcb, int baud) {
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

WriteFailure classifyWriteError(unsigned long error) {
  switch (error) {
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_INVALID_HANDLE:
    // The port was ours when it opened; a driver whose device went away
    // refuses every later call with access denied.
    case ERROR_ACCESS_DENIED:
      return WriteFailure::PortGone;
    default:
      // A time-out (ERROR_TIMEOUT, ERROR_SEM_TIMEOUT, ERROR_COUNTER_TIMEOUT),
      // an aborted write, or an error of a driver's own.
      return WriteFailure::Stall;
  }
}

Win32SerialLink::Win32SerialLink(LinkTimeouts timeouts) : timeouts_(timeouts) {}

Win32SerialLink::~Win32SerialLink() {
  closePort();
}

bool Win32SerialLink::open(const PortName& name) {
  closePort();
  lost_ = false;
  constexpr int baud = kLineBaudRate;
  const std::filesystem::path& path = name.path;
  failure_ = {OpenStep::None, 0, path};
  const auto fail = [this](OpenStep step, DWORD error) {
    failure_.step = step;
    failure_.error = static_cast<int>(error);
    return false;
  };
  if (path.empty()) return fail(OpenStep::Resolve, ERROR_FILE_NOT_FOUND);
  // No sharing: a second opener, in this process or another, is refused
  // while we hold the port.
  const HANDLE port = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A folder is refused with access denied, the answer a port held by
    // another program gets too.
    return fail(isFolder(path) ? OpenStep::NotTerminal : OpenStep::Open, error);
  }
  const auto refuse = [&](OpenStep step) {
    const DWORD error = GetLastError();
    CloseHandle(port);
    return fail(step, error);
  };
  // A file or a device of another kind opens as well, but has no line state.
  DCB current{};
  current.DCBlength = sizeof current;
  if (!GetCommState(port, &current)) return refuse(OpenStep::NotTerminal);
  // Queue sizes are a wish the driver may ignore; nothing depends on them.
  SetupComm(port, kInputQueueBytes, kOutputQueueBytes);
  if (!applyTimeouts(port, timeouts_) || !applyLineSettings(port, current, baud))
    return refuse(OpenStep::LineSettings);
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
    if (!ok && classifyWriteError(GetLastError()) == WriteFailure::PortGone) {
      lost_ = true;
      return {offset, false};
    }
    // Nothing taken: the line is slow or jammed, or the error does not say
    // whether the port survived. A port that still answers its status has
    // stalled, and the stall limit bounds it.
    checkStillThere();
    if (!ok) std::this_thread::sleep_for(kFailedWritePause);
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
