// The Open COM Port and Test wave commands end to end against the simulated
// device over a real pseudo-terminal: the bytes on the line and what the user sees.
#include <gtest/gtest.h>

#include "link/session_texts.h"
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
        FaultCase{"ShortRecord", Fault::ShortRecord, Command::OpenComPort, true, "", true, false,
                  true},
        FaultCase{"NoiseBeforeToken", Fault::NoiseBeforeToken, Command::OpenComPort, true, "", true,
                  true, true},
        FaultCase{"NoDoneToken", Fault::NoDoneToken, Command::OpenComPort, false,
                  text::kDeviceSilent, true, true, true},
        // A token split over two reads is never whole in one read, so it is not recognised.
        FaultCase{"SplitDoneToken", Fault::SplitDoneToken, Command::OpenComPort, false,
                  text::kDeviceSilent, true, true, true},
        FaultCase{"HangUpDuringInfo", Fault::HangUp, Command::OpenComPort, false, text::kDeviceGone,
                  false, false, true},
        FaultCase{"TestWaveWithoutDone", Fault::NoDoneToken, Command::TestWave, false,
                  text::kDeviceSilent, true, false, true},
        FaultCase{"HangUpDuringTestWave", Fault::HangUp, Command::TestWave, false,
                  text::kDeviceGone, false, false, true}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

TEST_F(SessionTest, InvalidRecordStillShowsTheDatabaseVersionAndKeepsEarlierKeys) {
  ASSERT_TRUE(run(Command::OpenComPort));
  sim.device().setFaults({Fault::InvalidRecord});
  ASSERT_TRUE(run(Command::OpenComPort));
  EXPECT_EQ(window.textsOf(control::kFirmwareVersionField).size(), 1u);
  EXPECT_EQ(window.textsOf(control::kDatabaseVersionField).size(), 2u);
  EXPECT_EQ(context.keys.serial, 20261212u);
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

}  // namespace
}  // namespace kv::test
