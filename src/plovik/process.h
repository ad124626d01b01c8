// A viewer started on a temporary copy of a subfile.  When the viewer ends
// the temporary file goes: the frame removes it after a grace period (an
// opener may return before the program it started has read the file), or
// at once when the frame is already gone.  The object deletes itself then.
#ifndef PLOVIK_PROCESS_H
#define PLOVIK_PROCESS_H

#include <wx/process.h>
#include <wx/string.h>

class MyFrame;

class MyProcess : public wxProcess {
public:
    MyProcess(const wxString &path, MyFrame *frame = nullptr);
    ~MyProcess() override;

    const wxString &GetPath() const { return m_path; }
    // The frame is closing: the file is its business no longer.
    void Forget() { m_frame = nullptr; }

    void OnTerminate(int pid, int status) override;

private:
    wxString m_path;
    MyFrame *m_frame;
};

#endif
