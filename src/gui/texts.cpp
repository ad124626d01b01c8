#include "texts.h"

#include "naming.h"
#include "prompts.h"
#include "vmarc.h"

#include <cstring>

namespace plovik {

const char kFailureCaption[] = "Not So Helpful Message";
const char kNoticeCaption[] = "Helpful Message";
const wchar_t kLevelSeparator[] = L" \u203A ";

wxString FromLatin1(const char *s) { return wxString(Latin1ToWide(s)); }

#ifdef __WXMSW__
// The library's paths are UTF-8 on Windows.
std::string LibcPath(const wxString &path) { return path.utf8_string(); }
#else
std::string LibcPath(const wxString &path) {
    const wxCharBuffer buf = path.fn_str();
    if (!buf.data() || (buf.length() == 0 && !path.empty()))
        return std::string();
    return std::string(buf.data(), buf.length());
}
#endif

wxString FailureText(const wxString &format, int rc) { return wxString::Format(format, rc, FromLatin1(vma_strerror(rc))); }

wxString PathAndReason(const std::string &path, int reason) {
    if (path.empty())
        return wxString();
#ifdef __WXMSW__
    wxString text = "\n" + wxString::FromUTF8(path);
#else
    wxString text = "\n" + wxString(path.c_str(), *wxConvFileName);
#endif
    if (reason)
        text += ": " + wxString(std::strerror(reason), wxConvLibc);
    return text;
}

void ShowFailure(const wxString &text, wxWindow *parent) { AskMessage(text, kFailureCaption, wxOK | wxCENTRE, parent); }

}  // namespace plovik
