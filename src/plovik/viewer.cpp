#include "viewer.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <algorithm>

namespace {

void RemoveFile(const wxString &path) {
    if (wxFileExists(path))
        wxRemoveFile(path);
}

}  // namespace

MyProcess::MyProcess(const wxString &path, ViewedFiles *owner)
    : wxProcess(nullptr, wxID_ANY), m_path(path), m_owner(owner) {}

MyProcess::~MyProcess() = default;

void MyProcess::OnTerminate(int, int) {
    if (m_owner)
        m_owner->Ended(this, m_path);
    else
        RemoveFile(m_path);
    delete this;
}

ViewedFiles::ViewedFiles() : m_timer(this) { Bind(wxEVT_TIMER, &ViewedFiles::OnTimer, this, m_timer.GetId()); }

ViewedFiles::~ViewedFiles() { RemoveAll(); }

wxString ViewedFiles::NewFile() {
    const wxString path = wxFileName::CreateTempFileName("VMA");
    if (!path.empty())
        m_files.insert(path);
    return path;
}

bool ViewedFiles::Start(const wxString &command, const wxString &path) {
    auto *process = new MyProcess(path, this);
    if (wxExecute(command, wxEXEC_ASYNC, process) == 0) {
        delete process;
        Discard(path);
        return false;
    }
    m_processes.insert(process);
    return true;
}

void ViewedFiles::Discard(const wxString &path) {
    RemoveFile(path);
    m_files.erase(path);
}

void ViewedFiles::Ended(MyProcess *process, const wxString &path) {
    m_processes.erase(process);
    if (m_graceMs <= 0) {
        Discard(path);
        return;
    }
    m_pending.push_back({path, wxGetLocalTimeMillis() + m_graceMs});
    if (!m_timer.IsRunning())
        m_timer.StartOnce(m_graceMs);
}

void ViewedFiles::OnTimer(wxTimerEvent &) {
    const wxLongLong now = wxGetLocalTimeMillis();
    wxLongLong next = -1;
    std::vector<PendingRemoval> waiting;
    for (const auto &p : m_pending) {
        if (p.due <= now) {
            Discard(p.path);
        } else {
            waiting.push_back(p);
            if (next < 0 || p.due - now < next)
                next = p.due - now;
        }
    }
    m_pending.swap(waiting);
    if (next >= 0)
        m_timer.StartOnce(static_cast<int>(std::max<wxLongLong>(next, 1).GetValue()));
}

void ViewedFiles::RemoveAll() {
    m_timer.Stop();
    // A viewer that ends later removes nothing more: its file goes now.
    for (MyProcess *p : m_processes)
        p->Forget();
    m_processes.clear();
    for (const auto &path : m_files)
        RemoveFile(path);
    m_files.clear();
    m_pending.clear();
}
