#include "device_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <thread>

#include "image/input_file_stream.h"

namespace kv::sim {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::array<std::pair<Fault, std::string_view>, 22> kFaultNames{{
    {Fault::NoEntryReply, "no-entry-reply"},
    {Fault::WrongEntryReply, "wrong-entry-reply"},
    {Fault::EntryReplyWithoutNul, "entry-reply-without-nul"},
    {Fault::LateEntryReply, "late-entry-reply"},
    {Fault::NoInfoAnswer, "no-info-answer"},
    {Fault::InvalidRecord, "invalid-record"},
    {Fault::ShortRecord, "short-record"},
    {Fault::TruncatedRecord, "truncated-record"},
    {Fault::CutRecord, "cut-record"},
    {Fault::NoDoneToken, "no-done-token"},
    {Fault::SplitDoneToken, "split-done-token"},
    {Fault::NoiseBeforeToken, "noise-before-token"},
    {Fault::HangUp, "hang-up"},
    {Fault::ChecksumError, "checksum-error"},
    {Fault::SilentAfterUpload, "silent-after-upload"},
    {Fault::TruncatedDump, "truncated-dump"},
    {Fault::HugeDumpCount, "huge-dump-count"},
    {Fault::Babble, "babble"},
    {Fault::LingeringDump, "lingering-dump"},
    {Fault::KeepsUnfinishedUpload, "keeps-unfinished-upload"},
    {Fault::HangUpAtEntry, "hang-up-at-entry"},
    {Fault::HangUpInTransfer, "hang-up-in-transfer"},
}};

constexpr std::string_view kWrongEntryReply{"KV GPS-BT\0", 10};  // NUL included
constexpr std::string_view kNoise = "\r\nbusy...\r\n";
// What a GPS says once a second when it is not in its update mode.
constexpr std::string_view kPositionSentence =
    "$GPRMC,120000.00,A,2502.0000,N,12130.0000,E,0.0,0.0,121226,,,A*6C\r\n";
constexpr std::size_t kShortRecordBytes = 40;
constexpr auto kShortRecordGap = std::chrono::milliseconds(150);
constexpr auto kDrainBeforeHangUp = std::chrono::milliseconds(150);
constexpr std::size_t kSecondTextOffset = 40;
constexpr std::string_view kSecondText = "KV GPS+BT";
constexpr std::uint32_t kHugeDumpCount = 0x7FFFFFF0;
constexpr Byte kErasedFlash = 0xFF;
constexpr std::size_t kFlashCapacity = 4 * 1024 * 1024;
constexpr mode_t kFlashFileMode = 0666;  // narrowed by the user's umask
constexpr std::size_t kModeByte = 14;
// Paced transfers go in small pieces so that arrivals stay smooth.
constexpr std::size_t kPacedChunk = 16;
constexpr auto kIdlePoll = 20ms;
// While no program holds the port the terminal reports a hang-up at once, so
// the device looks again this often; short, so that an opening tool is
// answered as promptly as a real device answers.
constexpr auto kNoToolPoll = 2ms;
constexpr auto kLineClockSlack = 5ms;
// How long `count` bytes take on the wire at the line's rate.
Clock::duration lineTime(std::size_t count) {
  return std::chrono::nanoseconds(static_cast<long long>(count) * 1'000'000'000LL *
                                  kBitsPerByteOnLine / kLineBaudRate);
}

bool startsLike(const std::vector<Byte>& pending, ByteSpan token) {
  const std::size_t n = std::min(pending.size(), token.size());
  return std::equal(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n),
                    token.begin());
}

ByteSpan asBytes(std::string_view text) {
  return {reinterpret_cast<const Byte*>(text.data()), text.size()};
}

bool isOpcodeStart(Byte byte) {
  for (const Opcode op : {opcode::kBeginDatabaseUpload, opcode::kBeginWaveUpload,
                          opcode::kReadDeviceInfo, opcode::kDumpDatabaseFlash, opcode::kTestWave})
    if (op.first == byte) return true;
  return false;
}

// How the event log names a command.
std::string_view commandName(const Opcode& op) {
  if (op == opcode::kReadDeviceInfo) return "info";
  if (op == opcode::kTestWave) return "test-wave";
  if (op == opcode::kBeginDatabaseUpload) return "upload-db";
  if (op == opcode::kBeginWaveUpload) return "upload-wave";
  if (op == opcode::kDumpDatabaseFlash) return "dump";
  return "unknown command";
}

