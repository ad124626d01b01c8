// A message too tall for a message box (a long list of names, say): its
// first line as the summary, and the rest in a scrolled, read-only text
// under "Details", the dialog no larger than the screen.  The buttons are a
// message box's (wxOK, wxYES_NO, wxCANCEL in the style), and so are the
// answers.
#ifndef PLOVIK_LONG_MESSAGE_H
#define PLOVIK_LONG_MESSAGE_H

#include <wx/dialog.h>

class wxTextCtrl;

class LongMessage : public wxDialog {
public:
    LongMessage(wxWindow *parent, const wxString &text, const wxString &caption, long style);
    // Shows it modally: wxOK, wxYES, wxNO or wxCANCEL.
    int Ask();
    wxTextCtrl *GetDetails() const { return m_details; }

    // Whether text is too tall for a message box on the screen of window.
    static bool TooTall(const wxString &text, const wxWindow *window);

private:
    wxTextCtrl *m_details = nullptr;
};

#endif
