/*
 * Searches every subfile of the shown archive on a worker thread and lists each matching line,
 * with its matches in bold. Start stops any search under way, increments m_generation, compiles
 * the pattern and launches the worker. The worker opens its own session on the archive file and
 * posts batches of lines, progress and a final state back through CallAfter. Progress, Add and
 * Finished drop any post whose generation is not the current one, so lines of a replaced search
 * never mix in. Stop and Finished join the thread.
 */
#include "find_contents.h"

#include "frame.h"
#include "search.h"
#include "texts.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dataview.h>
#include <wx/gauge.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>
#include <memory>

namespace {

// How often the worker posts its progress and the lines found.
constexpr auto kPostEvery = std::chrono::milliseconds(100);

// Host text as the window shows it: tabs as blanks, other control
// characters as '.'.
wxString Shown(const std::string &bytes, size_t from, size_t to, bool utf8) {
    const char *p = bytes.data() + from;
    const size_t n = to - from;
    wxString raw = utf8 ? wxString::FromUTF8(p, n) : wxString(p, wxConvISO8859_1, n);
    if (raw.empty() && n > 0)  // not valid UTF-8 after all
        raw = wxString(p, wxConvISO8859_1, n);
    wxString text;
    text.reserve(raw.length());
    // Example: the bytes "A\tB\x01" are shown as "A B.".
    for (wxUniChar c : raw)
        text += c == '\t' ? wxUniChar(' ') : c < 0x20 || c == 0x7F ? wxUniChar('.') : c;
    return text;
}

// Text safe inside markup.
wxString Escaped(const wxString &text) {
    // Only &, < and > are replaced before text goes into the Text column, whose renderer has
    // markup enabled.
    wxString out;
    out.reserve(text.length());
    for (wxUniChar c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// The line with each match in bold.
wxString Marked(const FindContents::Found &f, bool utf8) {
    wxString out;
    size_t at = 0;
    for (const auto &s : f.spans) {
        // Spans are taken in order; one that is empty, starts before the previous one ended, or
        // runs past the text is skipped.
        if (s.second <= s.first || s.first < at || s.second > f.text.size())
            continue;  // an empty match marks nothing
        // Example: text "abcabc" with spans (0,3) and (3,6) gives "<b>abc</b><b>abc</b>"; the
        // empty gap between them adds nothing.
        out += Escaped(Shown(f.text, at, s.first, utf8));
        out += "<b>" + Escaped(Shown(f.text, s.first, s.second, utf8)) + "</b>";
        at = s.second;
    }
    return out + Escaped(Shown(f.text, at, f.text.size(), utf8));
}

}  // namespace

FindContents::FindContents(MyFrame *frame)
    : wxDialog(frame, wxID_ANY, _("Find in Contents"), wxDefaultPosition, wxSize(720, 480),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_frame(frame) {
    auto *sizer = new wxBoxSizer(wxVERTICAL);

    auto *row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, _("Fi&nd:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_query = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    m_query->SetToolTip(_("The text to look for in every subfile of the archive"));
    row->Add(m_query, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_find = new wxButton(this, wxID_FIND, _("&Find"));
    row->Add(m_find, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(row, 0, wxEXPAND | wxALL, 6);

    auto *options = new wxBoxSizer(wxHORIZONTAL);
    m_case = new wxCheckBox(this, wxID_ANY, _("Match &case"));
    m_word = new wxCheckBox(this, wxID_ANY, _("&Whole word"));
    m_regex = new wxCheckBox(this, wxID_ANY, _("&Regular expression"));
    m_regex->SetToolTip(_("Perl-compatible regular expression (PCRE2)"));
    options->Add(m_case, 0, wxRIGHT, 12);
    options->Add(m_word, 0, wxRIGHT, 12);
    options->Add(m_regex);
    sizer->Add(options, 0, wxLEFT | wxRIGHT, 6);

    auto *progress = new wxBoxSizer(wxHORIZONTAL);
    m_gauge = new wxGauge(this, wxID_ANY, 1000, wxDefaultPosition, wxSize(160, -1));
    progress->Add(m_gauge, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    m_state = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_END);
    progress->Add(m_state, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    m_stop = new wxButton(this, wxID_STOP, _("Cancel"));
    m_stop->Disable();
    progress->Add(m_stop, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(progress, 0, wxEXPAND | wxALL, 6);

    m_results = new wxDataViewListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_SINGLE | wxDV_ROW_LINES);
    m_results->AppendTextColumn(_("Subfile"), wxDATAVIEW_CELL_INERT, 150);
    m_results->AppendTextColumn(_("Line"), wxDATAVIEW_CELL_INERT, 60, wxALIGN_RIGHT);
    auto *text = new wxDataViewTextRenderer("string", wxDATAVIEW_CELL_INERT);
    text->EnableMarkup();
    // The Text column is model column 2 and renders markup, so Marked can bold the matches.
    m_results->AppendColumn(new wxDataViewColumn(_("Text"), text, 2, 480, wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE));
    sizer->Add(m_results, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);

    auto *buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_CLOSE, _("Close")));
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 6);
    SetSizer(sizer);
    SetEscapeId(wxID_CLOSE);

    m_query->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent &) { Start(); });
    m_find->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { Start(); });
    m_stop->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { Cancel(); });
    // Close, Escape and the close box only hide the window, keeping its list; the destructor stops
    // any search.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { Hide(); }, wxID_CLOSE);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent &) { Hide(); });
    m_results->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &FindContents::OnSelected, this);
    m_results->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &FindContents::OnSelected, this);
    m_find->SetDefault();
}

