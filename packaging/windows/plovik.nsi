; The Windows installer of Plovik, made by scripts/windows.sh with Debian's
; makensis:
;
;   makensis -DVERSION=V -DVERSION_NUMBERS=A.B.C.D -DPUBLISHER=P -DSTAGE=DIR
;            -DICON=FILE.ico -DOUTFILE=FILE plovik.nsi
;
; STAGE holds what the zip holds (plovik.exe, plovik-cli.exe, README.txt,
; LICENCE.txt, licences\, sample.vmarc).
;
; A user without administrator rights installs for himself (in
; %LOCALAPPDATA%\Programs\Plovik, entries under HKCU); an administrator
; installs for all users (in Program Files, entries under HKLM).  /CurrentUser
; or /AllUsers on the command line chooses the mode (/AllUsers needs the
; rights).  /S installs silently.
;
; It makes a Start menu entry, offers Plovik for .vmarc and .vma files (and
; makes it their program only where no other program is set for them; a
; choice the user made in Windows stays), puts the folder of plovik-cli on
; the PATH (the user's, or the system's for all users), and registers an
; uninstaller, which removes all of that and keeps the user's settings
; (%APPDATA%\plovik) unless asked to remove them.

; A 64-bit installer for the 64-bit programs.
Target amd64-unicode
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include WinMessages.nsh
!include x64.nsh
!include MUI2.nsh

!ifndef VERSION | VERSION_NUMBERS | PUBLISHER | STAGE | OUTFILE | ICON
  !error "VERSION, PUBLISHER, STAGE and OUTFILE are defined by scripts/windows.sh"
!endif

!define PROGID "Plovik.Archive"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Plovik"
!define SYSTEM_ENVIRONMENT "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"

Name "Plovik ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel highest
SetCompressor /SOLID lzma
InstallDir "$LOCALAPPDATA\Programs\Plovik"
ShowInstDetails show
ShowUninstDetails show
BrandingText "Plovik ${VERSION}"

VIProductVersion "${VERSION_NUMBERS}"
VIAddVersionKey "ProductName" "Plovik"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "Plovik ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\plovik.exe"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENCE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; 1 when installing or uninstalling for all users.
Var AllUsers

; Chooses the mode: all users for an administrator, unless /CurrentUser.
!macro ChooseMode UN
Function ${UN}ChooseMode
  StrCpy $AllUsers 0
  UserInfo::GetAccountType
  Pop $0
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/CurrentUser" $2
  ${IfNot} ${Errors}
    StrCpy $0 "User"
  ${EndIf}
  ClearErrors
  ${GetOptions} $1 "/AllUsers" $2
  ${IfNot} ${Errors}
  ${AndIf} $0 != "Admin"
    MessageBox MB_OK|MB_ICONSTOP "Installing for all users needs administrator rights." /SD IDOK
    Quit
  ${EndIf}
  ${If} $0 == "Admin"
    StrCpy $AllUsers 1
  ${EndIf}
FunctionEnd
!macroend
!insertmacro ChooseMode ""

; The registry root of the mode's entries.
!macro Mode
  ${If} $AllUsers = 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
!macroend

; Writes under HKLM or HKCU as the mode says.
!macro WriteMode TYPE KEY NAME VALUE
  ${If} $AllUsers = 1
    Write${TYPE} HKLM "${KEY}" "${NAME}" `${VALUE}`
  ${Else}
    Write${TYPE} HKCU "${KEY}" "${NAME}" `${VALUE}`
  ${EndIf}
!macroend

Function .onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  Call ChooseMode
  ${If} $AllUsers = 1
    StrCpy $INSTDIR "$PROGRAMFILES64\Plovik"
  ${EndIf}
FunctionEnd

Section "Plovik"
  !insertmacro Mode
  SetOutPath "$INSTDIR"
  File "${STAGE}\plovik.exe"
  File "${STAGE}\plovik-cli.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENCE.txt"
  File "${STAGE}\sample.vmarc"
  SetOutPath "$INSTDIR\licences"
  File "${STAGE}\licences\*.txt"
  ; The window's catalogs: locale\LANG\LC_MESSAGES\*.mo.
  SetOutPath "$INSTDIR\locale"
  File /r "${STAGE}\locale\*.*"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\Plovik.lnk" "$INSTDIR\plovik.exe" "" "$INSTDIR\plovik.exe" 0

  ; The file type, and the extensions that open with it.
  !insertmacro WriteMode RegStr "Software\Classes\${PROGID}" "" "VMARC archive"
  !insertmacro WriteMode RegStr "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\plovik.exe,0"
  !insertmacro WriteMode RegStr "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\plovik.exe" "%1"'
  Push ".vmarc"
  Call Associate
  Push ".vma"
  Call Associate
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  ; plovik-cli from a console.
  Call AddToPath

  !insertmacro WriteMode RegStr "${UNINSTALL_KEY}" "DisplayName" "Plovik"
  !insertmacro WriteMode RegStr "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  !insertmacro WriteMode RegStr "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  !insertmacro WriteMode RegStr "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\plovik.exe,0"
  !insertmacro WriteMode RegStr "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  !insertmacro WriteMode RegStr "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  !insertmacro WriteMode RegStr "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  !insertmacro WriteMode RegDWORD "${UNINSTALL_KEY}" "NoModify" 1
  !insertmacro WriteMode RegDWORD "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  !insertmacro WriteMode RegDWORD "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; EXTENSION on the stack: Plovik is offered for it, and opens it where no
