// The texts against their wording written out here, apart from the code: the
// device tool's own messages as its users have always read them, and ours as
// they were first worded. A template is checked filled in with a sample.
#include "text/messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kv {
namespace {

// One case: a label for the failure trace, the text the code produced, and the text it must equal
// exactly.
struct Wording {
  const char* what;
  std::string shown;
  std::string expected;
};

// The scoped trace names the case in any failure, since every case in a loop otherwise reports the
// same source line.
void expectWorded(const Wording& wording) {
  SCOPED_TRACE(wording.what);
  EXPECT_EQ(wording.shown, wording.expected);
}

// Blanks, dots and spellings are the tool's to the letter.
TEST(Messages, TheDeviceToolsOwnWording) {
  // The four port entries fix the padding at two digits: 1 and 9 become COM01 and COM09, while 10
  // and 99 appear as written.
  const Wording cases[] = {
      {"port not opened", text::cannotOpen("COM3"), "Can not Open COM3"},
      {"no entry reply", std::string(text::kNoUpdateMode),
       "Device can not into update mode,please try again."},
      {"session begun", std::string(text::kPortOpened), "COM opened ...."},
      {"wave test", std::string(text::kTestWaveRunning), " Test wave ....."},
      {"wave test over", std::string(text::kTestWaveOver), " Test wave over....."},
      {"no database file", std::string(text::kDatabaseNotFound),
       "Can not found CameraDB.sr file,please check it ... "},
      {"no wave file", text::waveNotFound("welcome.wav"),
       "Can not found welcome.wav file,please check it ..."},
      {"database too large", std::string(text::kDatabaseTooLarge),
       "Camera DataBase file size over 3M bytes,please check it ... "},
      {"waves too large", std::string(text::kWaveTooLarge),
       "Wave file total size over 1M bytes,please check it ... "},
      {"firmware", text::firmwareVersion("V1.2"), "Firmware Version : V1.2"},
      {"hardware", text::hardwareVersion("V3.0"), "Hardware Version : V3.0"},
      {"serial", text::serialNumber(256), "Serial Number : 256"},
      {"database version", text::databaseVersion("2026-12-01"), "Database Version : 2026-12-01"},
      {"erasing", std::string(text::kEraseFlash), " Erase Falsh ..... wait please"},
      {"page", text::pageSent(2), "2 page"},
      {"database updated", std::string(text::kDatabaseUpdated),
       "Camera DataBase file update successful"},
      {"waves updated", std::string(text::kWavesUpdated), "Wave files update successful"},
      {"checksum error", std::string(text::kChecksumError),
       "Checksum error,please update again ... "},
      {"dump file", std::string(text::kDumpFileName), "Dump.txt"},
      {"dumping", std::string(text::kDumpRunning), "Dump DB flash data ....."},
      {"dump file not made", std::string(text::kDumpFileNotCreated), "Can not open save dump file"},
      {"its caption", std::string(text::kDumpProblemCaption), "Info"},
      {"dumped", std::string(text::kDumpDone), "Dump DB flash data successful ....."},
      {"dump saved", text::dumpSaved("Dump.txt"), "Dump into ' Dump.Txt ' successfull"},
      {"its caption", std::string(text::kDumpDoneCaption), "Dump flash data"},
      {"first port", text::portListEntry(1), "COM01"},
      {"last one-digit port", text::portListEntry(9), "COM09"},
      {"first two-digit port", text::portListEntry(10), "COM10"},
      {"last port", text::portListEntry(99), "COM99"},
  };
  // EXPECT_EQ records a failure and carries on, so every case is checked even after one fails.
  for (const Wording& wording : cases) expectWorded(wording);
}

// The messages that name a file, a port or a number, whole.
TEST(Messages, OurTemplatesFilledIn) {
  // For the default name the expected text writes Dump.Txt, as the tool's own case above shows,
  // while another name such as Dump-COM3.txt comes back as given; dumpKept adds read-only before
  // the name only when its last argument is true, and noEntry with an empty folder leaves out the
  // in-folder part.
  const Wording cases[] = {
      {"earlier dump", text::earlierDumpNotice(256),
       "Device is still sending an earlier dump,waiting up to 256 s for its end ....."},
      {"another device", text::anotherDevice(4567),
       "Another device answered,Serial Number : 4567,the command was done for it."},
      {"wave not read", text::waveNotRead("ding_dong.wav"),
       "Can not read ding_dong.wav file,please check it ..."},
      {"dump of another name", text::dumpSaved("Dump-COM3.txt"),
       "Dump into ' Dump-COM3.txt ' successfull"},
      {"dump kept", text::dumpKept("Dump.txt", "Dump-new.txt", false),
       "Can not replace Dump.txt,the dump was saved as Dump-new.txt ... "},
      {"read-only dump kept", text::dumpKept("Dump.txt", "Dump-new.txt", true),
       "Can not replace read-only Dump.txt,the dump was saved as Dump-new.txt ... "},
      {"dump stopped", text::dumpStopped("Dump.txt"), "Dump stopped,Dump.txt was not changed."},
      {"dump count", text::dumpCountTooLarge(300000),
       "Dump flash data header not valid,300000 records are more than any database holds ... "},
      {"dump short", text::dumpIncomplete(2048, 4097),
       "Dump flash data not complete,only 2048 of 4097 records received ... "},
      {"matching", text::matchingBlocks(50, 51), "Matching blocks : 50 of 51"},
      {"block counts", text::blockCounts("Dump.txt", 51, 2),
       "Dump.txt holds 51 blocks, CameraDB.sr 2"},
      {"first difference", text::firstDifference(7, 3, "0x4F", "Dump.txt", "0x00"),
       "First difference : block 7, byte 3, expected 0x4F, Dump.txt 0x00"},
      {"line missing", text::firstDifferenceLineMissing(50, "Dump.txt"),
       "First difference : block 50, no readable line in Dump.txt"},
      {"folder", text::workFolder("/home/user/kvupdate"), "Folder : /home/user/kvupdate"},
      {"drop refused",
       text::dropRefused("notes.txt", "CameraDB.sr", "welcome.wav", "Type1_in_300.wav"),
       "Can not use notes.txt,please drop CameraDB.sr, a wave file (welcome.wav ... "
       "Type1_in_300.wav) or their folder."},
      {"held", text::heldBy(text::kHeldByUnknown),
       "Port is in use by another program,close it and try again."},
      {"flag left", text::flagLeft("kvupdate-devicesim (pid 4242)"),
       "Port was left marked in use by a program that ended,restart kvupdate-devicesim (pid "
       "4242) to free it."},
      {"served", text::servedBy("kvupdate-devicesim (pid 4242)"),
       "served by kvupdate-devicesim (pid 4242)"},
      {"no entry", text::noEntry("COM3", ""), "no entry COM3"},
      {"no entry in folder", text::noEntry("COM3", "~/.config/kvupdate/ports"),
       "no entry COM3 in ~/.config/kvupdate/ports"},
      {"map advice", text::mapAdvice("COM3", "ln -s /dev/ttyUSB0 COM3"),
       "  to use it as COM3: ln -s /dev/ttyUSB0 COM3"},
      {"system name", text::systemName("\\Device\\Serial0"), "system name \\Device\\Serial0"},
      {"outgoing", text::outgoingTo("00:11:22:33:44:55"), "Outgoing to 00:11:22:33:44:55"},
      {"no ports folder", text::portsFolderMissing("~/.config/kvupdate/ports"),
       "The ports folder ~/.config/kvupdate/ports does not exist."},
      {"ports folder a file", text::portsFolderNotFolder("~/.config/kvupdate/ports"),
       "The ports folder ~/.config/kvupdate/ports is not a folder."},
      {"port given twice", text::portGivenTwice("COM3"), "COM3 is given twice"},
      {"one device", text::portsOneDevice("COM2", "\\\\.\\COM2"),
       "COM2 and \\\\.\\COM2 are one device"},
      {"one dump file",
       text::portsOneDumpFile("--device /dev/a/ttyS0", "--device /dev/b/ttyS0", "Dump-ttyS0.txt"),
       "--device /dev/a/ttyS0 and --device /dev/b/ttyS0 would both dump into Dump-ttyS0.txt"},
      {"command line elsewhere",
       text::namingCommandLine(text::kNoSuchPort, "C:\\My Tools\\kvupdate-cli.exe"),
       "No such port,run \"C:\\My Tools\\kvupdate-cli.exe\" ports to list the ports."},
  };
  // The same per-case check as above; backslashes in these literals are escaped, so the source
  // text \\\\.\\COM2 stands for \\.\COM2 on screen.
  for (const Wording& wording : cases) expectWorded(wording);
}

// The page and the test scripts find a text by its name alone.
TEST(Messages, EveryTextHasANameOfItsOwn) {
  // Names met so far; insert returns false for one already present, which marks a duplicate.
  std::set<std::string_view> names;
  // Walks the whole catalog, so a text added to it is checked here without this test changing.
  for (const text::NamedText& named : text::catalog()) {
    // Streaming the name into the failure tells which entry clashed.
    EXPECT_TRUE(names.insert(named.name).second) << named.name;
    // Each catalogued text must also hold at least one character, with its name printed on failure
    // for the same reason.
    EXPECT_FALSE(named.text.empty()) << named.name;
  }
}

}  // namespace
}  // namespace kv
