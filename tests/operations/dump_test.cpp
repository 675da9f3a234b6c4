// The flash dump end to end: what an upload stored comes back into Dump.txt
// decoded, and every way the dump can fall short is reported as such.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>

#include "image/database_scrambler.h"
#include "image/image_loader.h"
#include "operations/dump_format.h"
#include "operations/dump_size.h"
#include "operations/dump_verify.h"
#include "support/device_fixture.h"
#include "text/messages.h"

namespace kv::test {
namespace {

using sim::Fault;

class DumpTest : public DeviceFixture {
 protected:
  using DeviceFixture::DeviceFixture;
  void SetUp() override { ASSERT_TRUE(run(Command::OpenComPort)); }

  std::vector<Byte> writeDatabase(std::size_t size, Byte modeByte) {
    std::mt19937 random(static_cast<unsigned>(size) + modeByte);
    std::vector<Byte> bytes(size);
    for (Byte& b : bytes) b = static_cast<Byte>(random());
    if (size > kModeByteOffset) bytes[kModeByteOffset] = modeByte;
    std::ofstream(files.path() / kDatabaseFileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
    return bytes;
  }
  std::string dumpText() const {
    std::ifstream in(files.path() / "Dump.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::size_t dumpLines() const {
    const std::string text = dumpText();
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  // Stops the dump once `records` have arrived, as Ctrl+C would; the stop is
  // then cleared, as the next command starts afresh.
  bool runStoppedAfter(std::size_t records) {
    StopPartWay stopper(user, line.stop, records);
    const bool succeeded = run(Command::DumpDatabase, stopper);
    line.stop.clear();
    return succeeded;
  }
};

TEST_F(DumpTest, UploadThenDumpShowsTheFileInEveryMode) {
  // Byte 14 of the file picks the mode: 0 serial-keyed, 0x6A identity-keyed, others the key string.
  for (const Byte modeByte : {Byte{0x00}, Byte{0x6A}, Byte{0x11}}) {
    SCOPED_TRACE(static_cast<int>(modeByte));
    const std::vector<Byte> file = writeDatabase(16 * 40 + 9, modeByte);
    ASSERT_TRUE(run(Command::UpdateDatabase));
    ASSERT_TRUE(run(Command::DumpDatabase));
    ASSERT_TRUE(last.device);

    const auto comparison = compareDumpWithDatabase(file, files.path() / "Dump.txt",
                                                    scrambleKeysFrom(last.device->keys));
    ASSERT_TRUE(comparison);
    EXPECT_EQ(comparison->blocks, 41u);
    EXPECT_TRUE(comparison->allMatch()) << describeComparison(*comparison);
    EXPECT_EQ(dumpLines(), 41u) << "the partial last block has its line too";
    EXPECT_EQ(dumpText().size(), 41u * (kDumpLineLength + 2));
    EXPECT_EQ(user.shownNow(Shown::Status), "Dump DB flash data successful .....");
    EXPECT_EQ(user.ownedMessages().back(),
              (OwnedMessage{"Dump into ' Dump.Txt ' successfull", "Dump flash data"}));
  }
  EXPECT_TRUE(user.messages().empty());
}

// Records are read as many at a time as have come, never one read each, and
// never past the dump's end.
TEST_F(DumpTest, ALargeDumpIsReadManyRecordsAtATime) {
  writeDatabase(16 * 4096, 0x11);
  ASSERT_TRUE(run(Command::UpdateDatabase));
  wire.clear();
  ASSERT_TRUE(run(Command::DumpDatabase));
  EXPECT_EQ(dumpLines(), 4096u);
  EXPECT_LT(wire.readsWithBytes(), 4096u / 8);
  const std::size_t infoAnswer =
      kDeviceInfoRecordSize + kDatabaseVersionRecordSize + token::kDone.size();
  EXPECT_EQ(wire.received().size(),
            token::kEntryReply.size() + infoAnswer + kDumpRecordSize * (4096 + 1));
}

// The device's own record first, whose keys decode the records.
TEST_F(DumpTest, SendsTheDumpCommandInItsOwnSessionAfterTheInformationQuery) {
  writeDatabase(64, 0x11);
  ASSERT_TRUE(run(Command::UpdateDatabase));
  wire.clear();
  ASSERT_TRUE(run(Command::DumpDatabase));
  EXPECT_EQ(wire.sent(), lineBytes({token::kEntry.bytes(), frameBytes(opcode::kReadDeviceInfo),
                                    frameBytes(opcode::kDumpDatabaseFlash), token::kExit.bytes()}));
  const std::size_t infoAnswer =
      kDeviceInfoRecordSize + kDatabaseVersionRecordSize + token::kDone.size();
  EXPECT_EQ(wire.received().size(), token::kEntryReply.size() + infoAnswer + kDumpRecordSize * 5)
      << "header and four records";
}

TEST_F(DumpTest, EmptyFlashGivesAnEmptyDumpAndSuccess) {
  // No stored block: the header's count wraps to no records at all.
  ASSERT_TRUE(run(Command::DumpDatabase));
  EXPECT_EQ(dumpText(), "");
  EXPECT_EQ(user.ownedMessages().back().caption, "Dump flash data");
}

// The header's count N announces N + 2 records, summed in 32 bits and read
// as signed. A count that no uploadable database reaches (negative, or more
// records than the largest database has blocks, plus two) is refused before
// any record is read, and leaves no Dump.txt.
TEST_F(DumpTest, HeaderCountDecidesHowManyRecordsAreRead) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  const struct {
    std::uint32_t count;
    bool succeeds;
    std::size_t lines;
    const char* message;
  } cases[] = {
      {1, true, 3, "Dump into ' Dump.Txt ' successfull"},  // the three stored blocks exactly
      {0xFFFFFFFF, true, 1, "Dump into ' Dump.Txt ' successfull"},  // wraps to one record
      {0x90, false, 3, "Dump flash data not complete,only 3 of 146 records received ... "},
      {0x7FFFFFFE, false, kNone,
       "Dump flash data header not valid,2147483646 records are more than any database holds ... "},
      {184321, false, kNone,
       "Dump flash data header not valid,184321 records are more than any database holds ... "},
  };
  writeDatabase(16 * 3, 0x11);
  ASSERT_TRUE(run(Command::UpdateDatabase));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    std::filesystem::remove(files.path() / "Dump.txt");
    sim.device().setAnnouncedDumpCount(c.count);
    EXPECT_EQ(run(Command::DumpDatabase), c.succeeds);
    const bool exists = std::filesystem::exists(files.path() / "Dump.txt");
    EXPECT_EQ(exists, c.lines != kNone);
    if (exists) {
      EXPECT_EQ(dumpLines(), c.lines);
    }
    EXPECT_EQ(user.ownedMessages().back().text, c.message);
  }
}

// The file is made before the dump frame goes out, so that a device never
// streams into nowhere. The message says where and why.
TEST_F(DumpTest, DumpFileThatCannotBeCreatedIsReportedAndNoDumpIsAskedFor) {
  std::filesystem::create_directory(files.path() / "Dump.txt");
  const struct {
    std::filesystem::path folder;
    std::string reason;
  } cases[] = {
      {files.path(), "Is a directory"},  // a folder named Dump.txt
      {files.path() / "removed", "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    inputs.folder = c.folder;
    wire.clear();
    EXPECT_FALSE(run(Command::DumpDatabase));
    EXPECT_EQ(user.ownedMessages().back().text,
              "Can not open save dump file\nFolder : " + c.folder.string() + "\n" + c.reason);
    EXPECT_EQ(user.ownedMessages().back().caption, "Info");
    EXPECT_EQ(wire.sent(), lineBytes({token::kEntry.bytes(), frameBytes(opcode::kReadDeviceInfo),
                                      token::kExit.bytes()}));
  }
}

// Dump.txt is replaced only by a dump that got its records: a stopped dump, a
// dump whose writes fail, or one whose device did not say who it is leave the
// earlier one as it was, with no temporary file beside it. A stop leaves
// update mode.
TEST_F(DumpTest, EarlierDumpSurvivesEveryDumpThatDoesNotFinish) {
  writeDatabase(16 * 300, 0x11);
  ASSERT_TRUE(run(Command::UpdateDatabase));
  const std::string earlier = "an earlier dump\r\n";
  const auto dumpFile = files.path() / "Dump.txt";
  const auto onlyDumpRemains = [&] {
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(files.path()))
      entries += entry.path().filename() != kDatabaseFileName ? 1 : 0;
    return entries == 1;
  };

  std::ofstream(dumpFile, std::ios::binary) << earlier;
  wire.clear();
  EXPECT_FALSE(runStoppedAfter(20));
  EXPECT_EQ(user.messages().back(), "Dump stopped,Dump.txt was not changed.");
  EXPECT_TRUE(endsWithExitToken(wire.sent()));
  EXPECT_EQ(dumpText(), earlier);
  EXPECT_TRUE(onlyDumpRemains());

  // A file may grow no further than a few lines: the writes fail part-way.
  struct rlimit previous {};
  getrlimit(RLIMIT_FSIZE, &previous);
  struct rlimit small = previous;
  small.rlim_cur = 8000;
  const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  wire.clear();
  const bool dumped = run(Command::DumpDatabase);
  setrlimit(RLIMIT_FSIZE, &previous);
  signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(dumped);
  EXPECT_EQ(user.ownedMessages().back(),
            (OwnedMessage{std::string(text::kDumpFileNotWritten) + "\nFile too large", "Info"}));
  EXPECT_TRUE(endsWithExitToken(wire.sent()));
  EXPECT_EQ(dumpText(), earlier);
  EXPECT_TRUE(onlyDumpRemains());

  sim.device().setFaults({Fault::NoInfoAnswer});
  EXPECT_FALSE(run(Command::DumpDatabase));
  EXPECT_EQ(user.messages().back(), text::kDeviceSilent);
  EXPECT_EQ(dumpText(), earlier);
  EXPECT_TRUE(onlyDumpRemains());

  sim.device().setFaults({});
  EXPECT_TRUE(run(Command::DumpDatabase));
  EXPECT_EQ(dumpLines(), 300u);
}

// Does `act` once, when the dump's first record has arrived.
class OnFirstRecord final : public ForwardingEvents {
 public:
  OnFirstRecord(SessionEvents& inner, std::function<void()> act)
      : ForwardingEvents(inner), act_(std::move(act)) {}
  void transferAdvanced(std::size_t done) override {
    ForwardingEvents::transferAdvanced(done);
    if (act_) std::exchange(act_, nullptr)();
  }

