/*
 * Builds the Compare With window from a comparison already made. Each pair the session matched
 * becomes one list line, or none when the two records agree, and m_shown remembers which pair each
 * visible line stands for. The window owns the second archive's session for as long as it lives,
 * so the frame can read that side when a line is chosen. Selecting or double-clicking a line hands
 * the pair to MyFrame::ShowDifference.
 */
#include "compare_view.h"

#include "frame.h"
#include "texts.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

using plovik::FromLatin1;

CompareView::CompareView(MyFrame *frame, const std::string &pathA, const wxString &nameA, const wxString &nameB,
                         std::unique_ptr<plovik::ArchiveSession> other, std::vector<plovik::SubfilePair> pairs)
    : wxDialog(frame, wxID_ANY, wxString::Format(_("Compare %s with %s"), nameA, nameB), wxDefaultPosition,
               wxSize(560, 420), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_frame(frame), m_pathA(pathA), m_nameA(nameA), m_nameB(nameB), m_other(std::move(other)),
      m_pairs(std::move(pairs)) {
    auto *sizer = new wxBoxSizer(wxVERTICAL);
    m_summary = new wxStaticText(this, wxID_ANY, wxString());
    sizer->Add(m_summary, 0, wxEXPAND | wxALL, 6);
    m_lines = new wxListBox(this, wxID_ANY);
    m_lines->SetFont(wxFontInfo(GetFont().GetPointSize()).Family(wxFONTFAMILY_TELETYPE));
    sizer->Add(m_lines, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);
    auto *buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_CLOSE, _("Close")));
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 6);
    SetSizer(sizer);
    SetEscapeId(wxID_CLOSE);

    // Pairs whose line is empty are the same on both sides and are not listed; e.g. pairs [same,
    // only in A, same, changed] give two lines, and m_shown becomes {1, 3}.
    for (size_t i = 0; i < m_pairs.size(); ++i) {
        const wxString line = PairLine(m_pairs[i]);
        if (line.empty())
            continue;
        m_lines->Append(line);
        m_shown.push_back(i);
    }
    // Every pair not listed counts as the same, so four pairs with two lines read "2 differences,
    // 2 subfiles the same".
    const size_t same = m_pairs.size() - m_shown.size();
    m_summary->SetLabelText(
        m_shown.empty()
            ? wxString(_("The two archives hold the same subfiles."))
            : wxString::Format(wxPLURAL("%zu difference", "%zu differences", m_shown.size()), m_shown.size()) + ", " +
                  wxString::Format(wxPLURAL("%zu subfile the same", "%zu subfiles the same", same), same) + ". " +
                  _("Choose a changed text subfile to see what changed in the preview."));

    // Destroy, not Hide: closing ends the window and, with it, the second archive's session it
    // holds.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { Destroy(); }, wxID_CLOSE);
    m_lines->Bind(wxEVT_LISTBOX, [this](wxCommandEvent &event) { Choose(event.GetSelection()); });
    m_lines->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent &event) { Choose(event.GetSelection()); });
}

wxString CompareView::GetSummary() const { return m_summary->GetLabelText(); }

wxString CompareView::PairName(const plovik::SubfilePair &pair) {
    // Only the side a subfile exists on has a record; a pair present in both takes the shown
    // archive's name.
    const subfile *rec = pair.a ? pair.a : pair.b;
    wxString name = FromLatin1(rec->fn) + "." + FromLatin1(rec->ft) + "." + FromLatin1(rec->fm);
    // Copies of one name are told apart by their occurrence, e.g. "PROFILE.EXEC.A#2".
    if (pair.repeated)
        name += wxString::Format("#%u", pair.occurrence);
    return name;
}

wxString CompareView::PairLine(const plovik::SubfilePair &pair) {
    if (!pair.b)
        return "- " + PairName(pair);
    if (!pair.a)
        return "+ " + PairName(pair);
    if (!pair.differences)
        return wxString();
    // The kinds of difference are tested in this order, so a pair differing in date and content
    // reads "content, date".
    const std::pair<unsigned, wxString> words[] = {{plovik::kDiffContent, _("content")},
                                                   {plovik::kDiffDate, _("date")},
                                                   {plovik::kDiffRecfm, _("record format")},
                                                   {plovik::kDiffLrecl, _("record length")},
                                                   {plovik::kDiffMethod, _("method")}};
    wxString what;
    for (const auto &w : words)
        if (pair.differences & w.first)
            what += (what.empty() ? "" : ", ") + w.second;
    return "M " + PairName(pair) + ": " + what;
}

void CompareView::Choose(int line) {
    // The listbox index is checked against the visible lines, then mapped through m_shown to the
    // pair it stands for.
    if (line < 0 || static_cast<size_t>(line) >= m_shown.size())
        return;
    m_frame->ShowDifference(*this, m_pairs[m_shown[static_cast<size_t>(line)]]);
}
