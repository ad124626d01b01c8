/*
 * Matches subfile names against wildcard patterns without regard to case. WildcardMatch does the
 * matching. NameMatches tries a pattern against FN.FT and then FN.FT.FM, and FilterMatches makes
 * free text a substring search by wrapping it in '*'.
 */
#include "pattern.h"

#include "naming.h"

#include <cstddef>

namespace plovik {

bool WildcardMatch(const std::wstring &pattern, const std::wstring &text) {
    // Both sides go through Lower once, here, so the loop compares plain characters.
    const std::wstring p = Lower(pattern), t = Lower(text);
    // Greedy with one backtrack point: the last '*' seen.  Linear in
    // practice, never exponential.
    size_t pi = 0, ti = 0, star = std::wstring::npos, resume = 0;
    while (ti < t.size()) {
        if (pi < p.size() && (p[pi] == L'?' || (p[pi] != L'*' && p[pi] == t[ti]))) {
            ++pi;
            ++ti;
        } else if (pi < p.size() && p[pi] == L'*') {
            star = pi++;
            resume = ti;
        } else if (star != std::wstring::npos) {
            // On a mismatch after a '*', that star takes one more text character and matching
            // starts again just after it: "*.exec" on "a.exec" first fails '.' against 'a', then
            // succeeds from text index 1.
            pi = star + 1;
            ti = ++resume;
        } else {
            return false;
        }
    }
    // Any '*' left at the end of the pattern matches the empty rest, so "abc*" matches "abc".
    while (pi < p.size() && p[pi] == L'*')
        ++pi;
    return pi == p.size();
}

bool NameMatches(const subfile *rec, const std::wstring &pattern) {
    const std::wstring fn_ft = Latin1ToWide(std::string(rec->fn) + "." + rec->ft);
    return WildcardMatch(pattern, fn_ft) || WildcardMatch(pattern, fn_ft + L"." + Latin1ToWide(rec->fm));
}

bool FilterMatches(const subfile *rec, const std::wstring &text) {
    if (text.empty())
        return true;
    // Text "ex" becomes "*ex*", which is found anywhere in "PROFILE.EXEC.A1".
    return WildcardMatch(L"*" + text + L"*", Latin1ToWide(std::string(rec->fn) + "." + rec->ft + "." + rec->fm));
}

}  // namespace plovik