// A device's line is no terminal: nothing the device sends comes back to it
// as an echo or changed, whether the tool holds the port or not (the tool
// puts back the settings it found when it closes the port).
bool makeLineRaw(int master) {
  termios settings{};
  if (tcgetattr(master, &settings) != 0) return false;
  cfmakeraw(&settings);
  return tcsetattr(master, TCSANOW, &settings) == 0;
}

void putText(std::span<Byte> field, std::string_view text) {
  std::fill(field.begin(), field.end(), Byte{0});
  std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
}

}  // namespace

std::optional<Fault> faultFromName(std::string_view name) {
  for (const auto& [fault, faultText] : kFaultNames)
    if (faultText == name) return fault;
  return std::nullopt;
}

std::vector<std::string_view> faultNames() {
  std::vector<std::string_view> names;
  for (const auto& entry : kFaultNames) names.push_back(entry.second);
  return names;
}

// The master side of the pseudo-terminal during one session of the tool:
// bytes received wait in `pending` until the protocol consumes them.
class DeviceSimulator::Connection {
 public:
  using Status = LineStatus;

  Connection(DeviceSimulator& device, std::stop_token stop)
      : device_(device), stop_(std::move(stop)) {}

  std::vector<Byte>& pending() { return pending_; }
  // Whether the tool's bytes have reached the device on this connection.
  bool tookAny() const { return tookAny_; }

  void consume(std::size_t count) {
    device_.handledFromTool_ += count;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
  }

  // Waits up to `timeout` for more bytes from the tool.
  Status receive(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Whether the tool's bytes were already waiting: then the line has been
    // busy all along, and the line clock runs on however late this thread woke.
    bool lineWasIdle = false;
    while (true) {
      if (stop_.stop_requested()) return Status::Stopped;
      if (takeArrived()) return Status::Ok;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (!inFlight_.empty())
        left = std::min(left, std::chrono::ceil<std::chrono::milliseconds>(inFlight_.front().due -
                                                                           Clock::now()));
      pollfd watch{device_.master_, POLLIN, 0};
      if (poll(&watch, 1, 0) == 0) lineWasIdle = true;
      watch.revents = 0;
      const int ready = poll(&watch, 1, static_cast<int>(std::clamp(left, 0ms, kIdlePoll).count()));
      if (ready > 0 && (watch.revents & POLLIN)) {
        std::array<Byte, 4096> chunk;
        const std::size_t want = device_.options_.pacing ? kPacedChunk : chunk.size();
        const ssize_t count = ::read(device_.master_, chunk.data(), want);
        if (count > 0) {
          const ByteSpan got(chunk.data(), static_cast<std::size_t>(count));
          paceIncoming(got.size(), lineWasIdle);
          lineWasIdle = false;
          inFlight_.push_back({Clock::now() + device_.options_.readLag, {got.begin(), got.end()}});
          continue;
        }
        if (count < 0 && errno == EAGAIN) continue;
      }
      if (ready > 0) {
        // The tool closed its end. What it sent before still reaches the
        // device, and the line is watched meanwhile: it may open the port again.
        if (inFlight_.empty()) return Status::ToolGone;
        std::this_thread::sleep_for(
            std::min<Clock::duration>(kIdlePoll, inFlight_.front().due - Clock::now()));
      }
      if (Clock::now() >= deadline) return Status::Timeout;
    }
  }

