/*
 * Converts text between the archive library's byte strings and wxString. It also formats numbers,
 * sizes and dates for the user's locale and builds failure messages. PathAndReason decodes paths
 * with the same file-name encoding that LibcPath encodes them with. Both captions are only marked
 * for translation here and are translated when used.
 */
#include "texts.h"

#include "intl.h"
#include "naming.h"
#include "prompts.h"
#include "vmarc.h"

#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/numformatter.h>
#include <wx/uilocale.h>

#include <cstring>

namespace plovik {

// wxTRANSLATE only marks the strings for extraction; wxGetTranslation translates them where they
// are shown.
const char kFailureCaption[] = wxTRANSLATE("Not So Helpful Message");
const char kNoticeCaption[] = wxTRANSLATE("Helpful Message");
const wchar_t kLevelSeparator[] = L" \u203A ";

wxString FromLatin1(const char *s) { return wxString(Latin1ToWide(s)); }

#ifdef __WXMSW__
// The library's paths are UTF-8 on Windows.
std::string LibcPath(const wxString &path) { return path.utf8_string(); }
#else
std::string LibcPath(const wxString &path) {
    const wxCharBuffer buf = path.fn_str();
    // A path that cannot be converted becomes an empty string.
    if (!buf.data() || (buf.length() == 0 && !path.empty()))
        return std::string();
    return std::string(buf.data(), buf.length());
}
#endif

wxString LibraryText(int rc) { return wxString::FromUTF8(LibraryMessage(rc)); }

wxString Number(uint64_t n) {
    return wxNumberFormatter::ToString(static_cast<wxULongLong_t>(n), wxNumberFormatter::Style_WithThousandsSep);
}

wxString SizeText(uint64_t bytes) {
    // Units of 1024, one decimal, the locale's decimal mark.
    if (bytes < 1024)
        return wxString::Format(_("%s B"), Number(bytes));
    static const char *const units[] = {wxTRANSLATE("%s KB"), wxTRANSLATE("%s MB"), wxTRANSLATE("%s GB"),
                                        wxTRANSLATE("%s TB")};
    double value = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    // 1,572,864 bytes is 1536 KB and then 1.5 MB. Division stops at TB, however large the size.
    while (value >= 1024 && unit + 1 < sizeof units / sizeof units[0]) {
        value /= 1024;
        ++unit;
    }
    // The unit's format is translated here, at run time, since the array holds only the
    // untranslated strings.
    return wxString::Format(wxGetTranslation(units[unit]), wxNumberFormatter::ToString(value, 1));
}

wxString DateTimeText(const subfile *rec) {
    const wxString locale = wxUILocale::GetCurrent().GetName();
    // The fields are checked before a wxDateTime is built from them. GetNumberOfDays knows leap
    // years, so 29 February is accepted only in a leap year.
    const bool valid = rec->month >= 1 && rec->month <= 12 && rec->day >= 1 &&
                       rec->day <= wxDateTime::GetNumberOfDays(static_cast<wxDateTime::Month>(rec->month - 1), rec->year) &&
                       rec->hour <= 23 && rec->minute <= 59 && rec->second <= 59;
    if (!valid || locale.empty() || locale == "C" || locale == "POSIX" || locale.StartsWith("C."))
        return FromLatin1(FormatCell(rec, 3).c_str());
    // wxDateTime months count from zero, so month 6 becomes index 5.
    const wxDateTime when(static_cast<wxDateTime::wxDateTime_t>(rec->day), static_cast<wxDateTime::Month>(rec->month - 1),
                          rec->year, static_cast<wxDateTime::wxDateTime_t>(rec->hour),
                          static_cast<wxDateTime::wxDateTime_t>(rec->minute),
                          static_cast<wxDateTime::wxDateTime_t>(rec->second));
    return when.Format("%x %X");
}

// The code fills the format's first placeholder and the library's text fills the second.
wxString FailureText(const wxString &format, int rc) { return wxString::Format(format, rc, LibraryText(rc)); }

wxString PathAndReason(const std::string &path, int reason) {
    if (path.empty())
        return wxString();
#ifdef __WXMSW__
    wxString text = "\n" + wxString::FromUTF8(path);
#else
    // Decodes with the file-name conversion, as LibcPath encodes with it.
    wxString text = "\n" + wxString(path.c_str(), *wxConvFileName);
#endif
    if (reason)
        text += ": " + wxString(std::strerror(reason), wxConvLibc);
    return text;
}

void ShowFailure(const wxString &text, wxWindow *parent) {
    // The caption is translated at this point, when the message is shown.
    AskMessage(text, wxGetTranslation(kFailureCaption), wxOK | wxCENTRE, parent);
}

}  // namespace plovik
