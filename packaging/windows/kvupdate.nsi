; The kvupdate installer for Windows: a per-user install that needs no
; administrator rights, with Start-menu entries and an uninstaller.
; makensis -DVERSION=x.y.z.w -DPUBLISHER=<maker> -DCOPYRIGHT=<line> -DBIN=<folder with the .exe files> -DRES=<res/>
;          -DOUTFILE=<setup.exe>
; A 64-bit installer for 64-bit programs (and for Wine without its 32-bit half).
Target amd64-unicode
!include "MUI2.nsh"
!include "FileFunc.nsh"

Name "kvupdate ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\kvupdate"
InstallDirRegKey HKCU "Software\kvupdate" "InstallDir"
SetCompressor /SOLID lzma
; Drawn sharp at any scale rather than stretched by Windows.
ManifestDPIAware true
; A file that can not be written fails the install; it is never skipped.
AllowSkipFiles off

VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "kvupdate"
VIAddVersionKey "FileDescription" "kvupdate installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${COPYRIGHT}"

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

; A running program cannot be replaced or deleted. The window is found by
; its caption; kvupdate-cli.exe has no window, but Windows refuses to open
; the file of a running program for writing, so that tells it. Ask the user
; to close them; a silent run has no one to ask, so it ends with status 2
; and changes nothing. Both the installer and the uninstaller need it, under
; two names.
!macro WAIT_FOR_PROGRAMS_CLOSED prefix
Function ${prefix}waitForProgramsClosed
  retry:
    FindWindow $0 "${WINDOW_CLASS}" "${WINDOW_CAPTION}"
    StrCmp $0 0 0 running
    Push "$INSTDIR\kvupdate.exe"
    Call ${prefix}fileInUse
    Pop $0
    StrCmp $0 1 running
    Push "$INSTDIR\kvupdate-cli.exe"
    Call ${prefix}fileInUse
    Pop $0
    StrCmp $0 1 running closed
  running:
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "kvupdate is running. Close the window and every kvupdate-cli, then press Retry." /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Quit
  closed:
FunctionEnd

; 1 when the file is there and can not be opened for writing, else 0.
Function ${prefix}fileInUse
  Exch $0
  IfFileExists $0 0 free
  ClearErrors
  FileOpen $1 $0 a
  IfErrors inUse
  FileClose $1
  free:
    StrCpy $0 0
    Exch $0
    Return
  inUse:
    StrCpy $0 1
    Exch $0
FunctionEnd
!macroend
!insertmacro WAIT_FOR_PROGRAMS_CLOSED ""
!insertmacro WAIT_FOR_PROGRAMS_CLOSED "un."

Function .onInit
  Call waitForProgramsClosed
FunctionEnd

Function un.onInit
  Call un.waitForProgramsClosed
FunctionEnd

Function openWorkFolder
  ExecShell "open" "$DOCUMENTS\kvupdate"
FunctionEnd

Section "kvupdate"
  SetShellVarContext current
  ; A program may have been started while the pages were shown.
  Call waitForProgramsClosed
  SetOutPath "$INSTDIR"
  ; One started between the check and the copy fails the copy, and with it
  ; the install (AllowSkipFiles off): an old program is never left in place.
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
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  ; Both programs are checked before either is removed.
  Call un.waitForProgramsClosed
  Delete "$INSTDIR\kvupdate.exe"
  ; Never a shortcut to a program that is gone.
  IfFileExists "$INSTDIR\kvupdate.exe" +2
    Delete "$SMPROGRAMS\kvupdate.lnk"
  Delete "$INSTDIR\kvupdate-cli.exe"
  ; A program started after the check keeps its file: say so, and keep the
  ; uninstall record so that the uninstall can be run again.
  IfFileExists "$INSTDIR\kvupdate.exe" kept
  IfFileExists "$INSTDIR\kvupdate-cli.exe" kept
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
