#include "process.h"

#include "frame.h"

#include <wx/filefn.h>

MyProcess::MyProcess(const wxString &path, MyFrame *frame) : wxProcess(nullptr, wxID_ANY), m_path(path), m_frame(frame) {}

MyProcess::~MyProcess() = default;

void MyProcess::OnTerminate(int, int) {
    if (m_frame)
        m_frame->ViewerEnded(this, m_path);
    else if (wxFileExists(m_path))
        wxRemoveFile(m_path);
    delete this;
}