; program is set for it yet.
Function Associate
  Exch $0
  ${If} $AllUsers = 1
    WriteRegStr HKLM "Software\Classes\$0\OpenWithProgids" "${PROGID}" ""
    ReadRegStr $1 HKLM "Software\Classes\$0" ""
    ${If} $1 == ""
      WriteRegStr HKLM "Software\Classes\$0" "" "${PROGID}"
    ${EndIf}
  ${Else}
    WriteRegStr HKCU "Software\Classes\$0\OpenWithProgids" "${PROGID}" ""
    ; HKCR merges both: a program set for all users counts too.
    ReadRegStr $1 HKCR "$0" ""
    ${If} $1 == ""
      WriteRegStr HKCU "Software\Classes\$0" "" "${PROGID}"
    ${EndIf}
  ${EndIf}
  Pop $0
FunctionEnd

; The PATH of the mode: ReadPath puts it into $0 and its length into $1;
; WritePath stores $0 and tells the running programs.  A PATH near the
; length of NSIS's strings is left alone (it could not be written back
; whole): the README names the folder of plovik-cli instead.
!macro PathFunctions UN
Function ${UN}ReadPath
  ${If} $AllUsers = 1
    ReadRegStr $0 HKLM "${SYSTEM_ENVIRONMENT}" "Path"
  ${Else}
    ReadRegStr $0 HKCU "Environment" "Path"
  ${EndIf}
  StrLen $1 $0
FunctionEnd

Function ${UN}WritePath
  ${If} $AllUsers = 1
    WriteRegExpandStr HKLM "${SYSTEM_ENVIRONMENT}" "Path" $0
  ${ElseIf} $0 == ""
    DeleteRegValue HKCU "Environment" "Path"
  ${Else}
    WriteRegExpandStr HKCU "Environment" "Path" $0
  ${EndIf}
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
FunctionEnd
!macroend
!insertmacro PathFunctions ""

Function AddToPath
  Call ReadPath
  IntOp $2 ${NSIS_MAX_STRLEN} - 300
  ${If} $1 > $2
    DetailPrint "The PATH is too long to change: plovik-cli is in $INSTDIR."
    Return
  ${EndIf}
  ; Entries compare without regard to case, as Windows compares them.
  ClearErrors
  ${WordFind} ";$0;" ";$INSTDIR;" "E+1{" $2
  ${If} ${Errors}
    ${If} $0 == ""
      StrCpy $0 "$INSTDIR"
    ${Else}
      StrCpy $0 "$0;$INSTDIR"
    ${EndIf}
    Call WritePath
  ${EndIf}
FunctionEnd

; ---- the uninstaller ----------------------------------------------------------

Function un.onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  ; The mode the installation was made in: all users when the machine's
  ; entry names this folder.
  StrCpy $AllUsers 0
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    StrCpy $AllUsers 1
  ${EndIf}
FunctionEnd

!insertmacro PathFunctions "un."

; Takes every entry naming the folder out of the PATH.
Function un.RemoveFromPath
  Call un.ReadPath
  IntOp $2 ${NSIS_MAX_STRLEN} - 2
  ${If} $1 > $2
    Return
  ${EndIf}
  StrCpy $3 ";$0;"
  ${Do}
    ${WordReplace} "$3" ";$INSTDIR;" ";" "+" $4
    ${If} $4 == $3
      ${Break}
    ${EndIf}
    StrCpy $3 $4
  ${Loop}
  StrCpy $3 $3 "" 1
  StrCpy $3 $3 -1
  ${If} $3 != $0
    StrCpy $0 $3
    Call un.WritePath
  ${EndIf}
FunctionEnd

; Takes Plovik out of what opens the extension on the stack, in ROOT.
!macro Unassociate ROOT EXT
  DeleteRegValue ${ROOT} "Software\Classes\${EXT}\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty ${ROOT} "Software\Classes\${EXT}\OpenWithProgids"
  ReadRegStr $1 ${ROOT} "Software\Classes\${EXT}" ""
  ${If} $1 == "${PROGID}"
    DeleteRegValue ${ROOT} "Software\Classes\${EXT}" ""
  ${EndIf}
  DeleteRegKey /ifempty ${ROOT} "Software\Classes\${EXT}"
!macroend

Function un.Unassociate
  Exch $0
  ${If} $AllUsers = 1
    !insertmacro Unassociate HKLM $0
  ${Else}
    !insertmacro Unassociate HKCU $0
  ${EndIf}
  Pop $0
FunctionEnd

Section "Uninstall"
  !insertmacro Mode
  Delete "$SMPROGRAMS\Plovik.lnk"
  Push ".vmarc"
  Call un.Unassociate
  Push ".vma"
  Call un.Unassociate
  ${If} $AllUsers = 1
    DeleteRegKey HKLM "Software\Classes\${PROGID}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${Else}
    DeleteRegKey HKCU "Software\Classes\${PROGID}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  Call un.RemoveFromPath

  Delete "$INSTDIR\plovik.exe"
  Delete "$INSTDIR\plovik-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENCE.txt"
  Delete "$INSTDIR\sample.vmarc"
  RMDir /r "$INSTDIR\licences"
  RMDir /r "$INSTDIR\locale"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  ; The settings stay unless the user asks otherwise (a silent uninstall
  ; keeps them).
  SetShellVarContext current
  ${If} ${FileExists} "$APPDATA\plovik\*.*"
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "Remove your Plovik settings too?" /SD IDNO IDNO keep
    RMDir /r "$APPDATA\plovik"
    keep:
  ${EndIf}
SectionEnd
