// The window driving the device commands: a session against the simulated
// device over a real pseudo-terminal, refusals, one command at a time while
// the window stays responsive, Enter on the focused button, and the two
// kinds of message box coming from the worker thread.
#include <signal.h>

#include <QMimeData>
#include <QProgressBar>
#include <fstream>
#include <thread>
#include <utility>

#include "image/database_scrambler.h"
#include "image/image_loader.h"
#include "protocol/protocol.h"
#include "support/open_failure_texts.h"
#include "text/messages.h"
#include "window_fixture.h"

namespace kv::ui::test {
namespace {

using sim::Fault;

// Whether the tool's last bytes on the line were the exit token.
bool endsWithExitToken(const std::vector<Byte>& sent) {
  const ByteSpan exit = token::kExit.bytes();
  return sent.size() >= exit.size() && std::equal(exit.rbegin(), exit.rend(), sent.rbegin());
}

constexpr int kOperationButtons[] = {control::kUpdateWaveButton, control::kUpdateDatabaseButton,
                                     control::kTestWaveButton, control::kDumpButton};

void expectPlainBox(const ShownBox& box, std::string_view text) {
  EXPECT_EQ(box.text.toStdString(), text);
  EXPECT_EQ(box.owner, nullptr);
  EXPECT_TRUE(box.title.isEmpty());
  EXPECT_EQ(box.icon, QMessageBox::NoIcon);
  EXPECT_EQ(box.buttons, QMessageBox::Ok);
  EXPECT_TRUE(box.onUiThread);
}

class WindowCommandsTest : public WindowFixture {
 protected:
  void expectWorkingState(bool working) const {
    EXPECT_EQ(control(control::kPortList)->isEnabled(), !working);
    EXPECT_EQ(control(control::kOpenPortButton)->isEnabled(), !working);
    for (const int id : kOperationButtons) EXPECT_EQ(control(id)->isEnabled(), working) << id;
  }
};

TEST_F(WindowCommandsTest, OpenComPortOnTheDevicesPortShowsItAndSwitchesToWorkingState) {
  ASSERT_TRUE(openDevice());
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].command, Command::OpenComPort);

  const auto infoFrame = CommandFrame{opcode::kReadDeviceInfo, 0, 0}.encode();
  std::vector<Byte> expected;
  for (const ByteSpan piece : {token::kEntry.bytes(), ByteSpan(infoFrame), token::kExit.bytes()})
    expected.insert(expected.end(), piece.begin(), piece.end());
  EXPECT_EQ(sim.device().bytesFromTool(), expected);

  EXPECT_EQ(textOf(control::kFirmwareVersionField), "Firmware Version : 1.3");
  EXPECT_EQ(textOf(control::kHardwareVersionField), "Hardware Version : 2.0");
  EXPECT_EQ(textOf(control::kSerialNumberField), "Serial Number : 20261212");
  EXPECT_EQ(textOf(control::kDatabaseVersionField), "Database Version : DB 2026-12-01");
  EXPECT_EQ(textOf(control::kStatusLine).toStdString(), text::kPortOpened);
  expectWorkingState(true);
  EXPECT_TRUE(responder.boxes.empty());
  EXPECT_FALSE(controller->isBusy());
}

TEST_F(WindowCommandsTest, RefusedSessionShowsAPlainBoxAndLeavesTheWindowAsItWas) {
  const struct {
    const char* name;
    bool devicePort;  // false: the list stays on COM02, where nothing is attached
    std::string message;
  } cases[] = {{"wrong port", false, kv::test::noSuchPort(2)},
               {"no entry reply", true, std::string(text::kNoUpdateMode)}};
  sim.device().setFaults({Fault::NoEntryReply});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    responder.boxes.clear();
    finished.clear();
    if (c.devicePort) portList()->setCurrentIndex(sim.listIndex());
    QTest::mouseClick(button(control::kOpenPortButton), Qt::LeftButton);
    ASSERT_TRUE(waitForFinished());
    EXPECT_FALSE(finished[0].succeeded);
    ASSERT_EQ(responder.boxes.size(), 1u);
    expectPlainBox(responder.boxes[0], c.message);
    expectWorkingState(false);
    EXPECT_EQ(textOf(control::kFirmwareVersionField), "Firmware Version :");
    EXPECT_EQ(textOf(control::kSerialNumberField), "Serial Number :");
  }
}

