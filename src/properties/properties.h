// The Properties dialog: shows and edits one subfile's attributes (name,
// type, mode, date, time, record format, record length, method).
//
// Two modes.  For a subfile already in the archive, name to time are
// editable and record format, length and method are shown disabled, except
// that a subfile added in this session (not committed yet) can be given
// another record format and length: its data is made again from its host
// file, as a new subfile at the end of the archive that replaces it.  For a
// subfile being added (SetProperties with the host file's path), the fields
// are filled from the settings and the host file (a valid CMS name made from
// its name) and applied at once; the dialog appears, showing them, only when
// the library refuses one of them or the user declines to give the subfile
// the name another subfile has.  A new name that another subfile has is
// always asked about first.
//
// Every change goes through the archive session, bracketed by a retention,
// so that Cancel puts the attributes and the dirty flag back.
#ifndef PLOVIK_PROPERTIES_H
#define PLOVIK_PROPERTIES_H

#include "session.h"

#include <wx/datetime.h>
#include <wx/dialog.h>

class wxChoice;
class wxDatePickerCtrl;
class wxTextCtrl;

class Properties : public wxDialog {
public:
    Properties(wxWindow *parent, plovik::ArchiveSession &session);

    // Edits rec.  An empty hostPath edits a subfile of
    // the archive; otherwise rec is a new subfile for that host file.
    // Returns true when the attributes were applied, false when the user
    // cancelled (the attributes are then restored) or the retention could
    // not begin.
    bool SetProperties(subfile *rec, const wxString &hostPath);

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    // The text of the last failure message ("" when there was none).
    const wxString &GetMessageText() const { return m_message; }
    // The subfile that took the place of the one edited, when a new record
    // format or length made its data again (it was deleted); else null.
    subfile *Replacement() const { return m_replacement; }

private:
    bool Fail(const wxString &format, int rc, bool centreOnScreen = false);

    plovik::ArchiveSession &m_session;
    subfile *m_subfile = nullptr;
    subfile *m_replacement = nullptr;
    wxString m_message;
    bool m_new = false;

    wxTextCtrl *m_name;
    wxTextCtrl *m_type;
    wxTextCtrl *m_mode;
    wxDatePickerCtrl *m_date;
    wxTextCtrl *m_time;
    wxChoice *m_recfm;
    wxTextCtrl *m_lrecl;
    wxChoice *m_method;


    // What TransferDataToWindow showed for the date and time.  When the user
    // leaves them as shown, the record's own values are written back, so a
    // date the picker cannot show (31 February) or a time whose local form
    // drops the seconds survives an OK unchanged.
    wxDateTime m_shownDate;
    wxString m_shownTime;

    wxDECLARE_EVENT_TABLE();
};

#endif
