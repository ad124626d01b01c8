// Long work on the main thread, made visible and cancellable: when the work
// has gone on for a moment (PLOVIK_PROGRESS_DELAY_MS, default 500 ms) a
// progress dialog appears with the work's title, the item at hand and a
// Cancel button.  Its updates let the windows repaint.  The work reports how
// far it has come in units of its own (bytes); every report answers whether
// to go on.
#ifndef PLOVIK_PROGRESS_H
#define PLOVIK_PROGRESS_H

#include <wx/stopwatch.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>

class wxGenericProgressDialog;
class wxWindow;

class WorkProgress {
public:
    // total: units of the whole work; 0 when only each item knows its own.
    WorkProgress(wxWindow *parent, const wxString &title, uint64_t total = 0);
    ~WorkProgress();
    WorkProgress(const WorkProgress &) = delete;
    WorkProgress &operator=(const WorkProgress &) = delete;

    // The item now at hand, shown under the title; its units start at base
    // of the total.  False when the user cancelled.
    bool Item(const wxString &text, uint64_t base = 0);
    // The same with the text made only when the dialog shows it, for work
    // of many small items (a text for each would cost more than the item).
    bool Item(std::function<wxString()> text, uint64_t base);
    // done of the current item's total units.  False when the user
    // cancelled.
    bool Report(uint64_t done, uint64_t total);
    bool Cancelled() const { return m_cancelled; }
    // Takes the dialog away, so that a question or a failure can be shown;
    // the next update shows it again.
    void Pause();
    // The dialog, once shown.
    wxGenericProgressDialog *Dialog() const { return m_dialog.get(); }

    // Called with every dialog shown or updated (tests press its buttons).
    static void SetWatcher(std::function<void(wxGenericProgressDialog *)> watcher);

private:
    // value of range units are through.
    bool Show(uint64_t value, uint64_t range);

    wxWindow *m_parent;
    wxString m_title, m_item;
    std::function<wxString()> m_itemText;  // makes m_item when it shows
    uint64_t m_total, m_base = 0;
    std::unique_ptr<wxGenericProgressDialog> m_dialog;
    wxStopWatch m_clock;
    long m_shownAt = -1000;
    long m_delay;
    bool m_cancelled = false;
};

#endif
