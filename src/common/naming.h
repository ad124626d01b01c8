// Text logic shared by the Plovik window and plovik-cli: the version, output
// naming, the list's cell texts and its sort order.
// Nothing here needs a display.
#ifndef PLOVIK_NAMING_H
#define PLOVIK_NAMING_H

#include "vmarc.h"

#include <string>

namespace plovik {

// The version set in the top CMakeLists.txt ("20.226a"), as the status bar
// and --version show it.
extern const char kVersion[];
// The project's home page (set in the top CMakeLists.txt).
extern const char kHomePage[];
// The main window's title without an archive.
extern const char kTitle[];

// ISO 8859-1 bytes (subfile names, library messages) to a wide string.
std::wstring Latin1ToWide(const std::string &s);
// Wide string to ISO 8859-1; characters outside it become '?'.
std::string WideToLatin1(const std::wstring &s);
// ISO 8859-1 to UTF-8, for terminals and JSON.
std::string Latin1ToUtf8(const std::string &s);

// Case conversion of ASCII and ISO 8859-1 letters; other characters stay.
std::wstring Lower(const std::wstring &s);
std::wstring Upper(const std::wstring &s);
// Lower() of ISO 8859-1 bytes, in place.
void LowerLatin1(std::string &s);

// The parts of a subfile's name, and what the name rule (CheckCmsName in
// the session's rules.h) found wrong with a text given for one of them.
enum class NamePart { Name, Type, Mode };
struct NameFault {
    enum Kind { None, Empty, Long, Char, Mode } kind = None;
    wchar_t ch = 0;  // Char: the first character a CMS name cannot hold
    explicit operator bool() const { return kind != None; }
};
// What is wrong, in words both front ends show: "'.' cannot be part of a
// file type", "file name limited to 8 characters", ...
std::wstring NameFaultText(const NameFault &fault, NamePart part);

// The host file name for a subfile from a naming pattern:
//   %n %N  fn lower / upper case     %t %T  ft     %m %M  fm
//   % and any other character: both kept (%% stays %%); % at the end: %.
// A path separator inside a name becomes '_', and a name that is only "." or
// ".." has its dots replaced by '_', so that no name from the archive leads
// out of the directory the result is joined to.
std::wstring OutputName(const std::wstring &pattern, const subfile *rec);

// The eleven columns of the subfile list.
enum { kColumns = 11 };
extern const char *const kColumnTitles[kColumns];  // "Fn", "Ft", ... "Type"
extern const bool kColumnRight[kColumns];          // right-aligned columns

// Cell text of a record for column 0..10 as ISO 8859-1 bytes; "" for any
// other column.
std::string FormatCell(const subfile *rec, int column);
// "Unknown", "Text", "Binary", or "" for other values.
const char *TypeText(int type);

// Order of two records for the sort key (column + 1) * direction, column
// 0..10, direction +1 ascending / -1 descending: negative when a comes first.
// Names compare without regard to ASCII case; dates chronologically as local
// wall-clock times (out-of-range days roll over as mktime does).  A key
// outside +-1..11 makes every pair equal.
int CompareRecords(const subfile *a, const subfile *b, long key);

// The archive file dialog's filter from the ';'-separated extensions:
// "VMARC Hives|*.vma;*.vmarc;|" for ".vma;.vmarc", "" when no extension is
// left after trimming.  With any_case each letter of an extension becomes a
// class of both cases ("*.[vV][mM][aA]"), for file dialogs whose patterns
// are case-sensitive (GTK's), so that VM86F155.VMARC shows too.
std::wstring ArchiveFilter(const std::wstring &extensions, bool any_case = false);

// The host text encoding the user's locale (LC_ALL, LC_CTYPE, LANG) asks
// for: VMA_HOST_LATIN1 when it names a one-byte code set (ISO-8859-1 and
// kin), else VMA_HOST_UTF8 (UTF-8 locales, and C or POSIX, whose ASCII
// UTF-8 holds).  The default of both front ends.
unsigned LocaleHostEncoding();
// The same for a code set name as nl_langinfo(CODESET) gives it
// ("UTF-8", "ISO-8859-1", "ANSI_X3.4-1968"), in any case, with or
// without '-' and '_' ("utf8", "iso88591"), a modifier ("@euro") ignored.
unsigned HostEncodingOfCodeset(const std::string &codeset);

}  // namespace plovik

#endif
