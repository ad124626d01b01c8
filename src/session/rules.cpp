#include "rules.h"

#include "naming.h"

#include <unordered_set>

namespace plovik {

int CheckDate(const Date &d) {
    if (d.year < kFirstYear || d.year > kLastYear)
        return VMA_EYEAR;
    if (d.month < 1 || d.month > 12)
        return VMA_EMONTH;
    static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    const unsigned last = days[d.month - 1] + (d.month == 2 && leap ? 1 : 0);
    return d.day >= 1 && d.day <= last ? VMA_OK : VMA_EDAY;
}

bool IsCmsNameChar(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'#' || c == L'$' || c == L'+' ||
           c == L'-' || c == L':' || c == L'@' || c == L'_';
}

std::string NumberedName(const std::string &fn, unsigned n) {
    const std::string number = std::to_string(n);
    return fn.substr(0, number.size() < 8 ? 8 - number.size() : 0) + number;
}

NameFault CheckCmsName(const std::wstring &text, NamePart part, std::string &out) {
    out.clear();
    NameFault fault;
    std::wstring upper;
    for (wchar_t c : text)
        upper += c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c;
    if (part == NamePart::Mode) {
        if (upper.empty())
            fault.kind = NameFault::Empty;
        else if (upper.size() != 2 || upper[0] < L'A' || upper[0] > L'Z' || upper[0] == L'X' || upper[1] < L'0' ||
                 upper[1] > L'9')
            fault.kind = NameFault::Mode;
    } else {
        // A character that cannot be there says more than the length.
        for (wchar_t c : upper)
            if (!IsCmsNameChar(c)) {
                fault.kind = NameFault::Char;
                fault.ch = c;
                break;
            }
        if (!fault && upper.empty())
            fault.kind = NameFault::Empty;
        else if (!fault && upper.size() > 8)
            fault.kind = NameFault::Long;
    }
    if (!fault)
        out.assign(upper.begin(), upper.end());
    return fault;
}

std::vector<std::wstring> NumberRepeatedNames(const std::vector<std::wstring> &names, std::vector<bool> *numbered) {
    std::vector<std::wstring> out;
    out.reserve(names.size());
    if (numbered)
        numbered->assign(names.size(), false);
    // Every name the extraction writes, first the ones as they are, so that
    // no number lands on a name a later subfile has of its own.
    std::unordered_set<std::wstring> taken;
    for (const std::wstring &n : names)
        taken.insert(Lower(n));
    std::unordered_set<std::wstring> used;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::wstring &name = names[i];
        if (used.insert(Lower(name)).second) {
            out.push_back(name);
            continue;
        }
        const size_t dot = name.find(L'.');
        const std::wstring head = name.substr(0, dot), tail = dot == std::wstring::npos ? L"" : name.substr(dot);
        std::wstring candidate;
        for (unsigned k = 2;; ++k) {
            candidate = head + L"_" + std::to_wstring(k) + tail;
            const std::wstring key = Lower(candidate);
            if (!taken.count(key) && !used.count(key))
                break;
        }
        used.insert(Lower(candidate));
        out.push_back(candidate);
        if (numbered)
            (*numbered)[i] = true;
    }
    return out;
}

}  // namespace plovik
