// Every text the user reads, in one place, shared by the windows, the command
// line and the page. A message that names something is one whole template
// with {} where the name or number goes, and a helper below fills it in.
//
// Many are the device tool's own wording, letter for letter: odd spellings,
// missing blanks after commas, trailing blanks and runs of dots are part of
// the text. Ours are worded the same way: short, English, one sentence.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kv::text {

// ---- Opening the port and the update-mode session ----

// "Can not Open COM3", or the device's path or the page's port name.
inline constexpr std::string_view kCannotOpen = "Can not Open {}";
inline constexpr std::string_view kNoUpdateMode =
    "Device can not into update mode,please try again.";
inline constexpr std::string_view kPortOpened = "COM opened ....";
// While a Bluetooth port brings up its radio link, before anything is sent.
inline constexpr std::string_view kConnecting = "Connecting ...";
// A checksum verdict where the entry reply was awaited: the entry token
// completed an upload that an earlier session left short.
inline constexpr std::string_view kUploadEndedAtEntry =
    "Device has ended an interrupted upload,please update again ... ";
// The seconds left of the wait for a dump that an earlier session left running.
inline constexpr std::string_view kEarlierDump =
    "Device is still sending an earlier dump,waiting up to {} s for its end .....";
inline constexpr std::string_view kDeviceSilent =
    "Device no response,please check it and try again.";
inline constexpr std::string_view kDeviceGone =
    "Device disconnected,please check it and try again.";
inline constexpr std::string_view kStopped = "Stopped,the device has left update mode.";
inline constexpr std::string_view kCannotSend =
    "Can not send data to device,please check it and try again.";

// ---- Device information ----

inline constexpr std::string_view kFirmwareVersion = "Firmware Version : {}";
inline constexpr std::string_view kHardwareVersion = "Hardware Version : {}";
inline constexpr std::string_view kSerialNumber = "Serial Number : {}";
inline constexpr std::string_view kDatabaseVersion = "Database Version : {}";
// A database is scrambled, and a dump unscrambled, with the keys of the
// device's own record read in the same session; without a valid one nothing
// is sent. The command line's open, too, succeeds only with the record.
inline constexpr std::string_view kNoValidDeviceInfo =
    "Device sent no valid information,please check it and try again.";
// A database update or dump whose session met another device than the one
// the window showed: it worked with that device's keys; its serial is shown.
inline constexpr std::string_view kAnotherDevice =
    "Another device answered,Serial Number : {},the command was done for it.";

// ---- Wave test ----

inline constexpr std::string_view kTestWaveRunning = " Test wave .....";
inline constexpr std::string_view kTestWaveOver = " Test wave over.....";

// ---- Loading the files to upload ----

inline constexpr std::string_view kDatabaseNotFound =
    "Can not found CameraDB.sr file,please check it ... ";
inline constexpr std::string_view kDatabaseNotRead =
    "Can not read CameraDB.sr file,please check it ... ";
inline constexpr std::string_view kDatabaseTooLarge =
    "Camera DataBase file size over 3M bytes,please check it ... ";
// A database file holds at least its header block, whose byte 14 names the
// scrambling; anything shorter would leave the device with no database.
inline constexpr std::string_view kDatabaseTooShort =
    "Camera DataBase file size under 16 bytes,please check it ... ";
// A file of its header block alone holds no camera and would leave the device
// with an empty database all the same.
inline constexpr std::string_view kDatabaseHeaderOnly =
    "Camera DataBase file holds only its 16-byte header,please check it ... ";
// Unlike the database's, the wave file's messages end on the dots.
inline constexpr std::string_view kWaveNotFound = "Can not found {} file,please check it ...";
inline constexpr std::string_view kWaveNotRead = "Can not read {} file,please check it ...";
inline constexpr std::string_view kWaveTooLarge =
    "Wave file total size over 1M bytes,please check it ... ";

// ---- Uploads ----