class SlowDeviceTest : public WindowFixture {
 protected:
  SlowDeviceTest() : WindowFixture(slowWaveTest()) {
    line.limits.session.waveTest.silence = std::chrono::milliseconds(5000);
  }
  static sim::SimulatorOptions slowWaveTest() {
    sim::SimulatorOptions options = kv::test::SimulatedDevice::fastOptions();
    options.waveTestDuration = std::chrono::milliseconds(1500);
    return options;
  }
};

TEST_F(SlowDeviceTest, WhileACommandRunsTheWindowRespondsButNeitherClosesNorStartsAnother) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  ASSERT_TRUE(openDevice());
  sim.device().clearTranscript();

  QTest::mouseClick(button(control::kTestWaveButton), Qt::LeftButton);
  ASSERT_TRUE(controller->isBusy());
  // The status line follows the command while it runs.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return textOf(control::kStatusLine).toStdString() == text::kTestWaveRunning; }, 5000));
  ASSERT_TRUE(controller->isBusy());

  QTest::mouseClick(button(control::kTestWaveButton), Qt::LeftButton);
  controller->press(control::kDumpButton);
  EXPECT_EQ(controller->running(), Command::TestWave);
  // EXIT, Esc and the close box each ask whether to stop; No lets it go on.
  responder.answer = QMessageBox::No;
  QTest::mouseClick(button(control::kExitButton), Qt::LeftButton);
  QTest::keyClick(window.get(), Qt::Key_Escape);
  window->close();
  EXPECT_TRUE(window->isVisible());
  ASSERT_EQ(responder.boxes.size(), 3u);
  for (const ShownBox& box : responder.boxes) {
    EXPECT_EQ(box.text.toStdString(), text::kStopLeavesUpdateMode);
    EXPECT_EQ(box.title.toStdString(), text::kStopQuestionCaption);
    EXPECT_EQ(box.owner, window.get());
    EXPECT_EQ(box.icon, QMessageBox::Question);
    EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.defaultButton, QMessageBox::No);
  }

  ASSERT_TRUE(waitForFinished(2));
  EXPECT_EQ(finished.size(), 2u);
  EXPECT_EQ(finished[1].command, Command::TestWave);
  EXPECT_TRUE(finished[1].succeeded);
  EXPECT_EQ(textOf(control::kStatusLine).toStdString(), text::kTestWaveOver);
  // One session only: one entry token on the line.
  const std::vector<Byte> sent = sim.device().bytesFromTool();
  const ByteSpan entry = token::kEntry.bytes();
  EXPECT_EQ(std::search(sent.begin() + 1, sent.end(), entry.begin(), entry.end()), sent.end());

  // Once it is over, EXIT closes the window.
  QTest::mouseClick(button(control::kExitButton), Qt::LeftButton);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->result(), QDialog::Rejected);
  EXPECT_EQ(responder.boxes.size(), 3u);
}

// The stop question's default button, the one Enter presses, is the answer
// the controller names: No as the controller asks, Yes were it to ask so.
TEST_F(WindowCommandsTest, StopQuestionsDefaultButtonIsTheControllersDefaultAnswer) {
  const std::pair<StopAnswer, QMessageBox::StandardButton> cases[] = {
      {StopAnswer::GoOn, QMessageBox::No}, {StopAnswer::Stop, QMessageBox::Yes}};
  for (const auto& [answer, button] : cases) {
    responder.boxes.clear();
    window->askToStop({"Stop it?", std::string(text::kStopQuestionCaption), answer});
    ASSERT_EQ(responder.boxes.size(), 1u);
    EXPECT_EQ(responder.boxes[0].defaultButton, button);
  }
}

