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

#include "serial/serial_link_posix.h"
#include "qt/main_window.h"
#include "qt/message_box_responder.h"
#include "support/memory_folder_store.h"
#include "support/quick_limits.h"
#include "support/simulated_device.h"

namespace kv::ui::test {

struct ShownBox {
  QString text;
  QString title;
  QWidget* owner;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  bool onUiThread;
};

class RecordingResponder final : public MessageBoxResponder {
 public:
  void respond(QMessageBox& box) override {
    boxes.push_back({box.text(), box.windowTitle(), box.parentWidget(), box.icon(),
                     box.standardButtons(),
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

class WindowFixture : public ::testing::Test {
 protected:
  explicit WindowFixture(sim::SimulatorOptions options = kv::test::SimulatedDevice::fastOptions())
      : sim(std::move(options)),
        // COM n is the ports folder's entry COMn, so only the device's own index reaches it.
        context(std::make_unique<PosixSerialLink>(
            [folder = sim.portsFolder()](int com) {
              return folder / ("COM" + std::to_string(com));
            },
            kv::test::kUnheldLine)) {
    context.limits = kv::test::quickLimits();
    window = std::make_unique<MainWindow>(context, model, responder, folders);
    QObject::connect(window.get(), &MainWindow::commandFinished,
                     [this](Command command, bool succeeded) {
                       finished.push_back({command, succeeded});
                     });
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
  UpdaterContext context;
  WindowModel model;
  RecordingResponder responder;
  std::vector<Finished> finished;
  std::unique_ptr<MainWindow> window;
};

}  // namespace kv::ui::test
