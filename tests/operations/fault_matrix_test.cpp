// Every command against every way the device or the port can fail it: the
// message the user sees, the exit token, the port closed afterwards, no
// success text, what Dump.txt and the device's flash hold, and an end in time.
#include <gtest/gtest.h>

#include <fstream>

#include "image/image_loader.h"
#include "support/device_fixture.h"
#include "text/messages.h"

namespace kv::test {
namespace {

using namespace std::chrono_literals;
using sim::Fault;

// How a row makes its command fail: a fault armed in the simulated device, the port already opened
// by a second link in this process, or the port's path deleted before the command runs.
enum class Setup { DeviceFault, PortHeld, PortMissing };
// Judged at the end of the test by comparing the device's stored database with previousFlash_:
// Kept needs them equal, Replaced needs them different.
enum class Flash { Kept, Replaced };  // the device's stored database afterwards

// The largest std::size_t, returned by dumpLines() when Dump.txt cannot be opened; as a row's
// default it means no Dump.txt may exist after the command.
constexpr std::size_t kNoDumpFile = static_cast<std::size_t>(-1);
// Each block is 16 bytes, so both the database file and the device's earlier flash are 20 × 16 =
// 320 bytes.
constexpr std::size_t kDatabaseBlocks = 20;
// Far above every silence limit of the fixture: a command still running then has hung.
constexpr auto kHangGuard = 5s;

// A shown text equal to any of these, appearing after a failure, counts as claiming success; the
// test matches whole texts, not substrings.
const std::vector<std::string> kSuccessTexts = {
    std::string(text::kTestWaveOver), std::string(text::kDatabaseUpdated),
    std::string(text::kWavesUpdated), std::string(text::kDumpDone)};

// One command under one failure, built by aggregate initialisation in field order; rows that stop
// before dumpLines take the two defaults.
struct MatrixRow {
  const char* name;
  Command command;
  Setup setup;
  Fault fault;  // with Setup::DeviceFault
  // What run() must return; a few faults, such as a split done token, still end in success.
  bool succeeds;
  std::string message;  // plain or owned box; empty when none
  // Whether the bytes on the wire end with the exit token; false where the device hung up or the
  // port never opened.
  bool exitTokenSent;
  std::size_t dumpLines = kNoDumpFile;
  Flash flash = Flash::Kept;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const MatrixRow& c, std::ostream* out) {
  *out << c.name;
}

// Each case starts with the database and wave files on disk, the port opened once without faults,
// and the device's flash preset.
class FaultMatrixTest : public DeviceFixture, public ::testing::WithParamInterface<MatrixRow> {
 protected:
  // The order matters: the files exist before the open, and faults are armed only later in the
  // test body, so this open must succeed. The wire and the text count are taken last, so the
  // checks see only the command under test.
  void SetUp() override {
    // 0x3C differs from the 0xA5 of the preset flash, so an uploaded image always makes the stored
    // database compare unequal.
    writeFile(kDatabaseFileName, std::vector<Byte>(kDatabaseBlocks * 16, 0x3C));
    // Every wave file the commands may read gets 40 bytes of 0x11.
    for (const std::string_view wave : kWaveFileNames) writeFile(wave, std::vector<Byte>(40, 0x11));
    // An ASSERT in SetUp ends the case before its body if this open fails.
    ASSERT_TRUE(run(Command::OpenComPort));
    previousFlash_ = std::vector<Byte>(kDatabaseBlocks * 16, 0xA5);
    sim.device().setStoredDatabase(previousFlash_);
    // Drops the bytes of SetUp's open, so the exit-token check looks at the command's own traffic.
    wire.clear();
    // Texts shown so far belong to SetUp; the success-text scan starts after them.
    textsBefore_ = user.texts().size();
  }