// Yes stops the command at its next safe point, as Ctrl+C does on the command
// line: its message, the device out of update mode. The window stays open,
// and the next EXIT closes it.
TEST_F(SlowDeviceTest, StopAskedFromTheWindowEndsTheCommandAndTheWindowStaysOpen) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  ASSERT_TRUE(openDevice());
  sim.device().clearTranscript();
  QTest::mouseClick(button(control::kTestWaveButton), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return textOf(control::kStatusLine).toStdString() == text::kTestWaveRunning; }, 5000));
  responder.answer = QMessageBox::Yes;
  // What the device had been sent when the box came up: the user may unplug
  // it then, so it must already be out of update mode.
  bool exitTokenBeforeTheBox = false;
  responder.whileShown = [&] {
    if (responder.boxes.back().icon == QMessageBox::Question) return;
    exitTokenBeforeTheBox =
        QTest::qWaitFor([&] { return endsWithExitToken(sim.device().bytesFromTool()); }, 1000);
  };
  QTest::mouseClick(button(control::kExitButton), Qt::LeftButton);
  ASSERT_TRUE(waitForFinished(2));
  EXPECT_TRUE(exitTokenBeforeTheBox);
  EXPECT_FALSE(finished[1].succeeded);
  EXPECT_TRUE(window->isVisible());
  ASSERT_EQ(responder.boxes.size(), 2u);
  expectPlainBox(responder.boxes[1], text::kStopped);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !sim.device().inUpdateMode(); }, 5000));
  EXPECT_TRUE(endsWithExitToken(sim.device().bytesFromTool()));
  // A stop from the window is not a signal: the program's status stays 0.
  EXPECT_FALSE(line.stop.bySignal());
  EXPECT_FALSE(controller->isBusy());

  QTest::mouseClick(button(control::kExitButton), Qt::LeftButton);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(responder.boxes.size(), 2u);
}

// While a command runs, nothing that starts a command or chooses its port can
// be used, and the command keeps the port it was started for; afterwards the
// controls show the states the command left.
TEST_F(SlowDeviceTest, WhileACommandRunsItsPortAndTheCommandControlsAreFixed) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  portList()->setCurrentIndex(sim.listIndex());
  QTest::mouseClick(button(control::kOpenPortButton), Qt::LeftButton);
  ASSERT_TRUE(waitForFinished(1));
  QTest::mouseClick(button(control::kTestWaveButton), Qt::LeftButton);
  ASSERT_TRUE(controller->isBusy());
  for (const int id : control::kCommandControls) EXPECT_FALSE(control(id)->isEnabled()) << id;
  EXPECT_TRUE(control(control::kExitButton)->isEnabled());
  portList()->setCurrentIndex(sim.listIndex() + 1);
  EXPECT_EQ(controller->selectedPortRow(), sim.listIndex());
  EXPECT_EQ(portList()->currentIndex(), sim.listIndex());

  ASSERT_TRUE(waitForFinished(2));
  EXPECT_TRUE(finished[1].succeeded);
  EXPECT_FALSE(control(control::kPortList)->isEnabled());
  EXPECT_FALSE(control(control::kOpenPortButton)->isEnabled());
  for (const int id : kOperationButtons) EXPECT_TRUE(control(id)->isEnabled()) << id;
}

