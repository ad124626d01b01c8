// Compare With: the lines of plovik-cli diff in a window, a changed text
// subfile's unified difference in the preview, the same archives, and a
// file that is not an archive.
#include "archives.h"
#include "compare_view.h"
#include "gui_test.h"
#include "preview.h"

#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/stc/stc.h>

#include <string>
#include <vector>

using namespace guitest;
using testsupport::TextSubfile;

namespace {

// Helpers that drive the compare window as a user would and read back what it and the main window
// show.
class CompareTest : public GuiTest {
protected:
    // Sends the command straight to the frame's event handler, so the command and any dialogs it
    // opens finish before this returns.
    static void Menu(MyFrame *frame, int id) {
        wxCommandEvent ev(wxEVT_MENU, id);
        frame->GetEventHandler()->ProcessEvent(ev);
    }
    // Reads every line of the list box in display order, so whole lists can be compared at once.
    static std::vector<wxString> Lines(CompareView *view) {
        std::vector<wxString> lines;
        for (unsigned i = 0; i < view->GetLines()->GetCount(); ++i)
            lines.push_back(view->GetLines()->GetString(i));
        return lines;
    }
    // Chooses the line as a click does.
    static void Choose(CompareView *view, const wxString &line) {
        // The search is case-sensitive. The ASSERT returns only from this helper, and the failure
        // still fails the test.
        const int at = view->GetLines()->FindString(line, true);
        ASSERT_NE(at, wxNOT_FOUND) << line;
        view->GetLines()->SetSelection(at);
        // SetSelection sends no event, so the click is built by hand. It carries the list box's
        // id, the list box as its object, and the line's index, as a real click would.
        wxCommandEvent click(wxEVT_LISTBOX, view->GetLines()->GetId());
        click.SetEventObject(view->GetLines());
        click.SetInt(at);
        view->GetLines()->ProcessWindowEvent(click);
    }
    // The file names of the rows selected in the main list, to see which subfile a compare line
    // chose.
    static std::vector<wxString> Selected(MyFrame *frame) {
        std::vector<wxString> names;
        for (const subfile *rec : frame->GetList()->SelectedRecords())
            names.push_back(rec->fn);
        return names;
    }
};

// A LIST subfile dated 1 January of the given year, so two archives can differ in the date alone.
std::string Dated(const std::string &fn, int year, const std::vector<std::string> &lines) {
    return testsupport::Subfile(MakeHeader(fn, "LIST", year, 1, 1), TextData(lines));
}

// kA holds one subfile that differs only in content (PROFILE), one found only here (ONLYA), one
// identical (SAME), one that differs only in date (DATED), and REP twice, so the second REP has no
// partner in kB.
const std::string kA = TextSubfile("PROFILE", "EXEC", {"/* REXX */", "SAY 'HI'"}) +
                       TextSubfile("ONLYA", "TEXT", {"a"}) + TextSubfile("SAME", "DATA", {"x"}) +
                       Dated("DATED", 2021, {"d"}) + TextSubfile("REP", "EXEC", {"r"}) +
                       TextSubfile("REP", "EXEC", {"r"});
// Against kA, kB lacks ONLYA and the second REP, adds ONLYB, changes PROFILE's second line and
// moves DATED to 2022.
const std::string kB = TextSubfile("PROFILE", "EXEC", {"/* REXX */", "SAY 'HO'"}) +
                       TextSubfile("ONLYB", "TEXT", {"b"}) + TextSubfile("SAME", "DATA", {"x"}) +
                       Dated("DATED", 2022, {"d"}) + TextSubfile("REP", "EXEC", {"r"});

// Pairing kA's six subfiles with kB's five gives PROFILE and DATED changed, ONLYA, ONLYB and REP#2
// unmatched, and SAME and the first REP equal. That is 5 differences and 2 the same, listed by
// name.
TEST_F(CompareTest, DifferencesAreListedAndAChangedTextShowsItsUnifiedDifference) {
    archive = WriteArchive(tmp->file("a.vmarc"), kA);
    const std::string b = WriteArchive(tmp->file("b.vmarc"), kB);
    MyFrame *frame = MakeFrame({archive});
    ASSERT_TRUE(frame->CanRun(ID_COMPARE));
    EXPECT_EQ(frame->GetMenuBar()->FindItem(ID_COMPARE)->GetItemLabel(), "&Compare With...");
    prompts.AnswerFile({b});
    Menu(frame, ID_COMPARE);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, "Choose the archive to compare with");
    CompareView *view = frame->GetCompare();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->IsShown());
    EXPECT_EQ(view->GetTitle(), "Compare a.vmarc with b.vmarc");
    // As plovik-cli diff a.vmarc b.vmarc says it.
    EXPECT_EQ(Lines(view), (std::vector<wxString>{"M DATED.LIST.A1: date", "- ONLYA.TEXT.A1", "+ ONLYB.TEXT.A1",
                                                  "M PROFILE.EXEC.A1: content", "- REP.EXEC.A1#2"}));
    EXPECT_EQ(view->GetSummary(), "5 differences, 2 subfiles the same. Choose a changed text subfile to see what "
                                  "changed in the preview.");

    // Choosing a content change selects that subfile in the main list and fills the preview with
    // the diff, labelled archive:subfile on each side.
    Choose(view, "M PROFILE.EXEC.A1: content");
    EXPECT_EQ(Selected(frame), std::vector<wxString>{"PROFILE"});
    PreviewPane *preview = frame->GetPreview();
    EXPECT_EQ(preview->Heading(), "PROFILE EXEC A1");
    EXPECT_EQ(preview->Note(), "What changed from a.vmarc to b.vmarc, as a unified difference");
    EXPECT_EQ(preview->GetText()->GetText(), "--- a.vmarc:PROFILE.EXEC.A1\n+++ b.vmarc:PROFILE.EXEC.A1\n"
                                             "@@ -1,2 +1,2 @@\n /* REXX */\n-SAY 'HI'\n+SAY 'HO'");
    EXPECT_EQ(preview->Language(), "Diff");
    // The idle time after it leaves the difference shown.
    Pump(100);
    EXPECT_EQ(preview->Note(), "What changed from a.vmarc to b.vmarc, as a unified difference");

    // Only in the other archive: nothing selected here, the preview says so.
    Choose(view, "+ ONLYB.TEXT.A1");
    EXPECT_EQ(Selected(frame), std::vector<wxString>{});
    EXPECT_EQ(preview->Note(), "ONLYB.TEXT.A1 is only in b.vmarc.");
    // Changed otherwise: the subfile itself.
    Choose(view, "M DATED.LIST.A1: date");
    EXPECT_EQ(Selected(frame), std::vector<wxString>{"DATED"});
    EXPECT_EQ(preview->Heading(), "DATED LIST A1");
    EXPECT_EQ(preview->GetText()->GetText(), "d");
}

