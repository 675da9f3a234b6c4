// One command on one port: the port opened first, which shows the device and
// proves it answers with a valid record, then the command, then for
// verify-db the comparison. Each port has its own line and inputs, so several
// ports can run at once.
#pragma once

#include <filesystem>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>

#include "cli/line_presenter.h"
#include "operations/commands.h"
#include "serial/port_name.h"

namespace kv::cli {

// A port as the user named it: a COM number, or a device path.
struct PortChoice {
  int comNumber = 0;
  std::string devicePath;
  // "COM3" or the device path made printable, and what is opened: COM n by
  // this platform's naming, or the device path.
  PortName port() const;
  friend bool operator==(const PortChoice&, const PortChoice&) = default;
};

// The dump's file of a port's run. One port alone dumps into Dump.txt; of
// several, each into its own, named after the port: Dump-COM3.txt, or for a
// device path Dump-<its last part>.txt with every character outside
// [A-Za-z0-9._-] made "_".
std::filesystem::path dumpFileFor(const PortChoice& port, std::size_t portCount);

// What belongs to one port's run alone, handed to it: no other run can reach it.
struct PortRun {
  PortChoice port;
  std::string name;                // before its lines, in its messages and the table
  std::filesystem::path dumpFile;  // in the current folder
};

struct CommandChoice {
  Command command;
  bool verify = false;  // compare the dump with CameraDB.sr afterwards
};

// What belongs to one port alone: its line (link, buffer, stop request) and
// its inputs (the folder, its own dump file).
struct PortRecords {
  DeviceLine line;
  CommandInputs inputs;
};

struct PortOutcome {
  bool succeeded = false;
  // Whether a stop request had come by the time the run ended: a port that
  // failed before it is failed, not stopped.
  bool stopped = false;
  // verify-db's verdict, else the message of the session that ended the
  // run, else the last status text.
  std::string message;
};

// Runs the command with this port's `records`, whose line gets its link and
// whose inputs get the dump file here. `output`: where `out` goes; on a
// terminal transfers show a progress bar.
PortOutcome runOnPort(PortRecords& records, const CommandChoice& command, const PortRun& run,
                      bool trace, std::ostream& out, std::ostream& err, Output output);

// Writes whole lines to a shared stream, each after a prefix, so that the
// lines of ports running at once never mix within a line.
class PrefixedLines final : public std::stringbuf {
 public:
  PrefixedLines(std::ostream& target, std::mutex& mutex, std::string prefix)
      : target_(target), mutex_(mutex), prefix_(std::move(prefix)) {}
  ~PrefixedLines() override;

 protected:
  int sync() override;

 private:
  void writeWholeLines(bool all);

  std::ostream& target_;
  std::mutex& mutex_;
  std::string prefix_;
};

}  // namespace kv::cli
