// Temporary copies of subfiles shown in external viewers, from the moment a
// view starts until its file is removed: a while after the viewer has ended
// (openers such as xdg-open often return before the program they start has
// read the file), and at the latest when the window closes.  Each copy has
// a private folder of its own (mode 0700 in the temporary folder; on Windows
// the user's temporary folder is private already), so that
// it can carry the subfile's name.  The folders of files dragged out of the
// window are kept here too, until the window closes.
//
// MyProcess is one viewer started on such a file.  When it ends it hands
// the file back to the viewed files, or removes it at once when they are
// already gone; the object deletes itself then.
#ifndef PLOVIK_VIEWER_H
#define PLOVIK_VIEWER_H

#include <wx/event.h>
#include <wx/longlong.h>
#include <wx/process.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <functional>
#include <set>
#include <vector>

class ViewedFiles;

class MyProcess : public wxProcess {
public:
    MyProcess(const wxString &path, ViewedFiles *owner = nullptr, const wxString &command = wxString());
    ~MyProcess() override;

    const wxString &GetPath() const { return m_path; }
    // The viewed files are going away: the file is their business no longer.
    void Forget() { m_owner = nullptr; }

    void OnTerminate(int pid, int status) override;

private:
    wxString m_path;
    ViewedFiles *m_owner;
    wxString m_command;
};

class ViewedFiles : public wxEvtHandler {
public:
    ViewedFiles();
    ~ViewedFiles() override;

    // The path of a file called name in a new private folder (the file is
    // not made); "" when no folder could be made.
    wxString NewFile(const wxString &name);
    // A new private folder, removed with everything in it by RemoveAll; ""
    // when none could be made.
    wxString NewFolder();
    // Starts command, which views the file at path, without waiting.  False
    // when it could not be started; the file is gone then.
    bool Start(const wxString &command, const wxString &path);
    // Opens the file with the application the desktop has for its kind,
    // without waiting; the file stays until RemoveAll, since nothing tells
    // when that application is done with it.  False when the desktop could
    // not open it; the file is gone then.
    bool OpenWithDesktop(const wxString &path);
    // Removes a file (and its folder) that no viewer will read.
    void Discard(const wxString &path);
    // A viewer has ended: its file goes after the grace period.
    void Ended(MyProcess *process, const wxString &path);
    // Removes every file now; viewers still running keep running.
    void RemoveAll();
    // Called when a viewer ends with an exit status other than 0 (one that
    // could not run its program, or found nothing to show the file with).
    void OnFailure(std::function<void(const wxString &command, int status)> failed) {
        m_failed = std::move(failed);
    }
    void Failed(const wxString &command, int status) {
        if (m_failed)
            m_failed(command, status);
    }

    // How long a file stays after its viewer ended (30 seconds).
    void SetGrace(int milliseconds) { m_graceMs = milliseconds; }
    // The files not yet removed.
    const std::set<wxString> &Files() const { return m_files; }

private:
    void OnTimer(wxTimerEvent &event);

    struct PendingRemoval {
        wxString path;
        wxLongLong due;
    };
    std::set<MyProcess *> m_processes;
    std::set<wxString> m_files;
    std::set<wxString> m_folders;
    std::vector<PendingRemoval> m_pending;
    wxTimer m_timer;
    int m_graceMs = 30000;
    std::function<void(const wxString &, int)> m_failed;
};

#endif
