// The Settings dialog: the viewers, the UCM pair for character conversion
// and the host text encoding,
// the defaults of newly added subfiles, the conversion mode, the list's
// double-click action and the archive file extensions.  It moves values
// between its controls and the settings store; MyFrame::OnSettings applies
// them afterwards.
//
// "&Update" stores the extensions and registers them with the desktop for
// the current user (Plovik becomes the default application for such files);
// "&Remove" undoes that registration (Windows has neither button: there the
// installer associates the archives).  OK stores every field, the extensions
// and the conversion mode included; the conversion mode is the same setting
// as the main window's mode buttons ("Format": 0 auto, 1 text, 2 binary).
#ifndef PLOVIK_SETTINGS_H
#define PLOVIK_SETTINGS_H

#include <wx/dialog.h>

class wxChoice;
class wxComboBox;
class wxTextCtrl;

// Control ids of the dialog's buttons.
enum {
    ID_TEXT_BROWSE = 101,
    ID_BINARY_BROWSE = 102,
    ID_UPDATE = 103,
    ID_REMOVE = 104,
    ID_FROM_BROWSE = 105,
    ID_TO_BROWSE = 106
};

class Settings : public wxDialog {
public:
    Settings(wxWindow *parent, wxWindowID id, const wxString &title);

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    void OnUpdate(wxCommandEvent &event);
    void OnRemove(wxCommandEvent &event);
    void OnTextBrowse(wxCommandEvent &event);
    void OnBinaryBrowse(wxCommandEvent &event);
    void OnFromBrowse(wxCommandEvent &event);
    void OnToBrowse(wxCommandEvent &event);

private:
    void Browse(wxTextCtrl *field, const wxString &message);

    wxTextCtrl *m_textViewer;
    wxTextCtrl *m_binaryViewer;
    wxTextCtrl *m_extensions;
    wxTextCtrl *m_fromUcm;
    wxTextCtrl *m_toUcm;
    wxTextCtrl *m_fileMode;
    wxChoice *m_recfm;
    wxTextCtrl *m_lrecl;
    wxChoice *m_method;
    wxChoice *m_mode;
    wxChoice *m_encoding;
    wxComboBox *m_action;
    wxTextCtrl *m_rules;

    wxDECLARE_EVENT_TABLE();
};

#endif