  // Paced, each chunk leaves when the line has carried the one before; the
  // line's clock runs on from the bytes sent, not from when this thread woke,
  // so late wake-ups do not slow the line down.
  // With pauses, the device falls silent after every pauseEvery bytes, counted
  // over the whole connection, wherever that falls in a reply.
  Status send(ByteSpan bytes) {
    const bool pacing = device_.options_.pacing;
    const std::size_t pauseEvery = device_.options_.pauseEvery;
    const std::size_t chunkSize = pacing ? kPacedChunk : bytes.size();
    if (pacing) outgoingClock_ = std::max(outgoingClock_, Clock::now());
    for (std::size_t offset = 0; offset < bytes.size();) {
      std::size_t size = std::min(chunkSize, bytes.size() - offset);
      if (pauseEvery > 0) size = std::min(size, pauseEvery - sentSincePause_);
      const ByteSpan chunk = bytes.subspan(offset, size);
      if (pacing) std::this_thread::sleep_until(outgoingClock_);
      const Status status = writeAll(chunk);
      if (status != Status::Ok) return status;
      device_.record(false, chunk);
      offset += chunk.size();
      if (pacing) outgoingClock_ += lineTime(chunk.size());
      sentSincePause_ += chunk.size();
      if (pauseEvery > 0 && sentSincePause_ == pauseEvery) {
        sentSincePause_ = 0;
        if (pause(device_.options_.pauseLength) != Status::Ok) return Status::Stopped;
        outgoingClock_ = std::max(outgoingClock_, Clock::now());
      }
    }
    return Status::Ok;
  }

  Status send(std::string_view text) { return send(asBytes(text)); }
  Status send(const DeviceToken& token) { return send(token.bytes()); }

  Status pause(std::chrono::milliseconds duration) {
    const auto until = Clock::now() + duration;
    while (Clock::now() < until) {
      if (stop_.stop_requested()) return Status::Stopped;
      std::this_thread::sleep_for(std::min<Clock::duration>(kIdlePoll, until - Clock::now()));
    }
    return Status::Ok;
  }

 private:
  Status writeAll(ByteSpan bytes) {
    std::size_t offset = 0;
    while (offset < bytes.size()) {
      if (stop_.stop_requested()) return Status::Stopped;
      const ssize_t written =
          ::write(device_.master_, bytes.data() + offset, bytes.size() - offset);
      if (written > 0) {
        offset += static_cast<std::size_t>(written);
        continue;
      }
      if (written < 0 && errno != EAGAIN && errno != EINTR) return Status::ToolGone;
      pollfd watch{device_.master_, POLLOUT, 0};
      if (poll(&watch, 1, static_cast<int>(kIdlePoll.count())) > 0 &&
          (watch.revents & (POLLHUP | POLLERR)))
        return Status::ToolGone;
    }
    return Status::Ok;
  }

  // A radio link hands the tool's bytes on late: each piece reaches the
  // device the lag after the line carried it. The lag is a delay, not a
  // slower line: what arrives meanwhile follows at the line's rate.
  bool takeArrived() {
    const auto now = Clock::now();
    bool took = false;
    while (!inFlight_.empty() && inFlight_.front().due <= now) {
      const std::vector<Byte>& bytes = inFlight_.front().bytes;
      device_.record(true, bytes);
      pending_.insert(pending_.end(), bytes.begin(), bytes.end());
      inFlight_.pop_front();
      took = true;
    }
    tookAny_ = tookAny_ || took;
    return took;
  }

  // The line delivers no faster than its baud rate: after taking bytes, wait
  // as long as they took on the wire, so that the tool's writes back up. The
  // clock runs from the bytes the line carried, so a late wake-up costs the
  // line nothing; only a line that was idle starts afresh.
  void paceIncoming(std::size_t count, bool lineWasIdle) {
    if (!device_.options_.pacing) return;
    if (lineWasIdle) incomingClock_ = std::max(incomingClock_, Clock::now() - kLineClockSlack);
    incomingClock_ += lineTime(count);
    std::this_thread::sleep_until(incomingClock_);
  }

  DeviceSimulator& device_;
  std::stop_token stop_;
  std::vector<Byte> pending_;
  struct InFlight {
    Clock::time_point due;
    std::vector<Byte> bytes;
  };
  std::deque<InFlight> inFlight_;
  bool tookAny_ = false;
  Clock::time_point outgoingClock_ = Clock::now();
  Clock::time_point incomingClock_ = Clock::now();
  std::size_t sentSincePause_ = 0;
};

DeviceSimulator::DeviceSimulator(SimulatorOptions options) : options_(std::move(options)) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0) return;
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 || !ptsname(master_) ||
      !makeLineRaw(master_)) {
    ::close(master_);
    master_ = -1;
    return;
  }
  slavePath_ = ptsname(master_);
  if (!options_.flashFile.empty()) {
    InputFileStream flash(options_.flashFile);
    database_.assign(std::istreambuf_iterator<char>(flash), std::istreambuf_iterator<char>());
  }
}

