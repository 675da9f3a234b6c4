#include "text/messages.h"

#include <fmt/format.h>

namespace kv::text {

std::string cannotOpen(std::string_view port) {
  return fmt::format(kCannotOpen, port);
}

std::string earlierDumpNotice(std::int64_t secondsLeft) {
  return fmt::format(kEarlierDump, secondsLeft);
}

std::string firmwareVersion(std::string_view version) {
  return fmt::format(kFirmwareVersion, version);
}

std::string hardwareVersion(std::string_view version) {
  return fmt::format(kHardwareVersion, version);
}

std::string serialNumber(std::uint32_t serial) {
  return fmt::format(kSerialNumber, serial);
}

std::string databaseVersion(std::string_view version) {
  return fmt::format(kDatabaseVersion, version);
}

std::string anotherDevice(std::uint32_t serial) {
  return fmt::format(kAnotherDevice, serial);
}

std::string waveNotFound(std::string_view file) {
  return fmt::format(kWaveNotFound, file);
}

std::string waveNotRead(std::string_view file) {
  return fmt::format(kWaveNotRead, file);
}

std::string pageSent(std::size_t block) {
  return fmt::format(kPageSent, block);
}

std::string dumpSaved(std::string_view dumpFile) {
  return fmt::format(kDumpSaved, dumpFile == kDumpFileName ? kDumpSavedFileName : dumpFile);
}

std::string dumpKept(std::string_view dumpFile, std::string_view keptAs, bool readOnly) {
  return readOnly ? fmt::format(kDumpKeptReadOnly, dumpFile, keptAs)
                  : fmt::format(kDumpKept, dumpFile, keptAs);
}

std::string dumpStopped(std::string_view dumpFile) {
  return fmt::format(kDumpStopped, dumpFile);
}

std::string dumpCountTooLarge(std::uint32_t count) {
  return fmt::format(kDumpCountTooLarge, count);
}

std::string dumpIncomplete(std::int64_t received, std::int64_t expected) {
  return fmt::format(kDumpIncomplete, received, expected);
}

std::string matchingBlocks(std::size_t matching, std::size_t blocks) {
  return fmt::format(kMatchingBlocks, matching, blocks);
}

std::string blockCounts(std::string_view dumpFile, std::size_t dumpBlocks, std::size_t blocks) {
  return fmt::format(kBlockCounts, dumpFile, dumpBlocks, blocks);
}

std::string firstDifference(std::size_t block, std::size_t position, std::string_view expected,
                            std::string_view dumpFile, std::string_view found) {
  return fmt::format(kFirstDifference, block, position, expected, dumpFile, found);
}

std::string firstDifferenceLineMissing(std::size_t block, std::string_view dumpFile) {
  return fmt::format(kFirstDifferenceLineMissing, block, dumpFile);
}

std::string workFolder(std::string_view folder) {
  return fmt::format(kWorkFolder, folder);
}

std::string dropRefused(std::string_view dropped, std::string_view database,
                        std::string_view firstWave, std::string_view lastWave) {
  return fmt::format(kDropRefused, dropped, database, firstWave, lastWave);
}

std::string portListEntry(int port) {
  constexpr int kFirstTwoDigitPort = 10;
  return port < kFirstTwoDigitPort ? fmt::format(kPortListEntryOneDigit, port)
                                   : fmt::format(kPortListEntry, port);
}

std::string portGivenTwice(std::string_view port) {
  return fmt::format(kPortGivenTwice, port);
}

std::string portsOneDevice(std::string_view first, std::string_view second) {
  return fmt::format(kPortsOneDevice, first, second);
}

std::string portsOneDumpFile(std::string_view first, std::string_view second,
                             std::string_view dumpFile) {
  return fmt::format(kPortsOneDumpFile, first, second, dumpFile);
}

std::string heldBy(std::string_view program) {
  return fmt::format(kHeldBy, program);
}

std::string flagLeft(std::string_view server) {
  return fmt::format(kFlagLeft, server);
}

std::string servedBy(std::string_view program) {
  return fmt::format(kServedBy, program);
}

std::string noEntry(std::string_view comName, std::string_view folder) {
  return folder.empty() ? fmt::format(kNoEntry, comName)
                        : fmt::format(kNoEntryInFolder, comName, folder);
}

std::string mapAdvice(std::string_view comName, std::string_view command) {
  return fmt::format(kMapAdvice, comName, command);
}

std::string systemName(std::string_view name) {
  return fmt::format(kSystemName, name);
}

std::string outgoingTo(std::string_view address) {
  return fmt::format(kOutgoingTo, address);
}

std::string portsFolderMissing(std::string_view folder) {
  return fmt::format(kFolderMissing, folder);
}

std::string portsFolderNotFolder(std::string_view folder) {
  return fmt::format(kFolderNotFolder, folder);
}

std::string namingCommandLine(std::string_view advice, std::string_view program) {
  const std::string named = program.find(' ') == std::string_view::npos
                                ? std::string(program)
                                : "\"" + std::string(program) + "\"";
  std::string result(advice);
  for (std::size_t at = result.find(kCommandLineName); at != std::string::npos;
       at = result.find(kCommandLineName, at + named.size()))
    result.replace(at, kCommandLineName.size(), named);
  return result;
}

std::span<const NamedText> catalog() {
  static constexpr NamedText kAll[] = {
      {"cannotOpen", kCannotOpen},
      {"noUpdateMode", kNoUpdateMode},
      {"portOpened", kPortOpened},
      {"connecting", kConnecting},
      {"uploadEndedAtEntry", kUploadEndedAtEntry},
      {"earlierDump", kEarlierDump},
      {"deviceSilent", kDeviceSilent},
      {"deviceGone", kDeviceGone},
      {"stopped", kStopped},
      {"cannotSend", kCannotSend},
      {"firmwareVersion", kFirmwareVersion},
      {"hardwareVersion", kHardwareVersion},
      {"serialNumber", kSerialNumber},
      {"databaseVersion", kDatabaseVersion},
      {"noValidDeviceInfo", kNoValidDeviceInfo},
      {"anotherDevice", kAnotherDevice},
      {"testWaveRunning", kTestWaveRunning},
      {"testWaveOver", kTestWaveOver},
      {"databaseNotFound", kDatabaseNotFound},
      {"databaseNotRead", kDatabaseNotRead},
      {"databaseTooLarge", kDatabaseTooLarge},
      {"databaseTooShort", kDatabaseTooShort},
      {"databaseHeaderOnly", kDatabaseHeaderOnly},
      {"waveNotFound", kWaveNotFound},
      {"waveNotRead", kWaveNotRead},
      {"waveTooLarge", kWaveTooLarge},
      {"eraseFlash", kEraseFlash},
      {"pageSent", kPageSent},
      {"databaseUpdated", kDatabaseUpdated},
      {"wavesUpdated", kWavesUpdated},
      {"checksumError", kChecksumError},
      {"databaseUploadStopped", kDatabaseUploadStopped},
      {"waveUploadStopped", kWaveUploadStopped},
      {"dumpFileName", kDumpFileName},
      {"dumpRunning", kDumpRunning},
      {"dumpDone", kDumpDone},
      {"dumpSaved", kDumpSaved},
      {"dumpSavedFileName", kDumpSavedFileName},
      {"dumpDoneCaption", kDumpDoneCaption},
      {"dumpFileNotCreated", kDumpFileNotCreated},
      {"dumpFileNotWritten", kDumpFileNotWritten},
      {"dumpProblemCaption", kDumpProblemCaption},
      {"dumpKept", kDumpKept},
      {"dumpKeptReadOnly", kDumpKeptReadOnly},
      {"dumpStopped", kDumpStopped},
      {"dumpNoHeader", kDumpNoHeader},
      {"dumpCountTooLarge", kDumpCountTooLarge},
      {"dumpIncomplete", kDumpIncomplete},
      {"matchingBlocks", kMatchingBlocks},
      {"blockCounts", kBlockCounts},
      {"firstDifference", kFirstDifference},
      {"firstDifferenceLineMissing", kFirstDifferenceLineMissing},
      {"workFolder", kWorkFolder},
      {"folderChooserTitle", kFolderChooserTitle},
      {"dropRefused", kDropRefused},
      {"programName", kProgramName},
      {"programSummary", kProgramSummary},
      {"noDisplay", kNoDisplay},
      {"portListEntryOneDigit", kPortListEntryOneDigit},
      {"portListEntry", kPortListEntry},
      {"deviceBusy", kDeviceBusy},
      {"stoppingForSessionEnd", kStoppingForSessionEnd},
      {"stopQuestionCaption", kStopQuestionCaption},
      {"stopLeavesUpdateMode", kStopLeavesUpdateMode},
      {"stopLeavesDatabaseIncomplete", kStopLeavesDatabaseIncomplete},
      {"stopLeavesWavesIncomplete", kStopLeavesWavesIncomplete},
      {"cliSummary", kCliSummary},
      {"cliManyPorts", kCliManyPorts},
      {"cliWaveFilesHeading", kCliWaveFilesHeading},
      {"noCommand", kNoCommand},
      {"portGivenTwice", kPortGivenTwice},
      {"portsOneDevice", kPortsOneDevice},
      {"portsOneDumpFile", kPortsOneDumpFile},
      {"cannotWriteOutput", kCannotWriteOutput},
      {"portHeading", kPortHeading},
      {"resultHeading", kResultHeading},
      {"messageHeading", kMessageHeading},
      {"resultOk", kResultOk},
      {"resultStopped", kResultStopped},
      {"resultFailed", kResultFailed},
      {"commandLineName", kCommandLineName},
      {"noSuchPort", kNoSuchPort},
      {"permissionDenied", kPermissionDenied},
      {"heldBy", kHeldBy},
      {"heldByUnknown", kHeldByUnknown},
      {"flagLeft", kFlagLeft},
      {"flagLeftUnknownServer", kFlagLeftUnknownServer},
      {"notSerialPort", kNotSerialPort},
      {"ptyUnserved", kPtyUnserved},
      {"settingsRefused", kSettingsRefused},
      {"deviceOffOrOutOfRange", kDeviceOffOrOutOfRange},
      {"openFailedOtherwise", kOpenFailedOtherwise},
      {"portHeldElsewhere", kPortHeldElsewhere},
      {"portDidNotAnswer", kPortDidNotAnswer},
      {"portNotUsable", kPortNotUsable},
      {"kindUart", kKindUart},
      {"kindUsbSerial", kKindUsbSerial},
      {"kindUsbModem", kKindUsbModem},
      {"kindBluetooth", kKindBluetooth},
      {"kindPseudoTerminal", kKindPseudoTerminal},
      {"kindSerialDevice", kKindSerialDevice},
      {"servedBy", kServedBy},
      {"staleGone", kStaleGone},
      {"stalePtyUnserved", kStalePtyUnserved},
      {"noSuchNode", kNoSuchNode},
      {"notSerialFile", kNotSerialFile},
      {"notSerialFolder", kNotSerialFolder},
      {"notSerialDevice", kNotSerialDevice},
      {"noEntry", kNoEntry},
      {"noEntryInFolder", kNoEntryInFolder},
      {"unmappedHeading", kUnmappedHeading},
      {"mapAdvice", kMapAdvice},
      {"noPorts", kNoPorts},
      {"kindComPort", kKindComPort},
      {"systemName", kSystemName},
      {"bluetooth", kBluetooth},
      {"outgoingTo", kOutgoingTo},
      {"incoming", kIncoming},
      {"folderMissing", kFolderMissing},
      {"folderNotFolder", kFolderNotFolder},
      {"dumpReady", kDumpReady},
      {"noPortChosen", kNoPortChosen},
      {"pageCanBeClosed", kPageCanBeClosed},
      {"noSerialInBrowser", kNoSerialInBrowser},
      {"stopButton", kStopButton},
      {"allPortsButton", kAllPortsButton},
      {"fileChosen", kFileChosen},
      {"fileNotChosen", kFileNotChosen},
      {"allWavesChosen", kAllWavesChosen},
      {"wavesMissing", kWavesMissing},
      {"saveDump", kSaveDump},
      {"usbPort", kUsbPort},
      {"otherPort", kOtherPort},
      {"portListName", kPortListName},
      {"progressName", kProgressName},
  };
  return kAll;
}

}  // namespace kv::text
