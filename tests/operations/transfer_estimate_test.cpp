// The bar's text every window shows: its percentage and time left, and when
// it is worth showing again.
#include "operations/transfer_estimate.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

using namespace std::chrono_literals;

TEST(TransferEstimateTest, RefreshGivesTheTextAtEachNewPercentAndEverySecond) {
  const TransferEstimate::Clock::time_point start{};
  TransferEstimate estimate;
  estimate.start(100, start);
  const struct {
    std::size_t done;
    std::chrono::milliseconds at;
    std::optional<std::string> shown;
  } steps[] = {
      {0, 0ms, "0%"},
      {0, 500ms, std::nullopt},     // nothing new yet
      {1, 600ms, "1% 0:59 left"},   // a new percent
      {1, 1500ms, std::nullopt},    // the same percent within the second
      {1, 1600ms, "1% 2:38 left"},  // a second on: the time left again
      {50, 100000ms, "50% 1:40 left"},
      {100, 100500ms, "100%"},  // done: no time left to tell
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.done);
    EXPECT_EQ(estimate.refresh(step.done, start + step.at), step.shown);
  }
  // A new transfer is told from its start.
  estimate.start(100, start);
  EXPECT_EQ(estimate.refresh(0, start), "0%");
}

}  // namespace
}  // namespace kv::test
