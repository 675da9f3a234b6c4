#include <unistd.h>

#include <iostream>

#include "cli/cli_app.h"

int main(int argc, char** argv) {
  return kv::cli::runCli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr,
                         isatty(STDOUT_FILENO) == 1);
}
