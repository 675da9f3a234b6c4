// Runs one command against a device whose every reply comes from the input.
//
// Input: a command byte, a fault byte, then the device's replies in the
// ScriptedLink form (length byte, then the reply's bytes). Fault byte:
//   bits 0-3  number of the write that fails (0: none)
//   bit 4     that failure is a hang-up
//   bit 5     the line hangs up once the replies are used up
//   bit 6     the dump bears 1 ms of silence instead of none, so a lone
//             missing record does not end it
//   bit 7     a folder stands where Dump.txt goes, so it cannot be created
// Every command must end, close the port, and leave a Dump.txt of whole lines;
// its outcome says the device left update mode only when the exit token was
// the last thing written.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "image/image_loader.h"
#include "operations/commands.h"
#include "operations/dump_format.h"
#include "operations/dump_verify.h"
#include "scripted_link.h"
#include "text/messages.h"

namespace {

using namespace kv;
using std::chrono::milliseconds;

constexpr std::size_t kDumpLineBytes = kDumpLineLength + kDumpLineEnd.size();
constexpr std::size_t kShownFieldWidth = 5;   // "0xHH "
constexpr std::size_t kHiddenFieldWidth = 6;  // "0xxx  "
// Small inputs, so that an upload is a handful of blocks and the fault byte
// can reach every write of it.
constexpr std::size_t kDatabaseFileSize = 200;
constexpr std::size_t kWaveFileSize = 3;
constexpr std::size_t kCommandCount = 5;

constexpr Byte kFailingWriteBits = 0x0F;
constexpr Byte kHangUpOnFailureBit = 0x10;
constexpr Byte kHangUpWhenDoneBit = 0x20;
constexpr Byte kTolerantDumpBit = 0x40;
constexpr Byte kDumpBlockedBit = 0x80;

// What the command shows goes nowhere; its transfers are counted.
class CountingProgress final : public SessionEvents {
 public:
  void show(Shown, std::string_view) override {}
  void transferStarted(std::size_t) override { ++started; }
  void transferAdvanced(std::size_t done) override {
    fuzz::require(done >= lastDone, "progress never goes back");
    lastDone = done;
  }
  void transferEnded() override { ++ended; }

  unsigned started = 0;
  unsigned ended = 0;
  std::size_t lastDone = 0;
};

// A device line and the command inputs as a front end holds them, with the
// input files in a scratch folder.
struct Rig {
  Rig()
      : line(std::make_unique<fuzz::ScriptedLink>()),
        link(static_cast<fuzz::ScriptedLink&>(*line.link)) {
    inputs.folder = scratch.path();
    // A silent device ends a command at once instead of after the real limits.
    line.limits.session.replyGap = milliseconds(0);
    // No overall bound: every script ends in silence.
    line.limits.session.reply = {milliseconds(0), std::chrono::hours(1)};
    line.limits.session.waveTest = line.limits.session.reply;
    line.limits.session.entryReply = line.limits.session.reply;
    line.limits.session.settle = line.limits.session.reply;

    std::vector<Byte> database(kDatabaseFileSize);
    for (std::size_t i = 0; i < database.size(); ++i) database[i] = static_cast<Byte>(i * 7);
    database[kModeByteOffset] = 0;  // serial-keyed
    fuzz::writeFile(scratch.path() / kDatabaseFileName, database);
    databaseBlocks = (database.size() + kUploadBlockSize - 1) / kUploadBlockSize;

    for (std::size_t w = 0; w < kWaveFileNames.size(); ++w) {
      const std::vector<Byte> wave(kWaveFileSize, static_cast<Byte>(w));
      fuzz::writeFile(scratch.path() / kWaveFileNames[w], wave);
    }
    waveBlocks = (kWaveFileNames.size() * kWaveFileSize + kUploadBlockSize - 1) / kUploadBlockSize;
  }

