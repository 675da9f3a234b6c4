// Why a port could not be opened: each reason made for real on this machine,
// opened through the link as the session opens it, then diagnosed.
#include "ports/port_diagnosis.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "serial/serial_link_posix.h"
#include "support/simulated_device.h"
#include "text/messages.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// A pseudo-terminal whose master side this test holds, optionally unlocked.
class Pty {
 public:
  explicit Pty(bool unlocked = true) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(grantpt(master_), 0);
    if (unlocked) {
      EXPECT_EQ(unlockpt(master_), 0);
    }
    slave_ = ptsname(master_);
  }
  ~Pty() { close(); }
  void close() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  const fs::path& slave() const { return slave_; }

 private:
  int master_ = -1;
  fs::path slave_;
};

struct Attempt {
  bool opened;
  OpenFailure failure;
  PortDiagnosis diagnosis;
};

Attempt openAndDiagnose(const fs::path& node) {
  PosixSerialLink link;
  Attempt attempt{link.open({"COM1", node}), link.lastOpenFailure(), {}};
  if (!attempt.opened) attempt.diagnosis = diagnoseOpenFailure(attempt.failure);
  return attempt;
}

TEST(PortDiagnosis, EachReasonThatCanBeMadeHereIsToldWithItsAdvice) {
  test::TempFolder folder;
  const fs::path file = folder.path() / "COM1";
  std::ofstream(file) << "not a port";
  const fs::path abandoned = test::abandonedPseudoTerminal();
  ASSERT_FALSE(abandoned.empty());
  const fs::path linkToAbandoned = folder.path() / "COM2";
  fs::create_symlink(abandoned, linkToAbandoned);
  const fs::path dangling = folder.path() / "COM3";
  fs::create_symlink(folder.path() / "gone", dangling);
  Pty locked(false);

  const struct {
    const char* name;
    fs::path node;
    OpenStep step;
    OpenFailureReason reason;
    std::string_view advice;
  } cases[] = {
      {"no node", folder.path() / "COM9", OpenStep::Open, OpenFailureReason::NoSuchPort,
       text::kNoSuchPort},
      {"link to nothing", dangling, OpenStep::Open, OpenFailureReason::NoSuchPort,
       text::kNoSuchPort},
      {"regular file", file, OpenStep::NotTerminal, OpenFailureReason::NotSerialPort,
       text::kNotSerialPort},
      {"folder", folder.path(), OpenStep::Open, OpenFailureReason::NotSerialPort,
       text::kNotSerialPort},
      {"/dev/null", "/dev/null", OpenStep::NotTerminal, OpenFailureReason::NotSerialPort,
       text::kNotSerialPort},
      {"link to a pseudo-terminal whose server has gone", linkToAbandoned, OpenStep::Open,
       OpenFailureReason::PseudoTerminalUnserved, text::kPtyUnserved},
      {"pseudo-terminal not yet unlocked", locked.slave(), OpenStep::Open,
       OpenFailureReason::PseudoTerminalUnserved, text::kPtyUnserved},
      {"nothing named", fs::path(), OpenStep::Resolve, OpenFailureReason::NoSuchPort,
       text::kNoSuchPort},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Attempt attempt = openAndDiagnose(c.node);
    ASSERT_FALSE(attempt.opened);
    EXPECT_EQ(attempt.failure.step, c.step);
    EXPECT_EQ(attempt.diagnosis.reason, c.reason);
    EXPECT_EQ(attempt.diagnosis.advice, c.advice);
  }
  EXPECT_FALSE(fs::exists(folder.path() / "COM9")) << "opening must never create the node";
}

TEST(PortDiagnosis, PortHeldByAnotherProgramNamesIt) {
  Pty pty;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    // Holds the port as a terminal program that locks it would.
    prctl(PR_SET_NAME, "portholder");
    const int fd = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY);
    const char locked = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &locked, 1);
    pause();
    _exit(0);
  }
  char locked = 0;
  ASSERT_EQ(::read(ready[0], &locked, 1), 1);
  ASSERT_EQ(locked, 'y');
  const Attempt attempt = openAndDiagnose(pty.slave());
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);

  ASSERT_FALSE(attempt.opened);
  EXPECT_EQ(attempt.diagnosis.reason, OpenFailureReason::HeldByAnother);
  EXPECT_EQ(attempt.diagnosis.advice,
            text::heldBy("portholder (pid " + std::to_string(holder) + ")"));
}

// Gives up root's privileges in a child process, where a test has them:
// false when that could not be done.
bool becomeNobody() {
  constexpr uid_t kNobody = 65534;
  return geteuid() != 0 ||
         (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0);
}

bool exclusiveFlagSet(const fs::path& node) {
  const int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  int exclusive = 0;
  const bool set = fd >= 0 && ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
  if (fd >= 0) ::close(fd);
  return set;
}