// A terminate request while a command runs: the command stops at its next
// safe point (the device out of update mode), its message goes to standard
// error rather than a box nobody may answer, and then the window closes.
TEST_F(SlowDeviceTest, SignalStopsTheRunningCommandThenClosesTheWindow) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  ASSERT_TRUE(openDevice());
  sim.device().clearTranscript();
  QTest::mouseClick(button(control::kTestWaveButton), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return textOf(control::kStatusLine).toStdString() == text::kTestWaveRunning; }, 5000));
  controller->closeForSignal(SIGTERM);
  EXPECT_TRUE(window->isVisible()) << "not before the command has stopped";
  ASSERT_TRUE(waitForFinished(2));
  EXPECT_FALSE(finished[1].succeeded);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(responder.boxes.empty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !sim.device().inUpdateMode(); }, 5000));
  EXPECT_TRUE(endsWithExitToken(sim.device().bytesFromTool()));
  EXPECT_EQ(line.stop.reason(), SIGTERM);
}

// Watches the transfer bar: when it shows and hides, and every value it takes.
class BarWatcher final : public QObject {
 public:
  explicit BarWatcher(QProgressBar* bar) : bar_(bar) {
    bar->installEventFilter(this);
    QObject::connect(bar, &QProgressBar::valueChanged, [this](int value) {
      if (bar_->isVisible()) values.push_back(value);
    });
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) ++shows;
    if (event->type() == QEvent::Hide) ++hides;
    return false;
  }
  std::vector<int> values;
  int shows = 0;
  int hides = 0;

 private:
  QProgressBar* bar_;
};

// The bar shows for the transfers only, follows them to the end, and goes.
TEST_F(WindowCommandsTest, TransferBarFollowsUploadsAndDumpsOnly) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  auto* bar = qobject_cast<QProgressBar*>(control(control::kTransferProgressBar));
  ASSERT_NE(bar, nullptr);
  BarWatcher watcher(bar);
  ASSERT_TRUE(openDevice());
  QTest::mouseClick(button(control::kTestWaveButton), Qt::LeftButton);
  ASSERT_TRUE(waitForFinished(2));
  EXPECT_EQ(watcher.shows, 0) << "no bar for commands that move no data";

  std::ofstream(files.path() / "CameraDB.sr", std::ios::binary) << std::string(64 * 300 + 5, 'k');
  const int transfers[] = {control::kUpdateDatabaseButton, control::kDumpButton};
  for (const int pressed : transfers) {
    watcher.values.clear();
    const int showsBefore = watcher.shows;
    const std::size_t before = finished.size();
    QTest::mouseClick(button(pressed), Qt::LeftButton);
    ASSERT_TRUE(waitForFinished(before + 1));
    EXPECT_TRUE(finished.back().succeeded);
    EXPECT_EQ(watcher.shows, showsBefore + 1);
    EXPECT_EQ(watcher.hides, watcher.shows);
    EXPECT_TRUE(bar->isHidden());
    ASSERT_FALSE(watcher.values.empty());
    EXPECT_TRUE(std::is_sorted(watcher.values.begin(), watcher.values.end()));
    EXPECT_EQ(watcher.values.back(), 100);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->format(), "100%");
  }
  // CameraDB.sr is in the folder: the dump's box says whether the dump matches it.
  EXPECT_EQ(responder.boxes.back().text.toStdString(),
            "Dump into ' Dump.Txt ' successfull\nMatching blocks : 1201 of 1201");
}

// A device that vanishes gives the port list and "Open COM Port" back, so
// that another port can be tried; the commands wait for a device to answer.
TEST_F(WindowCommandsTest, VanishedDeviceGivesThePortChoiceBack) {
  ASSERT_TRUE(openDevice());
  expectWorkingState(true);
  sim.device().setFaults({Fault::HangUp});
  QTest::mouseClick(button(control::kTestWaveButton), Qt::LeftButton);
  ASSERT_TRUE(waitForFinished(2));
  EXPECT_FALSE(finished.back().succeeded);
  expectPlainBox(responder.boxes.back(), text::kDeviceGone);
  expectWorkingState(false);
}

