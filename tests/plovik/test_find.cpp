// Find in Contents: the lines found listed with the match marked, the
// options, a pattern that is not one, a search cancelled, and a line found
// shown in the main window.
#include "archives.h"
#include "find_contents.h"
#include "gui_test.h"
#include "preview.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dataview.h>
#include <wx/menu.h>
#include <wx/srchctrl.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <string>
#include <vector>

using namespace guitest;
using testsupport::TextSubfile;

namespace {

class FindTest : public GuiTest {
protected:
    static void Menu(MyFrame *frame, int id) {
        wxCommandEvent ev(wxEVT_MENU, id);
        frame->GetEventHandler()->ProcessEvent(ev);
    }
    // Opens Find in Contents on the frame and searches for query with the
    // options; the search is waited for.
    static FindContents *Search(MyFrame *frame, const wxString &query, bool matchCase = false, bool word = false,
                                bool regex = false) {
        Menu(frame, ID_FINDCONTENTS);
        FindContents *find = frame->GetFindContents();
        EXPECT_NE(find, nullptr);
        if (!find)
            return nullptr;
        EXPECT_TRUE(find->IsShown());
        find->GetQuery()->ChangeValue(query);
        find->GetCase()->SetValue(matchCase);
        find->GetWord()->SetValue(word);
        find->GetRegex()->SetValue(regex);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, find->GetQuery()->GetId());
        enter.SetEventObject(find->GetQuery());
        find->GetQuery()->ProcessWindowEvent(enter);
        EXPECT_TRUE(WaitFor([&] { return !find->IsRunning(); }, 10000));
        Pump(50);
        return find;
    }
    // Each row of the results as "SUBFILE|LINE|TEXT".
    static std::vector<wxString> Rows(FindContents *find) {
        std::vector<wxString> rows;
        wxDataViewListCtrl *list = find->GetResults();
        for (int r = 0; r < list->GetItemCount(); ++r)
            rows.push_back(list->GetTextValue(r, 0) + "|" + list->GetTextValue(r, 1) + "|" + list->GetTextValue(r, 2));
        return rows;
    }
};

const std::string kArchive = TextSubfile("PROFILE", "EXEC", {"/* REXX */", "CALL DIAG 8", "say 'diag<8>'"}) +
                             TextSubfile("ALPHA", "LIST", {"FIRST", "diagnose"}) +
                             TextSubfile("EMPTY", "TEXT", {"nothing here"});

TEST_F(FindTest, LinesFoundAreListedWithTheMatchMarked) {
    archive = WriteArchive(tmp->file("find.vmarc"), kArchive);
    MyFrame *frame = MakeFrame({archive});
    ASSERT_TRUE(frame->CanRun(ID_FINDCONTENTS));
    EXPECT_EQ(frame->GetMenuBar()->FindItem(ID_FINDCONTENTS)->GetItemLabel(), "Find in &Contents...\tShift+Ctrl+F");
    // Shift+Ctrl+F opens it, with the focus in its field.
    frame->Raise();
    frame->GetList()->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() != nullptr; }, 2000));
    wxUIActionSimulator sim;
    sim.Char('F', wxMOD_CONTROL | wxMOD_SHIFT);
    ASSERT_TRUE(WaitFor([&] { return frame->GetFindContents() && frame->GetFindContents()->IsShown(); }, 3000));
    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == frame->GetFindContents()->GetQuery(); }, 3000));

    FindContents *find = Search(frame, "diag");
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->GetTitle(), "Find in Contents");
    EXPECT_EQ(Rows(find), (std::vector<wxString>{"PROFILE EXEC A1|2|CALL <b>DIAG</b> 8",
                                                 "PROFILE EXEC A1|3|say '<b>diag</b>&lt;8&gt;'",
                                                 "ALPHA LIST A1|2|<b>diag</b>nose"}));
    EXPECT_EQ(find->GetState(), "3 lines found in 2 subfiles.");
    EXPECT_FALSE(find->GetStop()->IsEnabled());

    // The options, as grep's -i (off by Match case), -w and regular
    // expressions; every match of a line marked.
    const struct {
        const char *query;
        bool matchCase, word, regex;
        std::vector<wxString> rows;
        const char *state;
    } cases[] = {
        {"DIAG", true, false, false, {"PROFILE EXEC A1|2|CALL <b>DIAG</b> 8"}, "1 line found in 1 subfile."},
        {"diag",
         false,
         true,
         false,
         {"PROFILE EXEC A1|2|CALL <b>DIAG</b> 8", "PROFILE EXEC A1|3|say '<b>diag</b>&lt;8&gt;'"},
         "2 lines found in 1 subfile."},
        {"di\\w+ \\d", false, false, true, {"PROFILE EXEC A1|2|CALL <b>DIAG 8</b>"}, "1 line found in 1 subfile."},
        {"di\\w+ \\d", false, false, false, {}, "Nothing found."},
        {"[rs]",
         false,
         false,
         true,
         {"PROFILE EXEC A1|1|/* <b>R</b>EXX */", "PROFILE EXEC A1|3|<b>s</b>ay 'diag&lt;8&gt;'",
          "ALPHA LIST A1|1|FI<b>R</b><b>S</b>T", "ALPHA LIST A1|2|diagno<b>s</b>e",
          "EMPTY TEXT A1|1|nothing he<b>r</b>e"},
         "5 lines found in 3 subfiles."},
        {"(", false, false, true, {}, "Not a regular expression: missing closing parenthesis at offset 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        Search(frame, c.query, c.matchCase, c.word, c.regex);
        EXPECT_EQ(Rows(find), c.rows);
        EXPECT_EQ(find->GetState(), c.state);
    }
}

