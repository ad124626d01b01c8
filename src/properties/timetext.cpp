#include "timetext.h"

#include <wx/datetime.h>

#include <vector>

namespace {

// The value of a decimal digit in the scripts whose locales write times with
// their own digits; -1 for anything else.
int DigitValue(wxUniChar c) {
    const unsigned v = c.GetValue();
    static const unsigned zeros[] = {0x30, 0x660, 0x6F0, 0x966, 0x9E6, 0xE50, 0xFF10};
    for (unsigned z : zeros)
        if (v >= z && v <= z + 9)
            return int(v - z);
    return -1;
}

// The numbers in a text, in order.  Very long runs are capped: they only
// have to be large enough for the library to reject them.
std::vector<unsigned> Numbers(const wxString &text) {
    std::vector<unsigned> out;
    bool in = false;
    for (wxUniChar c : text) {
        const int d = DigitValue(c);
        if (d < 0) {
            in = false;
            continue;
        }
        if (!in)
            out.push_back(0);
        in = true;
        if (out.back() < 100000)
            out.back() = out.back() * 10 + unsigned(d);
    }
    return out;
}

bool Contains(const wxString &text, const wxString &word) {
    return !word.empty() && text.Lower().Find(word.Lower()) != wxNOT_FOUND;
}

}  // namespace

wxString FormatTimeOfDay(int hour, int minute, int second) {
    // Any date will do; the first of January has no daylight saving change.
    return wxDateTime(1, wxDateTime::Jan, 2000, hour, minute, second).Format("%X");
}

TimeForm CurrentTimeForm() {
    TimeForm form;
    const wxDateTime pm(1, wxDateTime::Jan, 2000, 13, 24, 35);
    const wxDateTime am(1, wxDateTime::Jan, 2000, 1, 24, 35);
    form.am = am.Format("%p").Strip(wxString::both);
    form.pm = pm.Format("%p").Strip(wxString::both);
    if (form.am == form.pm)
        form.am.clear(), form.pm.clear();

    const std::vector<unsigned> n = Numbers(pm.Format("%X"));
    int hour = -1, minute = -1, second = -1;
    for (size_t i = 0; i < n.size(); ++i) {
        if ((n[i] == 13 || n[i] == 1) && hour < 0)
            hour = int(i);
        else if (n[i] == 24 && minute < 0)
            minute = int(i);
        else if (n[i] == 35 && second < 0)
            second = int(i);
    }
    if (n.size() == 3 && hour >= 0 && minute >= 0 && second >= 0) {
        form.order[hour] = 0;
        form.order[minute] = 1;
        form.order[second] = 2;
    }
    // Otherwise an unknown shape: hour, minute and second in that order.
    return form;
}

bool ParseTimeOfDay(const wxString &text, const TimeForm &form, unsigned &hour, unsigned &minute,
                    unsigned &second) {
    const std::vector<unsigned> n = Numbers(text);
    if (n.size() < 2) {
        wxDateTime dt;
        if (!dt.ParseTime(text))
            return false;
        hour = dt.GetHour();
        minute = dt.GetMinute();
        second = dt.GetSecond();
        return true;
    }

    unsigned field[3] = {0, 0, 0};
    if (n.size() >= 3) {
        for (int i = 0; i < 3; ++i)
            field[form.order[i]] = n[size_t(i)];
    } else {
        // Hour and minute only, in the order the form writes them.
        size_t next = 0;
        for (int i = 0; i < 3 && next < 2; ++i)
            if (form.order[i] != 2)
                field[form.order[i]] = n[next++];
    }
    hour = field[0];
    minute = field[1];
    second = field[2];

    // Look for the longer word first, in case one contains the other.
    const bool pmFirst = form.pm.length() >= form.am.length();
    const bool isPm = Contains(text, form.pm) && !(!pmFirst && Contains(text, form.am));
    const bool isAm = !isPm && Contains(text, form.am);
    if (isPm && hour < 12)
        hour += 12;
    else if (isAm && hour == 12)
        hour = 0;
    return true;
}
