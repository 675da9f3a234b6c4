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

inline constexpr std::string_view kDumpFileName = "Dump.txt";
inline constexpr std::string_view kDumpRunning = "Dump DB flash data .....";
inline constexpr std::string_view kDumpDone = "Dump DB flash data successful .....";
inline constexpr std::string_view kDumpDoneMessage = "Dump into ' Dump.Txt ' successfull";
inline constexpr std::string_view kDumpDoneCaption = "Dump flash data";
inline constexpr std::string_view kDumpFileNotCreated = "Can not open save dump file";
inline constexpr std::string_view kDumpFileNotWritten =
    "Can not write save dump file,please check it ... ";
inline constexpr std::string_view kDumpProblemCaption = "Info";
// "Dump flash data not complete,only <received> of <expected> records received ... "
inline constexpr std::string_view kDumpIncompletePrefix = "Dump flash data not complete,only ";
inline constexpr std::string_view kDumpIncompleteMiddle = " of ";
inline constexpr std::string_view kDumpIncompleteSuffix = " records received ... ";

}  // namespace kv::text
