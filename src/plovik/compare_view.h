// Compare With: the window that lists how the shown archive and a second
// one differ, as plovik-cli diff says it: "- FN.FT.FM" only in the shown
// one, "+ FN.FT.FM" only in the other, "M FN.FT.FM: content, date" in both
// but different, sorted by name (the session's comparison).  It holds the
// second archive open; choosing a line shows that subfile in the main
// window, and for a text subfile whose content changed its unified
// difference in the preview (MyFrame::ShowDifference).
#ifndef PLOVIK_COMPARE_VIEW_H
#define PLOVIK_COMPARE_VIEW_H

#include "compare.h"
#include "session.h"

#include <wx/dialog.h>

#include <memory>
#include <string>
#include <vector>

class MyFrame;
class wxListBox;
class wxStaticText;

class CompareView : public wxDialog {
public:
    // What comparing the frame's shown archive (its file at pathA, as the
    // window names it nameA) with the archive open in other (named nameB)
    // found; the window keeps other open.
    CompareView(MyFrame *frame, const std::string &pathA, const wxString &nameA, const wxString &nameB,
                std::unique_ptr<plovik::ArchiveSession> other, std::vector<plovik::SubfilePair> pairs);

    // The second archive's session.
    plovik::ArchiveSession &Other() { return *m_other; }
    // The lines shown, and what they say above them.
    wxListBox *GetLines() const { return m_lines; }
    wxString GetSummary() const;
    // Shows the line's subfile (and difference) in the main window.
    void Choose(int line);

    const std::string &PathA() const { return m_pathA; }
    const wxString &NameA() const { return m_nameA; }
    const wxString &NameB() const { return m_nameB; }

    // A pair's name: FN.FT.FM, with #N after a name that repeats.
    static wxString PairName(const plovik::SubfilePair &pair);
    // The line of a pair ("- ", "+ ", "M NAME: what"); empty when the two
    // are the same.
    static wxString PairLine(const plovik::SubfilePair &pair);

private:
    MyFrame *m_frame;
    std::string m_pathA;
    wxString m_nameA, m_nameB;
    std::unique_ptr<plovik::ArchiveSession> m_other;
    std::vector<plovik::SubfilePair> m_pairs;
    std::vector<size_t> m_shown;  // the pair of each line
    wxStaticText *m_summary;
    wxListBox *m_lines;
};

#endif
