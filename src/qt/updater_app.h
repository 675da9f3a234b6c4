// The application shell: one QApplication, the process-wide state, and the
// main window shown modally; the program ends when the window closes.
#pragma once

#include <QApplication>

namespace kv::ui {

class UpdaterApp {
 public:
  // QApplication takes the arguments it knows; the program has none of its own.
  UpdaterApp(int& argc, char** argv);

  // Shows the main window until it is closed; returns the exit status.
  int run();

 private:
  QApplication application_;
};

}  // namespace kv::ui
