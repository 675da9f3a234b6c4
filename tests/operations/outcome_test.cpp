// A command's outcome reaches the user only once the device is finished
// with: the exit token gone out where one is due, the port closed. A box up
// while the device is still in update mode would have the user unplug it
// there, or answer the box while the device waits.
#include <gtest/gtest.h>

#include "support/device_fixture.h"
#include "text/messages.h"

namespace kv::test {
namespace {

// Notes at every event of a command whether the user had been told anything yet.
class ToldWatch final : public ForwardingEvents {
 public:
  explicit ToldWatch(RecordingUser& user) : ForwardingEvents(user), user_(user) {}
  void show(Shown what, std::string_view text) override {
    note();
    ForwardingEvents::show(what, text);
  }
  void transferStarted(std::size_t total) override {
    note();
    ForwardingEvents::transferStarted(total);
  }
  void transferAdvanced(std::size_t done) override {
    note();
    ForwardingEvents::transferAdvanced(done);
  }
  void transferEnded() override {
    note();
    ForwardingEvents::transferEnded();
  }

  std::size_t events = 0;
  bool toldDuringCommand = false;

 private:
  void note() {
    ++events;
    toldDuringCommand = toldDuringCommand || user_.toldAnything();
  }
  RecordingUser& user_;
};

// Asks for a stop once the status line shows `text`, as Ctrl+C then would.
class StopAtStatus final : public ForwardingEvents {
 public:
  StopAtStatus(SessionEvents& inner, StopRequest& stop, std::string_view text)
      : ForwardingEvents(inner), stop_(stop), text_(text) {}
  void show(Shown what, std::string_view text) override {
    ForwardingEvents::show(what, text);
    if (what == Shown::Status && text == text_) stop_.request(StopPartWay::kInterrupt);
  }

 private:
  StopRequest& stop_;
  std::string_view text_;
};

enum class Setup { StopDuringWaveTest, StopDuringDump, DumpFileBlocked, PortMissing };

struct TimingRow {
  const char* name;
  Setup setup;
  Command command;
  std::string firstLine;  // of the message told
  Ending ending;
  DeviceLeft left;
};

void PrintTo(const TimingRow& row, std::ostream* out) {
  *out << row.name;
}

class OutcomeTimingTest : public DeviceFixture, public ::testing::WithParamInterface<TimingRow> {
 protected:
  void SetUp() override { sim.device().setStoredDatabase(std::vector<Byte>(16 * 300, 0x5A)); }
};

TEST_P(OutcomeTimingTest, IsToldOnlyOnceTheDeviceIsFinishedWith) {
  const TimingRow& row = GetParam();
  ToldWatch watch(user);
  StopAtStatus stopAtWaveTest(watch, line.stop, text::kTestWaveRunning);
  StopPartWay stopInDump(watch, line.stop, 20);
  SessionEvents* events = &watch;
  switch (row.setup) {
    case Setup::StopDuringWaveTest:
      events = &stopAtWaveTest;
      break;
    case Setup::StopDuringDump:
      events = &stopInDump;
      break;
    case Setup::DumpFileBlocked:
      std::filesystem::create_directory(files.path() / text::kDumpFileName);
      break;
    case Setup::PortMissing:
      std::filesystem::remove(sim.portPath());
      break;
  }

  const CommandRequest request{row.command, port, std::nullopt, false};
  const CommandOutcome outcome = runCommand(line, inputs, request, *events);
  // The outcome is there only now, and the device must be done with by now.
  const bool portOpenWhenTold = line.link->isOpen();
  const bool exitTokenLastWhenTold = endsWithExitToken(wire.sent());
  user.tell(outcome);

  EXPECT_FALSE(watch.toldDuringCommand);
  EXPECT_FALSE(portOpenWhenTold);
  EXPECT_EQ(exitTokenLastWhenTold, row.left == DeviceLeft::OutOfUpdateMode);
  EXPECT_EQ(outcome.ending, row.ending);
  EXPECT_EQ(outcome.left, row.left);
  // Told once, and by no other way: no text shown meanwhile carried it.
  std::vector<std::string> told = user.messages();
  for (const OwnedMessage& owned : user.ownedMessages()) told.push_back(owned.text);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told.front().substr(0, told.front().find('\n')), row.firstLine);
  for (const ShownText& shown : user.texts())
    EXPECT_EQ(shown.text.find(row.firstLine), std::string::npos) << shown.text;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OutcomeTimingTest,
    ::testing::Values(TimingRow{"StopDuringWaveTest", Setup::StopDuringWaveTest, Command::TestWave,
                                std::string(text::kStopped), Ending::Stopped,
                                DeviceLeft::OutOfUpdateMode},
                      TimingRow{"StopDuringDump", Setup::StopDuringDump, Command::DumpDatabase,
                                "Dump stopped,Dump.txt was not changed.", Ending::Stopped,
                                DeviceLeft::OutOfUpdateMode},
                      TimingRow{"DumpFileBlocked", Setup::DumpFileBlocked, Command::DumpDatabase,
                                std::string(text::kDumpFileNotCreated), Ending::Failed,
                                DeviceLeft::OutOfUpdateMode},
                      TimingRow{"PortMissing", Setup::PortMissing, Command::OpenComPort,
                                "Can not Open COM" + std::to_string(SimulatedDevice::kComNumber),
                                Ending::Failed, DeviceLeft::Untouched}),
    [](const ::testing::TestParamInfo<TimingRow>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kv::test
