// What a new subfile takes from the host file it is made from, the same in
// the window and in plovik-cli: its name, type and mode from the file's
// name, and its date and time from the file's last modification.
#ifndef PLOVIK_HOST_FILE_H
#define PLOVIK_HOST_FILE_H

#include "session.h"

#include <optional>
#include <string>
#include <vector>

namespace plovik {

// A host file name (no directory) split into CMS name pieces: the name with a
// '.' appended, split at every '.', empty pieces kept except at the end, each
// in capitals; at most the first three (name, type, mode) are returned.
// "report.final.a1" -> REPORT FINAL A1; "notes.txt" -> NOTES TXT; "README" ->
// README.  An empty piece (".bashrc" -> "", BASHRC) keeps the default.
std::vector<std::wstring> SplitHostName(const std::wstring &filename);

// A subfile's name, type and mode.
struct CmsName {
    std::string fn, ft, fm;
};

// The valid CMS name a new subfile gets from its host file's name, however
// long or odd: the name split at its dots (as SplitHostName); of each piece
// the characters a CMS name may hold (A-Z 0-9 # $ + - : @ _, letters in
// capitals), at most 8; pieces left empty dropped.  The first piece is the
// file name (none: FILE), the second the type (none: DATA), the third the
// mode when it is one (a letter other than X, a digit), else default_fm.
// "report.final.a1" -> REPORT FINAL A1; "Quarterly Report 2024.txt" ->
// QUARTERL TXT; ".bashrc" -> BASHRC DATA.
CmsName CmsNameFor(const std::wstring &filename, const std::string &default_fm);

struct Stamp {
    Date date;
    TimeOfDay time;
};

// The local time at which the host file at path was last modified.  A new
// subfile is dated with it, so that extracting a subfile and adding the file
// again keeps the date.  Nothing when the file cannot be looked at: the
// subfile then keeps the library's default date.
std::optional<Stamp> HostFileTime(const std::string &path);

}  // namespace plovik

#endif