DeviceSimulator::~DeviceSimulator() {
  hangUp();
}

void DeviceSimulator::hangUp() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

bool DeviceSimulator::linkAsComPort(const std::filesystem::path& folder, int comNumber) const {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path entry = folder / ("COM" + std::to_string(comNumber));
  std::filesystem::remove(entry, error);
  std::filesystem::create_symlink(slavePath_, entry, error);
  return !error;
}

bool DeviceSimulator::has(Fault fault) const {
  std::lock_guard lock(mutex_);
  return options_.faults.contains(fault);
}

void DeviceSimulator::setAnnouncedDumpCount(std::optional<std::uint32_t> count) {
  std::lock_guard lock(mutex_);
  options_.announcedDumpCount = count;
}

std::optional<std::uint32_t> DeviceSimulator::announcedDumpCount() const {
  std::lock_guard lock(mutex_);
  return options_.announcedDumpCount;
}

void DeviceSimulator::setCutRecord(SimulatorOptions::CutRecord cut) {
  std::lock_guard lock(mutex_);
  options_.cutRecord = std::move(cut);
}

SimulatorOptions::CutRecord DeviceSimulator::cutRecord() const {
  std::lock_guard lock(mutex_);
  return options_.cutRecord;
}

void DeviceSimulator::setFaults(std::set<Fault> faults) {
  std::lock_guard lock(mutex_);
  options_.faults = std::move(faults);
}

void DeviceSimulator::note(std::string_view event) {
  if (options_.eventLog.empty()) return;
  std::lock_guard lock(mutex_);
  std::ofstream(options_.eventLog, std::ios::app) << handledFromTool_ << ' ' << event << std::endl;
}

void DeviceSimulator::record(bool fromTool, ByteSpan bytes) {
  std::lock_guard lock(mutex_);
  if (transcript_.empty() || transcript_.back().fromTool != fromTool)
    transcript_.push_back({fromTool, {}});
  transcript_.back().bytes.insert(transcript_.back().bytes.end(), bytes.begin(), bytes.end());
}

std::vector<LineChunk> DeviceSimulator::transcript() const {
  std::lock_guard lock(mutex_);
  return transcript_;
}

std::vector<Byte> DeviceSimulator::bytesFromTool() const {
  std::vector<Byte> all;
  for (const LineChunk& chunk : transcript())
    if (chunk.fromTool) all.insert(all.end(), chunk.bytes.begin(), chunk.bytes.end());
  return all;
}

void DeviceSimulator::clearTranscript() {
  std::lock_guard lock(mutex_);
  transcript_.clear();
}

std::vector<Byte> DeviceSimulator::storedDatabase() const {
  std::lock_guard lock(mutex_);
  return database_;
}

bool DeviceSimulator::inUpdateMode() const {
  return inUpdateMode_;
}

void DeviceSimulator::setStoredDatabase(std::vector<Byte> database) {
  std::lock_guard lock(mutex_);
  database_ = std::move(database);
}

void DeviceSimulator::run(const std::stop_token& stop) {
  while (master_ >= 0) {
    Connection line(*this, stop);
    const LineStatus status = serveSession(line);
    if (status == LineStatus::Stopped) note(inUpdateMode_ ? "stopped in update mode" : "stopped");
    if (status == LineStatus::HungUp) note("hung up");
    if (status == LineStatus::Stopped || status == LineStatus::HungUp) return;
    // The tool closed its end, and all it sent has been taken; a part of a
    // token left waiting goes with the connection.
    if (line.tookAny()) {
      line.consume(line.pending().size());
      note("closed");
    }
    // Nobody holds the port any more: wait for the next session.
    std::this_thread::sleep_for(kNoToolPoll);
  }
}

