// The Open COM Port and Test wave commands end to end against the simulated
// device over a real pseudo-terminal: the bytes on the line and what the user sees.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "protocol/session_texts.h"
#include "operations/operation_texts.h"
#include "support/device_fixture.h"
#include "window/control_ids.h"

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
    for (const ShownText& shown : window.texts()) texts.push_back(shown.text);
    return texts;
  }
  void expectWorkingState(bool working) const {
    EXPECT_EQ(window.model.isEnabled(control::kPortList), !working);
    EXPECT_EQ(window.model.isEnabled(control::kOpenPortButton), !working);
    for (const int id : {control::kUpdateWaveButton, control::kUpdateDatabaseButton,
                         control::kTestWaveButton, control::kDumpButton})
      EXPECT_EQ(window.model.isEnabled(id), working) << id;
  }
};

TEST_F(SessionTest, OpenShowsTheDeviceAndKeepsItsKeys) {
  ASSERT_TRUE(run(Command::OpenComPort));
  EXPECT_EQ(line.sent(), openExchangeFromTool());
  std::vector<std::string> expected{"COM opened ...."};
  expected.insert(expected.end(), kDeviceFields.begin(), kDeviceFields.end());
  EXPECT_EQ(shownTexts(), expected);
  EXPECT_TRUE(window.messages().empty());
  expectWorkingState(true);
  EXPECT_EQ(context.keys.serial, 20261212u);
  EXPECT_EQ(context.keys.identity, "KV GPS+BT V2");
  EXPECT_FALSE(context.link->isOpen());
}

TEST_F(SessionTest, TestWaveRepeatsTheEntryHandshakeInItsOwnSession) {
  ASSERT_TRUE(run(Command::OpenComPort));
  line.clear();
  ASSERT_TRUE(run(Command::TestWave));
  EXPECT_EQ(line.sent(), lineBytes({token::kEntry.bytes(), frameBytes(opcode::kTestWave),
                                    token::kExit.bytes()}));
  EXPECT_EQ(line.received(), lineBytes({token::kEntryReply.bytes(), token::kDone.bytes()}));
  const auto status = window.textsOf(control::kStatusLine);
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
  bool workingState;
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

  const auto messages = window.messages();
  if (c.message.empty())
    EXPECT_TRUE(messages.empty());
  else
    EXPECT_EQ(messages, std::vector<std::string>{std::string(c.message)});
  const std::vector<Byte> fromTool = line.sent();
  const ByteSpan exit = token::kExit.bytes();
  const bool endsWithExit = fromTool.size() >= exit.size() &&
                            std::equal(exit.begin(), exit.end(),
                                       fromTool.end() - static_cast<std::ptrdiff_t>(exit.size()));
  EXPECT_EQ(endsWithExit, c.exitTokenSent);
  EXPECT_FALSE(context.link->isOpen());
  expectWorkingState(c.workingState);

  const auto fields = window.textsOf(control::kFirmwareVersionField);
  EXPECT_EQ(!fields.empty(), c.deviceFieldsShown);
  if (!c.deviceFieldsShown) {
    EXPECT_EQ(window.model.fieldText(control::kFirmwareVersionField), "Firmware Version :");
    EXPECT_EQ(window.model.fieldText(control::kSerialNumberField), "Serial Number :");
    EXPECT_EQ(context.keys.serial, 0u);
    EXPECT_EQ(context.keys.identity, "");
  }
  const auto status = window.textsOf(control::kStatusLine);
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
                  false, true},
        // A record in two bursts is gathered whole; a truncated one changes nothing.
        FaultCase{"ShortRecord", Fault::ShortRecord, Command::OpenComPort, true, "", true, true,
                  true},
        FaultCase{"TruncatedRecord", Fault::TruncatedRecord, Command::OpenComPort, true, "", true,
                  false, true},
        // A record cut short is not made whole from the replies after it.
        FaultCase{"CutRecord", Fault::CutRecord, Command::OpenComPort, true, "", true, false, true},
        // An earlier session's late entry reply puts the record out of step.
        FaultCase{"LateEntryReply", Fault::LateEntryReply, Command::OpenComPort, true, "", true,
                  false, true},
        FaultCase{"NoiseBeforeToken", Fault::NoiseBeforeToken, Command::OpenComPort, true, "", true,
                  true, true},
        // An answer that never ends is never judged: nothing of it is shown.
        FaultCase{"NoDoneToken", Fault::NoDoneToken, Command::OpenComPort, false,
                  text::kDeviceSilent, true, false, true},
        // A token split by a pause is still the token.
        FaultCase{"SplitDoneToken", Fault::SplitDoneToken, Command::OpenComPort, true, "", true,
                  true, true},
        FaultCase{"Babble", Fault::Babble, Command::OpenComPort, false, text::kDeviceSilent, true,
                  false, true},
        // A device that vanished gives the port choice back, so that the user
        // can open another; the commands wait for a device that answers.
        FaultCase{"HangUpDuringInfo", Fault::HangUp, Command::OpenComPort, false, text::kDeviceGone,
                  false, false, false},
        FaultCase{"TestWaveWithoutDone", Fault::NoDoneToken, Command::TestWave, false,
                  text::kDeviceSilent, true, false, true},
        FaultCase{"HangUpDuringTestWave", Fault::HangUp, Command::TestWave, false,
                  text::kDeviceGone, false, false, false}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

