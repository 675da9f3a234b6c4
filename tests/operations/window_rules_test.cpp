// What both windows share beyond the commands: the folder they work in, a
// running command stopped from the window, and the dump box's match line.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "image/image_loader.h"
#include "protocol/session_texts.h"
#include "operations/command_worker.h"
#include "operations/operation_texts.h"
#include "operations/work_folder.h"
#include "support/device_fixture.h"
#include "support/memory_folder_store.h"

namespace kv::test {
namespace {

void touch(const std::filesystem::path& file) {
  std::ofstream(file) << "x";
}

TEST(WorkFolderTest, StartsInTheRememberedFolderWhileItIsOneElseTheCurrentFolder) {
  TempFolder files;
  const std::filesystem::path current = std::filesystem::current_path();
  touch(files.path() / "file");
  const struct {
    std::optional<std::filesystem::path> saved;
    std::filesystem::path start;
  } cases[] = {
      {std::nullopt, current},              // first start
      {files.path(), files.path()},         // chosen last time
      {files.path() / "removed", current},  // gone since
      {files.path() / "file", current},     // not a folder
      {std::filesystem::path(), current},   // an empty value
  };
  for (const auto& c : cases) {
    MemoryFolderStore store;
    store.saved = c.saved;
    EXPECT_EQ(startFolder(store), c.start) << (c.saved ? c.saved->string() : "none");
  }
}

TEST(WorkFolderTest, DroppedFileChoosesItsFolderAndAFolderItself) {
  TempFolder files;
  std::filesystem::create_directory(files.path() / "sub");
  touch(files.path() / kDatabaseFileName);
  const struct {
    std::filesystem::path dropped;
    std::optional<std::filesystem::path> folder;
  } cases[] = {
      {files.path() / kDatabaseFileName, files.path()},
      {files.path() / "sub", files.path() / "sub"},
      {files.path() / "missing.wav", std::nullopt},
      {"/dev/null", std::nullopt},  // neither a file nor a folder
  };
  for (const auto& c : cases) EXPECT_EQ(folderOfDropped(c.dropped), c.folder) << c.dropped;
}

class WindowRulesTest : public DeviceFixture {
 protected:
  WindowRulesTest() : DeviceFixture(slowWaveTest()) {}
  static sim::SimulatorOptions slowWaveTest() {
    sim::SimulatorOptions options = SimulatedDevice::fastOptions();
    options.waveTestDuration = std::chrono::seconds(20);
    return options;
  }

