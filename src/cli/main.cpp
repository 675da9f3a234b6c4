#include <cstdio>
#include <iostream>

#include "cli/cli_app.h"

#ifdef _WIN32
#include <io.h>

#include "process/console_text.h"
#include "text/wide_text_win32.h"
#define KV_ISATTY _isatty
#define KV_FILENO _fileno
#else
#include <unistd.h>

#include "process/standard_descriptors.h"
#define KV_ISATTY isatty
#define KV_FILENO fileno
#endif

namespace {

// msvcrt.dll's _isatty answers a console with some non-zero value, not 1.
kv::cli::Output standardOutput() {
  if (KV_ISATTY(KV_FILENO(stdout)) == 0) return kv::cli::Output::Stream;
#ifdef _WIN32
  if (!kv::letConsoleTakeEscapes()) return kv::cli::Output::TerminalWithoutEscapes;
#endif
  return kv::cli::Output::Terminal;
}

}  // namespace

#ifdef _WIN32
// The narrow arguments of main() come in the ANSI code page, which loses any
// name outside it ("C:\測試" arrives as "C:\??"): the wide ones are made
// UTF-8 here, once, as the rest of the tool speaks.
int wmain(int argc, wchar_t** argv) {
  const kv::ConsoleStreams consoleStreams;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(kv::utf8Text(argv[i]));
  return kv::cli::runCli(args, std::cout, std::cerr, standardOutput());
}
#else
int main(int argc, char** argv) {
  kv::keepStandardDescriptorsOpen();
  return kv::cli::runCli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr,
                         standardOutput());
}
#endif