// The worker holds this pointer, so it is cancelled and joined before the window goes.
FindContents::~FindContents() { Stop(); }

wxString FindContents::GetState() const { return m_state->GetLabelText(); }

void FindContents::SetState(const wxString &text) {
    m_state->SetLabelText(text);
    m_state->SetToolTip(text);
}

void FindContents::Stop() {
    // The flag is set even when nothing runs; join then waits for a worker to return.
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
    m_running = false;
}

void FindContents::Cancel() {
    // Cancel does not join: the worker sees the flag, ends its loop and posts Finished, which
    // re-enables Find.
    if (m_running)
        m_cancel = true;
}

void FindContents::Start() {
    // Incrementing the generation after the join makes posts of the earlier search that were not
    // yet delivered be dropped.
    Stop();
    ++m_generation;
    m_found.clear();
    m_results->DeleteAllItems();
    m_gauge->SetValue(0);

    const wxString query = m_query->GetValue();
    if (query.empty()) {
        SetState(_("Type what to look for."));
        return;
    }
    plovik::OpenOptions open;
    wxString why;
    // SearchTarget fills m_path and the open options, or puts into why the reason the archive
    // cannot be searched.
    if (!m_frame->SearchTarget(m_path, open, why)) {
        SetState(why);
        return;
    }
    m_utf8 = open.encoding == VMA_HOST_UTF8;
    plovik::SearchOptions options;
    // The pattern is given in the archive's host encoding (UTF-8 or ISO-8859-1 bytes), so its
    // matches line up with the decoded lines' bytes.
    options.pattern = m_utf8 ? std::string(query.utf8_str()) : std::string(query.mb_str(wxConvISO8859_1));
    // Without Regular expression the query is a fixed string; with Match case off, case is
    // ignored.
    options.fixed = !m_regex->GetValue();
    options.ignore_case = !m_case->GetValue();
    options.whole_word = m_word->GetValue();
    options.utf8 = m_utf8;
    std::string error;
    size_t offset = 0;
    std::shared_ptr<const plovik::SearchPattern> pattern = plovik::SearchPattern::Compile(options, error, offset);
    if (!pattern) {
        SetState(wxString::Format(_("Not a regular expression: %s at offset %zu"), wxString::FromUTF8(error), offset));
        return;
    }

    SetState(_("Reading the archive..."));
    m_cancel = false;
    m_running = true;
    m_stop->Enable();
    m_find->Disable();
    // The worker gets copies of the generation, options, pattern and path, so a later Start cannot
    // change a search under way.
    const unsigned generation = m_generation;
    const bool all_text = open.mode == VMA_MODE_TEXT;
    // The worker: a session of its own on the archive file, never the
    // toolkit; what it learns reaches this window through CallAfter.
    m_worker = std::thread([this, generation, all_text, open, pattern, path = m_path]() mutable {
        // Returning false once Cancel or Stop has set the flag lets the session's read end early.
        open.progress = [this](uint64_t, uint64_t) { return !m_cancel; };
        plovik::ArchiveSession session;
        plovik::Failure f = session.Open(path, open);
        std::vector<subfile *> records;
        if (!f)
            f = session.Records(records);
        if (f) {
            // A failure seen after cancelling is reported as a cancellation, whatever code the
            // session gave.
            const int code = m_cancel ? VMA_ECANCEL : f.code;
            CallAfter([this, generation, code] {
                Finished(generation, code == VMA_ECANCEL
                                         ? wxString(_("Search cancelled."))
                                         : plovik::FailureText(_("The archive cannot be read - rc: %d, %s"), code));
            });
            return;
        }
        plovik::LineMatcher matcher(pattern);
        plovik::SubfileSearch how;
        how.all_text = all_text;
        std::vector<Found> batch;
        size_t lines = 0, subfiles = 0, failed = 0;
        bool limited = false;
        auto posted = std::chrono::steady_clock::now();
        // Posts happen at most once every kPostEvery unless now is set; lines found 30 ms after
        // the last post wait in batch.
        auto post = [&](size_t done, bool now) {
            const auto t = std::chrono::steady_clock::now();
            if (!now && t - posted < kPostEvery)
                return;
            posted = t;
            // The batch is moved into the posted call, and clearing it leaves it ready for the
            // next lines.
            if (!batch.empty())
                CallAfter(
                    [this, generation, lines = std::move(batch)]() mutable { Add(generation, std::move(lines)); });
            batch.clear();
            CallAfter([this, generation, done, total = records.size()] { Progress(generation, done, total); });
        };
        for (size_t i = 0; i < records.size() && !m_cancel && !limited; ++i) {
            subfile *rec = records[i];
            const wxString name =
                plovik::FromLatin1(rec->fn) + " " + plovik::FromLatin1(rec->ft) + " " + plovik::FromLatin1(rec->fm);
            // Each subfile may add only what is left of the limit: with 9,990 lines counted, the
            // next one gets at most 10.
            how.max_lines = kMaxLines - lines;
            plovik::SubfileFound result;
            const plovik::Failure sf = plovik::SearchSubfile(
                session, rec, matcher, how,
                [&](const plovik::FoundLine &line) {
                    if (m_cancel)
                        return false;
                    // The raw host bytes and spans are kept; decoding them for display waits for
                    // the GUI thread (Add and Marked).
                    batch.push_back({i, name, line.line, line.text, line.spans});
                    post(i, false);
                    return true;
                },
                result);
            if (result.binary && result.lines)
                batch.push_back({i, name, 0, std::string(), {}});
            if (result.lines) {
                ++subfiles;
                lines += result.binary ? 1 : result.lines;
            }
            if (lines >= kMaxLines)
                limited = true;
            // A subfile that fails to decode is counted, unless the failure was a cancellation.
            if (sf && sf.code != VMA_ECANCEL)
                ++failed;
            post(i + 1, false);
        }
        // The forced final post delivers the last batch and full progress before the summary.
        post(records.size(), true);
        const bool cancelled = m_cancel;
        // Cancellation wins over the limit, and the limit over "Nothing found"; the count of
        // undecodable subfiles is added after any of them.
        CallAfter([this, generation, cancelled, limited, lines, subfiles, failed] {
            wxString state;
            if (cancelled)
                state = wxString::Format(_("Search cancelled: %zu lines found so far."), lines);
            else if (limited)
                state = wxString::Format(_("The first %zu lines found are listed."), lines);
            else if (lines == 0)
                state = _("Nothing found.");
            else
                state = wxString::Format(wxPLURAL("%zu line found", "%zu lines found", lines), lines) + " " +
                        wxString::Format(wxPLURAL("in %zu subfile.", "in %zu subfiles.", subfiles), subfiles);
            if (failed)
                state += " " + wxString::Format(wxPLURAL("%zu subfile cannot be decoded.",
                                                         "%zu subfiles cannot be decoded.", failed),
                                                failed);
            Finished(generation, state);
        });
    });
}