  fuzz::ScratchFolder scratch;
  CountingProgress progress;
  DeviceLine line;
  CommandInputs inputs;
  fuzz::ScriptedLink& link;
  // The scripted line opens whatever it is given.
  const PortName port{"COM1", "COM1"};
  std::size_t databaseBlocks = 0;
  std::size_t waveBlocks = 0;
};

// The value of one upper-case hexadecimal digit; -1 for anything else.
int hexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// The shown bytes of one written line (hidden ones zero); the line must then
// be exactly what the formatter makes of them.
std::array<Byte, kScrambleBlockSize> shownBytesOf(std::string_view line) {
  std::array<Byte, kScrambleBlockSize> block{};
  std::size_t offset = 0;
  for (std::size_t j = 0; j < kScrambleBlockSize; ++j) {
    if (!isShownDumpPosition(j)) {
      offset += kHiddenFieldWidth;
      continue;
    }
    const int high = hexValue(line[offset + 2]);
    const int low = hexValue(line[offset + 3]);
    fuzz::require(high >= 0 && low >= 0, "a shown byte is written in hexadecimal");
    block[j] = static_cast<Byte>(high << 4 | low);
    offset += kShownFieldWidth;
  }
  fuzz::require(formatDumpLine(block) == line, "a line has the dump's shape");
  return block;
}

void checkDumpFile(const std::filesystem::path& dumpFile, const CountingProgress& progress) {
  const std::string text = fuzz::readFile(dumpFile);
  fuzz::require(text.size() % kDumpLineBytes == 0, "Dump.txt holds whole lines");
  const std::size_t lines = text.size() / kDumpLineBytes;
  fuzz::require(lines == progress.lastDone, "one line per record received");

  // Every line must read back as the bytes it shows.
  std::vector<Byte> shown;
  for (std::size_t i = 0; i < lines; ++i) {
    const auto block =
        shownBytesOf(std::string_view(text).substr(i * kDumpLineBytes, kDumpLineBytes));
    shown.insert(shown.end(), block.begin(), block.end());
  }
  const auto comparison = compareDumpWithDatabase(shown, dumpFile, ScrambleKeys{});
  fuzz::require(comparison && comparison->blocks == lines && comparison->allMatch(),
                "Dump.txt matches the bytes it shows");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Rig rig;
  fuzz::InputReader input({data, size});
  const auto command = static_cast<Command>(input.byte() % kCommandCount);
  const Byte faults = input.byte();

  rig.link.load(input.rest(), {.failingWrite = static_cast<unsigned>(faults & kFailingWriteBits),
                               .hangUpOnFailure = (faults & kHangUpOnFailureBit) != 0,
                               .hangUpWhenDone = (faults & kHangUpWhenDoneBit) != 0});
  rig.line.limits.dumpSilence = milliseconds((faults & kTolerantDumpBit) != 0 ? 1 : 0);
  // Each input starts from the state of a fresh process.
  rig.line.buffer.fill(0);
  rig.progress = {};
  const std::filesystem::path dumpFile = rig.scratch.path() / text::kDumpFileName;
  std::filesystem::remove_all(dumpFile);
  const bool dumpBlocked = (faults & kDumpBlockedBit) != 0;
  if (dumpBlocked) std::filesystem::create_directory(dumpFile);

  const CommandRequest request{command, rig.port, std::nullopt, false};
  const CommandOutcome outcome = runCommand(rig.line, rig.inputs, request, rig.progress);
  const bool succeeded = outcome.succeeded();

  fuzz::require(!rig.link.isOpen(), "the port is closed after every command");
  fuzz::require(!rig.link.usedWhileClosed(), "no read or write on a closed port");
  fuzz::require(rig.link.opens() <= 1, "one session per command");
  fuzz::require(rig.progress.started <= 1 && rig.progress.started == rig.progress.ended,
                "a started transfer is ended once");
  fuzz::require(
      (outcome.left == DeviceLeft::OutOfUpdateMode) == rig.link.lastWriteWasExitToken(),
      "the device is said to have left update mode exactly when the exit token went last");
  if (outcome.device) {
    const DeviceKeys& keys = outcome.device->keys;
    fuzz::require(keys.identity.size() <= DeviceKeys::kMaxIdentityLength &&
                      keys.identity.find('\0') == std::string::npos,
                  "the identity key is bounded text");
  }

  switch (command) {
    case Command::DumpDatabase:
      fuzz::require(!succeeded || outcome.device.has_value(),
                    "a dump decodes with the record its own session read");
      if (dumpBlocked)
        fuzz::require(!succeeded, "a dump that cannot create Dump.txt fails");
      else if (std::filesystem::exists(dumpFile))
        checkDumpFile(dumpFile, rig.progress);
      else
        fuzz::require(!succeeded, "a successful dump wrote Dump.txt");
      break;
    case Command::UpdateDatabase:
    case Command::UpdateWave:
      fuzz::require(!succeeded || command == Command::UpdateWave || outcome.device.has_value(),
                    "a database is scrambled with the record its own session read");
      if (succeeded) {
        const std::size_t blocks =
            command == Command::UpdateDatabase ? rig.databaseBlocks : rig.waveBlocks;
        fuzz::require(rig.progress.lastDone == blocks,
                      "a successful upload sent every block");
      }
      break;
    case Command::OpenComPort:
    case Command::TestWave:
      break;
  }
  return 0;
}