inline constexpr std::string_view kEraseFlash = " Erase Falsh ..... wait please";
inline constexpr std::string_view kPageSent = "{} page";  // the block just sent
inline constexpr std::string_view kDatabaseUpdated = "Camera DataBase file update successful";
inline constexpr std::string_view kWavesUpdated = "Wave files update successful";
inline constexpr std::string_view kChecksumError = "Checksum error,please update again ... ";
// A stop in the middle of an upload leaves the device holding part of it.
inline constexpr std::string_view kDatabaseUploadStopped =
    "Update stopped,the camera database in the device is incomplete,please update again ... ";
inline constexpr std::string_view kWaveUploadStopped =
    "Update stopped,the wave files in the device are incomplete,please update again ... ";

// ---- The dump ----

inline constexpr std::string_view kDumpFileName = "Dump.txt";
inline constexpr std::string_view kDumpRunning = "Dump DB flash data .....";
inline constexpr std::string_view kDumpDone = "Dump DB flash data successful .....";
// The box after a dump into Dump.txt spells it Dump.Txt; a dump into a file
// of another name (each of several ports has its own) names that file.
inline constexpr std::string_view kDumpSaved = "Dump into ' {} ' successfull";
inline constexpr std::string_view kDumpSavedFileName = "Dump.Txt";
inline constexpr std::string_view kDumpDoneCaption = "Dump flash data";
inline constexpr std::string_view kDumpFileNotCreated = "Can not open save dump file";
inline constexpr std::string_view kDumpFileNotWritten =
    "Can not write save dump file,please check it ... ";
inline constexpr std::string_view kDumpProblemCaption = "Info";
// A finished dump whose file another program holds, or that is read-only, is
// kept beside it under the second name.
inline constexpr std::string_view kDumpKept = "Can not replace {},the dump was saved as {} ... ";
inline constexpr std::string_view kDumpKeptReadOnly =
    "Can not replace read-only {},the dump was saved as {} ... ";
inline constexpr std::string_view kDumpStopped = "Dump stopped,{} was not changed.";
inline constexpr std::string_view kDumpNoHeader =
    "Device sent no dump data,please check it and try again.";
inline constexpr std::string_view kDumpCountTooLarge =
    "Dump flash data header not valid,{} records are more than any database holds ... ";
inline constexpr std::string_view kDumpIncomplete =
    "Dump flash data not complete,only {} of {} records received ... ";
// A dump held against CameraDB.sr, block by block. Where the two differ in
// length: the dump file, its blocks, the database's. The first difference:
// the block, then the byte's position, the database's value, the dump file
// and its value.
inline constexpr std::string_view kMatchingBlocks = "Matching blocks : {} of {}";
inline constexpr std::string_view kBlockCounts = "{} holds {} blocks, CameraDB.sr {}";
inline constexpr std::string_view kFirstDifference =
    "First difference : block {}, byte {}, expected {}, {} {}";
inline constexpr std::string_view kFirstDifferenceLineMissing =
    "First difference : block {}, no readable line in {}";

// ---- The work folder ----

// The folder line of the window, and the second line of a message about a
// file of that folder.
inline constexpr std::string_view kWorkFolder = "Folder : {}";
// The title of the folder chooser that the button beside the folder line opens.
inline constexpr std::string_view kFolderChooserTitle =
    "Folder of CameraDB.sr, the wave files and Dump.txt";
// A dropped file that the device does not take: its folder is not used, as
// the files beside it may be others than the user meant. The dropped file's
// name, then the database's and the first and last wave file's.
inline constexpr std::string_view kDropRefused =
    "Can not use {},please drop {}, a wave file ({} ... {}) or their folder.";

// ---- The window ----

// The window program's name, as its --version and its untitled boxes give it,
// and as the desktop knows it.
inline constexpr std::string_view kProgramName = "kvupdate";
// What the window program's --help says beside the options.
inline constexpr std::string_view kProgramSummary =
    "Opens the kvupdate window, which services the speed-camera detector on a serial\n"
    "port. It reads CameraDB.sr and the wave files from the folder it shows and\n"
    "writes Dump.txt there: the folder chosen with its \"...\" button or by dropping a\n"
    "file on it, remembered for the next start (the current folder at first, or when\n"
    "the remembered one is gone).\n"
    "For scripts and machines without a desktop, use kvupdate-cli.";
inline constexpr std::string_view kNoDisplay =
    "kvupdate: no graphical session to show the window in; run it from a desktop, or use "
    "kvupdate-cli on the command line.";