void FindContents::Progress(unsigned generation, size_t done, size_t total) {
    // A post from an earlier search, or one arriving after Finished, leaves the gauge alone.
    if (generation != m_generation || !m_running)
        return;
    // The gauge's range is 1000: 3 of 8 subfiles done sets it to 375; with no subfiles it stays at
    // 0.
    m_gauge->SetValue(total ? static_cast<int>(done * 1000 / total) : 0);
    SetState(wxString::Format(_("Searching: %zu of %zu subfiles, %zu lines found"), done, total, m_found.size()));
}

void FindContents::Add(unsigned generation, std::vector<Found> lines) {
    // Rows and m_found are appended together in the same order, so a row number is also an index
    // into m_found.
    if (generation != m_generation)
        return;
    for (Found &f : lines) {
        wxVector<wxVariant> values;
        values.push_back(f.name);
        values.push_back(f.line ? wxString::Format("%llu", static_cast<unsigned long long>(f.line)) : wxString());
        values.push_back(f.line ? Marked(f, m_utf8) : Escaped(_("Binary subfile matches")));
        m_results->AppendItem(values);
        m_found.push_back(std::move(f));
    }
}

void FindContents::Finished(unsigned generation, wxString state) {
    if (generation != m_generation)
        return;
    // The worker has already posted its last call, so join only waits for it to return.
    if (m_worker.joinable())
        m_worker.join();
    m_running = false;
    m_gauge->SetValue(m_gauge->GetRange());
    m_stop->Disable();
    m_find->Enable();
    SetState(state);
}

void FindContents::OnSelected(wxDataViewEvent &) {
    const int row = m_results->GetSelectedRow();
    if (row != wxNOT_FOUND)
        Choose(row);
}

void FindContents::Choose(int row) {
    // ShowFound returns empty text when it showed the line; otherwise it returns the reason, which
    // goes into the state line.
    if (row < 0 || static_cast<size_t>(row) >= m_found.size())
        return;
    const wxString why = m_frame->ShowFound(m_path, m_found[static_cast<size_t>(row)]);
    if (!why.empty())
        SetState(why);
}
