// A simulated device in its update mode, served on a pseudo-terminal: the
// peer of the end-to-end tests and the way to try the tool without hardware.
// It answers every exchange the tool knows, keeps an uploaded database in a
// flash file, and misbehaves on demand.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "protocol/protocol.h"

namespace kv::sim {

struct DeviceIdentity {
  std::uint32_t serial = 20261212;
  std::string identity = "KV GPS+BT V2";
  Byte firmwareVersion = 0x0B;  // 1.3
  Byte hardwareVersion = 0x10;  // 2.0
  std::string databaseVersion = "DB 2026-12-01";
};

enum class Fault {
  NoEntryReply,          // says nothing to the entry token
  WrongEntryReply,       // answers with another text
  EntryReplyWithoutNul,  // answers the right text without its NUL
  LateEntryReply,        // an earlier session's entry reply arrives just before this one's
  NoInfoAnswer,          // says nothing to the information query
  InvalidRecord,         // information record marked invalid (byte 3 = 0xFF)
  ShortRecord,           // information record in two bursts, further apart than a read window
  TruncatedRecord,       // sends only part of the information record, then goes on
  CutRecord,             // two bytes of the record, then the rest of the answer and chatter
  NoDoneToken,           // never says it is done
  SplitDoneToken,        // done token in two bursts, further apart than a read window
  NoiseBeforeToken,      // a burst of other bytes before each done token
  HangUp,                // hangs up in the middle of the exchange after the entry
  HangUpAtEntry,         // hangs up instead of answering the entry token
  HangUpInTransfer,      // answers every query, then hangs up half-way through an image or a dump
  ChecksumError,         // reports every upload as damaged
  SilentAfterUpload,     // takes an upload and then says nothing
  TruncatedDump,         // stops half-way through the dump, one byte into a record
  HugeDumpCount,         // dump header claims far more records than it sends
  Babble,                // sends position sentences instead of its tokens, without end
  LingeringDump,         // dumps on for a while after the exit token, then leaves update mode
  // Waits for the rest of an upload across the tool's closing of the port, as
  // a device behind a radio link that never sees the port close.
  KeepsUnfinishedUpload,
};

std::optional<Fault> faultFromName(std::string_view name);
std::vector<std::string_view> faultNames();

struct SimulatorOptions {
  DeviceIdentity identity;
  std::set<Fault> faults;
  // Deliver and accept bytes no faster than the real line at 115200 baud 8N1.
  bool pacing = false;
  std::chrono::milliseconds waveTestDuration{1500};
  // Gap that splits a reply into separate bursts; longer than the tool's read window.
  std::chrono::milliseconds burstGap{250};
  // A radio link's habits. After every `pauseEvery` bytes sent (0: never)
  // the device falls silent for `pauseLength`, between replies or inside one.
  std::size_t pauseEvery = 0;
  std::chrono::milliseconds pauseLength{300};
  // Bytes from the tool reach the device this long after the line carried
  // them: a delay, the line's rate stays the same.
  std::chrono::milliseconds readLag{0};
  // A record cut short (Fault::CutRecord): the bytes of it sent, the pause
  // after them, and what follows instead of its rest. Without a tail the
  // database version, the done token and a position sentence follow.
  struct CutRecord {
    std::size_t sent = 2;
    std::chrono::milliseconds gap{130};
    std::optional<std::vector<Byte>> tail;
  } cutRecord;
  // How long a lingering dump goes on after the exit token.
  std::chrono::milliseconds lingerAfterExit{1000};
  // How often a babbling device sends a position sentence.
  std::chrono::milliseconds babbleInterval{1000};
  // The record count a dump header announces; by default the one that matches
  // the stored database.
  std::optional<std::uint32_t> announcedDumpCount;
  // Where the uploaded database is kept between runs; empty keeps it in memory only.
  std::filesystem::path flashFile;
  // Where the device notes what it made of the tool's bytes, one line each:
  // the count of the tool's bytes it has dealt with so far, then the event.
  // Empty notes nothing.
  std::filesystem::path eventLog;
};

// One direction's share of the line, in the order it happened.
struct LineChunk {
  bool fromTool;
  std::vector<Byte> bytes;
};

class DeviceSimulator {
 public:
  explicit DeviceSimulator(SimulatorOptions options);
  ~DeviceSimulator();
  DeviceSimulator(const DeviceSimulator&) = delete;
  DeviceSimulator& operator=(const DeviceSimulator&) = delete;

  // False when no pseudo-terminal could be had.
  bool ok() const { return master_ >= 0; }
  const std::string& devicePath() const { return slavePath_; }
  // Makes `folder`/COMn lead to the device; creates the folder.
  bool linkAsComPort(const std::filesystem::path& folder, int comNumber) const;

  // Serves sessions one after another until stop is requested or a hang-up.
  void run(const std::stop_token& stop);

  std::vector<LineChunk> transcript() const;
  std::vector<Byte> bytesFromTool() const;
  void clearTranscript();
  std::vector<Byte> storedDatabase() const;
  // Whether the device is in its update mode: it stays there, across the
  // tool's closing and opening of the port, until it gets the exit token.
  bool inUpdateMode() const;
  void setStoredDatabase(std::vector<Byte> database);
  void setFaults(std::set<Fault> faults);
  void setAnnouncedDumpCount(std::optional<std::uint32_t> count);
  void setCutRecord(SimulatorOptions::CutRecord cut);

 private:
  class Connection;
  enum class LineStatus { Ok, Timeout, ToolGone, Stopped, HungUp };

  LineStatus serveSession(Connection& line);
  LineStatus serveCommand(Connection& line, const CommandFrame& frame);
  LineStatus answerEntry(Connection& line);
  LineStatus sendInfo(Connection& line);
  LineStatus sendDone(Connection& line);
  LineStatus babble(Connection& line);
  LineStatus receiveUpload(Connection& line, const CommandFrame& frame);
  LineStatus sendDump(Connection& line);
  LineStatus sendLingeringDump(Connection& line, ByteSpan stream);
  LineStatus hangUpNow(Connection& line);
  void keepInFlashFile(const std::vector<Byte>& image) const;
  bool has(Fault fault) const;
  // Whether an upload or a dump breaks off half-way with a hang-up.
  bool hangsUpInTransfer() const { return has(Fault::HangUp) || has(Fault::HangUpInTransfer); }
  std::optional<std::uint32_t> announcedDumpCount() const;
  SimulatorOptions::CutRecord cutRecord() const;
  void record(bool fromTool, ByteSpan bytes);
  void note(std::string_view event);
  void hangUp();

  SimulatorOptions options_;
  int master_ = -1;
  std::string slavePath_;
  mutable std::mutex mutex_;
  std::vector<LineChunk> transcript_;
  std::vector<Byte> database_;
  std::vector<Byte> waveImage_;
  // The tool's bytes the device has dealt with, as the event log counts them.
  std::size_t handledFromTool_ = 0;
  std::atomic<bool> inUpdateMode_{false};
};

}  // namespace kv::sim
