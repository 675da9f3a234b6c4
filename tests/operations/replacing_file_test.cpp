// Dump.txt's way to disk: written beside its place, put there only whole.
// Runs on Linux and, under Wine, as the Windows build.
#include "files/replacing_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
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

// A folder whose path is near the end of Windows' plain names (MAX_PATH,
// 260 characters): Dump.txt's name fits, the temporary name beside it and a
// kept "Dump-new.txt" do not, and both are written all the same.
TEST_F(ReplacingFileTest, AFolderWithALongPathTakesTheFileAsAnyOther) {
  constexpr std::size_t kFolderLength = 250;
  constexpr std::size_t kLongestFolderName = 100;
  fs::path longFolder = folder;
  while (longFolder.native().size() + 2 <= kFolderLength) {
    const std::size_t room = kFolderLength - longFolder.native().size() - 1;
    longFolder /= std::string(std::min(room, kLongestFolderName), 'd');
  }
  ASSERT_GE(longFolder.native().size(), kFolderLength - 1);
  ASSERT_TRUE(fs::create_directories(longFolder));
  const fs::path longTarget = longFolder / "Dump.txt";
  std::ofstream(longTarget, std::ios::binary) << "earlier";

  FinishingCalls refusingTheTarget;
  refusingTheTarget.patience = {};
  refusingTheTarget.moveOver = [&](const fs::path& from, const fs::path& to) {
    return to == longTarget ? std::make_error_code(std::errc::permission_denied)
                            : moveOver(from, to);
  };
  for (const FinishingCalls& calls : {FinishingCalls{}, refusingTheTarget}) {
    ReplacingFile file(longTarget, calls);
    ASSERT_TRUE(file.create()) << file.error().message();
    ASSERT_TRUE(file.write("new\r\n"));
    const bool replaced = file.commit();
    const fs::path written = replaced ? longTarget : file.keptAs();
    EXPECT_EQ(written.filename(), replaced ? "Dump.txt" : "Dump-new.txt") << file.error().message();
    EXPECT_EQ(contentsOf(written), "new\r\n");
    EXPECT_EQ(entriesIn(longFolder), replaced ? 1u : 2u) << "no temporary file is left";
  }
}

// Windows, as Wine does not: a target that another program holds open (and
// lets others read), or a read-only one, refuses the rename, while the new
// file is whole. The rename here refuses the target `refusals` times, and the
// kept name too where `keptNameRefused`; a read-only target is refused as
// long as it is read-only.
TEST_F(ReplacingFileTest, AFinishedFileTheTargetRefusesIsKeptBesideIt) {
  const auto refused = std::make_error_code(std::errc::permission_denied);
  constexpr std::chrono::milliseconds kPatience{400};
  struct Case {
    const char* what;
    int refusals;
    bool readOnly;
    bool keptNameRefused;
    const char* keptAs;  // empty: the target was replaced
    int targetTries;     // at most; 0 for as many as the patience allows
  };
  const Case cases[] = {
      {"held for a moment", 3, false, false, "", 4},
      {"held throughout", INT_MAX, false, false, "Dump-new.txt", 0},
      {"read-only", 0, true, false, "Dump-new.txt", 1},
      {"held, and its kept name too", INT_MAX, false, true, ".tmp", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "Dump-new.txt", std::ios::binary) << "kept earlier";
    std::ofstream(target, std::ios::binary) << "earlier";
    const auto writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if (c.readOnly) fs::permissions(target, writable, fs::perm_options::remove);
    int targetTries = 0;
    FinishingCalls calls;
    calls.patience = kPatience;
    calls.moveOver = [&](const fs::path& from, const fs::path& to) {
      if (to != target) return c.keptNameRefused ? refused : moveOver(from, to);
      ++targetTries;
      const bool readOnly =
          (fs::status(to).permissions() & fs::perms::owner_write) == fs::perms::none;
      if (targetTries <= c.refusals || readOnly) return refused;
      return moveOver(from, to);
    };
    const auto started = std::chrono::steady_clock::now();
    ReplacingFile file(target, calls);
    ASSERT_TRUE(file.create());
    ASSERT_TRUE(file.write("new\r\n"));
    const bool replaced = file.commit();
    const auto waited = std::chrono::steady_clock::now() - started;
    if (c.readOnly) fs::permissions(target, writable, fs::perm_options::add);

    const std::string keptAs = c.keptAs;
    EXPECT_EQ(replaced, keptAs.empty());
    EXPECT_EQ(file.targetReadOnly(), c.readOnly);
    if (c.targetTries > 0) {
      EXPECT_LE(targetTries, c.targetTries);
    } else {
      EXPECT_GE(waited, kPatience) << "a held target is waited for";
    }
    if (keptAs.empty()) {
      EXPECT_EQ(contentsOf(target), "new\r\n");
      EXPECT_TRUE(file.keptAs().empty());
      continue;
    }
    EXPECT_EQ(file.error(), refused);
    EXPECT_EQ(contentsOf(target), "earlier");
    EXPECT_EQ(file.keptAs().parent_path(), folder);
    EXPECT_TRUE(file.keptAs().filename().string().ends_with(keptAs)) << file.keptAs();
    EXPECT_EQ(contentsOf(file.keptAs()), "new\r\n") << "the new file is kept whole";
    EXPECT_EQ(entriesIn(folder), c.keptNameRefused ? 3u : 2u) << "nothing else is left";
  }
}

// A file whose contents did not reach the disk never takes the target's
// name: after a power loss that name would hold a file cut short.
TEST_F(ReplacingFileTest, AFileNotWrittenThroughToTheDiskNeverReplacesTheTarget) {
  std::ofstream(target, std::ios::binary) << "earlier";
  const auto diskError = std::make_error_code(std::errc::io_error);
  FinishingCalls calls;
  calls.sync = [&](std::FILE*) { return diskError; };
  ReplacingFile file(target, calls);
  ASSERT_TRUE(file.create());
  ASSERT_TRUE(file.write("new\r\n"));
  EXPECT_FALSE(file.commit());
  EXPECT_EQ(file.error(), diskError);
  EXPECT_TRUE(file.keptAs().empty());
  EXPECT_EQ(contentsOf(target), "earlier");
  EXPECT_EQ(entriesIn(folder), 1u);
}

}  // namespace
}  // namespace kv
