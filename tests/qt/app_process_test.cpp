// The kvupdate program as a user starts it: without a display, with --help,
// --version or an argument it does not take, and ended by a signal while its
// window is open.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

struct ProgramRun {
  int status;
  std::string output;  // standard output and error together
};

ProgramRun runProgram(const std::string& environment, const std::string& arguments) {
  const std::string command =
      "env " + environment + " '" KVUPDATE_PATH "' " + arguments + " 2>&1 </dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  std::array<char, 256> chunk;
  while (const std::size_t n = fread(chunk.data(), 1, chunk.size(), pipe))
    output.append(chunk.data(), n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(KvupdateProgram, WithoutADisplaySaysSoInOneLine) {
  const std::string noDisplay = "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";
  const struct {
    std::string environment;
    std::string arguments;
    int status;
    std::string output;
  } cases[] = {
      {noDisplay, "", 1,
       "kvupdate: no graphical session to show the window in; run it from a desktop, or use "
       "kvupdate-cli on the command line.\n"},
      {"-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:97", "", 1,
       "kvupdate: no graphical session to show the window in; run it from a desktop, or use "
       "kvupdate-cli on the command line.\n"},
      {noDisplay, "--version", 0, "kvupdate " KVUPDATE_VERSION "\n"},
      // The window takes no other argument: wrong usage, said in one line,
      // before anything else is looked at.
      {noDisplay, "--bogus", 2,
       "kvupdate: '--bogus' is not an option\nTry 'kvupdate --help'.\n"},
      {noDisplay, "CameraDB.sr --verbose", 2,
       "kvupdate: unexpected argument 'CameraDB.sr'\nTry 'kvupdate --help'.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment + " " + c.arguments);
    const ProgramRun run = runProgram(c.environment, c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output, c.output);
  }
  const ProgramRun help = runProgram(noDisplay, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("Usage: kvupdate", 0), 0u) << help.output;
  // The window's folder is the one the user chose, not where it was started.
  EXPECT_NE(help.output.find("remembered for the next start"), std::string::npos) << help.output;
}

TEST(KvupdateProgram, TerminateRequestClosesTheWindow) {
  const pid_t child = fork();
  if (child == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    execl(KVUPDATE_PATH, KVUPDATE_PATH, static_cast<char*>(nullptr));
    _exit(99);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(child, SIGTERM);
  int status = -1;
  for (int i = 0; i < 500 && waitpid(child, &status, WNOHANG) != child; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!WIFEXITED(status)) kill(child, SIGKILL);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
}

}  // namespace
