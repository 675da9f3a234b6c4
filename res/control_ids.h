// Control IDs of the main window: the numbers its description gives each
// field and button, by which the window controller and the views name them.
#pragma once

namespace kv::control {

inline constexpr int kUpdateDatabaseButton = 1;  // the dialog's default (OK) button
inline constexpr int kExitButton = 2;            // the dialog's cancel button
inline constexpr int kUpdateWaveButton = 1005;
inline constexpr int kTestWaveButton = 1006;
inline constexpr int kDumpButton = 1007;
inline constexpr int kDataSizeField = 1008;
inline constexpr int kStatusLine = 1009;
inline constexpr int kOpenPortButton = 1014;
inline constexpr int kPortList = 1022;
inline constexpr int kSerialNumberField = 1024;
inline constexpr int kDatabaseVersionField = 1025;
inline constexpr int kFirmwareVersionField = 1026;
inline constexpr int kHardwareVersionField = 1027;
// Beyond the dialog's own numbering: the bar that follows a transfer, and the
// line naming the folder the files are read from and written to, with the
// button that chooses another.
inline constexpr int kTransferProgressBar = 1100;
inline constexpr int kFolderLine = 1101;
inline constexpr int kFolderButton = 1102;
inline constexpr int kStaticText = -1;  // labels that nothing addresses

// The controls that start commands or choose their port or folder: all
// disabled while a command runs.
inline constexpr int kCommandControls[] = {
    kPortList,       kOpenPortButton, kUpdateWaveButton, kUpdateDatabaseButton,
    kTestWaveButton, kDumpButton,     kFolderButton};

}  // namespace kv::control
