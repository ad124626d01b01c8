// The one seam through which Plovik's windows ask the user modal questions:
// message boxes, file dialogs, the directory dialog, a choice from a list,
// and dragging files out of the window.  The application uses
// the real wxWidgets dialogs; tests install a scripted stand-in (SetPrompts)
// so that every question is answered, checked, and never left hanging.
#ifndef PLOVIK_PROMPTS_H
#define PLOVIK_PROMPTS_H

#include <wx/arrstr.h>
#include <wx/string.h>

class wxDialog;
class wxMenu;
class wxPoint;
class wxWindow;

// The answers to the question about an output file that exists already.
enum class ExistingAnswer { Replace, Skip, ReplaceAll, SkipAll, Cancel };
// The answers to the question after one item of several failed.
enum class FailedAnswer { Skip, SkipAll, Cancel };

class Prompts {
public:
    virtual ~Prompts() = default;

    // A message box (wxMessageBox semantics): returns wxOK, wxYES, wxNO or
    // wxCANCEL.  style holds the buttons, icon and wxCENTRE flags.
    virtual int Message(const wxString &text, const wxString &caption, long style, wxWindow *parent) = 0;

    // A file dialog (style as for wxFileDialog: wxFD_OPEN or wxFD_SAVE,
    // wxFD_OVERWRITE_PROMPT, wxFD_MULTIPLE, ...).  Returns false on Cancel;
    // otherwise paths receives the chosen full path(s).
    virtual bool File(wxWindow *parent, const wxString &message, const wxString &dir, const wxString &file,
                      const wxString &wildcard, long style, wxArrayString &paths) = 0;

    // A directory dialog.  Returns false on Cancel; otherwise path is set.
    virtual bool Directory(wxWindow *parent, const wxString &message, const wxString &dir, wxString &path) = 0;

    // One of the choices, in a list under the message: its index, or -1 on
    // Cancel.
    virtual int Choice(wxWindow *parent, const wxString &message, const wxString &caption,
                       const wxArrayString &choices) = 0;

    // Drags the files from source with the mouse to wherever the user drops
    // them (a file manager copies them there).  True when they were dropped.
    virtual bool DragFiles(wxWindow *source, const wxArrayString &files) = 0;
    // Asks what to do about the file at path, which exists already, as an
    // extraction is about to write it: the buttons Replace, Skip, Replace
    // All, Skip All and Cancel.  Closing the question is Cancel.
    virtual ExistingAnswer Existing(wxWindow *parent, const wxString &path) = 0;
    // Tells that one item of several failed (text says which and why) and
    // asks whether to go on with the rest: the buttons Skip, Skip All and
    // Cancel (the default).  Closing the question is Cancel.
    virtual FailedAnswer Failed(wxWindow *parent, const wxString &caption, const wxString &text) = 0;
    // A question with two answers named yes and no (the first the default):
    // wxYES or wxNO; closing it is wxNO.
    virtual int Question(wxWindow *parent, const wxString &text, const wxString &caption, const wxString &yes,
                         const wxString &no);
    // Pops the menu up at pos (in window's client coordinates) and returns
    // the id of the item chosen, or wxID_NONE when it was dismissed.  The
    // item's command is not sent: the caller runs it.
    virtual int PopupMenu(wxWindow *window, wxMenu &menu, const wxPoint &pos);
    // Opens the folder at dir in the desktop's file manager.  False when no
    // file manager could be started for it.
    virtual bool ShowFolder(const wxString &dir);
};

// The files a file dialog chose: the full paths the toolkit gives (a path
// typed into the dialog's location field may lie in another folder than the
// one shown), or, when it gives none, each name in the dialog's folder (a
// name that is a full path as it is).
wxArrayString ChosenPaths(const wxArrayString &full, const wxString &dir, const wxArrayString &names);

// The text of the question about a file that exists already.
wxString ExistingText(const wxString &path);

// Sizes a single choice dialog so that its list shows every choice whole,
// as far as the screen allows.
void FitChoices(wxDialog &dlg);

// The prompts in force: the real dialogs unless a test installed others.
Prompts &GetPrompts();
// Install p (not owned) or, with nullptr, the real dialogs again.
void SetPrompts(Prompts *p);

// Shorthands.
inline int AskMessage(const wxString &text, const wxString &caption, long style = wxOK | wxCENTRE,
                      wxWindow *parent = nullptr) {
    return GetPrompts().Message(text, caption, style, parent);
}

#endif