// The COM port list's entries: two digits below ten, as the list has always read.
inline constexpr std::string_view kPortListEntryOneDigit = "COM0{}";
inline constexpr std::string_view kPortListEntry = "COM{}";
// Shown when the user closes the window while a command is still talking to the device.
inline constexpr std::string_view kDeviceBusy = "Device is busy,please wait until it is over.";
// Why the window holds up the end of the session once it has begun to stop a command for it.
inline constexpr std::string_view kStoppingForSessionEnd =
    "Stopping the command before the session ends,please wait.";
// What the window asks when the user closes it while a command runs. An
// information query, a wave test or a dump leaves nothing half done; an
// upload does.
inline constexpr std::string_view kStopQuestionCaption = "Stop";
inline constexpr std::string_view kStopLeavesUpdateMode =
    "Stop now? The device will leave update mode.";
inline constexpr std::string_view kStopLeavesDatabaseIncomplete =
    "Stop now? The camera database in the device will be incomplete until the next update.";
inline constexpr std::string_view kStopLeavesWavesIncomplete =
    "Stop now? The wave files in the device will be incomplete until the next update.";

// ---- The command line ----

inline constexpr std::string_view kCliSummary =
    "Services the speed-camera detector on a serial port as the kvupdate window does.\n"
    "Every command but open first runs open, as a user presses Open COM Port first.";
// The usage text's closing paragraphs, before how a stop is asked for and the
// list of the wave files.
inline constexpr std::string_view kCliManyPorts =
    "--com and --device may be given more than once: the command then runs on every\n"
    "port at the same time, each line prefixed by its port, and ends with a table of\n"
    "the results; it succeeds when every port did. Each port then dumps into a file\n"
    "of its own: Dump-COM3.txt for --com 3, Dump-NAME.txt for --device PATH, where\n"
    "NAME is the last part of PATH with every character but A-Z a-z 0-9 . _ - made _.\n"
    "Two names of one device are wrong usage, and so, for dump and verify-db, are two\n"
    "ports whose dump files would have one name.\n"
    "\n"
    "Texts the window would show go to standard output, one per line; messages to\n"
    "standard error.\n";
inline constexpr std::string_view kCliWaveFilesHeading =
    "update-wave sends these files, end to end in this order:";
// Wrong usage, each after the program's name: a port, two ports and a file.
inline constexpr std::string_view kNoCommand = "no command given";
inline constexpr std::string_view kPortGivenTwice = "{} is given twice";
inline constexpr std::string_view kPortsOneDevice = "{} and {} are one device";
inline constexpr std::string_view kPortsOneDumpFile = "{} and {} would both dump into {}";
inline constexpr std::string_view kCannotWriteOutput =
    "kvupdate-cli: can not write standard output";
// The table after a command run on several ports at once.
inline constexpr std::string_view kPortHeading = "Port";
inline constexpr std::string_view kResultHeading = "Result";
inline constexpr std::string_view kMessageHeading = "Message";
inline constexpr std::string_view kResultOk = "ok";
inline constexpr std::string_view kResultStopped = "stopped";
inline constexpr std::string_view kResultFailed = "failed";

// ---- Why a port will not open: the second line under "Can not Open COMn" ----

// The command line as the advice below names it, as typed where it is on the PATH.
inline constexpr std::string_view kCommandLineName = "kvupdate-cli";
inline constexpr std::string_view kNoSuchPort =
    "No such port,run kvupdate-cli ports to list the ports.";
inline constexpr std::string_view kPermissionDenied =
    "No permission to use the port,add yourself to group dialout and log in again.";
// The program holding the port, or kHeldByUnknown.
inline constexpr std::string_view kHeldBy = "Port is in use by {},close it and try again.";
inline constexpr std::string_view kHeldByUnknown = "another program";
// The lock's owner is gone but its server is not: the server, or kFlagLeftUnknownServer.
inline constexpr std::string_view kFlagLeft =
    "Port was left marked in use by a program that ended,restart {} to free it.";
inline constexpr std::string_view kFlagLeftUnknownServer = "the program that serves it";
inline constexpr std::string_view kNotSerialPort =
    "Not a serial port,run kvupdate-cli ports to list the ports.";
