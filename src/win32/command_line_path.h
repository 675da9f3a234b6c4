// Where the command line is on Windows: beside the window's own program.
#pragma once

#include <string>

namespace kv::win32 {

// The full path of kvupdate-cli.exe in the folder of the running program, in
// UTF-8. Neither the installer nor the zip puts that folder on the PATH, so
// advice that sends the user to the command line names it so.
std::string commandLineBeside();

}  // namespace kv::win32
