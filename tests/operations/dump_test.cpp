// The flash dump end to end: what an upload stored comes back into Dump.txt
// decoded, and every way the dump can fall short is reported as such.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "image/database_scrambler.h"
#include "image/image_loader.h"
#include "operations/dump_format.h"
#include "operations/dump_verify.h"
#include "operations/operation_texts.h"
#include "support/device_fixture.h"

namespace kv::test {
namespace {

using sim::Fault;

class DumpTest : public DeviceFixture {
 protected:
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
};

TEST_F(DumpTest, UploadThenDumpShowsTheFileInEveryMode) {
  // Byte 14 of the file picks the mode: 0 serial-keyed, 0x6A identity-keyed, others the key string.
  for (const Byte modeByte : {Byte{0x00}, Byte{0x6A}, Byte{0x11}}) {
    SCOPED_TRACE(static_cast<int>(modeByte));
    const std::vector<Byte> file = writeDatabase(16 * 40 + 9, modeByte);
    ASSERT_TRUE(run(Command::UpdateDatabase));
    ASSERT_TRUE(run(Command::DumpDatabase));

    const auto comparison =
        compareDumpWithDatabase(file, files.path() / "Dump.txt", scrambleKeysFrom(context.keys));
    ASSERT_TRUE(comparison);
    EXPECT_EQ(comparison->blocks, 41u);
    EXPECT_TRUE(comparison->allMatch()) << describeComparison(*comparison);
    EXPECT_EQ(dumpLines(), 41u) << "the partial last block has its line too";
    EXPECT_EQ(dumpText().size(), 41u * (kDumpLineLength + 2));
    EXPECT_EQ(window.textsOf(control::kStatusLine).back(), "Dump DB flash data successful .....");
    EXPECT_EQ(window.ownedMessages().back(),
              (OwnedMessage{"Dump into ' Dump.Txt ' successfull", "Dump flash data"}));
  }
  EXPECT_TRUE(window.messages().empty());
}

TEST_F(DumpTest, SendsTheDumpCommandInItsOwnSession) {
  writeDatabase(64, 0x11);
  ASSERT_TRUE(run(Command::UpdateDatabase));
  line.clear();
  ASSERT_TRUE(run(Command::DumpDatabase));
  EXPECT_EQ(line.sent(), lineBytes({token::kEntry.bytes(), frameBytes(opcode::kDumpDatabaseFlash),
                                    token::kExit.bytes()}));
  EXPECT_EQ(line.received().size(), token::kEntryReply.size() + kDumpRecordSize * 5)
      << "header and four records";
}

TEST_F(DumpTest, EmptyFlashGivesAnEmptyDumpAndSuccess) {
  // No stored block: the header's count wraps to no records at all.
  ASSERT_TRUE(run(Command::DumpDatabase));
  EXPECT_EQ(dumpText(), "");
  EXPECT_EQ(window.ownedMessages().back().caption, "Dump flash data");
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
    EXPECT_EQ(window.ownedMessages().back().text, c.message);
  }
}

// The file is made before the dump frame goes out, so that a device never
// streams into nowhere.
TEST_F(DumpTest, DumpFileThatCannotBeCreatedIsReportedAndNoDumpIsAskedFor) {
  std::filesystem::create_directory(files.path() / "Dump.txt");
  line.clear();
  EXPECT_FALSE(run(Command::DumpDatabase));
  EXPECT_EQ(window.ownedMessages(),
            (std::vector<OwnedMessage>{{"Can not open save dump file", "Info"}}));
  EXPECT_EQ(line.sent(), lineBytes({token::kEntry.bytes(), token::kExit.bytes()}));
}

}  // namespace
}  // namespace kv::test