inline constexpr std::string_view kPtyUnserved =
    "Nobody serves this pseudo-terminal,start kvupdate-devicesim again or choose another port.";
inline constexpr std::string_view kSettingsRefused =
    "Port refused the line settings,please check the adaptor and try again.";
// A paired Bluetooth port whose device does not answer the call.
inline constexpr std::string_view kDeviceOffOrOutOfRange =
    "Device is switched off or out of range,please check it and try again.";
inline constexpr std::string_view kOpenFailedOtherwise =
    "Port can not be used,run kvupdate-cli --trace to see the system error.";
// The page's: the browser says less than the system, so these say what it
// does tell. Another tab, or a program of the system's, has the port open.
inline constexpr std::string_view kPortHeldElsewhere =
    "Port is in use by another tab or program,close it and try again.";
// The open did not settle within the connect limit.
inline constexpr std::string_view kPortDidNotAnswer =
    "Device did not answer,please check that it is switched on and in reach and try again.";
inline constexpr std::string_view kPortNotUsable =
    "Port can not be used,please check the device and try again.";

// ---- The port listing and the window's port tips ----

inline constexpr std::string_view kKindUart = "UART";
inline constexpr std::string_view kKindUsbSerial = "USB serial adaptor";
inline constexpr std::string_view kKindUsbModem = "USB modem (ACM)";
inline constexpr std::string_view kKindBluetooth = "Bluetooth serial port";
inline constexpr std::string_view kKindPseudoTerminal = "pseudo-terminal";
inline constexpr std::string_view kKindSerialDevice = "serial device";
inline constexpr std::string_view kServedBy = "served by {}";
inline constexpr std::string_view kStaleGone = "stale: the node is gone";
inline constexpr std::string_view kStalePtyUnserved = "stale: a pseudo-terminal nobody serves";
inline constexpr std::string_view kNoSuchNode = "no such port";
inline constexpr std::string_view kNotSerialFile = "not a serial port: a regular file";
inline constexpr std::string_view kNotSerialFolder = "not a serial port: a folder";
inline constexpr std::string_view kNotSerialDevice = "not a serial port: a device of another kind";
// A COM name without its entry in the ports folder, where that folder is known.
inline constexpr std::string_view kNoEntry = "no entry {}";
inline constexpr std::string_view kNoEntryInFolder = "no entry {} in {}";
inline constexpr std::string_view kUnmappedHeading = "Serial devices no COM number reaches:";
// The COM name a device would take, and the command that gives it that name.
inline constexpr std::string_view kMapAdvice = "  to use it as {}: {}";
inline constexpr std::string_view kNoPorts = "No serial ports found.";
// Windows: "COM5  Standard Serial over Bluetooth link (COM5), Bluetooth,
// Outgoing to 00:11:22:33:44:55", in the words of its COM Ports settings; a
// port Device Manager does not list: "COM1  serial port, system name \Device\Serial0".
inline constexpr std::string_view kKindComPort = "serial port";
inline constexpr std::string_view kSystemName = "system name {}";
inline constexpr std::string_view kBluetooth = "Bluetooth";
inline constexpr std::string_view kOutgoingTo = "Outgoing to {}";
inline constexpr std::string_view kIncoming = "Incoming";
inline constexpr std::string_view kFolderMissing = "The ports folder {} does not exist.";
inline constexpr std::string_view kFolderNotFolder = "The ports folder {} is not a folder.";

// ---- The page's own, where it says what the windows need not ----

// A window's dump is on the disk once its box comes; the page's is not until
// the user saves it.
inline constexpr std::string_view kDumpReady =
    "Dump.txt is read and ready: save it with its link under the window.";
// The browser's chooser closed without a port: cancelled, or it had none to
// offer. The page then also offers a chooser of every serial port, for an
// adaptor the first one leaves out.
inline constexpr std::string_view kNoPortChosen =
    "No port was chosen,if the device was not offered, pair it in the system's Bluetooth "
    "settings or plug in its USB serial cable, then press Open COM Port again, or look for it "
    "under Show all serial ports.";
