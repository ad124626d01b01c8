// Text across the library's boundary in the windows, and the captions of
// their message boxes.
#ifndef PLOVIK_TEXTS_H
#define PLOVIK_TEXTS_H

#include <wx/string.h>

#include <cstdint>
#include <string>

class wxWindow;
struct subfile;

namespace plovik {

// ISO 8859-1 bytes (subfile names, library messages) as a wxString.
wxString FromLatin1(const char *s);

// A path (or name) for the archive library, in the file system's own
// encoding (the toolkit's file name encoding: UTF-8 unless the locale or
// G_FILENAME_ENCODING says otherwise; UTF-8 on Windows, as the library
// takes paths there), so that a file the file dialog
// offers, "grüsse.exec" among them, can be opened whatever the locale; one
// that cannot be converted becomes empty, which names no file.
std::string LibcPath(const wxString &path);

// The archive library's text of a return code, in the user's language.
wxString LibraryText(int rc);

// Numbers as the locale writes them, the one place the windows format
// counts and sizes: a count with the locale's thousands separator
// ("12.345" in German), a size in bytes with its unit and the locale's
// decimal mark ("187,4 KB").
wxString Number(uint64_t n);
wxString SizeText(uint64_t bytes);
// A subfile's date and time as the locale writes them ("%x %X": "02.06.1986
// 14:03:05" in German), the form of the list and of the Properties dialog's
// fields; without a locale (C, POSIX) and for a date no calendar has, the
// archive's own "1986/06/02 14:03:05".
wxString DateTimeText(const subfile *rec);

// The captions: a failure, and any other notice.
extern const char kFailureCaption[];  // "Not So Helpful Message"
extern const char kNoticeCaption[];   // "Helpful Message"

// Between the names of an archive and one inside it: " › ".
extern const wchar_t kLevelSeparator[];

// A format holding "%d" and "%s" filled with a return code and its text
// (translated).
wxString FailureText(const wxString &format, int rc);

// What a failure message adds to the text of a failure: a new line with
// the path it concerns, followed by the system's reason (strerror of
// reason) when there is one; empty when path is empty.
wxString PathAndReason(const std::string &path, int reason);

// A failure in a message box: the failure caption, an OK button, centred.
void ShowFailure(const wxString &text, wxWindow *parent = nullptr);

}  // namespace plovik

#endif
