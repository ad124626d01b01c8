/*
 * Shows a progress dialog for main-thread work only after the work outlasts a delay, and limits
 * how often it updates. Item and Report both go through Show, which scales the value to a fixed
 * range and creates the dialog when it is first needed. After a cancel, every later call returns
 * false. Pause drops the dialog, so the next update builds a new one.
 */
#include "progress.h"

#include <wx/progdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The dialog's range: reports are scaled to it.
constexpr int kRange = 1000;
// Reports closer together than this to the last update are only counted.
constexpr long kUpdateMs = 50;

// A function-local static, so the watcher set by SetWatcher is shared by every WorkProgress.
std::function<void(wxGenericProgressDialog *)> &Watcher() {
    static std::function<void(wxGenericProgressDialog *)> watcher;
    return watcher;
}

long DelayMs() {
    const char *text = std::getenv("PLOVIK_PROGRESS_DELAY_MS");
    if (!text || !*text)
        return 500;
    char *end = nullptr;
    const long ms = std::strtol(text, &end, 10);
    // Trailing text or a negative number falls back to the 500 ms default.
    return *end == '\0' && ms >= 0 ? ms : 500;
}

}  // namespace

WorkProgress::WorkProgress(wxWindow *parent, const wxString &title, uint64_t total)
    : m_parent(parent), m_title(title), m_total(total), m_delay(DelayMs()) {}

WorkProgress::~WorkProgress() {
    if (m_dialog)
        m_dialog->Hide();
}

void WorkProgress::Pause() {
    if (m_dialog)
        m_dialog->Hide();
    m_dialog.reset();
}

void WorkProgress::SetWatcher(std::function<void(wxGenericProgressDialog *)> watcher) {
    Watcher() = std::move(watcher);
}

bool WorkProgress::Item(const wxString &text, uint64_t base) {
    m_item = text;
    m_itemText = nullptr;
    m_base = base;
    return Show(base, m_total);
}

bool WorkProgress::Item(std::function<wxString()> text, uint64_t base) {
    m_itemText = std::move(text);
    m_base = base;
    return Show(base, m_total);
}

bool WorkProgress::Report(uint64_t done, uint64_t total) {
    // Without a total of the whole work, the item's own counts.
    return m_total > 0 ? Show(m_base + done, m_total) : Show(done, total);
}

bool WorkProgress::Show(uint64_t value, uint64_t range) {
    if (m_cancelled)
        return false;
    const long now = m_clock.Time();
    // No dialog appears until the delay has passed since construction.
    if (!m_dialog && now < m_delay)
        return true;
    // Items and counts show with the next update.
    if (now - m_shownAt < kUpdateMs)
        return true;
    m_shownAt = now;
    if (m_itemText) {
        m_item = m_itemText();
        m_itemText = nullptr;
    }
    // Example: value 3 of range 4 gives 3*1000/4 = 750; a value past the range is clamped, and a
    // zero range shows 0.
    const int position = range > 0 ? static_cast<int>(std::min(value, range) * kRange / range) : 0;
    if (!m_dialog) {
        m_dialog = std::make_unique<wxGenericProgressDialog>(
            m_title, m_item.empty() ? wxString(" ") : m_item, kRange, m_parent,
            wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME | wxPD_REMAINING_TIME);
    }
    if (Watcher())
        Watcher()(m_dialog.get());
    // Capped one short of kRange so the dialog never reaches its maximum; a false result means
    // Cancel was pressed.
    if (!m_dialog->Update(std::min(position, kRange - 1), m_item))
        m_cancelled = true;
    return !m_cancelled;
}
