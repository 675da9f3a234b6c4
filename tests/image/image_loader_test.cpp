#include "image/image_loader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "image/input_file_stream.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uintmax_t kHugeFileSize = 100ULL * 1024 * 1024 * 1024;
constexpr std::uint8_t kStale = 0xEE;

// The user's texts, spelled out here rather than taken from the code, so a slip in either shows.
const std::string kDatabaseNotFound = "Can not found CameraDB.sr file,please check it ... ";
const std::string kDatabaseNotRead = "Can not read CameraDB.sr file,please check it ... ";
const std::string kDatabaseTooLarge =
    "Camera DataBase file size over 3M bytes,please check it ... ";
const std::string kWaveTooLarge = "Wave file total size over 1M bytes,please check it ... ";

class ImageLoaderTest : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::temp_directory_path() /
              ("kv_image_" + std::string{info->name()} + "_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::fill(image_.bytes.begin(), image_.bytes.end(), kStale);
    image_.size = 12345;
    image_.checksum = kStale;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A fresh folder of its own for each row of a table.
  fs::path subfolder(std::size_t row) const {
    fs::path path = folder_ / std::to_string(row);
    fs::create_directories(path);
    return path;
  }

  static void writeFile(const fs::path& path, const Bytes& contents) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(contents.data()),
              static_cast<std::streamsize>(contents.size()));
  }
  // A file of the given length that costs no disk space: zeros, with a marker as its last byte
  // so that a load which stops short shows.
  static void writeSparseFile(const fs::path& path, std::uintmax_t length,
                              std::uint8_t lastByte = 0x5C) {
    std::ofstream{path, std::ios::binary};
    fs::resize_file(path, length);
    if (length == 0) return;
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(length - 1));
    out.put(static_cast<char>(lastByte));
  }
  // Writes every wave file that `contents` gives, skipping those it leaves empty-handed.
  static void writeWaves(const fs::path& folder,
                         const std::function<std::optional<Bytes>(std::size_t)>& contents) {
    for (std::size_t k = 0; k < kWaveFileNames.size(); ++k) {
      if (auto bytes = contents(k)) writeFile(folder / kWaveFileNames[k], *bytes);
    }
  }

  Bytes loaded() const { return {image_.contents().begin(), image_.contents().end()}; }

  fs::path folder_;
  UpdateImage image_;
};

TEST_F(ImageLoaderTest, DatabaseLoadsFileAsItIs) {
  const Bytes file{0x10, 0x00, 0xFF, 0x7E, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                   0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x11, 0x12};
  writeFile(folder_ / "CameraDB.sr", file);

  const ImageLoadResult result = loadDatabaseImage(image_, folder_);

  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.message, "");
  EXPECT_EQ(loaded(), file);
  EXPECT_EQ(image_.checksum, kStale) << "the scrambling computes the checksum, not the load";
}

// One image through all rows, so a refusal after a good load must not leave the old size.
TEST_F(ImageLoaderTest, DatabaseSizeLimit) {
  struct Case {
    std::uintmax_t length;
    bool ok;
  };
  const Case cases[] = {
      {2'949'119, true}, {2'949'120, false}, {0, true}, {kHugeFileSize, false}, {1, true},
  };
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const Case& c = cases[row];
    SCOPED_TRACE(c.length);
    const fs::path folder = subfolder(row);
    writeSparseFile(folder / "CameraDB.sr", c.length);

    const ImageLoadResult result = loadDatabaseImage(image_, folder);

    EXPECT_EQ(result.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(result.message, "");
      ASSERT_EQ(static_cast<std::uintmax_t>(image_.size), c.length);
      if (c.length > 0) {
        EXPECT_EQ(image_.bytes[c.length - 1], 0x5C);
      }
    } else {
      EXPECT_EQ(result.message, kDatabaseTooLarge);
      EXPECT_EQ(image_.size, 0);
    }
  }
}

TEST_F(ImageLoaderTest, MissingDatabaseIsNamed) {
  writeFile(folder_ / "cameradb.sr", {1, 2, 3});  // names are taken as they are spelled

  const ImageLoadResult result = loadDatabaseImage(image_, folder_);

  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, kDatabaseNotFound);
  EXPECT_EQ(image_.size, 0);
}

TEST_F(ImageLoaderTest, DatabaseIsLookedUpInCurrentDirectoryByDefault) {
  writeFile(folder_ / "CameraDB.sr", {1, 2, 3});
  const fs::path previous = fs::current_path();
  fs::current_path(folder_);
  const ImageLoadResult result = loadDatabaseImage(image_);
  fs::current_path(previous);

  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(loaded(), (Bytes{1, 2, 3}));
}

