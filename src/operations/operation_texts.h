// Texts the device operations write to the window.
#pragma once

#include <string_view>

namespace kv::text {

inline constexpr std::string_view kFirmwarePrefix = "Firmware Version : ";
inline constexpr std::string_view kHardwarePrefix = "Hardware Version : ";
inline constexpr std::string_view kSerialPrefix = "Serial Number : ";
inline constexpr std::string_view kDatabaseVersionPrefix = "Database Version : ";

inline constexpr std::string_view kTestWaveRunning = " Test wave .....";
inline constexpr std::string_view kTestWaveOver = " Test wave over.....";

inline constexpr std::string_view kEraseFlash = " Erase Falsh ..... wait please";
inline constexpr std::string_view kPageSuffix = " page";  // after the block number
inline constexpr std::string_view kDatabaseUpdated = "Camera DataBase file update successful";
inline constexpr std::string_view kWavesUpdated = "Wave files update successful";
inline constexpr std::string_view kChecksumError = "Checksum error,please update again ... ";
// A stop in the middle of an upload leaves the device holding part of it.
inline constexpr std::string_view kDatabaseUploadStopped =
    "Update stopped,the camera database in the device is incomplete,please update again ... ";
inline constexpr std::string_view kWaveUploadStopped =
    "Update stopped,the wave files in the device are incomplete,please update again ... ";
// A database is scrambled, and a dump unscrambled, with the keys of the
// device's own record read in the same session; without a valid one nothing
// is sent. The command line's open, too, succeeds only with the record.
inline constexpr std::string_view kNoValidDeviceInfo =
    "Device sent no valid information,please check it and try again.";
// A database file holds at least its header block, whose byte 14 names the
// scrambling; anything shorter would leave the device with no database.
inline constexpr std::string_view kDatabaseTooShort =
    "Camera DataBase file size under 16 bytes,please check it ... ";
// A file of its header block alone holds no camera and would leave the device
// with an empty database all the same.
inline constexpr std::string_view kDatabaseHeaderOnly =
    "Camera DataBase file holds only its 16-byte header,please check it ... ";

// A database update or dump whose session met another device than the one the
// window showed: it worked with that device's keys, and its serial is shown.
// "Another device answered,Serial Number : 4567,the command was done for it."
inline constexpr std::string_view kAnotherDevicePrefix = "Another device answered,";
inline constexpr std::string_view kAnotherDeviceSuffix = ",the command was done for it.";

inline constexpr std::string_view kDumpFileName = "Dump.txt";
inline constexpr std::string_view kDumpRunning = "Dump DB flash data .....";
inline constexpr std::string_view kDumpDone = "Dump DB flash data successful .....";
inline constexpr std::string_view kDumpDoneMessage = "Dump into ' Dump.Txt ' successfull";
// How the message above spells Dump.txt. A dump into a file of another name
// (each of several ports has its own) names that file in its place.
inline constexpr std::string_view kDumpDoneFileName = "Dump.Txt";
inline constexpr std::string_view kDumpDoneCaption = "Dump flash data";
inline constexpr std::string_view kDumpFileNotCreated = "Can not open save dump file";
inline constexpr std::string_view kDumpFileNotWritten =
    "Can not write save dump file,please check it ... ";
inline constexpr std::string_view kDumpProblemCaption = "Info";
// A finished dump whose file another program holds, or that is read-only, is
// kept beside it: "Can not replace Dump.txt,the dump was saved as
// Dump-new.txt ... ", "Can not replace read-only Dump.txt,the dump ...".
inline constexpr std::string_view kDumpNotReplacedPrefix = "Can not replace ";
inline constexpr std::string_view kDumpNotReplacedReadOnly = "read-only ";
inline constexpr std::string_view kDumpKeptMiddle = ",the dump was saved as ";
inline constexpr std::string_view kDumpKeptSuffix = " ... ";
// "Dump stopped,Dump.txt was not changed.", with the dump's own file name.
inline constexpr std::string_view kDumpStoppedPrefix = "Dump stopped,";
inline constexpr std::string_view kDumpStoppedSuffix = " was not changed.";
inline constexpr std::string_view kDumpNoHeader =
    "Device sent no dump data,please check it and try again.";
// "Dump flash data header not valid,<count> records are more than any database holds ... "
inline constexpr std::string_view kDumpCountPrefix = "Dump flash data header not valid,";
inline constexpr std::string_view kDumpCountSuffix =
    " records are more than any database holds ... ";
// "Dump flash data not complete,only <received> of <expected> records received ... "
inline constexpr std::string_view kDumpIncompletePrefix = "Dump flash data not complete,only ";
inline constexpr std::string_view kDumpIncompleteMiddle = " of ";
inline constexpr std::string_view kDumpIncompleteSuffix = " records received ... ";

// The folder line of the window, and the second line of a message about a
// file of that folder: "Folder : /home/user/kvupdate".
inline constexpr std::string_view kWorkFolderPrefix = "Folder : ";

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

}  // namespace kv::text
