// The window's rules, as every window follows them, against the simulated
// device over a real pseudo-terminal: what is enabled when, what the status
// and device fields show after a command, when the user is told (only once
// the device is done with), the stop question, where the keyboard goes,
// dropped files and the port list's tips.
#include "window/window_controller.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>

#include "image/database_scrambler.h"
#include "image/image_loader.h"
#include "serial/serial_link_posix.h"
#include "support/quick_limits.h"
#include "support/recording_link.h"
#include "support/simulated_device.h"
#include "text/messages.h"
#include "window/threaded_runner.h"

namespace kv::test {
namespace {

// What a view was told, and what the line looked like whenever a box came up.
struct ShownBox {
  std::string text;
  std::string caption;
  bool portOpen;            // the port was still open
  bool exitTokenLast;       // the tool's last bytes on the line were the exit token
  bool deviceInUpdateMode;  // as the device itself says
};

class RecordingView final : public WindowView {
 public:
  RecordingView(RecordingLink& link, sim::DeviceSimulator* device) : link_(link), device_(device) {}

  void showText(int controlId, const std::string& text) override {
    std::lock_guard lock(mutex_);
    texts[controlId] = text;
    if (controlId == control::kStatusLine) statuses.push_back(text);
  }
  void showEnabled(int controlId, bool enabled) override {
    std::lock_guard lock(mutex_);
    enabled_[controlId] = enabled;
  }
  void showProgress(bool, int, const std::string&) override {}
  void showBusy(bool shown) override { busy = shown; }
  void showMessage(const std::string& text, const std::string& caption) override {
    const ByteSpan exit = token::kExit.bytes();
    const std::vector<Byte>& sent = link_.sent();
    const bool exitLast =
        sent.size() >= exit.size() && std::equal(exit.rbegin(), exit.rend(), sent.rbegin());
    boxes.push_back({text, caption, link_.isOpen(), exitLast, device_ && device_->inUpdateMode()});
    if (questionOpen) stackedOnQuestion = true;
  }
  void logMessage(const std::string& text, const std::string& caption) override {
    logged.push_back(caption.empty() ? text : caption + ": " + text);
  }
  void askToStop(const StopQuestion& question) override {
    questions.push_back(question.text);
    questionDefaults.push_back(question.defaultAnswer);
    questionOpen = true;
  }
  void dismissStopQuestion() override {
    questionOpen = false;
    ++dismissed;
  }
  void askForFolder(const std::filesystem::path&) override { ++folderChoosers; }
  void focus(int controlId) override { focused = controlId; }
  void showPortTips(const std::vector<std::string>& shown) override { tips = shown; }
  void selectPortRow(int row) override { selectedRow = row; }
  void closeWindow() override { closed = true; }
  void commandEnded(Command, bool succeeded) override { ended.push_back(succeeded); }

  bool enabled(int controlId) {
    std::lock_guard lock(mutex_);
    return enabled_.at(controlId);
  }
  std::string text(int controlId) {
    std::lock_guard lock(mutex_);
    return texts[controlId];
  }

  std::map<int, std::string> texts;
  std::vector<std::string> statuses;  // every status text the view was given
  std::vector<ShownBox> boxes;
  std::vector<std::string> logged;
  std::vector<std::string> questions;
  std::vector<StopAnswer> questionDefaults;
  std::vector<std::string> tips;
  std::vector<bool> ended;
  bool questionOpen = false;
  bool stackedOnQuestion = false;
  int dismissed = 0;
  int folderChoosers = 0;
  int focused = control::kStaticText;
  int selectedRow = -1;
  bool busy = false;
  bool closed = false;

