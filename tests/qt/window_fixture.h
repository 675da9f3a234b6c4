// A main window wired to its own process state and to a simulated device,
// with message boxes answered at once and recorded.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QtTest/QTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

#include "qt/main_window.h"
#include "qt/message_box_responder.h"
#include "serial/serial_link_posix.h"
#include "support/memory_folder_store.h"
#include "support/quick_limits.h"
#include "support/simulated_device.h"
#include "window/threaded_runner.h"

namespace kv::ui::test {

struct ShownBox {
  QString text;
  QString title;
  QWidget* owner;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  // The button Enter presses.
  QMessageBox::StandardButton defaultButton;
  bool onUiThread;
};

class RecordingResponder final : public MessageBoxResponder {
 public:
  void respond(QMessageBox& box) override {
    boxes.push_back({box.text(), box.windowTitle(), box.parentWidget(), box.icon(),
                     box.standardButtons(), box.standardButton(box.defaultButton()),
                     QThread::currentThread() == box.thread() && box.thread() == qApp->thread()});
    if (whileShown) whileShown();
    // A question is answered as the test says; a box with OK only is acknowledged.
    if (QAbstractButton* pressed = box.button(answer)) pressed->click();
  }

  std::vector<ShownBox> boxes;
  // How a question (Yes or No) is answered.
  QMessageBox::StandardButton answer = QMessageBox::No;
  // Runs while a box is "on screen", before it is acknowledged.
  std::function<void()> whileShown;
};

struct Finished {
  Command command;
  bool succeeded;
};

// The window's COM list, with COM n leading to the entry COMn of the
// simulated device's ports folder: only the device's own row reaches it.
class FolderPorts final : public PortCatalog {
 public:
  explicit FolderPorts(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::vector<std::string> rows() const override { return all_.rows(); }
  int initialRow() const override { return all_.initialRow(); }
  PortName port(int row) const override {
    const std::string name = "COM" + std::to_string(row + 1);
    return {name, folder_ / name};
  }
  std::vector<std::string> tips() const override { return all_.tips(); }

 private:
  ComPortCatalog all_;
  std::filesystem::path folder_;
};

class WindowFixture : public ::testing::Test {
 protected:
  explicit WindowFixture(sim::SimulatorOptions options = kv::test::SimulatedDevice::fastOptions())
      : sim(std::move(options)), ports(sim.portsFolder()), runner([](std::function<void()> ended) {
          QMetaObject::invokeMethod(qApp, std::move(ended), Qt::QueuedConnection);
        }) {
    line.link = std::make_unique<PosixSerialLink>(kv::test::kUnheldLine);
    line.limits = kv::test::quickLimits();
    controller = std::make_unique<WindowController>(
        line, inputs, ports, runner, WindowOptions{.compareDump = true, .folders = &folders});
    window = std::make_unique<MainWindow>(*controller, responder);
    QObject::connect(window.get(), &MainWindow::commandFinished,
                     [this](Command command, bool succeeded) {
                       finished.push_back({command, succeeded});
                     });
  }
  ~WindowFixture() override {
    // A command still running is waited for, serving its end.
    QTest::qWaitFor([&] { return !controller->isBusy(); }, 15000);
  }

  QWidget* control(int id) const { return window->control(id); }
  QPushButton* button(int id) const { return qobject_cast<QPushButton*>(control(id)); }
  QString textOf(int id) const {
    if (auto* label = qobject_cast<QLabel*>(control(id))) return label->text();
    if (auto* pushButton = button(id)) return pushButton->text();
    return {};
  }

  // Serves the event loop until `count` commands have finished.
  bool waitForFinished(std::size_t count = 1) {
    return QTest::qWaitFor([&] { return finished.size() >= count; }, 15000);
  }
  // Chooses the device's port and presses Open COM Port.
  bool openDevice() {
    portList()->setCurrentIndex(sim.listIndex());
    const std::size_t before = finished.size();
    QTest::mouseClick(button(control::kOpenPortButton), Qt::LeftButton);
    return waitForFinished(before + 1) && finished.back().succeeded;
  }
  QComboBox* portList() const { return qobject_cast<QComboBox*>(control(control::kPortList)); }

  kv::test::SimulatedDevice sim;
  kv::test::TempFolder files;
  kv::test::MemoryFolderStore folders{files.path()};
  DeviceLine line;
  CommandInputs inputs;
  FolderPorts ports;
  ThreadedRunner runner;
  RecordingResponder responder;
  std::vector<Finished> finished;
  std::unique_ptr<WindowController> controller;
  std::unique_ptr<MainWindow> window;
};

}  // namespace kv::ui::test
