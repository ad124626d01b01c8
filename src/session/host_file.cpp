/*
 * Derives a new subfile's CMS name and date from a host file: the name is split at its dots,
 * characters a CMS name cannot hold are dropped, and each piece is cut to eight; the date comes
 * from the file's modification time, in local time.
 */
#include "host_file.h"

#include "naming.h"
#include "rules.h"

#include <platform.h>

#include <ctime>

namespace plovik {

std::vector<std::wstring> SplitHostName(const std::wstring &filename) {
    // The appended dot ends the last piece, so "notes.txt" yields NOTES TXT with no empty piece
    // after it.
    std::wstring s = filename + L".";
    std::vector<std::wstring> pieces;
    size_t start = 0;
    while (start < s.size() && pieces.size() < 3) {
        size_t dot = s.find(L'.', start);
        pieces.push_back(Upper(s.substr(start, dot - start)));
        start = dot + 1;
    }
    return pieces;
}

CmsName CmsNameFor(const std::wstring &filename, const std::string &default_fm) {
    std::vector<std::string> pieces;
    std::wstring s = filename + L".";
    for (size_t start = 0; start < s.size();) {
        const size_t dot = s.find(L'.', start);
        std::string piece;
        for (wchar_t c : Upper(s.substr(start, dot - start))) {
            if (IsCmsNameChar(c) && piece.size() < 8)
                piece += char(c);
        }
        if (!piece.empty())
            pieces.push_back(piece);
        start = dot + 1;
    }
    CmsName name{"FILE", "DATA", default_fm};
    if (pieces.size() > 0)
        name.fn = pieces[0];
    if (pieces.size() > 1)
        name.ft = pieces[1];
    if (pieces.size() > 2) {
        const std::string &m = pieces[2];
        // A third piece such as "B2" becomes the mode; "X1" or "ABC" leaves default_fm.
        if (m.size() == 2 && m[0] >= 'A' && m[0] <= 'Z' && m[0] != 'X' && m[1] >= '0' && m[1] <= '9')
            name.fm = m;
    }
    return name;
}

std::optional<Stamp> HostFileTime(const std::string &path) {
    vmi_fileinfo st;
    std::tm tm{};
    if (vmi_stat(path.c_str(), &st, true) != 0 || vmi_localtime(time_t(st.mtime), &tm) == nullptr)
        return std::nullopt;
    // std::tm counts years from 1900 and months from 0, hence the offsets.
    return Stamp{{tm.tm_year + 1900, unsigned(tm.tm_mon + 1), unsigned(tm.tm_mday)},
                 {unsigned(tm.tm_hour), unsigned(tm.tm_min), unsigned(tm.tm_sec)}};
}

}  // namespace plovik
