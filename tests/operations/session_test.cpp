// The Open COM Port and Test wave commands end to end against the simulated
// device over a real pseudo-terminal: the bytes on the line and what the user sees.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "support/device_fixture.h"
#include "text/messages.h"

namespace kv::test {
namespace {

using sim::Fault;

const std::vector<std::string> kDeviceFields = {"Firmware Version : 1.3", "Hardware Version : 2.0",
                                                "Serial Number : 20261212",
                                                "Database Version : DB 2026-12-01"};

std::vector<Byte> openExchangeFromTool() {
  return lineBytes(
      {token::kEntry.bytes(), frameBytes(opcode::kReadDeviceInfo), token::kExit.bytes()});
}

class SessionTest : public DeviceFixture {
 protected:
  using DeviceFixture::DeviceFixture;
  std::vector<std::string> shownTexts() const {
    std::vector<std::string> texts;
    for (const ShownText& shown : user.texts()) texts.push_back(shown.text);
    return texts;
  }
  // The texts shown since the first `before`, but for the status line's.
  std::vector<std::string> deviceTextsSince(std::size_t before) const {
    std::vector<std::string> texts;
    for (std::size_t i = before; i < user.texts().size(); ++i)
      if (user.texts()[i].what != Shown::Status) texts.push_back(user.texts()[i].text);
    return texts;
  }
};

TEST_F(SessionTest, OpenShowsTheDeviceAndReturnsItsRecord) {
  ASSERT_TRUE(run(Command::OpenComPort));
  EXPECT_EQ(wire.sent(), openExchangeFromTool());
  std::vector<std::string> expected{"COM opened ...."};
  expected.insert(expected.end(), kDeviceFields.begin(), kDeviceFields.end());
  EXPECT_EQ(shownTexts(), expected);
  EXPECT_TRUE(user.messages().empty());
  ASSERT_TRUE(last.device);
  EXPECT_EQ(last.device->keys.serial, 20261212u);
  EXPECT_EQ(last.device->keys.identity, "KV GPS+BT V2");
  EXPECT_EQ(last.left, DeviceLeft::OutOfUpdateMode);
  EXPECT_FALSE(line.link->isOpen());
}

TEST_F(SessionTest, TestWaveRepeatsTheEntryHandshakeInItsOwnSession) {
  ASSERT_TRUE(run(Command::OpenComPort));
  wire.clear();
  ASSERT_TRUE(run(Command::TestWave));
  EXPECT_EQ(wire.sent(), lineBytes({token::kEntry.bytes(), frameBytes(opcode::kTestWave),
                                    token::kExit.bytes()}));
  EXPECT_EQ(wire.received(), lineBytes({token::kEntryReply.bytes(), token::kDone.bytes()}));
  const auto status = user.textsOf(Shown::Status);
  EXPECT_EQ(
      std::vector<std::string>(status.end() - 3, status.end()),
      (std::vector<std::string>{"COM opened ....", " Test wave .....", " Test wave over....."}));
}

// Each row: a device fault, the command, and what must follow.
struct FaultCase {
  const char* name;
  Fault fault;
  Command command;
  bool succeeds;
  std::string_view message;  // empty: none
  bool exitTokenSent;
  bool deviceFieldsShown;
  bool portLost;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

class SessionFaultTest : public SessionTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SessionFaultTest, FailsWithItsMessageAndLeavesTheLineClean) {
  const FaultCase& c = GetParam();
  sim.device().setFaults({c.fault});
  EXPECT_EQ(run(c.command), c.succeeds);

  const auto messages = user.messages();
  if (c.message.empty())
    EXPECT_TRUE(messages.empty());
  else
    EXPECT_EQ(messages, std::vector<std::string>{std::string(c.message)});
  EXPECT_EQ(endsWithExitToken(wire.sent()), c.exitTokenSent);
  EXPECT_FALSE(line.link->isOpen());
  EXPECT_EQ(last.portLost, c.portLost);

