#include "ui/updater_app.h"

int main(int argc, char** argv) {
  kv::ui::UpdaterApp app(argc, argv);
  return app.run();
}
