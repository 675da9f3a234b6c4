// How the Win32 port backend reads the system's error codes: why a port did
// not open, and whether a failed write lost the port. Real Windows gives
// codes that Wine's serial layer never does, so these are tables.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ports/port_diagnosis.h"
#include "serial/open_failure.h"
#include "serial/serial_link_win32.h"
#include "text/messages.h"
#include "text/printable_text.h"
#include "text/system_error.h"

namespace kv {
namespace {

const std::string kInUse = text::heldBy(text::kHeldByUnknown);

TEST(Win32OpenFailure, AdviceFollowsTheStepAndTheSystemError) {
  const struct {
    OpenStep step;
    DWORD error;
    std::string_view advice;
  } cases[] = {
      {OpenStep::Open, ERROR_FILE_NOT_FOUND, text::kNoSuchPort},
      {OpenStep::Open, ERROR_PATH_NOT_FOUND, text::kNoSuchPort},
      {OpenStep::Open, ERROR_INVALID_NAME, text::kNoSuchPort},
      {OpenStep::Resolve, ERROR_FILE_NOT_FOUND, text::kNoSuchPort},
      // Windows' serial driver refuses a second opener with access denied.
      {OpenStep::Open, ERROR_ACCESS_DENIED, kInUse},
      {OpenStep::Open, ERROR_SHARING_VIOLATION, kInUse},
      // A folder is refused with access denied too, but is told apart.
      {OpenStep::NotTerminal, ERROR_ACCESS_DENIED, text::kNotSerialPort},
      {OpenStep::NotTerminal, ERROR_INVALID_FUNCTION, text::kNotSerialPort},
      {OpenStep::NotTerminal, ERROR_INVALID_HANDLE, text::kNotSerialPort},
      {OpenStep::LineSettings, ERROR_INVALID_PARAMETER, text::kSettingsRefused},
      // A paired Bluetooth device that is off or out of range.
      {OpenStep::Open, ERROR_SEM_TIMEOUT, text::kDeviceOffOrOutOfRange},
      {OpenStep::Open, ERROR_NOT_FOUND, text::kDeviceOffOrOutOfRange},
      {OpenStep::Open, ERROR_GEN_FAILURE, text::kOpenFailedOtherwise},
  };
  for (const auto& c : cases) {
    const OpenFailure failure{c.step, static_cast<int>(c.error), "\\\\.\\COM5"};
    EXPECT_EQ(diagnoseOpenFailure(failure).advice, c.advice)
        << "step " << static_cast<int>(c.step) << ", error " << c.error;
  }
}

// The trace's words for a failed open: the path and Windows' own text, both
// in UTF-8, so that a name or a message in another script is shown as it is.
TEST(Win32OpenFailure, SystemErrorTextKeepsNamesInAnyScript) {
  const struct {
    std::wstring path;
    DWORD error;
    std::string start;
  } cases[] = {
      {L"\\\\.\\COM5", ERROR_FILE_NOT_FOUND, "\\\\.\\COM5: "},
      {L"C:\\Ger\u00e4te\\\u6e2c\u8a66", ERROR_ACCESS_DENIED,
       "C:\\Ger\xC3\xA4te\\\xE6\xB8\xAC\xE8\xA9\xA6: "},
  };
  for (const auto& c : cases) {
    const std::string text =
        describeSystemError({OpenStep::Open, static_cast<int>(c.error), c.path});
    SCOPED_TRACE(text);
    EXPECT_TRUE(text.starts_with(c.start));
    EXPECT_GT(text.size(), c.start.size()) << "Windows' own words follow";
    EXPECT_EQ(text.find("\\x"), std::string::npos) << "nothing escaped";
    EXPECT_FALSE(text.ends_with('\n'));
  }
}

// Why Dump.txt could not be written, in Windows' own words and the user's
// language: UTF-8 whatever the code page (the runtime's message() gives the
// code page's bytes, "Acc\xE8s refus\xE9" under a French setting), without
// the line break Windows ends it with. Other categories keep their words.
TEST(Win32SystemErrorText, IsUtf8WhateverTheCodePage) {
  for (const DWORD error :
       {ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_DISK_FULL, ERROR_PATH_NOT_FOUND}) {
    const std::string text =
        systemErrorText(std::error_code(static_cast<int>(error), std::system_category()));
    SCOPED_TRACE(text);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(printableText(text), text) << "UTF-8 with no line break, nothing to escape";
  }
  const std::error_code directory = std::make_error_code(std::errc::is_a_directory);
  EXPECT_EQ(systemErrorText(directory), directory.message());
}

// What the link itself finds when given something that is no serial port.
TEST(Win32OpenFailure, FolderFileAndMissingPathAreToldApart) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kv-not-a-port";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "CameraDB.sr";
  std::ofstream(file) << "not a port";
  const struct {
    std::filesystem::path path;
    OpenStep step;
    OpenFailureReason reason;
  } cases[] = {
      {folder, OpenStep::NotTerminal, OpenFailureReason::NotSerialPort},
      {file, OpenStep::NotTerminal, OpenFailureReason::NotSerialPort},
      {folder / "missing", OpenStep::Open, OpenFailureReason::NoSuchPort},
      {folder / "missing" / "COM3", OpenStep::Open, OpenFailureReason::NoSuchPort},
  };
  for (const auto& c : cases) {
    Win32SerialLink link;
    EXPECT_FALSE(link.open({c.path.string(), c.path})) << c.path;
    EXPECT_FALSE(link.isOpen());
    const OpenFailure failure = link.lastOpenFailure();
    EXPECT_EQ(failure.step, c.step) << c.path;
    EXPECT_EQ(diagnoseOpenFailure(failure).reason, c.reason) << c.path;
  }
  std::filesystem::remove_all(folder);
}

TEST(Win32WriteFailure, OnlyAGoneDeviceLosesThePortAtOnce) {
  const struct {
    DWORD error;
    WriteFailure taken;
  } cases[] = {
      {ERROR_TIMEOUT, WriteFailure::Stall},
      {ERROR_SEM_TIMEOUT, WriteFailure::Stall},
      {ERROR_COUNTER_TIMEOUT, WriteFailure::Stall},
      // Left to the port's status: only a handle that no longer answers is gone.
      {ERROR_OPERATION_ABORTED, WriteFailure::Stall},
      {ERROR_IO_DEVICE, WriteFailure::Stall},
      {ERROR_DEVICE_REMOVED, WriteFailure::PortGone},
      {ERROR_DEVICE_NOT_CONNECTED, WriteFailure::PortGone},
      {ERROR_DEV_NOT_EXIST, WriteFailure::PortGone},
      {ERROR_BAD_COMMAND, WriteFailure::PortGone},
      {ERROR_GEN_FAILURE, WriteFailure::PortGone},
      {ERROR_INVALID_HANDLE, WriteFailure::PortGone},
      {ERROR_ACCESS_DENIED, WriteFailure::PortGone},
  };
  for (const auto& c : cases) EXPECT_EQ(classifyWriteError(c.error), c.taken) << c.error;
}

}  // namespace
}  // namespace kv