// Identical archives give an empty list. A file that fails to compare must leave the earlier
// comparison in place.
TEST_F(CompareTest, SameArchivesAndAFileThatIsNoArchive) {
    archive = WriteArchive(tmp->file("a.vmarc"), kA);
    const std::string copy = WriteArchive(tmp->file("copy.vmarc"), kA);
    const std::string text = tmp->file("notes.txt");
    testsupport::WriteFile(text, "not an archive\n");
    MyFrame *frame = MakeFrame({archive});
    prompts.AnswerFile({copy});
    Menu(frame, ID_COMPARE);
    ASSERT_NE(frame->GetCompare(), nullptr);
    EXPECT_EQ(Lines(frame->GetCompare()), std::vector<wxString>{});
    EXPECT_EQ(frame->GetCompare()->GetSummary(), "The two archives hold the same subfiles.");

    prompts.AnswerFile({text});
    // Queues an answer for the error message the failed comparison shows.
    prompts.AnswerMessage();
    Menu(frame, ID_COMPARE);
    const auto messages = prompts.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // Only the message's start and the file name are checked, so the exact return code is not
    // fixed here.
    EXPECT_TRUE(messages[0].first.StartsWith("Compare failed - rc: ")) << messages[0].first;
    EXPECT_NE(messages[0].first.Find("notes.txt"), wxNOT_FOUND) << messages[0].first;
    // The comparison shown before stays.
    ASSERT_NE(frame->GetCompare(), nullptr);
    EXPECT_EQ(frame->GetCompare()->GetSummary(), "The two archives hold the same subfiles.");
}

}  // namespace
