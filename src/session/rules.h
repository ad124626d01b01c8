// Rules the window and plovik-cli both follow for what the user types and
// for the host files they write, so that both behave alike.  No words: each
// front end says what a rule refused in its own texts.
#ifndef PLOVIK_RULES_H
#define PLOVIK_RULES_H

#include "naming.h"
#include "session.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace plovik {

// The years a subfile's date can hold: the header keeps two digits and a
// flag for the 2000s, and reads 00..59 without the flag as 2000..2059.
constexpr int kFirstYear = 1960, kLastYear = 2099;

// Whether the date exists and the header can hold it: VMA_OK, VMA_EYEAR
// (outside kFirstYear..kLastYear), VMA_EMONTH, or VMA_EDAY (not a day of
// that month: 30 February, 31 April).
int CheckDate(const Date &date);

// The one rule for a subfile's name, type and mode that both front ends
// apply to what the user gives: letters in capitals (a lower-case letter is
// taken as its capital), a name or type 1 to 8 of A-Z 0-9 # $ + - : @ _, a
// mode a letter other than X followed by a digit.  On success out holds the
// text as the archive keeps it; otherwise the fault says what is wrong
// (NameFaultText in naming.h words it).
NameFault CheckCmsName(const std::wstring &text, NamePart part, std::string &out);
// Whether c can be part of a CMS file name or type (in capitals).
bool IsCmsNameChar(wchar_t c);

// A file name made distinct by a number: fn with n (2, 3, ...) at its end,
// fn cut short where the number needs the room of its 8 characters
// ("QUARTERL", 2 -> "QUARTER2"; 10 -> "QUARTE10").
std::string NumberedName(const std::string &fn, unsigned n);

// Host file names for subfiles extracted together into one folder (in the
// order they are written).  The first subfile keeps its name; a later one
// whose name an earlier one took (names compared in any case, as some file
// systems do) gets "_2", "_3", ... before its first dot, or at its end when
// it has none: the lowest number no name of the extraction has.
// numbered[i] (if given) is true for each name changed.
// Time linear in the number of names, however many repeat.
std::vector<std::wstring> NumberRepeatedNames(const std::vector<std::wstring> &names,
                                             std::vector<bool> *numbered = nullptr);

// The same rule for an extraction that comes in batches (the archives of
// one command into one folder): each batch is numbered as if it followed
// every earlier batch in one list, and a name an earlier batch wrote is
// never given again.
class RepeatedNames {
public:
    std::vector<std::wstring> Number(const std::vector<std::wstring> &names, std::vector<bool> *numbered = nullptr);

private:
    std::unordered_set<std::wstring> taken_;           // every name, in lower case, as given or numbered
    std::unordered_map<std::wstring, unsigned> next_;  // per name repeated: the number to try next
};

}  // namespace plovik

#endif
