// The file-type rules: what record format, record length, method and
// content mode a new subfile gets from its file type, the same in the window
// (Add, dropping files) and in plovik-cli add.  Assembler sources, COBOL and
// the like must be F 80 on CMS; a user need not know to ask for it.
//
// The table is kept as text in the settings file, key "File Type Rules" of
// [Settings]: rules separated by ';' (or new lines), each
//   PATTERN RECFM [LRECL] [METHOD] [MODE]
// such as "ASSEMBLE F 80", "LISTING F 133", "EXEC V", "DATA* F 80 ASIS BINARY".
// PATTERN is a file type in which * stands for any characters and ? for one
// (any case); RECFM is F or V; LRECL 1 to 65535 (F needs one; V without one
// keeps the default); METHOD ASIS or LZW; MODE AUTO, TEXT or BINARY.  The
// first rule whose pattern matches decides; a part a rule leaves out keeps
// the default.  The window edits the table in its Settings dialog;
// plovik-cli reads the same key from the same file (UserSettingsFile).
#ifndef PLOVIK_FILE_TYPES_H
#define PLOVIK_FILE_TYPES_H

#include <cstdint>
#include <string>
#include <vector>

namespace plovik {

struct FileTypeRule {
    std::string pattern;  // in capitals
    char recfm = 'V';
    uint32_t lrecl = 0;  // 0: the default record length
    std::string method;  // "ASIS" or "LZW"; empty: the default method
    int mode = -1;       // VMA_MODE_AUTO, _TEXT or _BINARY; -1: the mode in force
};

// The table a fresh installation has: the common CMS types.
extern const char kDefaultFileTypeRules[];

// Reads the table from its text.  False on the first rule that is not
// understood, with what is wrong in error ("rule 3, 'ASSEMBLE F': F needs
// a record length"); out then holds the rules before it.
bool ParseFileTypeRules(const std::string &text, std::vector<FileTypeRule> &out, std::string *error = nullptr);
// One rule as its text ("ASSEMBLE F 80"), and the table as the settings
// keep it (rules joined by "; ").
std::string FormatFileTypeRule(const FileTypeRule &rule);
std::string FormatFileTypeRules(const std::vector<FileTypeRule> &rules);

// The first rule whose pattern matches the file type, or null.
const FileTypeRule *FindFileTypeRule(const std::vector<FileTypeRule> &rules, const std::string &ft);

// The settings file the window writes: $XDG_CONFIG_HOME/plovik/plovik.conf,
// or ~/.config/plovik/plovik.conf; on Windows %APPDATA%\plovik\plovik.conf
// ("" when none can be made out).
std::string UserSettingsFile();
// The value of key in group [Settings] of that file (as the window's store
// writes it); false when the file or the key is absent.
bool ReadUserSetting(const std::string &file, const std::string &key, std::string &value);

}  // namespace plovik

#endif
