#include "host_file.h"

#include "naming.h"

#include <sys/stat.h>

#include <ctime>

namespace plovik {

std::vector<std::wstring> SplitHostName(const std::wstring &filename) {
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

std::optional<Stamp> HostFileTime(const std::string &path) {
    struct stat st;
    std::tm tm{};
    if (stat(path.c_str(), &st) != 0 || localtime_r(&st.st_mtime, &tm) == nullptr)
        return std::nullopt;
    return Stamp{{tm.tm_year + 1900, unsigned(tm.tm_mon + 1), unsigned(tm.tm_mday)},
                 {unsigned(tm.tm_hour), unsigned(tm.tm_min), unsigned(tm.tm_sec)}};
}

}  // namespace plovik
