/*
 * When the viewer ends, passes the temporary file to its owner or removes it directly, then
 * deletes itself.
 */
#include "process.h"

#include "viewer.h"

#include <wx/filefn.h>

MyProcess::MyProcess(const wxString &path, ViewedFiles *owner)
    : wxProcess(nullptr, wxID_ANY), m_path(path), m_owner(owner) {}

MyProcess::~MyProcess() = default;

void MyProcess::OnTerminate(int, int) {
    if (m_owner)
        m_owner->Ended(this, m_path);
    else if (wxFileExists(m_path))
        wxRemoveFile(m_path);
    delete this;
}