 private:
  std::mutex mutex_;
  std::map<int, bool> enabled_;
  RecordingLink& link_;
  sim::DeviceSimulator* device_;
};

// The window's thread, as a queue the test serves.
class WindowThread {
 public:
  void post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    ready_.notify_one();
  }
  // Serves the queue until `done` holds; false when it does not within the bound.
  bool serveUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // Texts come from the command's thread too, so the wait looks again
    // every few milliseconds.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::unique_lock lock(mutex_);
      if (!ready_.wait_for(lock, std::chrono::milliseconds(5), [this] { return !tasks_.empty(); }))
        continue;
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
};

// COM1 to COM5, each leading where the test says; tips counted as they are read.
class TestPorts final : public PortCatalog {
 public:
  std::vector<std::string> rows() const override {
    return {"COM1", "COM2", "COM3", "COM4", "COM5"};
  }
  int initialRow() const override { return 1; }
  PortName port(int row) const override {
    const std::string name = "COM" + std::to_string(row + 1);
    const auto found = paths.find(row);
    return {name,
            found == paths.end() ? std::filesystem::path("/nonexistent/" + name) : found->second};
  }
  std::vector<std::string> tips() const override {
    ++tipReads;
    return std::vector<std::string>(5, "read " + std::to_string(tipReads));
  }
  std::map<int, std::filesystem::path> paths;
  mutable int tipReads = 0;
};

class WindowControllerTest : public ::testing::Test {
 protected:
  explicit WindowControllerTest(sim::SimulatorOptions options = SimulatedDevice::fastOptions())
      : sim(std::move(options)),
        line(std::make_unique<RecordingLink>(std::make_unique<PosixSerialLink>(kUnheldLine))),
        recorded(static_cast<RecordingLink&>(*line.link)),
        runner([this](std::function<void()> task) { windowThread.post(std::move(task)); }),
        view(recorded, &sim.device()) {
    line.limits = quickLimits();
    inputs.folder = files.path();
    ports.paths[kDeviceRow] = sim.portPath();
    controller = std::make_unique<WindowController>(line, inputs, ports, runner,
                                                    WindowOptions{.compareDump = true});
    controller->attach(view);
    controller->portSelected(kDeviceRow);
  }
  ~WindowControllerTest() override { controller->detach(); }

  // Presses `controlId` and serves the window until the command has been told.
  bool pressAndWait(int controlId) {
    const std::size_t before = view.ended.size();
    controller->press(controlId);
    return windowThread.serveUntil([&] { return view.ended.size() > before; });
  }
  bool waitUntilStatus(std::string_view status) {
    return windowThread.serveUntil([&] { return view.text(control::kStatusLine) == status; });
  }
  void writeDatabase(std::size_t size = 64 * 3) {
    std::ofstream(files.path() / std::string(kDatabaseFileName), std::ios::binary)
        << std::string(size, 'x');
  }

  static constexpr int kDeviceRow = SimulatedDevice::kComNumber - 1;

