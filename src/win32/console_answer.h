// kvupdate.exe is a window program: Windows gives it no console of its own,
// and cmd.exe does not wait for it. Its answer to --help or --version, and
// its word on arguments it does not take, go where they were asked for all
// the same.
#pragma once

#include <string>
#include <vector>

namespace kv::win32 {

// The program's arguments, without its own name, as UTF-8.
std::vector<std::string> commandLineArguments();

// To standard output (standard error for a `problem`) when the starter
// redirected it (a file, a pipe), else to the console of the program that
// started it, else (started from Explorer or a shortcut) in a message box.
void showAnswer(const std::string& text, bool problem = false);

}  // namespace kv::win32