TEST_F(ImageLoaderTest, WaveChecksumIsXorOfAllFiles) {
  writeWaves(folder_, [](std::size_t k) -> std::optional<Bytes> {
    if (k < 3) return Bytes{static_cast<std::uint8_t>(1u << k)};
    return Bytes{};
  });

  const ImageLoadResult result = loadWaveImage(image_, folder_);

  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(loaded(), (Bytes{0x01, 0x02, 0x04}));
  EXPECT_EQ(image_.checksum, 0x07);
}

TEST_F(ImageLoaderTest, WavesAreLaidEndToEndInListOrder) {
  // File k holds its own index, k % 3 times: some files are empty, the rest differ in length.
  Bytes expected;
  std::uint8_t checksum = 0;
  writeWaves(folder_, [&](std::size_t k) -> std::optional<Bytes> {
    const Bytes bytes(k % 3, static_cast<std::uint8_t>(k));
    expected.insert(expected.end(), bytes.begin(), bytes.end());
    for (const std::uint8_t byte : bytes) checksum ^= byte;
    return bytes;
  });

  const ImageLoadResult result = loadWaveImage(image_, folder_);

  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(loaded(), expected);
  EXPECT_EQ(image_.checksum, checksum);
}

TEST_F(ImageLoaderTest, WaveTotalSizeLimit) {
  struct Case {
    const char* what;
    std::size_t bigFile;
    std::uintmax_t bigLength;
    std::uintmax_t lastLength;
    bool othersExist;
    bool ok;
  };
  const Case cases[] = {
      {"just below the limit", 0, 1'048'000, 575, true, true},
      {"one byte more", 0, 1'048'000, 576, true, false},
      // Tested before the next file is opened: the missing files behind it go unreported.
      {"first file alone reaches it", 0, 1'048'576, 0, false, false},
      {"huge file in the middle", 3, kHugeFileSize, 0, true, false},
  };
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const Case& c = cases[row];
    SCOPED_TRACE(c.what);
    const fs::path folder = subfolder(row);
    const std::size_t last = kWaveFileNames.size() - 1;
    writeWaves(folder, [&](std::size_t k) -> std::optional<Bytes> {
      if (k == c.bigFile || (k != last && !c.othersExist)) return std::nullopt;
      return k == last ? Bytes(c.lastLength, 0x33) : Bytes{};
    });
    writeSparseFile(folder / kWaveFileNames[c.bigFile], c.bigLength, 0x44);

    const ImageLoadResult result = loadWaveImage(image_, folder);

    EXPECT_EQ(result.ok, c.ok);
    if (c.ok) {
      ASSERT_EQ(static_cast<std::uintmax_t>(image_.size), c.bigLength + c.lastLength);
      EXPECT_EQ(image_.bytes[c.bigLength - 1], 0x44);
      EXPECT_EQ(image_.bytes[c.bigLength + c.lastLength - 1], 0x33);
      // 575 copies of 0x33 cancel to 0x33; the zeros and the 0x44 marker add 0x44.
      EXPECT_EQ(image_.checksum, 0x33 ^ 0x44);
    } else {
      EXPECT_EQ(result.message, kWaveTooLarge);
      EXPECT_EQ(image_.size, 0);
    }
  }
}

TEST_F(ImageLoaderTest, FirstMissingWaveIsNamedAfterThoseBeforeItWereRead) {
  struct Case {
    std::size_t missing;
    std::string message;
  };
  const Case cases[] = {
      {0, "Can not found welcome.wav file,please check it ..."},
      {5, "Can not found slow_down.wav file,please check it ..."},
      {27, "Can not found Type1_in_300.wav file,please check it ..."},
  };
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const Case& c = cases[row];
    SCOPED_TRACE(c.message);
    const fs::path folder = subfolder(row);
    // Every file but the missing one holds one byte: its index plus one.
    writeWaves(folder, [&](std::size_t k) -> std::optional<Bytes> {
      if (k == c.missing) return std::nullopt;
      return Bytes{static_cast<std::uint8_t>(k + 1)};
    });

    const ImageLoadResult result = loadWaveImage(image_, folder);

    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, c.message);
    for (std::size_t k = 0; k < c.missing; ++k) {
      EXPECT_EQ(image_.bytes[k], k + 1) << "file " << k << " was not read first";
    }
  }
}

