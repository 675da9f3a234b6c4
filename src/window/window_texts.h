// What every window shows beyond the dialog templates: the same on each
// platform, so it stands here once.
#pragma once

#include <cstdio>
#include <string>

namespace kv::window_text {

// The window program's name, as its --version and its untitled boxes give it.
inline constexpr const char* kProgramName = "kvupdate";

// What the window program answers to --help.
// What --help says beside the options.
inline constexpr const char* kProgramSummary =
    "Opens the kvupdate window, which services the speed-camera detector on a serial\n"
    "port. It reads CameraDB.sr and the wave files from the folder it shows and\n"
    "writes Dump.txt there: the folder chosen with its \"...\" button or by dropping a\n"
    "file on it, remembered for the next start (the current folder at first, or when\n"
    "the remembered one is gone).\n"
    "For scripts and machines without a desktop, use kvupdate-cli.";

// Shown when the user closes the window while a command is still talking to the device.
inline constexpr const char* kDeviceBusy = "Device is busy,please wait until it is over.";
// Why the window holds up the end of the session once it has begun to stop a command for it.
inline constexpr const char* kStoppingForSessionEnd =
    "Stopping the command before the session ends,please wait.";

// A dropped file that the device does not take: its folder is not used, as
// the files beside it may be others than the user meant.
// "Can not use notes.txt,please drop CameraDB.sr, a wave file (welcome.wav ...
// Type1_in_300.wav) or their folder."
inline constexpr const char* kDropRefusedPrefix = "Can not use ";
inline constexpr const char* kDropRefusedMiddle = ",please drop ";
inline constexpr const char* kDropRefusedSuffix = " or their folder.";

// The title of the folder chooser that the button beside the folder line opens.
inline constexpr const char* kFolderChooserTitle =
    "Folder of CameraDB.sr, the wave files and Dump.txt";

// A window-menu command's low four bits are the system's own.
inline constexpr int kMenuCommandMask = ~0xF;

// The COM port list's entry for port n: two digits below ten, as the list has always read.
inline std::string portListEntry(int port) {
  constexpr int kFirstTwoDigitPort = 10;
  char text[16];
  std::snprintf(text, sizeof text, port < kFirstTwoDigitPort ? "COM0%d" : "COM%d", port);
  return text;
}

}  // namespace kv::window_text
