// Choosing subfiles by name: FN.FT or FN.FT.FM in any case, with the
// wildcards * (any characters, none included) and ? (one character).
#ifndef PLOVIK_PATTERN_H
#define PLOVIK_PATTERN_H

#include "vmarc.h"

#include <string>

namespace plovik {

// Whether text matches pattern as a whole, without regard to the case of
// ASCII and ISO 8859-1 letters.
bool WildcardMatch(const std::wstring &pattern, const std::wstring &text);

// Whether a subfile's FN.FT or FN.FT.FM matches the pattern: "profile.exec",
// "*.exec", "prof?le.exec.a1".
bool NameMatches(const subfile *rec, const std::wstring &pattern);

// Whether text is found in a subfile's FN.FT.FM (so in its FN, FT or FM),
// in any case, where * stands for any characters and ? for one: "exec",
// "prof*ec", "profile.ex".  Empty text is found everywhere.
bool FilterMatches(const subfile *rec, const std::wstring &text);

}  // namespace plovik

#endif
