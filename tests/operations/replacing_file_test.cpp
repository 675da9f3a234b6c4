// Dump.txt's way to disk: written beside its place, put there only whole.
// Runs on Linux and, under Wine, as the Windows build.
#include "files/replacing_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace kv {
namespace {

namespace fs = std::filesystem;

std::string contentsOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t entriesIn(const fs::path& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

// A folder of its own whose name is not plain ASCII, as a user's may be.
class ReplacingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    folder = fs::temp_directory_path() / fs::path(u8"kv-replacing-\u00e9t\u00e9-");
    folder += std::to_string(stamp);
    fs::create_directories(folder);
    target = folder / "Dump.txt";
  }
  void TearDown() override { fs::remove_all(folder); }

  fs::path folder;
  fs::path target;
};

TEST_F(ReplacingFileTest, AnEarlierFileIsReplacedOnlyByAWholeNewOne) {
  std::ofstream(target, std::ios::binary) << "earlier";
  {
    ReplacingFile file(target);
    ASSERT_TRUE(file.create());
    ASSERT_TRUE(file.write("half of it"));
    EXPECT_EQ(contentsOf(target), "earlier");
  }  // dropped without commit, as a stopped dump is
  EXPECT_EQ(contentsOf(target), "earlier");
  EXPECT_EQ(entriesIn(folder), 1u) << "the temporary file is removed";

  ReplacingFile file(target);
  ASSERT_TRUE(file.create());
  ASSERT_TRUE(file.write("new\r\n"));
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(contentsOf(target), "new\r\n");
  EXPECT_EQ(entriesIn(folder), 1u);
}

TEST_F(ReplacingFileTest, AFolderOfThatNameIsNeverReplaced) {
  fs::create_directory(target);
  ReplacingFile file(target);
  EXPECT_FALSE(file.create());
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(entriesIn(folder), 1u);
}

}  // namespace
}  // namespace kv