  // A record is returned exactly when its fields were shown.
  EXPECT_EQ(!user.textsOf(Shown::FirmwareVersion).empty(), c.deviceFieldsShown);
  EXPECT_EQ(!user.textsOf(Shown::SerialNumber).empty(), c.deviceFieldsShown);
  EXPECT_EQ(last.device.has_value(), c.deviceFieldsShown);
  const auto status = user.textsOf(Shown::Status);
  if (!c.succeeds && c.command == Command::TestWave) {
    EXPECT_TRUE(std::find(status.begin(), status.end(), std::string(text::kTestWaveOver)) ==
                status.end());
  }
}

INSTANTIATE_TEST_SUITE_P(
    DeviceFaults, SessionFaultTest,
    ::testing::Values(
        FaultCase{"NoEntryReply", Fault::NoEntryReply, Command::OpenComPort, false,
                  text::kNoUpdateMode, true, false, false},
        FaultCase{"WrongEntryReply", Fault::WrongEntryReply, Command::OpenComPort, false,
                  text::kNoUpdateMode, true, false, false},
        FaultCase{"EntryReplyWithoutNul", Fault::EntryReplyWithoutNul, Command::OpenComPort, false,
                  text::kNoUpdateMode, true, false, false},
        // An invalid or incomplete record passes without a message and changes nothing.
        FaultCase{"InvalidRecord", Fault::InvalidRecord, Command::OpenComPort, true, "", true,
                  false, false},
        // A record in two bursts is gathered whole; a truncated one changes nothing.
        FaultCase{"ShortRecord", Fault::ShortRecord, Command::OpenComPort, true, "", true, true,
                  false},
        FaultCase{"TruncatedRecord", Fault::TruncatedRecord, Command::OpenComPort, true, "", true,
                  false, false},
        // A record cut short is not made whole from the replies after it.
        FaultCase{"CutRecord", Fault::CutRecord, Command::OpenComPort, true, "", true, false,
                  false},
        // An earlier session's late entry reply puts the record out of step.
        FaultCase{"LateEntryReply", Fault::LateEntryReply, Command::OpenComPort, true, "", true,
                  false, false},
        FaultCase{"NoiseBeforeToken", Fault::NoiseBeforeToken, Command::OpenComPort, true, "", true,
                  true, false},
        // An answer that never ends is never judged: nothing of it is shown.
        FaultCase{"NoDoneToken", Fault::NoDoneToken, Command::OpenComPort, false,
                  text::kDeviceSilent, true, false, false},
        // A token split by a pause is still the token.
        FaultCase{"SplitDoneToken", Fault::SplitDoneToken, Command::OpenComPort, true, "", true,
                  true, false},
        FaultCase{"Babble", Fault::Babble, Command::OpenComPort, false, text::kDeviceSilent, true,
                  false, false},
        // A device that vanished leaves its port to be chosen again.
        FaultCase{"HangUpDuringInfo", Fault::HangUp, Command::OpenComPort, false, text::kDeviceGone,
                  false, false, true},
        FaultCase{"TestWaveWithoutDone", Fault::NoDoneToken, Command::TestWave, false,
                  text::kDeviceSilent, true, false, false},
        FaultCase{"HangUpDuringTestWave", Fault::HangUp, Command::TestWave, false,
                  text::kDeviceGone, false, false, true}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

// A record that is not taken returns nothing, whatever an earlier session
// read: its keys would belong to another answer, or to another device.
TEST_F(SessionTest, RecordNotTakenIsNotReturnedAndShowsOnlyAVersionInItsPlace) {
  ASSERT_TRUE(run(Command::OpenComPort));
  const std::vector<std::string> version{"Database Version : DB 2026-12-01"};
  const struct {
    Fault fault;
    std::vector<std::string> deviceTexts;
  } cases[] = {
      {Fault::InvalidRecord, version}, {Fault::CutRecord, {}}, {Fault::LateEntryReply, {}}};
  for (const auto& [fault, expectedTexts] : cases) {
    SCOPED_TRACE(static_cast<int>(fault));
    sim.device().setFaults({fault});
    const std::size_t shownBefore = user.texts().size();
    ASSERT_TRUE(run(Command::OpenComPort));
    EXPECT_EQ(deviceTextsSince(shownBefore), expectedTexts);
    EXPECT_FALSE(last.device);
    EXPECT_TRUE(endsWithExitToken(wire.sent()));
  }
}

// A record cut short by a pause, then replies that are not its rest: the
// line shows it by where the done token comes. Nothing of such an answer is
// shown and no record returned, wherever the cut falls and whatever follows.
TEST_F(SessionTest, RecordCutShortAndFollowedByOtherRepliesIsNotStitched) {
  std::vector<Byte> version(kDatabaseVersionRecordSize, 0);
  const std::string versionText = "DB 2026-12-01";
  std::copy(versionText.begin(), versionText.end(), version.begin());
  const std::string sentence =
      "$GPRMC,120000.00,A,2502.0000,N,12130.0000,E,0.0,0.0,121226,,,A*6C\r\n$G";  // 70 bytes
  const ByteSpan nmea(reinterpret_cast<const Byte*>(sentence.data()), sentence.size());
  const ByteSpan done = token::kDone.bytes();
  const struct {
    std::size_t sent;  // bytes of the record before the pause
    std::vector<ByteSpan> tail;
  } cases[] = {
      {20, {version, nmea, done}},  // fills the record's length with the version and chatter
      {2, {version, done}},        {20, {nmea, version, done}},
      {56, {version, done}},  // the version fills the record's length exactly
      {71, {version, nmea, done}}, {40, {version, done, nmea}},
      {64, {nmea, done}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    std::vector<Byte> tail;
    for (const ByteSpan piece : c.tail) tail.insert(tail.end(), piece.begin(), piece.end());
    sim.device().setCutRecord({c.sent, std::chrono::milliseconds(150), tail});
    sim.device().setFaults({Fault::CutRecord});
    const std::size_t shownBefore = user.texts().size();
    ASSERT_TRUE(run(Command::OpenComPort));
    EXPECT_EQ(deviceTextsSince(shownBefore), std::vector<std::string>{});
    EXPECT_FALSE(last.device);
    EXPECT_EQ(wire.sent(), openExchangeFromTool());
    wire.clear();
  }
  // The same pause inside a record whose rest does follow it is a radio
  // link's, and the record is whole.
  sim.device().setFaults({Fault::ShortRecord});
  ASSERT_TRUE(run(Command::OpenComPort));
  ASSERT_TRUE(last.device);
  EXPECT_EQ(last.device->keys.serial, 20261212u);
  EXPECT_EQ(user.shownNow(Shown::DatabaseVersion), "Database Version : DB 2026-12-01");
}

// The device's texts reach the user with their control bytes and broken
// characters escaped: a terminal would take them as commands.
class HostileTextTest : public SessionTest {
 protected:
  HostileTextTest() : SessionTest(withVersion()) {}
  static sim::SimulatorOptions withVersion() {
    sim::SimulatorOptions options = SimulatedDevice::fastOptions();
    options.identity.databaseVersion = "\x1b]0;pwned\x07\x1b[2J\xff";
    return options;
  }
};

TEST_F(HostileTextTest, DatabaseVersionIsShownEscaped) {
  ASSERT_TRUE(run(Command::OpenComPort));
  EXPECT_EQ(user.shownNow(Shown::DatabaseVersion),
            "Database Version : \\x1B]0;pwned\\x07\\x1B[2J\\xFF");
}

// The message names the port as the user chose it; the port is to be chosen again.
TEST_F(SessionTest, PortThatCannotBeOpenedIsNamedAndNothingIsSent) {
  const struct {
    PortName port;
    std::string message;
  } cases[] = {{{"COM7", sim.portsFolder() / "COM7"}, noSuchPort(7)},
               {{"COM0", {}}, noSuchPort(0)},
               {{"COM1", sim.portsFolder() / "COM1"}, noSuchPort(1)}};
  for (const auto& c : cases) {
    port = c.port;
    EXPECT_FALSE(run(Command::OpenComPort));
    EXPECT_EQ(user.messages().back(), c.message);
    EXPECT_TRUE(last.portLost);
    EXPECT_EQ(last.left, DeviceLeft::Untouched);
  }
  EXPECT_TRUE(wire.sent().empty());
}

TEST_F(SessionTest, PortHeldByAnotherProgramIsRefused) {
  PosixSerialLink holder;
  ASSERT_TRUE(holder.open(sim.port()));
  EXPECT_FALSE(run(Command::OpenComPort));
  EXPECT_EQ(user.messages(), std::vector<std::string>{heldByThisProcess(3)});
  EXPECT_TRUE(wire.sent().empty());
}

// Back-to-back sessions over a line that hands the tool's bytes on late, as a
// radio link does, while other processes keep both cores busy: every exit
// token reaches the device, so every next session finds it out of update mode.
class LaggingLineTest : public SessionTest {
 protected:
  LaggingLineTest() : SessionTest(lagging()) {}
  static sim::SimulatorOptions lagging() {
    sim::SimulatorOptions options = SimulatedDevice::fastOptions();
    options.readLag = std::chrono::milliseconds(30);
    return options;
  }
};

TEST_F(LaggingLineTest, NoExitTokenIsLostBetweenSessions) {
  // Busy enough that the kernel is slow to hand written bytes on.
  std::vector<pid_t> load;
  const unsigned loaders = 3 * std::max(1u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < loaders; ++i) {
    const pid_t busy = fork();
    if (busy == 0)
      for (;;) {
      }
    load.push_back(busy);
  }
  constexpr int kSessions = 50;
  int succeeded = 0;
  for (int i = 0; i < kSessions; ++i) succeeded += run(Command::OpenComPort) ? 1 : 0;
  for (const pid_t busy : load) {
    kill(busy, SIGKILL);
    waitpid(busy, nullptr, 0);
  }
  EXPECT_EQ(succeeded, kSessions);
  EXPECT_TRUE(user.messages().empty());
  // The last exit token reaches the device a lag after the tool let go.
  for (int wait = 0; wait < 100 && sim.device().inUpdateMode(); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::vector<Byte> fromTool = sim.device().bytesFromTool();
  const ByteSpan exit = token::kExit.bytes();
  int exits = 0;
  for (auto at = fromTool.begin();
       (at = std::search(at, fromTool.end(), exit.begin(), exit.end())) != fromTool.end(); ++at)
    ++exits;
  EXPECT_EQ(exits, kSessions);
  EXPECT_FALSE(sim.device().inUpdateMode());
}

// A stop while the device plays its wave test ends the wait: the exit token
// goes out, the port closes, and no success text follows.
class SlowWaveTest : public SessionTest {
 protected:
  SlowWaveTest() : SessionTest(slow()) {
    line.limits.session.waveTest = {std::chrono::seconds(10), std::chrono::seconds(10)};
  }
  static sim::SimulatorOptions slow() {
    sim::SimulatorOptions options = SimulatedDevice::fastOptions();
    options.waveTestDuration = std::chrono::seconds(5);
    return options;
  }
};

TEST_F(SlowWaveTest, StopDuringTheWaitLeavesUpdateMode) {
  std::jthread interrupt([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    line.stop.request(SIGINT);
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(run(Command::TestWave));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  EXPECT_TRUE(last.stopped());
  EXPECT_EQ(user.messages(), std::vector<std::string>{std::string(text::kStopped)});
  EXPECT_TRUE(endsWithExitToken(wire.sent()));
  EXPECT_FALSE(line.link->isOpen());
  const auto status = user.textsOf(Shown::Status);
  EXPECT_EQ(std::find(status.begin(), status.end(), std::string(text::kTestWaveOver)),
            status.end());
  // A stop already requested starts nothing.
  wire.clear();
  EXPECT_FALSE(run(Command::OpenComPort));
  EXPECT_TRUE(last.stopped());
  EXPECT_TRUE(wire.sent().empty());
}

// The keys that scramble the database and unscramble the dump come from the
// record of the command's own session, never from an earlier one: another
// device may have taken the port since. Without a valid record nothing of the
// upload or the dump is sent.
TEST_F(SessionTest, DatabaseAndDumpNeedAValidRecordInTheirOwnSession) {
  ASSERT_TRUE(run(Command::OpenComPort));
  std::ofstream(files.path() / "CameraDB.sr", std::ios::binary) << std::string(64, 'x');
  const std::vector<Byte> stored = sim.device().storedDatabase();
  sim.device().setFaults({Fault::InvalidRecord});
  for (const Command command : {Command::UpdateDatabase, Command::DumpDatabase}) {
    SCOPED_TRACE(static_cast<int>(command));
    wire.clear();
    EXPECT_FALSE(run(command));
    EXPECT_EQ(user.messages().back(), text::kNoValidDeviceInfo);
    EXPECT_EQ(wire.sent(), openExchangeFromTool());
  }
  EXPECT_EQ(sim.device().storedDatabase(), stored);
  EXPECT_FALSE(std::filesystem::exists(files.path() / "Dump.txt"));

  sim.device().setFaults({});
  EXPECT_TRUE(run(Command::UpdateDatabase));
  EXPECT_TRUE(run(Command::DumpDatabase));
}

// Position sentences instead of tokens never end a wait on their own.
TEST_F(SessionTest, BabblingDeviceIsGivenUpOnAtTheOverallBound) {
  sim.device().setFaults({Fault::Babble});
  line.limits.session.reply = {std::chrono::seconds(10), std::chrono::milliseconds(800)};
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(run(Command::OpenComPort));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(user.messages(), std::vector<std::string>{std::string(text::kDeviceSilent)});
  EXPECT_TRUE(endsWithExitToken(wire.sent()));
  EXPECT_FALSE(last.device) << "a record only from an answer the device ended properly";
}

}  // namespace
}  // namespace kv::test