  // Writes, and truncates, a file in the fixture's folder in binary mode, so the bytes land
  // unchanged.
  void writeFile(std::string_view name, const std::vector<Byte>& bytes) {
    std::ofstream(files.path() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  // Plain messages come first, then the owned boxes' texts, so one expected message matches
  // whichever kind was shown.
  std::vector<std::string> messagesShown() const {
    std::vector<std::string> all = user.messages();
    for (const OwnedMessage& owned : user.ownedMessages()) all.push_back(owned.text);
    return all;
  }

  // Counts lines as std::getline sees them, so a last line without a newline still counts; a
  // missing file gives kNoDumpFile.
  std::size_t dumpLines() const {
    std::ifstream dump(files.path() / text::kDumpFileName, std::ios::binary);
    if (!dump) return kNoDumpFile;
    std::size_t lines = 0;
    for (std::string lineText; std::getline(dump, lineText);) ++lines;
    return lines;
  }

  std::vector<Byte> previousFlash_;
  std::size_t textsBefore_ = 0;
};

TEST_P(FaultMatrixTest, FailureIsReportedOnceAndLeavesEverythingInOrder) {
  const MatrixRow& row = GetParam();
  // Declared outside the switch so that, for PortHeld, it keeps the port open while the command
  // runs; it closes when the test ends.
  PosixSerialLink holder;
  switch (row.setup) {
    case Setup::DeviceFault:
      sim.device().setFaults({row.fault});
      break;
    case Setup::PortHeld:
      ASSERT_TRUE(holder.open(sim.port()));
      break;
    case Setup::PortMissing:
      std::filesystem::remove(sim.portPath());
      break;
  }

  // Timing the run catches a hang that would otherwise still end in the expected result.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run(row.command), row.succeeds);
  EXPECT_LT(std::chrono::steady_clock::now() - started, kHangGuard);

  // An empty row message means no message of either kind may appear.
  const std::vector<std::string> expectedMessages =
      row.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.message};
  EXPECT_EQ(messagesShown(), expectedMessages);

  EXPECT_EQ(endsWithExitToken(wire.sent()), row.exitTokenSent);
  // Held and missing ports never open, so not even an exit token may be written.
  if (row.setup != Setup::DeviceFault) {
    EXPECT_TRUE(wire.sent().empty()) << "nothing goes to a port that did not open";
  }
  // The port must be closed after every row, whether the command succeeded or failed.
  EXPECT_FALSE(line.link->isOpen());

  const auto& texts = user.texts();
  // Skips the texts counted in SetUp and checks only those the command showed.
  for (auto shown = texts.begin() + static_cast<std::ptrdiff_t>(textsBefore_); shown != texts.end();
       ++shown) {
    const bool isSuccess =
        std::find(kSuccessTexts.begin(), kSuccessTexts.end(), shown->text) != kSuccessTexts.end();
    // This fails only when a success text appears in a row that expects failure; successful rows
    // may show any text.
    EXPECT_EQ(isSuccess && !row.succeeds, false) << "success text after a failure: " << shown->text;
  }
  // For example, DumpTruncated and DumpHangUpInRecords both expect Dump.txt to hold the 10 lines
  // that arrived.
  EXPECT_EQ(dumpLines(), row.dumpLines);
  // For example, DatabaseChecksumError expects Replaced: the device keeps the 320 bytes of 0x3C it
  // received, even though it rejects them.
  EXPECT_EQ(sim.device().storedDatabase() == previousFlash_, row.flash == Flash::Kept);
}

// Casts both counts to std::int64_t for text::dumpIncomplete. The truncated-dump row uses
// incomplete(10, 20): 10 records arrived out of the 20 blocks.
std::string incomplete(std::size_t received, std::size_t expected) {
  return text::dumpIncomplete(static_cast<std::int64_t>(received),
                              static_cast<std::int64_t>(expected));
}

// The expected messages are built once as std::string, so rows can hold them and messagesShown()
// compares them as whole texts.
const std::string kNoUpdateMode(text::kNoUpdateMode);
const std::string kSilent(text::kDeviceSilent);
const std::string kGone(text::kDeviceGone);
const std::string kChecksum(text::kChecksumError);
const std::string kNoInfo(text::kNoValidDeviceInfo);
// The held-port and missing-port messages are built from the simulated device's COM number.
const std::string kHeld = heldByThisProcess(SimulatedDevice::kComNumber);
const std::string kMissing = noSuchPort(SimulatedDevice::kComNumber);
using C = Command;
using S = Setup;
using F = Fault;

// The name generator returns each row's name, so the names must be unique and usable as test-name
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Rows, FaultMatrixTest,
    ::testing::Values(
        // Open COM Port. Invalid or incomplete records pass without a message.
        MatrixRow{"OpenNoEntryReply", C::OpenComPort, S::DeviceFault, F::NoEntryReply, false,
                  kNoUpdateMode, true},
        MatrixRow{"OpenWrongEntryReply", C::OpenComPort, S::DeviceFault, F::WrongEntryReply, false,
                  kNoUpdateMode, true},
        MatrixRow{"OpenReplyWithoutNul", C::OpenComPort, S::DeviceFault, F::EntryReplyWithoutNul,
                  false, kNoUpdateMode, true},
        MatrixRow{"OpenInvalidRecord", C::OpenComPort, S::DeviceFault, F::InvalidRecord, true, "",
                  true},
        MatrixRow{"OpenShortRecord", C::OpenComPort, S::DeviceFault, F::ShortRecord, true, "",
                  true},
        MatrixRow{"OpenNoDoneToken", C::OpenComPort, S::DeviceFault, F::NoDoneToken, false, kSilent,
                  true},
        // A token split by a pause is still the token.
        MatrixRow{"OpenSplitDoneToken", C::OpenComPort, S::DeviceFault, F::SplitDoneToken, true, "",
                  true},
        MatrixRow{"OpenNoiseBeforeToken", C::OpenComPort, S::DeviceFault, F::NoiseBeforeToken, true,
                  "", true},
        MatrixRow{"OpenHangUp", C::OpenComPort, S::DeviceFault, F::HangUp, false, kGone, false},
        MatrixRow{"OpenHangUpAtEntry", C::OpenComPort, S::DeviceFault, F::HangUpAtEntry, false,
                  kGone, false},
        MatrixRow{"OpenPortHeld", C::OpenComPort, S::PortHeld, {}, false, kHeld, false},
        MatrixRow{"OpenPortMissing", C::OpenComPort, S::PortMissing, {}, false, kMissing, false},
        // Test wave.
        MatrixRow{"TestWaveNoEntryReply", C::TestWave, S::DeviceFault, F::NoEntryReply, false,
                  kNoUpdateMode, true},
        MatrixRow{"TestWaveNoDoneToken", C::TestWave, S::DeviceFault, F::NoDoneToken, false,
                  kSilent, true},
        MatrixRow{"TestWaveSplitDoneToken", C::TestWave, S::DeviceFault, F::SplitDoneToken, true,
                  "", true},
        MatrixRow{"TestWaveNoiseBeforeToken", C::TestWave, S::DeviceFault, F::NoiseBeforeToken,
                  true, "", true},
        MatrixRow{"TestWaveHangUp", C::TestWave, S::DeviceFault, F::HangUp, false, kGone, false},
        // Database update: the device keeps what it received, whatever its verdict.
        // Its record comes first: without a valid one nothing of the image is sent.
        MatrixRow{"DatabaseNoEntryReply", C::UpdateDatabase, S::DeviceFault, F::NoEntryReply, false,
                  kNoUpdateMode, true},
        MatrixRow{"DatabaseInvalidRecord", C::UpdateDatabase, S::DeviceFault, F::InvalidRecord,
                  false, kNoInfo, true},
        MatrixRow{"DatabaseChecksumError", C::UpdateDatabase, S::DeviceFault, F::ChecksumError,
                  false, kChecksum, true, kNoDumpFile, Flash::Replaced},
        MatrixRow{"DatabaseSilentAfterUpload", C::UpdateDatabase, S::DeviceFault,
                  F::SilentAfterUpload, false, kSilent, true, kNoDumpFile, Flash::Replaced},
        MatrixRow{"DatabaseNoDoneToken", C::UpdateDatabase, S::DeviceFault, F::NoDoneToken, false,
                  kSilent, true},
        MatrixRow{"DatabaseSplitDoneToken", C::UpdateDatabase, S::DeviceFault, F::SplitDoneToken,
                  true, "", true, kNoDumpFile, Flash::Replaced},
        MatrixRow{"DatabaseHangUpAtRecord", C::UpdateDatabase, S::DeviceFault, F::HangUp, false,
                  kGone, false},
        MatrixRow{"DatabaseHangUpInImage", C::UpdateDatabase, S::DeviceFault, F::HangUpInTransfer,
                  false, kGone, false},
        MatrixRow{"DatabasePortHeld", C::UpdateDatabase, S::PortHeld, {}, false, kHeld, false},
        // Wave update.
        MatrixRow{"WaveChecksumError", C::UpdateWave, S::DeviceFault, F::ChecksumError, false,
                  kChecksum, true},
        MatrixRow{"WaveSilentAfterUpload", C::UpdateWave, S::DeviceFault, F::SilentAfterUpload,
                  false, kSilent, true},
        MatrixRow{"WaveHangUp", C::UpdateWave, S::DeviceFault, F::HangUp, false, kGone, false},
        // Dump: whatever arrived is in Dump.txt, and a short dump is never called a success.
        MatrixRow{"DumpNoEntryReply", C::DumpDatabase, S::DeviceFault, F::NoEntryReply, false,
                  kNoUpdateMode, true},
        MatrixRow{"DumpInvalidRecord", C::DumpDatabase, S::DeviceFault, F::InvalidRecord, false,
                  kNoInfo, true},
        MatrixRow{"DumpNoInfoAnswer", C::DumpDatabase, S::DeviceFault, F::NoInfoAnswer, false,
                  kSilent, true},
        MatrixRow{"DumpTruncated", C::DumpDatabase, S::DeviceFault, F::TruncatedDump, false,
                  incomplete(10, 20), true, 10},
        MatrixRow{"DumpHugeCount", C::DumpDatabase, S::DeviceFault, F::HugeDumpCount, false,
                  "Dump flash data header not valid,2147483632 records are more than any "
                  "database holds ... ",
                  true},
        MatrixRow{"DumpHangUpAtRecord", C::DumpDatabase, S::DeviceFault, F::HangUp, false, kGone,
                  false},
        MatrixRow{"DumpHangUpInRecords", C::DumpDatabase, S::DeviceFault, F::HangUpInTransfer,
                  false, kGone, false, 10},
        MatrixRow{"DumpPortMissing", C::DumpDatabase, S::PortMissing, {}, false, kMissing, false}),
    [](const ::testing::TestParamInfo<MatrixRow>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kv::test