// One opening of the port by the tool, until it closes it again. Update mode
// outlives it: a device that never got its exit token does not answer the
// next entry token, as a real one does not.
DeviceSimulator::LineStatus DeviceSimulator::serveSession(Connection& line) {
  const ByteSpan entry = token::kEntry.bytes();
  const ByteSpan exit = token::kExit.bytes();
  while (true) {
    LineStatus status = line.receive(kIdlePoll);
    if (status == LineStatus::Stopped || status == LineStatus::ToolGone) return status;
    std::vector<Byte>& pending = line.pending();
    while (!pending.empty()) {
      if (!inUpdateMode_ && startsLike(pending, entry)) {
        if (pending.size() < entry.size()) break;
        line.consume(entry.size());
        inUpdateMode_ = !has(Fault::NoEntryReply);
        if (inUpdateMode_) note("entry");
        status = answerEntry(line);
      } else if (inUpdateMode_ && startsLike(pending, exit)) {
        if (pending.size() < exit.size()) break;
        line.consume(exit.size());
        inUpdateMode_ = false;
        note("exit");
      } else if (inUpdateMode_ && isOpcodeStart(pending.front())) {
        if (pending.size() < CommandFrame::kSize) break;
        const CommandFrame frame = CommandFrame::decode(pending);
        line.consume(CommandFrame::kSize);
        status = serveCommand(line, frame);
      } else {
        line.consume(1);  // nothing the device understands
      }
      if (status != LineStatus::Ok && status != LineStatus::Timeout) return status;
    }
  }
}

DeviceSimulator::LineStatus DeviceSimulator::answerEntry(Connection& line) {
  if (has(Fault::NoEntryReply)) return LineStatus::Ok;
  if (has(Fault::HangUpAtEntry)) return hangUpNow(line);
  if (has(Fault::WrongEntryReply)) return line.send(kWrongEntryReply);
  if (has(Fault::EntryReplyWithoutNul)) return line.send(token::kEntryReply.text());
  if (has(Fault::LateEntryReply)) {
    const LineStatus status = line.send(token::kEntryReply);
    if (status != LineStatus::Ok) return status;
  }
  return line.send(token::kEntryReply);
}

// What went out before the hang-up reaches the tool first, as bytes already
// on the wire would; a hang-up discards what the terminal still buffers.
DeviceSimulator::LineStatus DeviceSimulator::hangUpNow(Connection& line) {
  line.pause(kDrainBeforeHangUp);
  hangUp();
  return LineStatus::HungUp;
}

DeviceSimulator::LineStatus DeviceSimulator::serveCommand(Connection& line,
                                                          const CommandFrame& frame) {
  note(commandName(frame.opcode));
  if (frame.opcode == opcode::kReadDeviceInfo) return sendInfo(line);
  if (frame.opcode == opcode::kTestWave) {
    if (has(Fault::HangUp)) return hangUpNow(line);
    const LineStatus status = line.pause(options_.waveTestDuration);
    return status == LineStatus::Ok ? sendDone(line) : status;
  }
  if (frame.opcode == opcode::kBeginDatabaseUpload || frame.opcode == opcode::kBeginWaveUpload)
    return receiveUpload(line, frame);
  if (frame.opcode == opcode::kDumpDatabaseFlash) return sendDump(line);
  return LineStatus::Ok;  // an unknown command is ignored
}

DeviceSimulator::LineStatus DeviceSimulator::sendInfo(Connection& line) {
  if (has(Fault::NoInfoAnswer)) return LineStatus::Ok;
  const DeviceIdentity& id = options_.identity;
  std::array<Byte, kDeviceInfoRecordSize> record{};
  record[1] = id.firmwareVersion;
  record[2] = id.hardwareVersion;
  record[3] = has(Fault::InvalidRecord) ? Byte{0xFF} : Byte{0};
  for (int i = 0; i < 4; ++i) record[4 + i] = static_cast<Byte>(id.serial >> (8 * i));
  putText(std::span(record).subspan(8, 32), id.identity);
  putText(std::span(record).subspan(kSecondTextOffset, 32), kSecondText);
  std::array<Byte, kDatabaseVersionRecordSize> version{};
  putText(version, id.databaseVersion);

  if (has(Fault::HangUp)) {
    line.send(ByteSpan(record).first(kShortRecordBytes));
    return hangUpNow(line);
  }
  LineStatus status;
  if (has(Fault::CutRecord)) {
    const SimulatorOptions::CutRecord cut = cutRecord();
    status = line.send(ByteSpan(record).first(std::min(cut.sent, record.size())));
    if (status == LineStatus::Ok) status = line.pause(cut.gap);
    if (cut.tail) return status == LineStatus::Ok ? line.send(*cut.tail) : status;
    // The rest of the answer follows the cut closely, and then the radio
    // module's own chatter: enough bytes to fill a whole record's length.
    if (status == LineStatus::Ok) status = line.send(version);
    if (status == LineStatus::Ok) status = sendDone(line);
    return status == LineStatus::Ok ? line.send(kPositionSentence) : status;
  }
  if (has(Fault::ShortRecord) || has(Fault::TruncatedRecord)) {
    status = line.send(ByteSpan(record).first(kShortRecordBytes));
    // Longer than a read window: a tool that reads the record once has it in part.
    if (status == LineStatus::Ok) status = line.pause(kShortRecordGap);
    if (status == LineStatus::Ok && has(Fault::ShortRecord))
      status = line.send(ByteSpan(record).subspan(kShortRecordBytes));
  } else {
    status = line.send(record);
  }
  if (status == LineStatus::Ok) status = line.send(version);
  return status == LineStatus::Ok ? sendDone(line) : status;
}

