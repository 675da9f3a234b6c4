// What a stop asks before it is made, and whose it is once several came.
#include <gtest/gtest.h>
#include <signal.h>

#include "operations/commands.h"
#include "process/stop_request.h"
#include "text/messages.h"

namespace kv {
namespace {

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

}  // namespace
}  // namespace kv