// A browser closes only a tab its script opened: EXIT on an idle page says
// what the windows' EXIT would have done.
inline constexpr std::string_view kPageCanBeClosed =
    "Nothing is running and no port is open: close the tab to leave the page.";
inline constexpr std::string_view kNoSerialInBrowser =
    "This browser cannot reach serial ports: use Chrome or Edge 89 or later on a computer, "
    "Chrome 138 or later on Android, or Firefox 151 or later.";
inline constexpr std::string_view kStopButton = "Stop";
inline constexpr std::string_view kAllPortsButton = "Show all serial ports";
// The files the page has been given. The page fills these in itself.
inline constexpr std::string_view kFileChosen = "{}: {} bytes.";
inline constexpr std::string_view kFileNotChosen = "{} not chosen.";
inline constexpr std::string_view kAllWavesChosen = "All {} wave files chosen.";
inline constexpr std::string_view kWavesMissing = "Wave files still missing: {}.";
inline constexpr std::string_view kSaveDump = "Save {}";
// The port the browser chose. A USB port by its vendor and product, in hex.
inline constexpr std::string_view kUsbPort = "USB serial {}:{}";
inline constexpr std::string_view kOtherPort = "Serial port";
// What a screen reader calls the port list and the bar, which show no label.
inline constexpr std::string_view kPortListName = "COM port";
inline constexpr std::string_view kProgressName = "Progress";

// ---- Filled in ----

std::string cannotOpen(std::string_view port);
std::string earlierDumpNotice(std::int64_t secondsLeft);
std::string firmwareVersion(std::string_view version);
std::string hardwareVersion(std::string_view version);
std::string serialNumber(std::uint32_t serial);
std::string databaseVersion(std::string_view version);
std::string anotherDevice(std::uint32_t serial);
std::string waveNotFound(std::string_view file);
std::string waveNotRead(std::string_view file);
std::string pageSent(std::size_t block);
// Of Dump.txt as kDumpSavedFileName spells it; of another file by its name.
std::string dumpSaved(std::string_view dumpFile);
std::string dumpKept(std::string_view dumpFile, std::string_view keptAs, bool readOnly);
std::string dumpStopped(std::string_view dumpFile);
std::string dumpCountTooLarge(std::uint32_t count);
std::string dumpIncomplete(std::int64_t received, std::int64_t expected);
std::string matchingBlocks(std::size_t matching, std::size_t blocks);
std::string blockCounts(std::string_view dumpFile, std::size_t dumpBlocks, std::size_t blocks);
std::string firstDifference(std::size_t block, std::size_t position, std::string_view expected,
                            std::string_view dumpFile, std::string_view found);
std::string firstDifferenceLineMissing(std::size_t block, std::string_view dumpFile);
std::string workFolder(std::string_view folder);
std::string dropRefused(std::string_view dropped, std::string_view database,
                        std::string_view firstWave, std::string_view lastWave);
std::string portListEntry(int port);
std::string portGivenTwice(std::string_view port);
std::string portsOneDevice(std::string_view first, std::string_view second);
std::string portsOneDumpFile(std::string_view first, std::string_view second,
                             std::string_view dumpFile);
std::string heldBy(std::string_view program);
std::string flagLeft(std::string_view server);
std::string servedBy(std::string_view program);
std::string noEntry(std::string_view comName, std::string_view folder);
std::string mapAdvice(std::string_view comName, std::string_view command);
std::string systemName(std::string_view name);
std::string outgoingTo(std::string_view address);
std::string portsFolderMissing(std::string_view folder);
std::string portsFolderNotFolder(std::string_view folder);

// `advice` naming the command line as `program` instead: a window whose
// command line is in no folder of the PATH (on Windows, beside it) names its
// full path, quoted where it holds a blank, as a command prompt takes it.
std::string namingCommandLine(std::string_view advice, std::string_view program);

// ---- Handed on whole ----

// A text by the name the page and the test scripts know it by: the
// constant's name without its k, first letter lower case.
struct NamedText {
  std::string_view name;
  std::string_view text;
};

// Every text above, for those that cannot include this header: the page,
// which fills in its templates itself, and the scripts that check what the
// programs print.
std::span<const NamedText> catalog();

}  // namespace kv::text
