#include <cstring>
#include <iostream>

#include "kv_version.h"
#include "ui/updater_app.h"

int main(int argc, char** argv) {
  // Answered before Qt starts, so that it works without a display.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "kvupdate " KVUPDATE_VERSION "\n";
    return 0;
  }
  kv::ui::UpdaterApp app(argc, argv);
  return app.run();
}
