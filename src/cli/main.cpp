#include <cstdio>
#include <iostream>

#include "cli/cli_app.h"

#ifdef _WIN32
#include <io.h>

#include "process/console_text.h"
#define KV_ISATTY _isatty
#define KV_FILENO _fileno
#else
#include <unistd.h>

#include "process/standard_descriptors.h"
#define KV_ISATTY isatty
#define KV_FILENO fileno
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  kv::showUtf8OnConsole();
#else
  kv::keepStandardDescriptorsOpen();
#endif
  // msvcrt.dll's _isatty answers a console with some non-zero value, not 1.
  return kv::cli::runCli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr,
                         KV_ISATTY(KV_FILENO(stdout)) != 0);
}
