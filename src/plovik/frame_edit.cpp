// The main window's editing commands: adding and deleting subfiles, the
// Properties dialog and the Settings dialog.
#include "frame.h"

void MyFrame::OnAdd(wxCommandEvent &) {}

void MyFrame::OnDelete(wxCommandEvent &) {}

void MyFrame::OnProperties(wxCommandEvent &) {}

void MyFrame::OnSettings(wxCommandEvent &) {}