// Neither a directory nor a pipe has contents to load; a pipe must not block the load either.
TEST_F(ImageLoaderTest, InputThatIsNoRegularFileIsRefused) {
  struct Case {
    bool database;
    bool pipe;
    std::string message;
  };
  const Case cases[] = {
      {true, false, kDatabaseNotRead},
      {true, true, kDatabaseNotRead},
      {false, false, "Can not read welcome.wav file,please check it ..."},
      {false, true, "Can not read welcome.wav file,please check it ..."},
  };
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const Case& c = cases[row];
    SCOPED_TRACE(testing::Message() << c.message << (c.pipe ? " pipe" : " directory"));
    const fs::path folder = subfolder(row);
    const fs::path path = folder / (c.database ? kDatabaseFileName : kWaveFileNames[0]);
    if (c.pipe) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else {
      fs::create_directory(path);
    }

    const ImageLoadResult result =
        c.database ? loadDatabaseImage(image_, folder) : loadWaveImage(image_, folder);

    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(image_.size, 0);
  }
}

// A file that is there but may not be read is told as unreadable, not as
// missing. Root reads anything, so as root the load runs in a child that has
// given up its privileges.
TEST_F(ImageLoaderTest, FileWithoutReadPermissionIsUnreadableNotMissing) {
  writeFile(folder_ / kDatabaseFileName, Bytes(32, 1));
  fs::permissions(folder_ / kDatabaseFileName, fs::perms::none);
  fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const auto loadsAsUnreadable = [this] {
    return loadDatabaseImage(image_, folder_).message == kDatabaseNotRead;
  };
  if (::geteuid() != 0) {
    EXPECT_TRUE(loadsAsUnreadable());
    return;
  }
  constexpr uid_t kNobody = 65534;
  const pid_t child = ::fork();
  if (child == 0) {
    const bool dropped = ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
    ::_exit(dropped ? (loadsAsUnreadable() ? 0 : 1) : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: told otherwise, 2: could not drop privileges";
}

// Kernel attribute files claim a length of a whole page but yield only a few bytes: a regular
// file whose read comes up short, as one that shrinks while being read would.
std::optional<fs::path> fileThatReadsShort() {
  for (const char* candidate :
       {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/devices/system/cpu/online",
        "/sys/kernel/uevent_seqnum", "/sys/power/state"}) {
    std::error_code error;
    const std::uintmax_t claimed = fs::file_size(candidate, error);
    if (error || claimed == 0 || claimed >= 1'048'576) continue;
    std::ifstream in(candidate, std::ios::binary);
    const std::string actual{std::istreambuf_iterator<char>(in), {}};
    if (in.is_open() && actual.size() < claimed) return fs::path{candidate};
  }
  return std::nullopt;
}

TEST_F(ImageLoaderTest, ShortReadIsRefused) {
  const std::optional<fs::path> shortFile = fileThatReadsShort();
  if (!shortFile) GTEST_SKIP() << "no file on this system reads shorter than its length";

  // A good load first: nothing of it may pass for the missing bytes.
  writeFile(folder_ / "CameraDB.sr", Bytes(5000, 0x77));
  ASSERT_TRUE(loadDatabaseImage(image_, folder_).ok);
  fs::remove(folder_ / "CameraDB.sr");
  fs::create_symlink(*shortFile, folder_ / "CameraDB.sr");

  ImageLoadResult result = loadDatabaseImage(image_, folder_);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, kDatabaseNotRead);
  EXPECT_EQ(image_.size, 0);

  writeWaves(folder_, [](std::size_t k) -> std::optional<Bytes> {
    if (k == 1) return std::nullopt;
    return Bytes{0x01};
  });
  fs::create_symlink(*shortFile, folder_ / "GPS_search.wav");

  result = loadWaveImage(image_, folder_);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, "Can not read GPS_search.wav file,please check it ...");
  EXPECT_EQ(image_.size, 0);
}

// The input files are read through descriptors that no program started
// meanwhile inherits; a missing file reads as a failed stream.
TEST(InputFileStream, ReadsTheFileClosedToChildPrograms) {
  const fs::path path = fs::temp_directory_path() / ("kv_input_" + std::to_string(::getpid()));
  std::ofstream(path, std::ios::binary) << "CameraDB";
  {
    InputFileStream in(path);
    ASSERT_TRUE(in);
    std::optional<int> flags;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      if (fs::read_symlink(fd.path(), error) == path)
        flags = fcntl(std::stoi(fd.path().filename().string()), F_GETFD);
    }
    ASSERT_TRUE(flags.has_value());
    EXPECT_NE(*flags & FD_CLOEXEC, 0);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "CameraDB");
  }
  fs::remove(path);
  EXPECT_FALSE(InputFileStream(path));
}

}  // namespace
}  // namespace kv