 private:
  std::function<void()> act_;
};

// A finished dump is never thrown away: where it can not take Dump.txt's
// place (here a folder took the name while the dump ran, as another
// program's hold on the file does on Windows), it is kept as Dump-new.txt
// and the user told where.
TEST_F(DumpTest, FinishedDumpThatCanNotReplaceDumpTxtIsKeptBesideIt) {
  writeDatabase(16 * 30, 0x11);
  ASSERT_TRUE(run(Command::UpdateDatabase));
  OnFirstRecord takeTheName(
      user, [&] { std::filesystem::create_directories(files.path() / "Dump.txt" / "held"); });
  EXPECT_FALSE(run(Command::DumpDatabase, takeTheName));
  EXPECT_EQ(user.ownedMessages().back(),
            (OwnedMessage{"Can not replace Dump.txt,the dump was saved as Dump-new.txt ... "
                          "\nIs a directory",
                          "Info"}));
  std::ifstream kept(files.path() / "Dump-new.txt", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(kept), {}};
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 30);
}

// A device whose records are still on their way when it gets its exit token
// reads the token only once they are out. A user who stops a dump and opens
// again at once is not refused for it: the stopped session lets the line
// settle, and where that was not long enough (a radio pause longer than the
// settling), the next session skips what is left before its entry reply.
TEST_F(DumpTest, OpenRightAfterAStoppedDumpSucceeds) {
  sim.device().setStoredDatabase(std::vector<Byte>(16 * 4000, 0x5A));
  sim.device().setFaults({Fault::LingeringDump});
  const std::string stopped = "Dump stopped,Dump.txt was not changed.";
  const WaitLimits noSettling{std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
  for (const WaitLimits settle : {line.limits.session.settle, noSettling}) {
    SCOPED_TRACE(settle.overall.count());
    line.limits.session.settle = settle;
    EXPECT_FALSE(runStoppedAfter(20));
    EXPECT_EQ(user.messages().back(), stopped);
    EXPECT_TRUE(endsWithExitToken(wire.sent()));

    const std::size_t messages = user.messages().size();
    EXPECT_TRUE(run(Command::OpenComPort));
    EXPECT_EQ(user.messages().size(), messages) << user.messages().back();
  }
}

// A device that goes on sending a stopped dump until its flash is done keeps
// the line busy for longer than the wait for the entry reply. The next
// session knows the stream for what it is, says once how long it may wait,
// skips it to its end and then enters update mode.
class EarlierDumpTest : public DumpTest {
 protected:
  EarlierDumpTest() : DumpTest(lingering()) {}
  static sim::SimulatorOptions lingering() {
    sim::SimulatorOptions options = SimulatedDevice::fastOptions();
    options.lingerAfterExit = std::chrono::milliseconds(5000);
    return options;
  }
};

TEST_F(EarlierDumpTest, OpenAfterAStoppedDumpWaitsOutTheRestOfIt) {
  sim.device().setStoredDatabase(std::vector<Byte>(16 * 4000, 0x5A));
  sim.device().setFaults({Fault::LingeringDump});
  line.limits.session.settle = {std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
  EXPECT_FALSE(runStoppedAfter(20));
  const std::size_t messages = user.messages().size();
  const std::size_t statusBefore = user.textsOf(Shown::Status).size();

  ASSERT_TRUE(run(Command::OpenComPort)) << user.messages().back();
  EXPECT_EQ(user.messages().size(), messages);
  const std::vector<std::string> status = user.textsOf(Shown::Status);
  const std::vector<std::string> told(status.begin() + static_cast<std::ptrdiff_t>(statusBefore),
                                      status.end());
  // It waits at most as long as the longest dump takes, less what it waited.
  const auto left = std::chrono::ceil<std::chrono::seconds>(
      kLongestDumpLineTime - quickLimits().session.entryReply.overall);
  // The last digit may be one less: the notice comes a moment after the wait began.
  const std::string notice = text::earlierDumpNotice(left.count());
  const std::size_t seconds = text::kEarlierDump.find("{}");
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].substr(0, seconds + 2), notice.substr(0, seconds + 2));
  EXPECT_TRUE(told[0].ends_with(text::kEarlierDump.substr(seconds + 2))) << told[0];
  EXPECT_EQ(told[1], text::kPortOpened);
  ASSERT_TRUE(last.device);
  EXPECT_EQ(last.device->keys.serial, 20261212u);
}

// With CameraDB.sr in the folder the windows' dump box says how the dump
// compares, from the code of verify-db; without it, or for the command line,
// the box is the plain one.
TEST_F(DumpTest, DumpBoxAddsTheMatchLineWhenAskedAndTheFolderHasTheDatabase) {
  const std::vector<Byte> database = writeDatabase(16 * 20 + 5, 0x11);
  ASSERT_TRUE(run(Command::UpdateDatabase));

  const std::string plain = "Dump into ' Dump.Txt ' successfull";
  const struct {
    bool matchLine;
    bool databaseInFolder;
    bool differs;
    std::string box;
  } cases[] = {
      {false, true, false, plain},
      {true, true, false, plain + "\nMatching blocks : 21 of 21"},
      {true, true, true, plain + "\nMatching blocks : 20 of 21"},
      {true, false, false, plain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    compareDump = c.matchLine;
    std::vector<Byte> inFolder = database;
    if (c.differs)
      for (std::size_t i = 16 * 3; i < 16 * 4; ++i) inFolder[i] ^= 0xFF;
    std::filesystem::remove(files.path() / kDatabaseFileName);
    if (c.databaseInFolder)
      std::ofstream(files.path() / kDatabaseFileName, std::ios::binary)
          .write(reinterpret_cast<const char*>(inFolder.data()),
                 static_cast<std::streamsize>(inFolder.size()));
    ASSERT_TRUE(run(Command::DumpDatabase));
    EXPECT_EQ(user.ownedMessages().back().text, c.box);
  }
}

// A link or a pipe named Dump.txt is replaced, never followed or opened.
TEST_F(DumpTest, DumpReplacesALinkOrPipeNamedDumpTxt) {
  writeDatabase(16 * 4, 0x11);
  ASSERT_TRUE(run(Command::UpdateDatabase));
  const auto dumpFile = files.path() / "Dump.txt";
  const auto target = files.path() / "precious.txt";
  std::ofstream(target) << "keep me";
  std::filesystem::create_symlink(target, dumpFile);
  ASSERT_TRUE(run(Command::DumpDatabase));
  EXPECT_FALSE(std::filesystem::is_symlink(dumpFile));
  EXPECT_EQ(dumpLines(), 4u);
  std::ifstream kept(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");

  std::filesystem::remove(dumpFile);
  ASSERT_EQ(mkfifo(dumpFile.c_str(), 0600), 0);
  ASSERT_TRUE(run(Command::DumpDatabase));
  EXPECT_TRUE(std::filesystem::is_regular_file(dumpFile));
  EXPECT_EQ(dumpLines(), 4u);
}

// A radio link pauses, between records or inside one, for longer than a read
// window but shorter than the dump's silence limit: the dump is the same.
class PausingLinkDumpTest : public DumpTest {
 protected:
  std::string dumpWithPausesEvery(std::size_t bytes) {
    std::vector<Byte> stored = sim.device().storedDatabase();
    sim::SimulatorOptions options = SimulatedDevice::fastOptions();
    options.pauseEvery = bytes;
    options.pauseLength = std::chrono::milliseconds(150);
    SimulatedDevice pausing(options);
    pausing.device().setStoredDatabase(stored);
    port = pausing.port();
    EXPECT_TRUE(run(Command::OpenComPort));
    EXPECT_TRUE(run(Command::DumpDatabase));
    return dumpText();
  }
};

TEST_F(PausingLinkDumpTest, PausesBetweenAndInsideRecordsLoseNothing) {
  writeDatabase(16 * 40 + 9, 0x6A);
  ASSERT_TRUE(run(Command::UpdateDatabase));
  ASSERT_TRUE(run(Command::DumpDatabase));
  const std::string unpaused = dumpText();
  ASSERT_EQ(dumpLines(), 41u);
  // Pauses fall every 8 records (at record boundaries) or every 7 records and
  // 5 bytes (inside records), counted from the first byte the device sends.
  for (const std::size_t every : {std::size_t{8 * 16}, std::size_t{7 * 16 + 5}}) {
    SCOPED_TRACE(every);
    EXPECT_EQ(dumpWithPausesEvery(every), unpaused);
    EXPECT_EQ(user.ownedMessages().back().caption, "Dump flash data");
  }
}

}  // namespace
}  // namespace kv::test
