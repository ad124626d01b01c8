// A viewer started on a temporary copy of a subfile.  When the viewer ends
// the temporary file goes: the viewed files remove it after their grace
// period, or it goes at once when they are already gone.  The object deletes
// itself then.
#ifndef PLOVIK_PROCESS_H
#define PLOVIK_PROCESS_H

#include <wx/process.h>
#include <wx/string.h>

class ViewedFiles;

class MyProcess : public wxProcess {
public:
    MyProcess(const wxString &path, ViewedFiles *owner = nullptr);
    ~MyProcess() override;

    const wxString &GetPath() const { return m_path; }
    // The viewed files are going away: the file is their business no longer.
    void Forget() { m_owner = nullptr; }

    void OnTerminate(int pid, int status) override;

private:
    wxString m_path;
    ViewedFiles *m_owner;
};

#endif
