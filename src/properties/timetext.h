// The Properties dialog shows a subfile's time of day in the locale's own
// form ("%X": "14:03:05", "02:03:05 PM", "14時03分05秒", ...) and must read
// whatever it showed back as the same time, in every locale.  wxDateTime's
// ParseTime only knows a handful of Western forms, so the text is read here
// from what the locale's form is known to look like: the order of its three
// numbers and its AM/PM words, both learnt by formatting sample times.
// Nothing here needs a display.
#ifndef PLOVIK_TIMETEXT_H
#define PLOVIK_TIMETEXT_H

#include <wx/string.h>

// How the current locale writes a time of day with "%X".
struct TimeForm {
    int order[3] = {0, 1, 2};  // which field comes first, second, third: 0 hour, 1 minute, 2 second
    wxString am, pm;           // the locale's AM/PM words (empty when it has none)
};

// Learns the form from the locale in force for wxDateTime::Format.
TimeForm CurrentTimeForm();

// The locale's text for a time of day ("%X").
wxString FormatTimeOfDay(int hour, int minute, int second);

// Reads a time of day written in the given form, or typed by a user: the
// numbers in the text in the form's order (hour and minute at least; seconds
// default to 0), with an AM/PM word turning 12-hour times into 0 to 23.
// Values are not range-checked here (the library's setter does that, so
// "25:00" is reported instead of silently changed).  Falls back to
// wxDateTime::ParseTime for texts without numbers ("noon").  Returns false
// when nothing could be read.
bool ParseTimeOfDay(const wxString &text, const TimeForm &form, unsigned &hour, unsigned &minute,
                    unsigned &second);

#endif