// Choosing a line found selects its subfile (shown again when the filter
// hid it) and shows the line in the preview, marked.
TEST_F(FindTest, ChoosingALineSelectsTheSubfileAndShowsTheLine) {
    archive = WriteArchive(tmp->file("find.vmarc"), kArchive);
    MyFrame *frame = MakeFrame({archive});
    frame->GetFilter()->SetValue("PROF");
    ASSERT_TRUE(WaitFor([&] { return frame->GetList()->GetItemCount() == 1; }, 3000));
    FindContents *find = Search(frame, "diag");
    ASSERT_NE(find, nullptr);
    ASSERT_EQ(find->GetResults()->GetItemCount(), 3);

    wxDataViewListCtrl *list = find->GetResults();
    list->SelectRow(2);
    wxDataViewEvent chosen(wxEVT_DATAVIEW_SELECTION_CHANGED, list, list->RowToItem(2));
    list->ProcessWindowEvent(chosen);
    Pump(50);
    const std::vector<subfile *> selected = frame->GetList()->SelectedRecords();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_STREQ(selected[0]->fn, "ALPHA");
    EXPECT_EQ(frame->GetFilter()->GetValue(), "");
    EXPECT_EQ(frame->GetPreview()->Heading(), "ALPHA LIST A1");
    EXPECT_EQ(frame->GetPreview()->MarkedLine(), 1u);
    EXPECT_EQ(frame->GetPreview()->GetText()->GetSelectedText(), "diag");  // the match, selected
    EXPECT_EQ(frame->GetPreview()->GetText()->MarkerGet(1), 1);            // the line, marked

    list->SelectRow(1);
    wxDataViewEvent again(wxEVT_DATAVIEW_SELECTION_CHANGED, list, list->RowToItem(1));
    list->ProcessWindowEvent(again);
    Pump(50);
    EXPECT_EQ(frame->GetPreview()->Heading(), "PROFILE EXEC A1");
    EXPECT_EQ(frame->GetPreview()->MarkedLine(), 2u);
    EXPECT_EQ(frame->GetPreview()->GetText()->GetSelectedText(), "diag");
    EXPECT_EQ(frame->GetPreview()->GetText()->MarkerGet(1), 0);
}