  // Starts `command` on the worker as a window does, busy until it has ended.
  void start(Command command) {
    ASSERT_TRUE(worker.start(
        command, [this] { window.model.setBusy(true); },
        [this](Command, bool succeeded) {
          std::lock_guard lock(mutex);
          result = succeeded;
          ended.notify_all();
        }));
  }
  // The worker's end, as the window's thread takes it in.
  std::optional<bool> waitForEnd() {
    std::unique_lock lock(mutex);
    ended.wait_for(lock, std::chrono::seconds(30), [this] { return result.has_value(); });
    const std::optional<bool> outcome = result;
    result.reset();
    if (outcome) {
      worker.ended();
      window.model.setBusy(false);
    }
    return outcome;
  }
  bool waitUntilStatus(std::string_view text) {
    for (int i = 0; i < 300; ++i) {
      if (window.model.fieldText(control::kStatusLine) == text) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  CommandWorker worker{context};
  std::mutex mutex;
  std::condition_variable ended;
  std::optional<bool> result;
};

// The window's stop is Ctrl+C's: the same message, the exit token sent, and
// the next command is not stopped by it.
TEST_F(WindowRulesTest, StopFromTheWindowEndsTheCommandAsCtrlCDoes) {
  EXPECT_FALSE(worker.requestStop()) << "nothing runs";
  start(Command::OpenComPort);
  ASSERT_EQ(waitForEnd(), true);

  start(Command::TestWave);
  EXPECT_EQ(worker.running(), Command::TestWave);
  ASSERT_TRUE(waitUntilStatus(text::kTestWaveRunning));
  EXPECT_TRUE(worker.requestStop());
  EXPECT_FALSE(worker.requestStop()) << "asked once";
  EXPECT_TRUE(worker.stopRequested());
  EXPECT_EQ(waitForEnd(), false);
  EXPECT_EQ(worker.running(), std::nullopt);
  EXPECT_EQ(window.messages(), std::vector<std::string>{std::string(text::kStopped)});
  EXPECT_TRUE(endsWithExitToken(line.sent()));

  // The device plays its prompts to the end and answers nothing meanwhile;
  // what matters is that the next command is not stopped.
  start(Command::OpenComPort);
  EXPECT_FALSE(worker.stopRequested()) << "a stop of the last command is not one of this";
  waitForEnd();
  const std::vector<std::string> messages = window.messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string(text::kStopped)), 1);
}

// A window's stop leaves the program's exit status alone, but a signal that
// comes on top of it still ends the program as the signal asks.
TEST(StopRequestTest, OnlyASignalTakesOverFromTheWindowsRequest) {
  const struct {
    std::vector<int> requests;
    int reason;
  } cases[] = {
      {{StopRequest::kFromWindow}, StopRequest::kFromWindow},
      {{StopRequest::kFromWindow, SIGTERM}, SIGTERM},
      {{SIGINT, StopRequest::kFromWindow}, SIGINT},
      {{SIGINT, SIGTERM}, SIGINT},
  };
  for (const auto& c : cases) {
    StopRequest stop;
    for (const int reason : c.requests) stop.request(reason);
    EXPECT_EQ(stop.reason(), c.reason);
    EXPECT_EQ(stop.bySignal(), c.reason > 0);
  }
}

TEST(StopQuestionTest, SaysWhatTheStopLeavesBehind) {
  const std::pair<Command, std::string_view> cases[] = {
      {Command::OpenComPort, text::kStopLeavesUpdateMode},
      {Command::TestWave, text::kStopLeavesUpdateMode},
      {Command::DumpDatabase, text::kStopLeavesUpdateMode},
      {Command::UpdateDatabase, text::kStopLeavesDatabaseIncomplete},
      {Command::UpdateWave, text::kStopLeavesWavesIncomplete},
  };
  for (const auto& [command, question] : cases)
    EXPECT_EQ(stopQuestion(command), question) << static_cast<int>(command);
}

TEST_F(WindowRulesTest, FolderIsShownUsedAndKeptWhileACommandRuns) {
  TempFolder other;
  MemoryFolderStore store;
  EXPECT_TRUE(chooseFolder(context, window.model, store, other.path()));
  EXPECT_EQ(context.folder, other.path());
  EXPECT_EQ(store.saved, other.path());
  EXPECT_EQ(window.model.fieldText(control::kFolderLine), "Folder : " + other.path().string());
  EXPECT_FALSE(chooseFolder(context, window.model, store, other.path() / "missing"));

  window.model.setBusy(true);
  EXPECT_FALSE(chooseFolder(context, window.model, store, files.path()));
  EXPECT_FALSE(window.model.isEnabled(control::kFolderButton));
  window.model.setBusy(false);
  EXPECT_EQ(context.folder, other.path()) << "a running command keeps its folder";
  EXPECT_TRUE(window.model.isEnabled(control::kFolderButton));
}

// With CameraDB.sr in the folder the windows' dump box says how the dump
// compares, from the code of verify-db; without it, or for the command line,
// the box is the plain one.
TEST_F(WindowRulesTest, DumpBoxAddsTheMatchLineWhenTheFolderHasTheDatabase) {
  ASSERT_TRUE(run(Command::OpenComPort));
  std::vector<Byte> database(16 * 20 + 5);
  for (std::size_t i = 0; i < database.size(); ++i) database[i] = static_cast<Byte>(i * 7);
  std::ofstream(files.path() / kDatabaseFileName, std::ios::binary)
      .write(reinterpret_cast<const char*>(database.data()),
             static_cast<std::streamsize>(database.size()));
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
    context.dumpMatchLine = c.matchLine;
    std::vector<Byte> inFolder = database;
    if (c.differs)
      for (std::size_t i = 16 * 3; i < 16 * 4; ++i) inFolder[i] ^= 0xFF;
    std::filesystem::remove(files.path() / kDatabaseFileName);
    if (c.databaseInFolder)
      std::ofstream(files.path() / kDatabaseFileName, std::ios::binary)
          .write(reinterpret_cast<const char*>(inFolder.data()),
                 static_cast<std::streamsize>(inFolder.size()));
    ASSERT_TRUE(run(Command::DumpDatabase));
    EXPECT_EQ(window.ownedMessages().back().text, c.box);
  }
}

}  // namespace
}  // namespace kv::test