  SimulatedDevice sim;
  TempFolder files;
  DeviceLine line;
  RecordingLink& recorded;
  CommandInputs inputs;
  TestPorts ports;
  WindowThread windowThread;
  ThreadedRunner runner;
  RecordingView view;
  std::unique_ptr<WindowController> controller;
};

constexpr int kCommandButtons[] = {control::kUpdateDatabaseButton, control::kUpdateWaveButton,
                                   control::kTestWaveButton, control::kDumpButton};

TEST_F(WindowControllerTest, OpenSwitchesToWorkingAndAFailedOpenLeavesEverythingIdle) {
  ASSERT_TRUE(pressAndWait(control::kOpenPortButton));
  EXPECT_EQ(view.ended.back(), true);
  for (const int id : kCommandButtons) EXPECT_TRUE(view.enabled(id)) << id;
  EXPECT_FALSE(view.enabled(control::kPortList));
  EXPECT_FALSE(view.enabled(control::kOpenPortButton));
  EXPECT_EQ(view.text(control::kSerialNumberField), "Serial Number : 20261212");
  // Enter must not close the window: the keyboard is on a command, not EXIT.
  EXPECT_EQ(view.focused, control::kUpdateDatabaseButton);
}

// The device's fields, the status and the enabled states after a command
// that left no device in hand, however it ended.
TEST_F(WindowControllerTest, NothingOpenAfterAStoppedOrFailedOpenOrALostDevice) {
  ASSERT_TRUE(pressAndWait(control::kOpenPortButton));
  // The device goes mid-upload: the port list comes back, the old serial and
  // the last page count go.
  writeDatabase();
  sim.device().setFaults({sim::Fault::HangUp});
  ASSERT_TRUE(pressAndWait(control::kUpdateDatabaseButton));
  EXPECT_EQ(view.ended.back(), false);
  EXPECT_TRUE(view.enabled(control::kPortList));
  EXPECT_TRUE(view.enabled(control::kOpenPortButton));
  for (const int id : kCommandButtons) EXPECT_FALSE(view.enabled(id)) << id;
  EXPECT_EQ(view.text(control::kSerialNumberField), "Serial Number :");
  EXPECT_EQ(view.text(control::kStatusLine), "Please choose COM and open COM port");
  EXPECT_EQ(view.focused, control::kOpenPortButton);
}

TEST_F(WindowControllerTest, AnOpenThatGetsNoAnswerLeavesTheWindowIdle) {
  sim.device().setFaults({sim::Fault::NoInfoAnswer});
  ASSERT_TRUE(pressAndWait(control::kOpenPortButton));
  EXPECT_EQ(view.ended.back(), false);
  EXPECT_TRUE(view.enabled(control::kPortList));
  EXPECT_TRUE(view.enabled(control::kOpenPortButton));
  for (const int id : kCommandButtons) EXPECT_FALSE(view.enabled(id)) << id;
  EXPECT_EQ(view.text(control::kStatusLine), "Please choose COM and open COM port");
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].text, text::kDeviceSilent);
}

// A device that takes bytes at the line's pace, so that an upload lasts.
class PacedDeviceTest : public WindowControllerTest {
 protected:
  PacedDeviceTest() : WindowControllerTest(paced()) {}
  static sim::SimulatorOptions paced() {
    sim::SimulatorOptions options = SimulatedDevice::fastOptions();
    options.pacing = true;
    return options;
  }
};

// A stopped upload leaves no page count behind; a device still in hand keeps
// the window working.
TEST_F(PacedDeviceTest, AStoppedUploadLeavesNoStaleStatus) {
  ASSERT_TRUE(pressAndWait(control::kOpenPortButton));
  writeDatabase(64 * 1024);
  controller->press(control::kUpdateDatabaseButton);
  ASSERT_TRUE(
      windowThread.serveUntil([&] { return view.text(control::kStatusLine).ends_with(" page"); }));
  controller->closeRequested();
  controller->stopAnswered(true);
  ASSERT_TRUE(windowThread.serveUntil([&] { return view.ended.size() == 2; }));
  EXPECT_EQ(view.ended.back(), false);
  EXPECT_EQ(view.text(control::kStatusLine), text::kPortOpened);
  for (const int id : kCommandButtons) EXPECT_TRUE(view.enabled(id)) << id;
}

// The page count changes with every block, 180 times a second: the view gets
// it a few times a second, and the last page before the success text.
TEST_F(PacedDeviceTest, TheViewGetsThePageCountAFewTimesASecond) {
  // The device takes the image at the line's pace after the port swallowed
  // it: it is given the time it needs for its verdict.
  line.limits = OperationLimits{};
  ASSERT_TRUE(pressAndWait(control::kOpenPortButton));
  constexpr std::size_t kBlocks = 256;
  writeDatabase(64 * kBlocks);
  view.statuses.clear();
  ASSERT_TRUE(pressAndWait(control::kUpdateDatabaseButton));
  std::vector<std::string> pages;
  std::copy_if(view.statuses.begin(), view.statuses.end(), std::back_inserter(pages),
               [](const std::string& status) { return status.ends_with(" page"); });
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages.back(), std::to_string(kBlocks - 1) + " page");
  EXPECT_LT(pages.size(), kBlocks / 4) << "not every page reaches the view";
  EXPECT_EQ(view.statuses.back(), text::kDatabaseUpdated);
}