// The folder line names the window's folder, shortened in the middle and
// whole in its tip. A file dropped on the window chooses its folder, which is
// remembered; a drop of something that is neither file nor folder changes
// nothing.
TEST_F(WindowCommandsTest, FolderLineShowsTheFolderAndADroppedFileChoosesIt) {
  auto* line = qobject_cast<QLabel*>(control(control::kFolderLine));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->toolTip().toStdString(), "Folder : " + files.path().string());
  EXPECT_EQ(controller->folder(), files.path());

  std::filesystem::path deep = files.path();
  for (char letter = 'a'; letter < 'h'; ++letter) deep /= std::string(24, letter);
  std::filesystem::create_directories(deep);
  std::ofstream(deep / "CameraDB.sr") << "x";
  const auto drop = [this](const std::filesystem::path& dropped) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dropped.string()))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);
  };
  drop(deep / "CameraDB.sr");
  EXPECT_EQ(controller->folder(), deep);
  EXPECT_EQ(folders.saved, deep);
  EXPECT_EQ(line->toolTip().toStdString(), "Folder : " + deep.string());
  EXPECT_TRUE(line->text().startsWith(QStringLiteral("Folder : ")));
  EXPECT_TRUE(line->text().endsWith(QString::fromStdString(std::string(24, 'g'))));
  EXPECT_TRUE(line->text().contains(QChar(0x2026))) << line->text().toStdString();
  EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width());

  drop(deep / "missing.wav");
  EXPECT_EQ(controller->folder(), deep);
}

// A folder named with a byte that is not UTF-8 and an escape sequence: the
// line, its tip and the box about the folder's files show it escaped.
TEST_F(WindowCommandsTest, FolderNamedWithControlBytesIsShownEscaped) {
  const std::filesystem::path odd = files.path() / "f\xE9\x1B[31mX";
  std::filesystem::create_directory(odd);
  ASSERT_TRUE(controller->chooseFolder(odd));
  auto* line = qobject_cast<QLabel*>(control(control::kFolderLine));
  ASSERT_NE(line, nullptr);
  const std::string shown = text::workFolder(files.path().string() + "/f\\xE9\\x1B[31mX");
  EXPECT_EQ(line->toolTip().toStdString(), shown);
  EXPECT_FALSE(line->text().contains(QChar(0x1B))) << "the line may be shortened, never raw";

  ASSERT_TRUE(openDevice());
  responder.boxes.clear();
  QTest::mouseClick(button(control::kUpdateDatabaseButton), Qt::LeftButton);
  ASSERT_TRUE(waitForFinished(2));
  ASSERT_EQ(responder.boxes.size(), 1u);
  expectPlainBox(responder.boxes[0], std::string(text::kDatabaseNotFound) + "\n" + shown);
}

TEST_F(WindowCommandsTest, EnterPressesTheFocusedButtonAndTheUpdateNeverCloses) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  ASSERT_TRUE(openDevice());
  const struct {
    int focused;
    Command runs;
  } cases[] = {{control::kUpdateDatabaseButton, Command::UpdateDatabase},
               {control::kTestWaveButton, Command::TestWave}};
  for (const auto& c : cases) {
    const std::size_t before = finished.size();
    control(c.focused)->setFocus();
    QTest::keyClick(control(c.focused), Qt::Key_Return);
    ASSERT_TRUE(waitForFinished(before + 1));
    EXPECT_EQ(finished.back().command, c.runs);
    EXPECT_TRUE(window->isVisible());
  }
  // The dialog's OK is the database update, which fails here for want of
  // CameraDB.sr and leaves the window open.
  responder.boxes.clear();
  const std::size_t before = finished.size();
  window->accept();
  ASSERT_TRUE(waitForFinished(before + 1));
  EXPECT_EQ(finished.back().command, Command::UpdateDatabase);
  ASSERT_EQ(responder.boxes.size(), 1u);
  expectPlainBox(responder.boxes[0],
                 std::string(text::kDatabaseNotFound) + "\nFolder : " + files.path().string());
  EXPECT_TRUE(window->isVisible());
}