// A port another program holds with the exclusive flag alone, no lock, is
// refused even to root, which the flag does not keep out: the holder is named
// and its flag stays. A flag whose holder has ended is told as such, with who
// can free it (the pseudo-terminal's server, this test here), to root and to
// anyone else alike, and is left as it stands.
TEST(PortDiagnosis, ExclusiveFlagOfAnotherIsNeverTakenAndALeftOneIsToldAsSuch) {
  Pty pty;
  ASSERT_EQ(chmod(pty.slave().c_str(), 0666), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    prctl(PR_SET_NAME, "exclholder");
    const int fd = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY);
    const char held = fd >= 0 && ioctl(fd, TIOCEXCL) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &held, 1);
    pause();
    _exit(0);
  }
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ASSERT_EQ(held, 'y');
  const Attempt whileHeld = openAndDiagnose(pty.slave());
  EXPECT_TRUE(exclusiveFlagSet(pty.slave())) << "the holder's flag is left as it was";
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_FALSE(whileHeld.opened);
  EXPECT_EQ(whileHeld.diagnosis.reason, OpenFailureReason::HeldByAnother);
  EXPECT_EQ(whileHeld.diagnosis.advice,
            text::heldBy("exclholder (pid " + std::to_string(holder) + ")"));

  // The holder has gone; its flag has not.
  ASSERT_TRUE(exclusiveFlagSet(pty.slave()));
  const std::string left = text::flagLeft(std::string(program_invocation_short_name) + " (pid " +
                                          std::to_string(getpid()) + ")");
  const Attempt asRoot = openAndDiagnose(pty.slave());
  ASSERT_FALSE(asRoot.opened);
  EXPECT_EQ(asRoot.diagnosis.reason, OpenFailureReason::ExclusiveFlagLeft);
  EXPECT_EQ(asRoot.diagnosis.advice, left);
  EXPECT_TRUE(exclusiveFlagSet(pty.slave()));

  int told[2];
  ASSERT_EQ(pipe(told), 0);
  const pid_t other = fork();
  if (other == 0) {
    pty.close();  // the server stays this test, not its child
    if (!becomeNobody()) _exit(100);
    const Attempt attempt = openAndDiagnose(pty.slave());
    (void)!::write(told[1], attempt.diagnosis.advice.data(), attempt.diagnosis.advice.size());
    _exit(attempt.opened ? 101 : static_cast<int>(attempt.diagnosis.reason));
  }
  ::close(told[1]);
  std::string advice(512, '\0');
  const ssize_t length = ::read(told[0], advice.data(), advice.size());
  advice.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  ::close(told[0]);
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "could not give up root's privileges";
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(OpenFailureReason::ExclusiveFlagLeft));
  // A server of root's is not to be seen by others.
  EXPECT_EQ(advice, geteuid() != 0 ? left : text::flagLeft(text::kFlagLeftUnknownServer));
}

// Root opens whatever it likes, so the attempt runs in a child that has given
// its privileges up; the child reports the reason it was given.
TEST(PortDiagnosis, PermissionDeniedPointsToTheDialoutGroup) {
  Pty pty;
  ASSERT_EQ(chmod(pty.slave().c_str(), 0), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (!becomeNobody()) _exit(100);
    const Attempt attempt = openAndDiagnose(pty.slave());
    _exit(attempt.opened ? 101 : static_cast<int>(attempt.diagnosis.reason));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "could not give up root's privileges";
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(OpenFailureReason::PermissionDenied));
}

TEST(PortDiagnosis, SystemErrorNamesTheStepThePathAndTheErrorText) {
  const Attempt attempt = openAndDiagnose("/nonexistent/COM1");
  EXPECT_EQ(describeSystemError(attempt.failure),
            "open /nonexistent/COM1: No such file or directory");
}

// A window whose command line is in no folder of the PATH names it by its
// full path, quoted where a blank would split it at a command prompt.
TEST(PortDiagnosis, AdviceCanNameTheCommandLineByItsPath) {
  const struct {
    std::string_view advice;
    std::string_view program;
    std::string named;
  } cases[] = {
      {text::kNoSuchPort, "C:\\kv\\kvupdate-cli.exe",
       "No such port,run C:\\kv\\kvupdate-cli.exe ports to list the ports."},
      {text::kOpenFailedOtherwise, "C:\\Users\\Ann Lee\\kvupdate\\kvupdate-cli.exe",
       "Port can not be used,run \"C:\\Users\\Ann Lee\\kvupdate\\kvupdate-cli.exe\" --trace to "
       "see the system error."},
      {text::kNotSerialPort, text::kCommandLineName, std::string(text::kNotSerialPort)},
      {text::kSettingsRefused, "C:\\kv\\kvupdate-cli.exe", std::string(text::kSettingsRefused)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text::namingCommandLine(c.advice, c.program), c.named) << c.program;
}

}  // namespace
}  // namespace kv
