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
    return RepeatedNames().Number(names, numbered);
}

std::vector<std::wstring> RepeatedNames::Number(const std::vector<std::wstring> &names, std::vector<bool> *numbered) {
    std::vector<std::wstring> out;
    out.reserve(names.size());
    if (numbered)
        numbered->assign(names.size(), false);
    // Every name the batch has of its own is taken before any is numbered,
    // so that no number lands on a name a later subfile has.  A name seen
    // twice is the repeat of the first: seen_ tells them apart.
    std::vector<std::wstring> keys;
    keys.reserve(names.size());
    std::vector<bool> repeat(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        keys.push_back(Lower(names[i]));
        repeat[i] = !taken_.insert(keys[i]).second;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const std::wstring &name = names[i];
        if (!repeat[i]) {
            out.push_back(name);
            continue;
        }
        // The numbers tried for a name only grow: a number passed over was
        // taken, and taken names stay taken.
        const size_t dot = name.find(L'.');
        const std::wstring head = name.substr(0, dot), tail = dot == std::wstring::npos ? L"" : name.substr(dot);
        unsigned &k = next_.emplace(keys[i], 2).first->second;
        std::wstring candidate;
        for (;; ++k) {
            candidate = head + L"_" + std::to_wstring(k) + tail;
            if (taken_.insert(Lower(candidate)).second)
                break;
        }
        ++k;
        out.push_back(candidate);
        if (numbered)
            (*numbered)[i] = true;
    }
    return out;
}

}  // namespace plovik