// The user is told only once the device is done with: the exit token on the
// line (where the line takes it) and the port closed.
TEST_F(WindowControllerTest, TheBoxComesOnlyOnceTheDeviceIsDoneWith) {
  // A port that will not open.
  controller->portSelected(0);
  ASSERT_TRUE(pressAndWait(control::kOpenPortButton));
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_TRUE(view.boxes[0].text.starts_with("Can not Open COM1"));
  EXPECT_FALSE(view.boxes[0].portOpen);

  // A wave test stopped from the window.
  controller->portSelected(kDeviceRow);
  ASSERT_TRUE(pressAndWait(control::kOpenPortButton));
  sim.device().setFaults({sim::Fault::NoDoneToken});
  controller->press(control::kTestWaveButton);
  ASSERT_TRUE(waitUntilStatus(text::kTestWaveRunning));
  controller->closeRequested();
  ASSERT_EQ(view.questions.size(), 1u);
  controller->stopAnswered(true);
  ASSERT_TRUE(windowThread.serveUntil([&] { return view.ended.size() == 3; }));
  ASSERT_EQ(view.boxes.size(), 2u);
  EXPECT_EQ(view.boxes[1].text, text::kStopped);
  EXPECT_FALSE(view.boxes[1].portOpen);
  EXPECT_TRUE(view.boxes[1].exitTokenLast);

  // A dump whose file can not be made.
  sim.device().setFaults({});
  inputs.dumpFile = "no-such-folder/Dump.txt";
  ASSERT_TRUE(pressAndWait(control::kDumpButton));
  ASSERT_EQ(view.boxes.size(), 3u);
  EXPECT_TRUE(view.boxes[2].text.starts_with("Can not open save dump file"));
  EXPECT_FALSE(view.boxes[2].portOpen);
  EXPECT_TRUE(view.boxes[2].exitTokenLast);
}

// The command ends while the stop question is open: the question is closed
// first, the outcome told after it, never on top of it.
TEST_F(WindowControllerTest, AnOutcomeNeverOpensOnTopOfTheStopQuestion) {
  ASSERT_TRUE(pressAndWait(control::kOpenPortButton));
  controller->press(control::kTestWaveButton);
  controller->closeRequested();
  ASSERT_TRUE(view.questionOpen);
  ASSERT_TRUE(windowThread.serveUntil([&] { return view.dismissed == 1; }));
  EXPECT_FALSE(view.questionOpen);
  EXPECT_TRUE(view.ended.size() == 1) << "told before the question was answered";
  controller->stopAnswered(false);
  EXPECT_EQ(view.ended.size(), 2u);
  EXPECT_FALSE(view.stackedOnQuestion);
  EXPECT_EQ(view.text(control::kStatusLine), text::kTestWaveOver);
}

TEST_F(WindowControllerTest, WhileACommandRunsNothingElseStartsAndEscAsksOnce) {
  ASSERT_TRUE(pressAndWait(control::kOpenPortButton));
  sim.device().setFaults({sim::Fault::NoDoneToken});
  controller->press(control::kTestWaveButton);
  EXPECT_TRUE(controller->isBusy());
  for (const int id : control::kCommandControls) EXPECT_FALSE(view.enabled(id)) << id;
  EXPECT_EQ(view.focused, control::kExitButton);
  // The command keeps its port.
  controller->portSelected(0);
  EXPECT_EQ(controller->selectedPortRow(), kDeviceRow);
  EXPECT_EQ(view.selectedRow, kDeviceRow);
  controller->press(control::kDumpButton);
  EXPECT_EQ(controller->running(), Command::TestWave);

  controller->closeRequested();
  // Enter answers No: a key pressed out of habit does not stop the command.
  EXPECT_EQ(view.questionDefaults, std::vector<StopAnswer>{StopAnswer::GoOn});
  controller->stopAnswered(true);
  // Asked again while the stop is under way: the device is busy, no question.
  controller->closeRequested();
  EXPECT_EQ(view.questions.size(), 1u);
  EXPECT_FALSE(view.closed);
  ASSERT_TRUE(windowThread.serveUntil([&] { return !controller->isBusy(); }));
  EXPECT_FALSE(view.closed);
  EXPECT_EQ(view.focused, control::kTestWaveButton);
  controller->closeRequested();
  EXPECT_TRUE(view.closed);
}