TEST_F(SessionTest, RecordNotTakenKeepsEarlierKeysAndShowsOnlyAVersionInItsPlace) {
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
    const std::size_t shownBefore = window.texts().size();
    ASSERT_TRUE(run(Command::OpenComPort));
    const std::vector<ShownText> shown = window.texts();
    std::vector<std::string> deviceTexts;
    for (std::size_t i = shownBefore; i < shown.size(); ++i)
      if (shown[i].controlId != control::kStatusLine) deviceTexts.push_back(shown[i].text);
    EXPECT_EQ(deviceTexts, expectedTexts);
    EXPECT_EQ(context.keys.serial, 20261212u);
    EXPECT_EQ(context.keys.identity, "KV GPS+BT V2");
    EXPECT_TRUE(endsWithExitToken(line.sent()));
  }
}

// A record cut short by a pause, then replies that are not its rest: the
// line shows it by where the done token comes. Nothing of such an answer is
// shown and no key is taken, wherever the cut falls and whatever follows.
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
    const std::size_t shownBefore = window.texts().size();
    ASSERT_TRUE(run(Command::OpenComPort));
    const std::vector<ShownText> shown = window.texts();
    for (std::size_t i = shownBefore; i < shown.size(); ++i)
      EXPECT_EQ(shown[i].controlId, control::kStatusLine) << shown[i].text;
    EXPECT_FALSE(context.keysFromDevice);
    EXPECT_EQ(context.keys.serial, 0u);
    EXPECT_EQ(context.keys.identity, "");
    EXPECT_EQ(line.sent(), openExchangeFromTool());
    line.clear();
  }
  // The same pause inside a record whose rest does follow it is a radio
  // link's, and the record is whole.
  sim.device().setFaults({Fault::ShortRecord});
  ASSERT_TRUE(run(Command::OpenComPort));
  EXPECT_EQ(context.keys.serial, 20261212u);
  EXPECT_EQ(window.model.fieldText(control::kDatabaseVersionField),
            "Database Version : DB 2026-12-01");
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
  EXPECT_EQ(window.model.fieldText(control::kDatabaseVersionField),
            "Database Version : \\x1B]0;pwned\\x07\\x1B[2J\\xFF");
}

TEST_F(SessionTest, PortThatCannotBeOpenedIsNamedAndNothingIsSent) {
  const struct {
    int listIndex;
    std::string message;
  } cases[] = {{6, noSuchPort(7)}, {-1, noSuchPort(0)}, {0, noSuchPort(1)}};
  for (const auto& c : cases) {
    window.model.setSelectedPortIndex(c.listIndex);
    EXPECT_FALSE(run(Command::OpenComPort));
    EXPECT_EQ(window.messages().back(), c.message);
  }
  EXPECT_TRUE(line.sent().empty());
  expectWorkingState(false);
}

TEST_F(SessionTest, PortHeldByAnotherProgramIsRefused) {
  PosixSerialLink holder([this](int) { return sim.portPath(); });
  ASSERT_TRUE(holder.openPort(0, kLineBaudRate));
  EXPECT_FALSE(run(Command::OpenComPort));
  EXPECT_EQ(window.messages(), std::vector<std::string>{heldByThisProcess(3)});
  EXPECT_TRUE(line.sent().empty());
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
  EXPECT_TRUE(window.messages().empty());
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
    context.limits.session.waveTest = {std::chrono::seconds(10), std::chrono::seconds(10)};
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
    context.stop.request(SIGINT);
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(run(Command::TestWave));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  EXPECT_EQ(window.messages(), std::vector<std::string>{std::string(text::kStopped)});
  EXPECT_TRUE(endsWithExitToken(line.sent()));
  EXPECT_FALSE(context.link->isOpen());
  const auto status = window.textsOf(control::kStatusLine);
  EXPECT_EQ(std::find(status.begin(), status.end(), std::string(text::kTestWaveOver)),
            status.end());
  // A stop already requested starts nothing.
  line.clear();
  EXPECT_FALSE(run(Command::OpenComPort));
  EXPECT_TRUE(line.sent().empty());
}

// The keys the database is scrambled with must come from the device: until a
// valid record has arrived in this run, the database upload and the dump send
// nothing and ask the user to open again. The wave upload needs no keys.
TEST_F(SessionTest, DatabaseAndDumpWaitForKeysFromTheDevice) {
  sim.device().setFaults({Fault::InvalidRecord});
  ASSERT_TRUE(run(Command::OpenComPort));
  std::ofstream(files.path() / "CameraDB.sr", std::ios::binary) << std::string(64, 'x');
  line.clear();
  for (const Command command : {Command::UpdateDatabase, Command::DumpDatabase}) {
    EXPECT_FALSE(run(command));
    EXPECT_EQ(window.messages().back(), text::kKeysUnknown);
  }
  EXPECT_TRUE(line.sent().empty());
  EXPECT_TRUE(window.model.isEnabled(control::kOpenPortButton));
  EXPECT_TRUE(window.model.isEnabled(control::kPortList));

  sim.device().setFaults({});
  ASSERT_TRUE(run(Command::OpenComPort));
  EXPECT_TRUE(run(Command::UpdateDatabase));
  // A later invalid record leaves the keys of the last valid one in force.
  sim.device().setFaults({Fault::InvalidRecord});
  ASSERT_TRUE(run(Command::OpenComPort));
  EXPECT_TRUE(run(Command::DumpDatabase));
}

// Position sentences instead of tokens never end a wait on their own.
TEST_F(SessionTest, BabblingDeviceIsGivenUpOnAtTheOverallBound) {
  sim.device().setFaults({Fault::Babble});
  context.limits.session.reply = {std::chrono::seconds(10), std::chrono::milliseconds(800)};
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(run(Command::OpenComPort));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(window.messages(), std::vector<std::string>{std::string(text::kDeviceSilent)});
  EXPECT_TRUE(endsWithExitToken(line.sent()));
  EXPECT_FALSE(context.keysFromDevice) << "keys only from an answer the device ended properly";
}

}  // namespace
}  // namespace kv::test