// Another device on COM3 since the Open: its own keys scramble the database,
// and the window says so and shows it.
TEST_F(WindowCommandsTest, AnotherDeviceOnThePortIsUpdatedWithItsOwnKeysAndShown) {
  ASSERT_TRUE(openDevice());
  sim::SimulatorOptions options = kv::test::SimulatedDevice::fastOptions();
  options.identity.serial = 4567;
  options.identity.identity = "ANOTHER";
  kv::test::SimulatedDevice other(options);
  std::filesystem::remove(sim.portPath());
  std::filesystem::create_symlink(other.device().devicePath(), sim.portPath());
  std::ofstream(files.path() / "CameraDB.sr", std::ios::binary) << std::string(64 * 20, 'k');

  QTest::mouseClick(button(control::kUpdateDatabaseButton), Qt::LeftButton);
  ASSERT_TRUE(waitForFinished(2));
  EXPECT_TRUE(finished.back().succeeded);
  EXPECT_EQ(textOf(control::kSerialNumberField), "Serial Number : 4567");
  ASSERT_EQ(responder.boxes.size(), 1u);
  EXPECT_EQ(responder.boxes[0].text.toStdString(), text::anotherDevice(4567));
  UpdateImage image;
  ASSERT_TRUE(loadDatabaseImage(image, files.path()).ok);
  scrambleDatabaseImage(image, DeviceKeys{4567, "ANOTHER"});
  const ByteSpan expected = image.contents();
  EXPECT_EQ(other.device().storedDatabase(), std::vector<Byte>(expected.begin(), expected.end()));
}

// Enter after a command or a box runs what has the keyboard, never EXIT:
// the window stays open.
TEST_F(WindowCommandsTest, EnterAfterACommandOrABoxNeverClosesTheWindow) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // A failed open: its box, then the keyboard on Open COM Port.
  QTest::mouseClick(button(control::kOpenPortButton), Qt::LeftButton);
  ASSERT_TRUE(waitForFinished(1));
  ASSERT_EQ(responder.boxes.size(), 1u);
  EXPECT_EQ(QApplication::focusWidget(), control(control::kOpenPortButton));
  portList()->setCurrentIndex(sim.listIndex());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(waitForFinished(2));
  EXPECT_EQ(finished.back().command, Command::OpenComPort);
  EXPECT_TRUE(finished.back().succeeded);
  EXPECT_NE(QApplication::focusWidget(), control(control::kExitButton));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(waitForFinished(3));
  EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowCommandsTest, BoxesComeOutAsTheirKind) {
  const std::string saved = text::dumpSaved(text::kDumpFileName);
  window->showMessage(saved, std::string(text::kDumpDoneCaption));
  window->showMessage(std::string(text::kDeviceSilent), {});
  ASSERT_EQ(responder.boxes.size(), 2u);
  const ShownBox& owned = responder.boxes[0];
  EXPECT_EQ(owned.text.toStdString(), saved);
  EXPECT_EQ(owned.owner, window.get());
  EXPECT_EQ(owned.title.toStdString(), text::kDumpDoneCaption);
  EXPECT_EQ(owned.icon, QMessageBox::NoIcon);
  EXPECT_EQ(owned.buttons, QMessageBox::Ok);
  expectPlainBox(responder.boxes[1], text::kDeviceSilent);
}

// A worker's texts and enabled states reach the widgets in the order written.
TEST_F(WindowCommandsTest, ChangesFromTheWorkerReachTheWidgetsInOrder) {
  std::thread worker([&] {
    for (int page = 1; page <= 2000; ++page) {
      window->showText(control::kStatusLine, std::to_string(page) + " page");
      window->showEnabled(control::kDumpButton, page % 2 == 1);
    }
    window->showText(control::kDataSizeField, "65536");
  });
  worker.join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return textOf(control::kDataSizeField) == "65536"; }, 5000));
  EXPECT_EQ(textOf(control::kStatusLine), "2000 page");
  EXPECT_FALSE(control(control::kDumpButton)->isEnabled());
}

}  // namespace
}  // namespace kv::ui::test
