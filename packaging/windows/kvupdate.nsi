; The kvupdate installer for Windows: a per-user install that needs no
; administrator rights, with a Start-menu entry and an uninstaller.
; makensis -DVERSION=x.y.z.w -DBIN=<folder with the .exe files> -DRES=<res/> -DOUTFILE=<setup.exe>
; A 64-bit installer for 64-bit programs (and for Wine without its 32-bit half).
Target amd64-unicode

Name "kvupdate ${VERSION}"
OutFile "${OUTFILE}"
Icon "${RES}/kvupdate.ico"
UninstallIcon "${RES}/kvupdate.ico"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\kvupdate"
InstallDirRegKey HKCU "Software\kvupdate" "InstallDir"
SetCompressor /SOLID lzma

VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "kvupdate"
VIAddVersionKey "FileDescription" "kvupdate installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\kvupdate"

Section "kvupdate"
  SetShellVarContext current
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
  Delete "$SMPROGRAMS\kvupdate.lnk"
  Delete "$INSTDIR\kvupdate.exe"
  Delete "$INSTDIR\kvupdate-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\kvupdate"
SectionEnd
