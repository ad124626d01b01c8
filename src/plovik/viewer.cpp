/*
 * Makes a fresh private folder for each temporary copy and records the file, the folder and each
 * started viewer process. When a MyProcess ends, it reports a non-zero status and passes its path
 * to Ended, which schedules the removal after the grace period. A one-shot timer removes whatever
 * is due and rearms itself for the next due time. RemoveAll calls Forget on running processes, so
 * a viewer that ends later removes its own file instead of calling back into a ViewedFiles that
 * may be gone.
 */
#include "viewer.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <stdlib.h>

#include <algorithm>
#include <random>

namespace {

const char kFolderPrefix[] = "plovik-";

// The file and the private folder it was made in.
void RemoveFile(const wxString &path) {
    // The file may never have been written, for example when a view failed before extraction.
    if (wxFileExists(path))
        wxRemoveFile(path);
    const wxFileName folder(wxFileName(path).GetPath());
    // Only a folder carrying the prefix is removed recursively, so a path outside such a folder
    // never takes its parent folder with it.
    if (folder.GetFullName().StartsWith(kFolderPrefix))
        wxFileName::Rmdir(folder.GetFullPath(), wxPATH_RMDIR_RECURSIVE);
}

#ifdef __WXMSW__
// Windows has no mkdtemp: a folder of a random name, made only when no such
// folder exists yet (the user's temporary folder is the user's own).
wxString MakeFolder() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const wxString folder = wxFileName::GetTempDir() + wxFILE_SEP_PATH + kFolderPrefix +
                                wxString::Format("%08x", static_cast<unsigned>(random()));
        if (wxFileName::Mkdir(folder))
            return folder;
        // If Mkdir failed and no folder of that name exists, the failure was not a name collision,
        // so retrying would not help.
        if (!wxFileName::DirExists(folder))
            break;
    }
    return wxString();
}
#else
wxString MakeFolder() {
    // mkdtemp replaces the XXXXXX in place in the buffer and creates the folder with mode 0700.
    wxString pattern = wxFileName::GetTempDir() + "/" + kFolderPrefix + "XXXXXX";
    wxCharBuffer buffer = pattern.fn_str();
    if (!mkdtemp(buffer.data()))
        return wxString();
    return wxString(buffer.data(), *wxConvFileName);
}
#endif

}  // namespace

MyProcess::MyProcess(const wxString &path, ViewedFiles *owner, const wxString &command)
    : wxProcess(nullptr, wxID_ANY), m_path(path), m_owner(owner), m_command(command) {}

MyProcess::~MyProcess() = default;

void MyProcess::OnTerminate(int, int status) {
    // The failure is reported before Ended, while this object and its command are still valid.
    if (m_owner && status != 0)
        m_owner->Failed(m_command, status);
    if (m_owner)
        m_owner->Ended(this, m_path);
    else
        RemoveFile(m_path);
    // This object is not used after this line.
    delete this;
}

ViewedFiles::ViewedFiles() : m_timer(this) { Bind(wxEVT_TIMER, &ViewedFiles::OnTimer, this, m_timer.GetId()); }

ViewedFiles::~ViewedFiles() { RemoveAll(); }

wxString ViewedFiles::NewFile(const wxString &name) {
    const wxString folder = MakeFolder();
    if (folder.empty()) {
        wxLogSysError(_("A temporary folder cannot be made in %s"), wxFileName::GetTempDir());
        return wxString();
    }
    const wxString path = folder + wxFILE_SEP_PATH + name;
    // The path is recorded before the file exists, so RemoveAll removes it even if it is never
    // written.
    m_files.insert(path);
    return path;
}

wxString ViewedFiles::NewFolder() {
    const wxString folder = MakeFolder();
    if (folder.empty())
        wxLogSysError(_("A temporary folder cannot be made in %s"), wxFileName::GetTempDir());
    else
        m_folders.insert(folder);
    return folder;
}

bool ViewedFiles::Start(const wxString &command, const wxString &path) {
    auto *process = new MyProcess(path, this, command);
    // An asynchronous wxExecute returns 0 when the command could not be started. The process was
    // never registered, so it is deleted here.
    if (wxExecute(command, wxEXEC_ASYNC, process) == 0) {
        delete process;
        Discard(path);
        return false;
    }
    m_processes.insert(process);
    return true;
}

bool ViewedFiles::OpenWithDesktop(const wxString &path) {
    if (!wxLaunchDefaultApplication(path)) {
        Discard(path);
        return false;
    }
    return true;
}

void ViewedFiles::Discard(const wxString &path) {
    RemoveFile(path);
    m_files.erase(path);
}

void ViewedFiles::Ended(MyProcess *process, const wxString &path) {
    m_processes.erase(process);
    // A grace period of zero or less removes the file at once.
    if (m_graceMs <= 0) {
        Discard(path);
        return;
    }
    m_pending.push_back({path, wxGetLocalTimeMillis() + m_graceMs});
    // A running timer is left alone, because OnTimer rearms itself for the nearest remaining due
    // time.
    if (!m_timer.IsRunning())
        m_timer.StartOnce(m_graceMs);
}

// For example, with one removal due 5 ms ago and another due in 200 ms, the first file goes now
// and the timer is set for 200 ms.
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
    // Stopping the timer first prevents a sweep from running on sets that are being cleared.
    m_timer.Stop();
    // A viewer that ends later removes nothing more: its file goes now.
    for (MyProcess *p : m_processes)
        p->Forget();
    m_processes.clear();
    for (const auto &path : m_files)
        RemoveFile(path);
    m_files.clear();
    for (const auto &folder : m_folders)
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    m_folders.clear();
    // The pending paths were all in m_files, so their files are already gone.
    m_pending.clear();
}