// A position sentence now and then, until the tool says something.
DeviceSimulator::LineStatus DeviceSimulator::babble(Connection& line) {
  while (true) {
    LineStatus status = line.send(kPositionSentence);
    if (status == LineStatus::Ok) status = line.receive(options_.babbleInterval);
    if (status != LineStatus::Timeout) return status;
  }
}

DeviceSimulator::LineStatus DeviceSimulator::sendDone(Connection& line) {
  if (has(Fault::NoDoneToken)) return LineStatus::Ok;
  if (has(Fault::Babble)) return babble(line);
  LineStatus status = LineStatus::Ok;
  if (has(Fault::NoiseBeforeToken)) {
    status = line.send(kNoise);
    if (status == LineStatus::Ok) status = line.pause(options_.burstGap);
  }
  const ByteSpan done = token::kDone.bytes();
  if (status != LineStatus::Ok) return status;
  if (!has(Fault::SplitDoneToken)) return line.send(done);
  constexpr std::size_t kFirstPart = 8;
  status = line.send(done.first(kFirstPart));
  if (status == LineStatus::Ok) status = line.pause(options_.burstGap);
  return status == LineStatus::Ok ? line.send(done.subspan(kFirstPart)) : status;
}

// The flash file is written as it would be flashed; a device whose flash
// fails keeps what it has in memory all the same.
void DeviceSimulator::keepInFlashFile(const std::vector<Byte>& image) const {
  const int fd =
      ::open(options_.flashFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFlashFileMode);
  if (fd < 0) return;
  for (std::size_t offset = 0; offset < image.size();) {
    const ssize_t written = ::write(fd, image.data() + offset, image.size() - offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    offset += static_cast<std::size_t>(written);
  }
  ::close(fd);
}

// Takes the announced number of bytes as they come, keeps them as the flash
// would, and gives its verdict on the checksum.
DeviceSimulator::LineStatus DeviceSimulator::receiveUpload(Connection& line,
                                                           const CommandFrame& frame) {
  const bool database = frame.opcode == opcode::kBeginDatabaseUpload;
  const std::size_t length = frame.argument;
  const std::size_t hangUpAt = hangsUpInTransfer() ? length / 2 : length + 1;
  std::vector<Byte> image;
  image.reserve(std::min<std::size_t>(length, kFlashCapacity));
  Byte checksum = 0;
  std::size_t received = 0;
  while (received < length) {
    std::vector<Byte>& pending = line.pending();
    const std::size_t take = std::min(pending.size(), length - received);
    for (std::size_t i = 0; i < take; ++i) {
      checksum ^= pending[i];
      if (image.size() < kFlashCapacity) image.push_back(pending[i]);
    }
    line.consume(take);
    received += take;
    if (received >= hangUpAt) return hangUpNow(line);
    if (received == length) break;
    const LineStatus status = line.receive(kIdlePoll);
    if (status == LineStatus::ToolGone && has(Fault::KeepsUnfinishedUpload)) {
      std::this_thread::sleep_for(kNoToolPoll);
      continue;
    }
    if (status == LineStatus::Stopped || status == LineStatus::ToolGone) {
      // A transfer the tool gave up: the device drops it and leaves update mode.
      inUpdateMode_ = false;
      note("dropped " + std::to_string(received) + " of " + std::to_string(length));
      return status;
    }
  }

  {
    std::lock_guard lock(mutex_);
    (database ? database_ : waveImage_) = image;
  }
  note("stored " + std::to_string(image.size()));
  if (database && !options_.flashFile.empty()) keepInFlashFile(image);

  if (has(Fault::SilentAfterUpload)) return LineStatus::Ok;
  if (has(Fault::Babble)) return babble(line);
  const bool intact = checksum == frame.checksum && !has(Fault::ChecksumError);
  const LineStatus status = line.send(intact ? token::kChecksumGood : token::kChecksumBad);
  return status == LineStatus::Ok ? sendDone(line) : status;
}

// The stored database goes back as a header naming the record count N and
// the mode byte, then N + 2 records of 16 bytes: record 0 is the stored
// header block, the others the stored blocks in order.
DeviceSimulator::LineStatus DeviceSimulator::sendDump(Connection& line) {
  const std::vector<Byte> stored = storedDatabase();
  const std::size_t records = (stored.size() + kDumpRecordSize - 1) / kDumpRecordSize;
  // The header block and the stored blocks after it make N + 2 records.
  std::uint32_t count = static_cast<std::uint32_t>(records - 2);
  if (has(Fault::HugeDumpCount)) count = kHugeDumpCount;
  if (const auto announced = announcedDumpCount()) count = *announced;
  std::array<Byte, kDumpRecordSize> header{};
  for (int i = 0; i < 4; ++i)
    header[static_cast<std::size_t>(i)] = static_cast<Byte>(count >> (8 * i));
  if (stored.size() > kModeByte) header[kModeByte] = stored[kModeByte];
  // Header and records go out as one stream, as the flash is read.
  std::vector<Byte> stream(header.begin(), header.end());
  const std::size_t sent = has(Fault::TruncatedDump) || hangsUpInTransfer() ? records / 2 : records;
  for (std::size_t r = 0; r < sent; ++r) {
    std::array<Byte, kDumpRecordSize> record;
    record.fill(kErasedFlash);
    const std::size_t start = r * kDumpRecordSize;
    std::copy_n(stored.begin() + static_cast<std::ptrdiff_t>(start),
                std::min(kDumpRecordSize, stored.size() - start), record.begin());
    stream.insert(stream.end(), record.begin(), record.end());
  }
  // A truncated dump breaks off inside a record: one byte of the next.
  if (has(Fault::TruncatedDump) && sent < records) stream.push_back(kErasedFlash);
  if (has(Fault::LingeringDump)) return sendLingeringDump(line, stream);
  const LineStatus status = line.send(stream);
  if (status == LineStatus::Ok && hangsUpInTransfer()) return hangUpNow(line);
  return status;
}

// Records go out one at a time at the line's pace, and the tool's bytes are
// looked at between them. Once its exit token is there, the device goes on
// for a while, whether anyone listens or not, as one whose records are still
// on their way over a radio link does; only then does it read the token.
DeviceSimulator::LineStatus DeviceSimulator::sendLingeringDump(Connection& line, ByteSpan stream) {
  const ByteSpan exit = token::kExit.bytes();
  std::optional<Clock::time_point> lingerEnd;
  auto lineClock = Clock::now();
  for (std::size_t offset = 0;; offset += kDumpRecordSize) {
    if (!lingerEnd) {
      if (offset >= stream.size()) return LineStatus::Ok;  // no exit token came
      const std::vector<Byte>& pending = line.pending();
      if (std::search(pending.begin(), pending.end(), exit.begin(), exit.end()) != pending.end())
        lingerEnd = Clock::now() + options_.lingerAfterExit;
    }
    if (lingerEnd && Clock::now() >= *lingerEnd) break;
    // Past its end the dump starts over: a device lingers as long as it likes.
    const LineStatus sent = line.send(stream.subspan(offset % stream.size(), kDumpRecordSize));
    lineClock += lineTime(kDumpRecordSize);
    std::this_thread::sleep_until(lineClock);
    const LineStatus received = line.receive(0ms);
    if (sent == LineStatus::Stopped || received == LineStatus::Stopped) return LineStatus::Stopped;
  }
  std::vector<Byte>& pending = line.pending();
  const auto exitAt = std::search(pending.begin(), pending.end(), exit.begin(), exit.end());
  line.consume(static_cast<std::size_t>(exitAt - pending.begin()) + exit.size());
  inUpdateMode_ = false;
  return LineStatus::Ok;
}

}  // namespace kv::sim
