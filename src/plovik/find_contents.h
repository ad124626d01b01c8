// Find in Contents: a window beside the main one that searches the decoded
// text of every subfile of the shown archive (the session's search, as
// plovik-cli grep does) and lists the lines found: subfile, line number and
// the line with the match marked.  The search runs on a worker thread of
// its own, which opens the archive file in a session of its own and never
// touches the toolkit: it posts its progress and what it found to this
// window, which shows them.  Choosing a line found shows it in the main
// window (MyFrame::ShowFound).
#ifndef PLOVIK_FIND_CONTENTS_H
#define PLOVIK_FIND_CONTENTS_H

#include "session.h"

#include <wx/dialog.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class MyFrame;
class wxButton;
class wxCheckBox;
class wxDataViewEvent;
class wxDataViewListCtrl;
class wxGauge;
class wxStaticText;
class wxTextCtrl;

class FindContents : public wxDialog {
public:
    // A line found: the subfile (its place in archive order and its name as
    // "FN FT FM"), the line (from 1; 0 for a binary subfile, whose lines are
    // not shown) and its text in host text with where the pattern matched.
    struct Found {
        size_t index = 0;
        wxString name;
        uint64_t line = 0;
        std::string text;
        std::vector<std::pair<size_t, size_t>> spans;
    };

    explicit FindContents(MyFrame *frame);
    ~FindContents() override;

    // Searches the shown archive for what the field and the options say,
    // stopping a search under way first.
    void Start();
    // Stops the search under way; what was found stays listed.
    void Cancel();
    bool IsRunning() const { return m_running; }
    // Shows the found line of the list's row in the main window.
    void Choose(int row);

    wxTextCtrl *GetQuery() const { return m_query; }
    wxCheckBox *GetCase() const { return m_case; }
    wxCheckBox *GetWord() const { return m_word; }
    wxCheckBox *GetRegex() const { return m_regex; }
    wxDataViewListCtrl *GetResults() const { return m_results; }
    wxButton *GetStop() const { return m_stop; }
    // The line under the options: what the search is doing or came to.
    wxString GetState() const;
    const std::vector<Found> &Lines() const { return m_found; }

    // The most lines a search lists; it stops there.
    static constexpr size_t kMaxLines = 10000;

private:
    // What the worker posts (on the GUI thread).
    void Progress(unsigned generation, size_t done, size_t total);
    void Add(unsigned generation, std::vector<Found> lines);
    void Finished(unsigned generation, wxString state);
    void Stop();  // cancels and joins the worker
    void SetState(const wxString &text);
    void OnSelected(wxDataViewEvent &event);

    MyFrame *m_frame;
    wxTextCtrl *m_query;
    wxCheckBox *m_case, *m_word, *m_regex;
    wxButton *m_find, *m_stop;
    wxGauge *m_gauge;
    wxStaticText *m_state;
    wxDataViewListCtrl *m_results;

    std::vector<Found> m_found;
    std::string m_path;  // the archive file searched
    bool m_utf8 = true;  // whether its text is UTF-8
    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
    bool m_running = false;
    unsigned m_generation = 0;  // posts of an earlier search are dropped
};

#endif