// A binary subfile that holds the text is one row, as grep says it; in
// Text mode its lines are listed.
TEST_F(FindTest, ABinarySubfileThatMatchesIsOneRow) {
    const std::string data = BinaryBytes() + testsupport::Ebcdic("CALL DIAG") + BinaryBytes();
    archive = WriteArchive(tmp->file("bin.vmarc"), testsupport::BinarySubfile("TOOL", "MODULE", data));
    MyFrame *frame = MakeFrame({archive});
    FindContents *find = Search(frame, "diag");
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(Rows(find), std::vector<wxString>{"TOOL MODULE A1||Binary subfile matches"});
    EXPECT_EQ(find->GetState(), "1 line found in 1 subfile.");
    find->Choose(0);
    EXPECT_EQ(frame->GetPreview()->Heading(), "TOOL MODULE A1");
    EXPECT_EQ(frame->GetPreview()->Document().GetKind(), PreviewDocument::kHex);
}

// An archive inside a subfile is searched as the window shows it, from its
// copy.
TEST_F(FindTest, AnArchiveInsideASubfileIsSearched) {
    const std::string inner = TextSubfile("INNER", "EXEC", {"say 'inner'"});
    const std::string outer =
        TextSubfile("README", "TXT", {"inner"}) + testsupport::BinarySubfile("CB2", "VMARC", inner);
    archive = WriteArchive(tmp->file("outer.vmarc"), outer);
    MyFrame *frame = MakeFrame({archive});
    SelectRows(frame, {Row(frame, "CB2")});
    Menu(frame, ID_OPENINSIDE);
    ASSERT_EQ(frame->Depth(), 1u);
    FindContents *find = Search(frame, "inner");
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(Rows(find), std::vector<wxString>{"INNER EXEC A1|1|say '<b>inner</b>'"});
    find->Choose(0);
    EXPECT_EQ(frame->GetPreview()->Heading(), "INNER EXEC A1");
    EXPECT_EQ(frame->GetPreview()->MarkedLine(), 0u);
}

// Cancel stops a search under way and keeps what it found; a new search
// of the same archive runs to its end.
TEST_F(FindTest, CancelStopsTheSearch) {
    std::string bytes;
    std::vector<std::string> lines(200, "a line that mentions DIAG now and then");
    for (int i = 0; i < 1500; ++i)
        bytes += TextSubfile("F" + std::to_string(i), "EXEC", lines);
    archive = WriteArchive(tmp->file("big.vmarc"), bytes);
    MyFrame *frame = MakeFrame({archive});
    Menu(frame, ID_FINDCONTENTS);
    FindContents *find = frame->GetFindContents();
    ASSERT_NE(find, nullptr);
    find->GetQuery()->ChangeValue("diag");
    find->Start();
    ASSERT_TRUE(find->IsRunning());
    EXPECT_TRUE(find->GetStop()->IsEnabled());
    wxCommandEvent cancel(wxEVT_BUTTON, wxID_STOP);
    cancel.SetEventObject(find->GetStop());
    find->GetStop()->ProcessWindowEvent(cancel);
    ASSERT_TRUE(WaitFor([&] { return !find->IsRunning(); }, 10000));
    EXPECT_TRUE(find->GetState().StartsWith("Search cancelled")) << find->GetState();
    EXPECT_LT(find->Lines().size(), FindContents::kMaxLines);
    EXPECT_FALSE(find->GetStop()->IsEnabled());

    // Many lines: the list stops at its bound and says so.
    find->Start();
    ASSERT_TRUE(WaitFor([&] { return !find->IsRunning(); }, 60000));
    EXPECT_EQ(find->Lines().size(), FindContents::kMaxLines);
    EXPECT_EQ(find->GetState(), wxString::Format("The first %zu lines found are listed.", FindContents::kMaxLines));
}

// Unsaved changes: the search, which reads the archive file, says to save
// them first.
TEST_F(FindTest, UnsavedChangesAreSavedFirst) {
    archive = WriteArchive(tmp->file("find.vmarc"), kArchive);
    MyFrame *frame = MakeFrame({archive});
    const std::string added = tmp->file("NEW.TEXT");
    testsupport::WriteFile(added, "diag\n");
    ASSERT_FALSE(frame->GetSession().Add(added, plovik::Attributes{}));
    FindContents *find = Search(frame, "diag");
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(Rows(find), std::vector<wxString>{});
    EXPECT_EQ(find->GetState(),
              "The archive has changes that are not saved: save them first, the search reads the archive file.");
}

}  // namespace
