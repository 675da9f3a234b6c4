// Database and wave uploads end to end against the simulated device: the
// bytes on the line, the status texts in order, the device's verdict.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <numeric>
#include <random>
#include <set>
#include <thread>
#include <utility>

#include "image/database_scrambler.h"
#include "image/image_loader.h"
#include "support/device_fixture.h"
#include "text/messages.h"

namespace kv::test {
namespace {

using sim::Fault;

std::vector<Byte> randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<Byte> bytes(size);
  for (Byte& b : bytes) b = static_cast<Byte>(random());
  return bytes;
}

Byte xorOf(ByteSpan bytes) {
  return std::accumulate(bytes.begin(), bytes.end(), Byte{0}, std::bit_xor<>());
}

// The folder's database file as a device with `keys` must receive it.
std::vector<Byte> scrambledWith(const DeviceKeys& keys, const std::filesystem::path& folder) {
  UpdateImage image;
  EXPECT_TRUE(loadDatabaseImage(image, folder).ok);
  scrambleDatabaseImage(image, keys);
  return {image.contents().begin(), image.contents().end()};
}

class UploadTest : public DeviceFixture {
 protected:
  using DeviceFixture::DeviceFixture;
  void writeFile(std::string_view name, const std::vector<Byte>& bytes) {
    std::ofstream(files.path() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // Opens the port first, as a user does, then forgets that session.
  void openFirst() {
    ASSERT_TRUE(run(Command::OpenComPort));
    ASSERT_TRUE(last.device);
    wire.clear();
  }
  std::vector<std::string> statusTexts() const { return user.textsOf(Shown::Status); }
  // The image as the device must receive it: the file scrambled with the
  // keys of the device the fixture serves.
  std::vector<Byte> scrambledImage(const std::vector<Byte>& file) {
    writeFile(kDatabaseFileName, file);
    return scrambledWith(simulatedKeys(), files.path());
  }
  static DeviceKeys simulatedKeys() {
    const sim::DeviceIdentity identity;
    return {identity.serial, identity.identity};
  }
};

struct SizeCase {
  std::size_t size;
  std::vector<std::string> pageTexts;  // status texts between "COM opened ...." and success
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SizeCase& c, std::ostream* out) {
  *out << c.size << " bytes";
}

class UploadSizeTest : public UploadTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(UploadSizeTest, SendsFrameThenBlocksAndCountsPages) {
  const SizeCase& c = GetParam();
  openFirst();
  const std::vector<Byte> file = randomBytes(c.size, static_cast<unsigned>(c.size));
  const std::vector<Byte> image = scrambledImage(file);
  const std::size_t textsBefore = statusTexts().size();

  ASSERT_TRUE(run(Command::UpdateDatabase));

  const Byte checksum = xorOf(image);
  // The device's own record first: its keys scramble the image.
  EXPECT_EQ(wire.sent(),
            lineBytes({token::kEntry.bytes(), frameBytes(opcode::kReadDeviceInfo),
                       frameBytes(opcode::kBeginDatabaseUpload, static_cast<std::uint32_t>(c.size),
                                  checksum),
                       image, frameBytes(opcode::kReadDeviceInfo), token::kExit.bytes()}));
  EXPECT_EQ(sim.device().storedDatabase(), image);
  EXPECT_EQ(user.shownNow(Shown::DataSize), std::to_string(c.size));

  const auto status = statusTexts();
  std::vector<std::string> expected{"COM opened ...."};
  expected.insert(expected.end(), c.pageTexts.begin(), c.pageTexts.end());
  expected.push_back("Camera DataBase file update successful");
  EXPECT_EQ(std::vector<std::string>(status.begin() + static_cast<std::ptrdiff_t>(textsBefore),
                                     status.end()),
            expected);
  EXPECT_TRUE(user.messages().empty());
}

const std::string kErase(text::kEraseFlash);

INSTANTIATE_TEST_SUITE_P(
    Sizes, UploadSizeTest,
    ::testing::Values(SizeCase{17, {}}, SizeCase{100, {kErase}}, SizeCase{128, {kErase, kErase}},
                      SizeCase{129, {kErase, kErase}}, SizeCase{200, {kErase, kErase, "2 page"}},
                      SizeCase{64 * 5 + 3, {kErase, kErase, "2 page", "3 page", "4 page"}}),
    [](const ::testing::TestParamInfo<SizeCase>& param) {
      return "Bytes" + std::to_string(param.param.size);
    });

TEST_F(UploadTest, LargeDatabaseArrivesIntactAndRefreshesTheDevice) {
  openFirst();
  std::vector<Byte> file = randomBytes(1 << 20, 7);
  file[kModeByteOffset] = 0;  // serial-keyed: the device's own serial scrambles it
  const std::vector<Byte> image = scrambledImage(file);
  ASSERT_TRUE(run(Command::UpdateDatabase));
  EXPECT_EQ(sim.device().storedDatabase(), image);
  EXPECT_EQ(statusTexts().back(), "Camera DataBase file update successful");
  EXPECT_EQ(user.textsOf(Shown::SerialNumber).size(), 3u)
      << "information shown by the open, before the upload and after it";
  // A write per block would cost a system call and a wake-up per 64 bytes.
  const std::size_t blocks = image.size() / kUploadBlockSize;
  EXPECT_LT(wire.writes(), blocks / 8) << "the blocks go out many at a time";
  const std::vector<std::string> status = statusTexts();
  EXPECT_EQ(std::count_if(status.begin(), status.end(),
                          [](const std::string& t) { return t.ends_with(" page"); }),
            static_cast<std::ptrdiff_t>(blocks - 2))
      << "yet every whole block past the erase has its page text";
}

// A radio link that hands the tool's bytes on a few hundred ms late, at the
// line's rate, with the tool holding its writes to that rate as it does on a
// real port: the lag delays the upload, it must not starve it.
class LaggingLineUploadTest : public UploadTest {
 protected:
  LaggingLineUploadTest() : UploadTest(laggingPacedLine(), LinkTimeouts{}) {
    line.limits = OperationLimits{};
  }
  static sim::SimulatorOptions laggingPacedLine() {
    sim::SimulatorOptions options = SimulatedDevice::fastOptions();
    options.pacing = true;
    options.readLag = std::chrono::milliseconds(300);
    return options;
  }
};

TEST_F(LaggingLineUploadTest, LargeDatabaseArrivesWhole) {
  openFirst();
  const std::vector<Byte> image = scrambledImage(randomBytes(80 * 1024, 17));
  EXPECT_TRUE(run(Command::UpdateDatabase));
  EXPECT_TRUE(user.messages().empty());
  EXPECT_EQ(sim.device().storedDatabase(), image);
  EXPECT_EQ(statusTexts().back(), "Camera DataBase file update successful");
}

TEST_F(UploadTest, WaveFilesGoOutUnscrambledInTheirOrder) {
  openFirst();
  std::vector<Byte> expected;
  for (std::size_t i = 0; i < kWaveFileNames.size(); ++i) {
    const std::vector<Byte> wave = randomBytes(10 + i, static_cast<unsigned>(i));
    writeFile(kWaveFileNames[i], wave);
    expected.insert(expected.end(), wave.begin(), wave.end());
  }
  // No record first: the prompts are not scrambled.
  ASSERT_TRUE(run(Command::UpdateWave));
  EXPECT_EQ(wire.sent(),
            lineBytes({token::kEntry.bytes(),
                       frameBytes(opcode::kBeginWaveUpload,
                                  static_cast<std::uint32_t>(expected.size()), xorOf(expected)),
                       expected, frameBytes(opcode::kReadDeviceInfo), token::kExit.bytes()}));
  EXPECT_EQ(statusTexts().back(), "Wave files update successful");
}

TEST_F(UploadTest, ChecksumErrorStillRefreshesTheDeviceBeforeTheMessage) {
  openFirst();
  writeFile(kDatabaseFileName, randomBytes(300, 5));
  sim.device().setFaults({Fault::ChecksumError});
  EXPECT_FALSE(run(Command::UpdateDatabase));
  EXPECT_EQ(user.textsOf(Shown::FirmwareVersion).size(), 3u)
      << "shown by the open, before the upload and after it";
  const std::vector<Byte> refreshThenExit =
      lineBytes({frameBytes(opcode::kReadDeviceInfo), token::kExit.bytes()});
  EXPECT_TRUE(std::equal(refreshThenExit.rbegin(), refreshThenExit.rend(), wire.sent().rbegin()));
  EXPECT_EQ(user.messages(), std::vector<std::string>{std::string(text::kChecksumError)});
}

TEST_F(UploadTest, LoaderRefusalSendsNothing) {
  openFirst();
  EXPECT_FALSE(run(Command::UpdateDatabase));
  EXPECT_FALSE(run(Command::UpdateWave));
  // The second line says where the files were looked for.
  const std::string folder = "\nFolder : " + files.path().string();
  EXPECT_EQ(user.messages(), (std::vector<std::string>{
                                 "Can not found CameraDB.sr file,please check it ... " + folder,
                                 "Can not found welcome.wav file,please check it ..." + folder}));
  EXPECT_TRUE(wire.sent().empty());
}

// A file shorter than its header block (an empty download, say), or of its
// header alone, would leave the device without a database: it is refused
// before the port opens, its size still shown.
TEST_F(UploadTest, DatabaseFileWithNothingBeyondItsHeaderIsRefusedBeforeAnythingIsSent) {
  openFirst();
  sim.device().setStoredDatabase(randomBytes(64, 3));
  const std::vector<Byte> stored = sim.device().storedDatabase();
  for (const auto& [size, refusal] : {std::pair{std::size_t{0}, text::kDatabaseTooShort},
                                      std::pair{std::size_t{1}, text::kDatabaseTooShort},
                                      std::pair{std::size_t{15}, text::kDatabaseTooShort},
                                      std::pair{std::size_t{16}, text::kDatabaseHeaderOnly}}) {
    SCOPED_TRACE(size);
    writeFile(kDatabaseFileName, randomBytes(size, 9));
    wire.clear();
    EXPECT_FALSE(run(Command::UpdateDatabase));
    EXPECT_EQ(user.messages().back(), std::string(refusal) + "\nFolder : " + files.path().string());
    EXPECT_EQ(user.shownNow(Shown::DataSize), std::to_string(size));
    EXPECT_TRUE(wire.sent().empty());
    EXPECT_EQ(sim.device().storedDatabase(), stored);
  }
}

// A stop in the middle of the image ends it at a block boundary and sends no
// exit token, which the device would take as image data; the user learns that
// the device's copy is incomplete. The device drops the transfer, so the next
// session finds it ready.
TEST_F(UploadTest, StopBetweenBlocksClosesWithoutExitTokenAndSaysTheCopyIsIncomplete) {
  openFirst();
  const std::vector<Byte> file = randomBytes(64 * 40, 5);
  writeFile(kDatabaseFileName, file);
  StopPartWay stopper(user, line.stop, 10);
  EXPECT_FALSE(run(Command::UpdateDatabase, stopper));
  EXPECT_EQ(user.messages(), std::vector<std::string>{std::string(text::kDatabaseUploadStopped)});
  EXPECT_EQ(last.left, DeviceLeft::HoldingPartOfImage);
  const std::vector<Byte> image = scrambledImage(file);
  const std::vector<Byte> before =
      lineBytes({token::kEntry.bytes(), frameBytes(opcode::kReadDeviceInfo),
                 frameBytes(opcode::kBeginDatabaseUpload, static_cast<std::uint32_t>(file.size()),
                            xorOf(image))});
  ASSERT_GT(wire.sent().size(), before.size());
  const std::size_t imageSent = wire.sent().size() - before.size();
  EXPECT_EQ(imageSent % 64, 0u) << "whole blocks";
  EXPECT_GE(imageSent, 64u * 10);
  EXPECT_LT(imageSent, image.size()) << "the stop came before the end";
  EXPECT_EQ(wire.sent(), lineBytes({before, ByteSpan(image).first(imageSent)}))
      << "the image's first blocks, nothing after them";
  EXPECT_FALSE(line.link->isOpen());
  for (const std::string& status : statusTexts()) EXPECT_NE(status, text::kDatabaseUpdated);

  line.stop.clear();
  for (int wait = 0; wait < 100 && sim.device().inUpdateMode(); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(run(Command::OpenComPort));
}

// A device that waits on for the rest of a stopped upload takes the next
// session's entry token as its last bytes and answers with its verdict. The
// session says that the upload ended unfinished, takes the device out of
// update mode and enters it afresh, within the same command.
TEST_F(UploadTest, VerdictInPlaceOfTheEntryReplyIsToldAndTheEntryTriedAgain) {
  openFirst();
  sim.device().setFaults({Fault::KeepsUnfinishedUpload});
  // Stopped once the whole blocks are out: the last 16 bytes stay unsent.
  writeFile(kDatabaseFileName, randomBytes(64 * 16 + 16, 8));
  StopPartWay stopper(user, line.stop, 16);
  EXPECT_FALSE(run(Command::UpdateDatabase, stopper));
  line.stop.clear();
  wire.clear();

  ASSERT_TRUE(run(Command::OpenComPort));
  EXPECT_EQ(wire.sent(),
            lineBytes({token::kEntry.bytes(), token::kExit.bytes(), token::kEntry.bytes(),
                       frameBytes(opcode::kReadDeviceInfo), token::kExit.bytes()}));
  const std::vector<std::string> status = statusTexts();
  EXPECT_NE(std::find(status.begin(), status.end(), text::kUploadEndedAtEntry), status.end());
  EXPECT_EQ(status.back(), text::kPortOpened);
  EXPECT_EQ(user.messages().size(), 1u) << "only the stop's message";
}

// Sets the device's faults once the image has gone out, so that only the
// exchanges after it meet them.
class FaultsAfterImage final : public ForwardingEvents {
 public:
  FaultsAfterImage(SessionEvents& inner, sim::DeviceSimulator& device, std::set<Fault> faults)
      : ForwardingEvents(inner), device_(device), faults_(std::move(faults)) {}
  void transferEnded() override {
    ForwardingEvents::transferEnded();
    device_.setFaults(faults_);
  }

 private:
  sim::DeviceSimulator& device_;
  std::set<Fault> faults_;
};

// The device said the upload was bad, then failed to answer the query after
// it: the user hears of the bad upload, and the device is left all the same.
TEST_F(UploadTest, ChecksumErrorIsToldEvenWhenTheRefreshFails) {
  openFirst();
  writeFile(kDatabaseFileName, randomBytes(200, 6));
  sim.device().setFaults({Fault::ChecksumError});
  FaultsAfterImage silentAfterImage(user, sim.device(),
                                    {Fault::ChecksumError, Fault::NoInfoAnswer});
  EXPECT_FALSE(run(Command::UpdateDatabase, silentAfterImage));
  EXPECT_EQ(user.messages(), std::vector<std::string>{std::string(text::kChecksumError)});
  EXPECT_TRUE(endsWithExitToken(wire.sent()));
  EXPECT_FALSE(line.link->isOpen());
}

// The port's device was replaced after the window showed it: the command's
// own session reads the new device's record, and its keys serve it. The
// database reaches it scrambled as it can read it, the dump decodes with
// them, and each outcome says that another device answered.
TEST_F(UploadTest, AnotherDeviceOnThePortIsServedWithItsOwnKeys) {
  openFirst();
  const std::uint32_t shown = *serialShown;
  sim::SimulatorOptions options = SimulatedDevice::fastOptions();
  options.identity.serial = 4567;
  options.identity.identity = "KV GPS+BT V3";
  SimulatedDevice other(options);
  ASSERT_TRUE(other.device().linkAsComPort(sim.portsFolder(), SimulatedDevice::kComNumber));
  const DeviceKeys otherKeys{options.identity.serial, options.identity.identity};
  const std::string note =
      "Another device answered,Serial Number : 4567,the command was done for it.";

  // Serial-keyed and identity-keyed: both scramble with the device's keys.
  for (const Byte mode : {Byte{0x00}, Byte{0x6A}}) {
    SCOPED_TRACE(static_cast<int>(mode));
    std::vector<Byte> file = randomBytes(16 * 40 + 9, mode);
    file[kModeByteOffset] = mode;
    writeFile(kDatabaseFileName, file);
    serialShown = shown;
    ASSERT_TRUE(run(Command::UpdateDatabase)) << last.message;
    const std::vector<Byte> stored = other.device().storedDatabase();
    EXPECT_EQ(stored, scrambledWith(otherKeys, files.path()));
    EXPECT_NE(stored, scrambledWith(simulatedKeys(), files.path()));
    EXPECT_EQ(last.message, note);
    EXPECT_EQ(user.shownNow(Shown::SerialNumber), "Serial Number : 4567");
  }
  EXPECT_TRUE(sim.device().storedDatabase().empty());

  serialShown = shown;
  compareDump = true;
  ASSERT_TRUE(run(Command::DumpDatabase)) << last.message;
  EXPECT_EQ(last.message,
            "Dump into ' Dump.Txt ' successfull\nMatching blocks : 41 of 41\n" + note);
}

// Progress follows what the device has taken, not what the port buffered: a
// pseudo-terminal takes 64 KiB at once, so a writer left to run ahead would
// count pages the line has not carried yet.
class ProgressRecorder final : public ForwardingEvents {
 public:
  ProgressRecorder(SessionEvents& inner, sim::DeviceSimulator& device)
      : ForwardingEvents(inner), device_(device), before_(device.bytesFromTool().size()) {}
  void transferAdvanced(std::size_t done) override {
    ForwardingEvents::transferAdvanced(done);
    const std::size_t taken = device_.bytesFromTool().size() - before_;
    // The entry token, the information query and the begin frame come first.
    const std::size_t counted =
        token::kEntry.size() + 2 * CommandFrame::kSize + done * kUploadBlockSize;
    aheadMost = std::max(aheadMost, counted > taken ? counted - taken : 0);
    ++advances;
  }
  std::size_t aheadMost = 0;
  std::size_t advances = 0;

 private:
  sim::DeviceSimulator& device_;
  std::size_t before_;
};

// A device that takes bytes at the line's pace, behind a port held to it.
class HeldLineUploadTest : public UploadTest {
 protected:
  HeldLineUploadTest() : UploadTest(paced(), LinkTimeouts{}) { line.limits = OperationLimits{}; }
  static sim::SimulatorOptions paced() {
    sim::SimulatorOptions options = SimulatedDevice::fastOptions();
    options.pacing = true;
    return options;
  }
};

TEST_F(HeldLineUploadTest, ProgressFollowsWhatTheLineHasCarried) {
  openFirst();
  writeFile(kDatabaseFileName, std::vector<Byte>(32 * 1024, 0x5A));
  ProgressRecorder recorder(user, sim.device());
  ASSERT_TRUE(run(Command::UpdateDatabase, recorder));
  EXPECT_GE(recorder.advances, 20u) << "the bar moves several times a second";
  // The link allows 200 ms of line (2304 bytes); the rest is the simulated
  // device reading late on a busy machine. Unheld, the writer runs some 20 KiB
  // ahead.
  EXPECT_LE(recorder.aheadMost, 8192u);
}

}  // namespace
}  // namespace kv::test