TEST_F(WindowControllerTest, ASignalStopsTheCommandLogsItsMessageAndClosesTheWindow) {
  ASSERT_TRUE(pressAndWait(control::kOpenPortButton));
  sim.device().setFaults({sim::Fault::NoDoneToken});
  controller->press(control::kTestWaveButton);
  ASSERT_TRUE(waitUntilStatus(text::kTestWaveRunning));
  controller->closeForSignal(15);
  ASSERT_TRUE(windowThread.serveUntil([&] { return view.closed; }));
  EXPECT_EQ(view.boxes.size(), 0u);
  EXPECT_EQ(view.logged, std::vector<std::string>{std::string(text::kStopped)});
  EXPECT_FALSE(recorded.isOpen());
}

// Another device on the port since the Open: the database goes out with that
// device's keys, and the window says so and shows it.
TEST_F(WindowControllerTest, AnotherDeviceOnThePortIsShownAndUpdatedWithItsOwnKeys) {
  ASSERT_TRUE(pressAndWait(control::kOpenPortButton));
  sim::SimulatorOptions other = SimulatedDevice::fastOptions();
  other.identity.serial = 4567;
  other.identity.identity = "OTHER";
  SimulatedDevice second(other);
  ports.paths[kDeviceRow] = second.portPath();
  writeDatabase();
  ASSERT_TRUE(pressAndWait(control::kUpdateDatabaseButton));
  EXPECT_EQ(view.ended.back(), true);
  EXPECT_EQ(view.text(control::kSerialNumberField), "Serial Number : 4567");
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].text, text::anotherDevice(4567));
  // Scrambled with the second device's keys, it reads back as the file.
  UpdateImage image;
  ASSERT_TRUE(loadDatabaseImage(image, files.path()).ok);
  scrambleDatabaseImage(image, DeviceKeys{4567, "OTHER"});
  const ByteSpan expected = image.contents();
  EXPECT_EQ(second.device().storedDatabase(), std::vector<Byte>(expected.begin(), expected.end()));
}

TEST_F(WindowControllerTest, ADroppedFileIsTakenOnlyWhenTheDeviceNeedsItsName) {
  TempFolder other;
  const auto make = [&](const std::string& name) {
    std::ofstream(other.path() / name) << "x";
    return other.path() / name;
  };
  const struct {
    std::filesystem::path dropped;
    bool taken;
  } cases[] = {
      {make("CameraDB (1).sr"), false},
      {make("notes.txt"), false},
      {make("welcome.wav"), true},
      {make(std::string(kDatabaseFileName)), true},
      {other.path(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dropped);
    ASSERT_TRUE(controller->chooseFolder(files.path()));
    view.boxes.clear();
    controller->dropped(c.dropped);
    EXPECT_EQ(controller->folder(), c.taken ? other.path() : files.path());
    ASSERT_EQ(view.boxes.size(), c.taken ? 0u : 1u);
    if (!c.taken) {
      EXPECT_EQ(view.boxes[0].text, text::dropRefused(c.dropped.filename().string(), "CameraDB.sr",
                                                      "welcome.wav", "Type1_in_300.wav"));
    }
  }
}

TEST_F(WindowControllerTest, PortTipsAreReadAfreshWhenTheListOpensAndAfterEachCommand) {
  const int atStart = ports.tipReads;
  controller->portListOpening();
  EXPECT_EQ(ports.tipReads, atStart + 1);
  EXPECT_EQ(view.tips.front(), "read " + std::to_string(atStart + 1));
  ASSERT_TRUE(pressAndWait(control::kOpenPortButton));
  EXPECT_EQ(ports.tipReads, atStart + 2);
}

}  // namespace
}  // namespace kv::test
