; The kvupdate installer for Windows: a per-user install that needs no
; administrator rights, with Start-menu entries and an uninstaller.
; makensis -DVERSION=x.y.z.w -DBIN=<folder with the .exe files> -DRES=<res/> -DOUTFILE=<setup.exe>
; A 64-bit installer for 64-bit programs (and for Wine without its 32-bit half).
Target amd64-unicode
!include "MUI2.nsh"

Name "kvupdate ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\kvupdate"
InstallDirRegKey HKCU "Software\kvupdate" "InstallDir"
SetCompressor /SOLID lzma

VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "kvupdate"
VIAddVersionKey "FileDescription" "kvupdate installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\kvupdate"
; The window is a dialog of the system's dialog class; its caption tells it
; from other programs' dialogs.
!define WINDOW_CLASS "#32770"
!define WINDOW_CAPTION "ZO DOZ Orevev Ezurod - Edido Devozo Raduruz"
!define README_LINK "$SMPROGRAMS\kvupdate README.lnk"

!define MUI_ICON "${RES}/kvupdate.ico"
!define MUI_UNICON "${RES}/kvupdate.ico"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; The window works on the files in its start folder, and nothing else tells
; the user where that is.
!define MUI_FINISHPAGE_TEXT "kvupdate is installed. Put CameraDB.sr and the wave files into Documents\kvupdate: the Start-menu entry starts kvupdate there.$\r$\n$\r$\nThe README is in the Start menu as kvupdate README, and in $INSTDIR\README.txt."
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Open the Documents\kvupdate folder"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION openWorkFolder
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; A running kvupdate.exe cannot be replaced or deleted. Ask the user to close
; it; a silent run has no one to ask, so it ends with status 2 and changes
; nothing. Both the installer and the uninstaller need it, under two names.
!macro WAIT_FOR_WINDOW_CLOSED prefix
Function ${prefix}waitForWindowClosed
  retry:
    FindWindow $0 "${WINDOW_CLASS}" "${WINDOW_CAPTION}"
    StrCmp $0 0 closed
    IfSilent stop
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "kvupdate is running. Close it, then press Retry." IDRETRY retry
  stop:
    SetErrorLevel 2
    Quit
  closed:
FunctionEnd
!macroend
!insertmacro WAIT_FOR_WINDOW_CLOSED ""
!insertmacro WAIT_FOR_WINDOW_CLOSED "un."

Function .onInit
  Call waitForWindowClosed
FunctionEnd

Function un.onInit
  Call un.waitForWindowClosed
FunctionEnd

Function openWorkFolder
  ExecShell "open" "$DOCUMENTS\kvupdate"
FunctionEnd

Section "kvupdate"
  SetShellVarContext current
  ; The window may have been started while the pages were shown.
  Call waitForWindowClosed
  SetOutPath "$INSTDIR"
  File "${BIN}/kvupdate.exe"
  File "${BIN}/kvupdate-cli.exe"
  File "/oname=README.txt" "${BIN}/README-Windows.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The window reads CameraDB.sr and the wave files from its working folder
  ; and writes Dump.txt there: the shortcut starts it in a folder of the
  ; user's documents, which the uninstaller leaves alone.
  CreateDirectory "$DOCUMENTS\kvupdate"
  SetOutPath "$DOCUMENTS\kvupdate"
  CreateShortCut "$SMPROGRAMS\kvupdate.lnk" "$INSTDIR\kvupdate.exe" "" "$INSTDIR\kvupdate.exe" 0
  CreateShortCut "${README_LINK}" "$INSTDIR\README.txt"

  WriteRegStr HKCU "Software\kvupdate" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "kvupdate"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kvupdate.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.waitForWindowClosed
  Delete "$INSTDIR\kvupdate.exe"
  Delete "$INSTDIR\kvupdate-cli.exe"
  ; A program still running (kvupdate-cli.exe has no window to find) keeps
  ; its file: say so, and keep the entries so that the uninstall can be run
  ; again.
  IfFileExists "$INSTDIR\kvupdate.exe" kept
  IfFileExists "$INSTDIR\kvupdate-cli.exe" kept
  Delete "$SMPROGRAMS\kvupdate.lnk"
  Delete "${README_LINK}"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\kvupdate"
  Return
  kept:
    MessageBox MB_OK|MB_ICONEXCLAMATION "kvupdate is still running, so it could not be removed. Close it and uninstall again." /SD IDOK
    SetErrorLevel 2
    Abort
SectionEnd
