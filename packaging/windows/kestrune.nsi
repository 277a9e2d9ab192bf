; The Kestrune installer. scripts/windows builds it from the deployment folder:
;   makensis -DVERSION=... -DOUTFILE=... -DFILES=... -DUNFILES=... -DSIZE_KB=... [-DHAVE_GUI]
; FILES and UNFILES are generated lists of that folder's files, so the uninstaller removes
; exactly what was installed and never a folder's whole contents (the folder may be one the
; user chose, holding files of their own).
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrune"
!define MENU "$SMPROGRAMS\Kestrune"

Name "Kestrune ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Kestrune"
BrandingText "Kestrune ${VERSION}"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Section "Kestrune"
  SetShellVarContext all
  !include "${FILES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The console entries open a prompt in the user's own folder, where the demo may write.
  CreateDirectory "${MENU}"
  SetOutPath "$INSTDIR"
!ifdef HAVE_GUI
  CreateShortcut "${MENU}\Kestrune.lnk" "$INSTDIR\kestrune.exe"
!endif
  CreateShortcut "${MENU}\Kestrune 命令行.lnk" "$SYSDIR\cmd.exe" \
    '/K "cd /d "%USERPROFILE%" && set "PATH=$INSTDIR;%PATH%" && kestrune-cli"' \
    "$INSTDIR\kestrune-cli.exe"
  CreateShortcut "${MENU}\Kestrune 练习市场演示.lnk" "$SYSDIR\cmd.exe" \
    '/K "cd /d "%USERPROFILE%" && "$INSTDIR\kestrune-cli.exe" demo --out kestrune-demo"' \
    "$INSTDIR\kestrune-cli.exe"
  ; The user guide is plain text (Markdown): Notepad shows it wherever no other program is set.
  CreateShortcut "${MENU}\Kestrune 使用说明.lnk" "$WINDIR\notepad.exe" '"$INSTDIR\使用说明.md"'

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Kestrune"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Kestrune developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
!ifdef HAVE_GUI
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestrune.exe"
!else
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestrune-cli.exe"
!endif
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  !include "${UNFILES}"
  Delete "${MENU}\Kestrune.lnk"
  Delete "${MENU}\Kestrune 命令行.lnk"
  Delete "${MENU}\Kestrune 练习市场演示.lnk"
  Delete "${MENU}\Kestrune 使用说明.lnk"
  RMDir "${MENU}"
  Delete "$INSTDIR\uninstall.exe"
  ; Left in place when it holds anything not installed here (settings written beside the
  ; programs, files of the user's own).
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
