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

// A target whose name is as long as the system allows, or nearly (a port's
// dump file named after a long device name), is written as any other: the
// temporary name beside it gives up the end of the target's name, never half
// a character, to stay within the limit.
TEST_F(ReplacingFileTest, ANameNearTheLimitIsWrittenAsAnyOther) {
  constexpr std::size_t kNameLimit = 255;  // bytes on Linux, UTF-16 units on Windows
  std::string accented;
  for (int i = 0; i < 120; ++i) accented += "\xC3\xA9";  // é: 2 bytes, 1 UTF-16 unit
  const std::string names[] = {
      "Dump-" + std::string(240, 'a') + ".txt",
      std::string(kNameLimit, 'b'),
      "Dump-" + accented + ".txt",
      "Dump-b" + accented + ".txt",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const fs::path longTarget = folder / fs::path(std::u8string(name.begin(), name.end()));
    ReplacingFile file(longTarget);
    ASSERT_TRUE(file.create()) << file.error().message();
    ASSERT_TRUE(file.write("whole\r\n"));
    ASSERT_EQ(entriesIn(folder), 1u);
    const auto temporary = fs::directory_iterator(folder)->path().filename().native();
    EXPECT_LE(temporary.size(), kNameLimit);
    const auto kept = temporary.substr(0, temporary.find('.'));
    const auto whole = longTarget.filename().native();
    ASSERT_EQ(whole.substr(0, kept.size()), kept);
    if (kept.size() < whole.size()) {
      const auto next = static_cast<unsigned>(whole[kept.size()]);
      EXPECT_FALSE(sizeof(whole[0]) == 1 ? (next & 0xC0) == 0x80 : next >= 0xDC00 && next <= 0xDFFF)
          << "a character cut in two";
    }
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(contentsOf(longTarget), "whole\r\n");
    fs::remove(longTarget);
  }
}

}  // namespace
}  // namespace kv
