// Extract, Extract All, batch extraction, View and the list's activation.
#include "archives.h"
#include "dialog_script.h"
#include "gui_test.h"
#include "long_message.h"

#include <wx/config.h>
#include <wx/dir.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/infobar.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <sys/stat.h>

using namespace guitest;
using testsupport::Exists;
using testsupport::ReadFile;

namespace {

// The text every command that needs a selection gives when no row is selected; several tests
// compare against it, so the wording is checked in one place.
const wxString kNothingSelected =
    "I'm just thinkin' here, but maybe, just maybe, selecting something might work a little better?";

// Adds nothing to GuiTest, which supplies MakeFrame, OpenThree, the scripted prompts, the
// temporary folder `tmp` and the click and selection helpers used throughout.
class ExtractTest : public GuiTest {};

// A message box that must show exactly this text and caption.
class ExpectMessageBox : public wxExpectModal<wxMessageDialog> {
public:
    // The base is built with wxID_OK, so once the checks below have run, the dialog is closed as
    // if OK had been pressed.
    ExpectMessageBox(const wxString &text, const wxString &caption)
        : wxExpectModal<wxMessageDialog>(wxID_OK), m_text(text), m_caption(caption) {}

protected:
    // The checks are non-fatal EXPECTs, so the base call still runs and closes the dialog even
    // when text or caption differ; a fatal check here would leave the modal dialog open.
    int OnInvoked(wxMessageDialog *dialog) const override {
        EXPECT_EQ(dialog->GetMessage(), m_text);
        EXPECT_EQ(dialog->GetTitle(), m_caption);
        return wxExpectModal<wxMessageDialog>::OnInvoked(dialog);
    }

private:
    // Kept from construction and compared only when the dialog actually appears.
    wxString m_text, m_caption;
};

TEST_F(ExtractTest, CommandsAtTheWrongMoment) {
    MyFrame *frame = MakeFrame();
    const struct {
        int id;
        const char *text;
    } empty[] = {
        {ID_EXTRACT, "Might be a good idea if you opened a VMARC before trying to extract anything."},
        {ID_EXTALL, "Might be a good idea if you opened a VMARC before trying to extract anything."},
        {ID_VIEW, "Might be a good idea if you opened a VMARC before trying to view anything."},
    };
    for (const auto &c : empty) {
        prompts.AnswerMessage();
        Click(frame, c.id);
    }
    // Exactly three records: a command that asked twice or not at all fails here, before the loop
    // indexes past the end.
    ASSERT_EQ(prompts.asked.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(prompts.asked[i].text, empty[i].text);
        EXPECT_EQ(prompts.asked[i].caption, "Here's you sign...");
        // style is a bit mask, so only the exclamation bit is tested, not the whole value.
        EXPECT_TRUE(prompts.asked[i].style & wxICON_EXCLAMATION);
    }

    // Clears the first phase's record so that Messages() below lists only what the open archive
    // produces.
    prompts.asked.clear();
    // WriteArchive with only a path writes the three-subfile archive the other tests use.
    ASSERT_TRUE(frame->LoadArchive(WriteArchive(tmp->file("a.vmarc"))));
    // No rows selected: Extract and View both refuse, while Extract All is not tried because it
    // works on every row without a selection.
    SelectRows(frame, {});
    for (int id : {ID_EXTRACT, ID_VIEW}) {
        prompts.AnswerMessage();
        Click(frame, id);
    }
    // Two rows: View handles one subfile only, so it refuses with its own text and a different
    // caption.
    SelectRows(frame, {0, 2});
    prompts.AnswerMessage();
    Click(frame, ID_VIEW);
    EXPECT_EQ(prompts.Messages(), (std::vector<std::pair<wxString, wxString>>{
                                      {kNothingSelected, "Here's your sign..."},
                                      {kNothingSelected, "Here's your sign..."},
                                      {"I could show you more than 1 file, but I don't feel like it.", "Helpful Message"},
                                  }));
    // The refusal leaves both rows selected.
    EXPECT_EQ(frame->GetList()->GetSelectedItemCount(), 2);
}

// The only test here that routes the message through a real wxMessageDialog, to prove that text
// and caption reach the dialog itself and not just the prompt interface.
TEST_F(ExtractTest, RealMessageBoxCarriesTextAndCaption) {
    MyFrame *frame = OpenThree();
    SelectRows(frame, {});
    SetPrompts(nullptr);  // the real message box, answered by the test hook
    // wxTEST_DIALOG runs the click and fails if the expected modal dialog is not shown.
    wxTEST_DIALOG(Click(frame, ID_EXTRACT), ExpectMessageBox(kNothingSelected, "Here's your sign..."));
    // Puts the script back so that later steps and teardown use the scripted prompts again.
    SetPrompts(&prompts);
}

// The cancelled question comes first, so the answered one from the second click is asked[1].
TEST_F(ExtractTest, ExtractOneAsksForFileName) {
    MyFrame *frame = OpenThree();
    const long row = Row(frame, "PROFILE");
    wxFileName::Mkdir(tmp->file("out"));
    const std::string out = tmp->file("out/profile.txt");

    // Cancel changes nothing.
    SelectRows(frame, {row});
    // CancelFile dismisses the save dialog; saveDir staying "." and an empty status show nothing
    // was written or remembered.
    prompts.CancelFile();
    Click(frame, ID_EXTRACT);
    EXPECT_EQ(frame->GetSettings().saveDir, ".");
    EXPECT_EQ(frame->GetStatus(), "");

    prompts.AnswerFile({out});
    Click(frame, ID_EXTRACT);
    // Two records, one per click: the cancelled one and this one.
    ASSERT_EQ(prompts.asked.size(), 2u);
    const Asked &q = prompts.asked[1];
    EXPECT_EQ(q.kind, Asked::File);
    EXPECT_EQ(q.text, "Specify the output file name");
    EXPECT_EQ(q.dir, ".");
    // With the starting pattern the suggestion is name, type and mode in lower case joined by
    // dots: PROFILE EXEC A1 gives profile.exec.a1.
    EXPECT_EQ(q.file, "profile.exec.a1");
    EXPECT_EQ(q.wildcard, "All Files|*.*");
    // The dialog asks before it overwrites.
    EXPECT_EQ(q.style & (wxFD_SAVE | wxFD_OVERWRITE_PROMPT), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);

    EXPECT_EQ(ReadFile(out), "/* REXX */\nSAY 'HI'\n");
    EXPECT_EQ(frame->GetStatus(), " PROFILE.EXEC.A1 extracted");
    EXPECT_EQ(frame->GetSettings().saveDir, tmp->file("out"));
    // A successful extraction clears the row's selection.
    EXPECT_FALSE(frame->GetList()->IsSelected(row));
    // The Uncompressed column keeps the records' bytes: the host file's
    // line ends do not change it.
    EXPECT_EQ(frame->GetList()->GetItemText(row, 7), "18");
    EXPECT_EQ(ReadFile(out).size(), 20u);

    // The pattern is read when the name is made.
    frame->GetPattern()->ChangeValue("%N.%T");
    SelectRows(frame, {row});
    prompts.CancelFile();
    Click(frame, ID_EXTRACT);
    EXPECT_EQ(prompts.asked.back().file, "PROFILE.EXEC");
    EXPECT_EQ(prompts.asked.back().dir, tmp->file("out"));
}

// After an extraction a bar says where the files went and its button shows
// the folder in the file manager; a file manager that cannot start is told.
TEST_F(ExtractTest, ShowTheFilesOpensTheFolderOfTheExtraction) {
    // The offer is the bar's text, and its Show button is driven through the showFiles lambda.
    MyFrame *frame = OpenThree();
    const std::string out = tmp->file("out");
    wxFileName::Mkdir(out);
    EXPECT_EQ(frame->GetExtractedOffer(), "");
    // Sends the button event straight to the bar's handler with the bar as event object, the way a
    // real click on its button would arrive.
    auto showFiles = [&] {
        wxCommandEvent click(wxEVT_BUTTON, ID_SHOWFILES);
        click.SetEventObject(frame->GetExtractedBar());
        frame->GetExtractedBar()->GetEventHandler()->ProcessEvent(click);
    };

    // Extract All asks for a folder, and the offer names the count and that folder.
    prompts.AnswerDirectory(out);
    Click(frame, ID_EXTALL);
    EXPECT_EQ(frame->GetExtractedOffer(), "3 subfiles extracted to " + out);
    showFiles();
    // The scripted prompts record a request to show a folder as an Asked::Folder with the path as
    // text; showing the files also takes the offer away.
    ASSERT_EQ(prompts.asked.back().kind, Asked::Folder);
    EXPECT_EQ(prompts.asked.back().text, out);
    EXPECT_EQ(frame->GetExtractedOffer(), "");

    // One subfile to a file named in the file dialog: its folder.
    wxFileName::Mkdir(out + "/one");
    prompts.asked.clear();
    SelectRows(frame, {Row(frame, "PROFILE")});
    prompts.AnswerFile({testsupport::PathIn(out, "one/profile.txt")});
    Click(frame, ID_EXTRACT);
    EXPECT_EQ(frame->GetExtractedOffer(), "profile.txt extracted to " + testsupport::PathIn(out, "one"));
    // folderShows false makes the scripted file manager fail, so the frame reports it in a message
    // naming the folder.
    prompts.folderShows = false;
    prompts.AnswerMessage();
    showFiles();
    EXPECT_EQ(prompts.Messages(),
              (std::vector<std::pair<wxString, wxString>>{
                  {"The file manager could not show " + testsupport::PathIn(out, "one") + ".", "Helpful Message"}}));

    // Nothing extracted, nothing offered; closing the archive takes the bar.
    prompts.CancelDirectory();
    Click(frame, ID_EXTALL);
    EXPECT_EQ(frame->GetExtractedOffer(), "");
    prompts.AnswerDirectory(out);
    prompts.AnswerExisting(ExistingAnswer::SkipAll);
    Click(frame, ID_EXTALL);
    EXPECT_EQ(frame->GetExtractedOffer(), "");
    prompts.AnswerDirectory(testsupport::PathIn(out, "one"));
    Click(frame, ID_EXTALL);
    EXPECT_NE(frame->GetExtractedOffer(), "");
    // The Close menu command ends the session and takes the offer with it.
    wxCommandEvent close(wxEVT_MENU, ID_CLOSE);
    frame->GetEventHandler()->ProcessEvent(close);
    EXPECT_FALSE(frame->GetSession().IsOpen());
    EXPECT_EQ(frame->GetExtractedOffer(), "");
}

TEST_F(ExtractTest, ExistingFilesAreReplacedOnlyWhenTheUserSays) {
    // Each answer to the question, over three existing files; Replace All
    // and Skip All answer for the rest, Cancel stops.  The progress dialog
    // shows at once, and steps aside for each question.
    wxSetEnv("PLOVIK_PROGRESS_DELAY_MS", "0");
    // The contents a replaced file holds: each text record followed by "\n".
    const std::string profile = "/* REXX */\nSAY 'HI'\n", alpha = "FIRST\nSECOND\n";
    using A = ExistingAnswer;
    // Questions come in the order profile, beta, alpha. Case one replaces profile, keeps beta and
    // replaces alpha. Replace All on the first question answers the other two. Skip then Skip All
    // keeps all three. Replace then Cancel writes profile, stops at beta and never reaches alpha,
    // which keeps "old".
    const struct {
        std::vector<A> answers;
        std::string profile, alpha;  // what the files hold afterwards ("old": kept)
        bool beta_replaced;
        wxString status;
    } cases[] = {
        {{A::Replace, A::Skip, A::Replace}, profile, alpha, false, " 2 subfiles extracted, 1 existing files kept"},
        {{A::ReplaceAll}, profile, alpha, true, " 3 subfiles extracted"},
        {{A::Skip, A::SkipAll}, "old", "old", false, " 0 subfiles extracted, 3 existing files kept"},
        {{A::Replace, A::Cancel}, profile, "old", false, " 1 subfile extracted"},
    };
    MyFrame *frame = OpenThree();
    const std::string out = tmp->file("out");
    wxFileName::Mkdir(out);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status.utf8_str().data());
        // Every case starts with all three outputs present and holding "old", so each one draws a
        // question.
        for (const char *name : {"profile.exec.a1", "beta.data.a1", "alpha.list.a1"})
            testsupport::WriteFile(out + "/" + name, "old");
        prompts.asked.clear();
        prompts.AnswerDirectory(out);
        for (A a : c.answers)
            prompts.AnswerExisting(a);
        // No selection, since Extract All takes every row anyway.
        SelectRows(frame, {});
        Click(frame, ID_EXTALL);
        // Pending() of 0 means every scripted answer was used; together with the size check, each
        // case asked one folder question plus one question per answer.
        EXPECT_EQ(prompts.Pending(), 0u);
        ASSERT_EQ(prompts.asked.size(), 1 + c.answers.size());
        EXPECT_EQ(prompts.asked[1].kind, Asked::Existing);
        EXPECT_EQ(prompts.asked[1].text, testsupport::PathIn(out, "profile.exec.a1"));
        // covered false: the progress dialog, which is shown at once because of the zero delay, is
        // not over the question.
        EXPECT_FALSE(prompts.asked[1].covered);
        EXPECT_EQ(ReadFile(out + "/profile.exec.a1"), c.profile);
        EXPECT_EQ(ReadFile(out + "/alpha.list.a1"), c.alpha);
        // Beta's extracted bytes are not spelled out here, so the case only checks whether "old"
        // was replaced.
        EXPECT_EQ(ReadFile(out + "/beta.data.a1") != "old", c.beta_replaced);
        EXPECT_EQ(frame->GetStatus(), c.status);
    }
    // Unset so that later tests run with the normal progress delay.
    wxUnsetEnv("PLOVIK_PROGRESS_DELAY_MS");
    EXPECT_EQ(ExistingText("/x/y"), "The file /x/y exists already.\nReplace it?");
}

TEST_F(ExtractTest, RepeatedNamesAreNumberedAndTold) {
    // Real archives repeat names: ABC EXEC A1 and abc exec A1 both become
    // abc.exec.a1 by the pattern.
    const std::string a = WriteArchive(tmp->file("repeat.vmarc"),
                                       testsupport::Subfile(MakeHeader("ABC", "EXEC", 2021, 3, 4), TextData({"one"})) +
                                           testsupport::Subfile(MakeHeader("abc", "exec", 2022, 3, 4), TextData({"two"})));
    // A path given to MakeFrame is opened when the frame starts.
    MyFrame *frame = MakeFrame({a});
    const std::string out = tmp->file("out");
    wxFileName::Mkdir(out);
    prompts.AnswerDirectory(out);
    // One answer for the notice about renamed subfiles.
    prompts.AnswerMessage();
    Click(frame, ID_EXTALL);
    // The notice lists each renamed subfile by the name the list shows for it and the numbered
    // file it went to; the number follows the name part, so the second abc.exec.a1 becomes
    // abc_2.exec.a1.
    EXPECT_EQ(prompts.Messages(),
              (std::vector<std::pair<wxString, wxString>>{
                  {"These subfiles have the name of one extracted before them, and were written under a numbered "
                   "name:\nabc.exec.A1 as abc_2.exec.a1",
                   "Helpful Message"}}));
    EXPECT_EQ(ReadFile(out + "/abc.exec.a1"), "one\n");
    EXPECT_EQ(ReadFile(out + "/abc_2.exec.a1"), "two\n");
    // Renamed subfiles count as extracted, not as failures.
    EXPECT_EQ(frame->GetStatus(), " 2 subfiles extracted");

    // The names follow the list's order, whatever order the files are
    // written in: sorted by date, the newer one comes first.
    ClickColumn(frame, 3);
    ASSERT_EQ(ColumnTexts(frame, 0), (std::vector<wxString>{"abc", "ABC"}));
    const std::string sorted = tmp->file("sorted");
    wxFileName::Mkdir(sorted);
    prompts.AnswerDirectory(sorted);
    prompts.AnswerMessage();
    Click(frame, ID_EXTALL);
    EXPECT_EQ(prompts.Messages().back().first,
              "These subfiles have the name of one extracted before them, and were written under a numbered "
              "name:\nABC.EXEC.A1 as abc_2.exec.a1");
    EXPECT_EQ(ReadFile(sorted + "/abc.exec.a1"), "two\n");
    EXPECT_EQ(ReadFile(sorted + "/abc_2.exec.a1"), "one\n");
}

// A long list (88 repeated names) is not a message box taller than the
// screen: the summary, and the names in a scrolled text, with OK on the
// screen.
TEST_F(ExtractTest, LongListsShowInADialogThatFitsTheScreen) {
    // 89 subfiles with one name: the first keeps it and the other 88 are numbered, giving 88 lines
    // in the details.
    std::string bytes;
    for (int i = 0; i < 89; ++i)
        bytes += testsupport::Subfile(MakeHeader("ABC", "EXEC", 2021, 3, 4), TextData({"one"}));
    MyFrame *frame = MakeFrame({WriteArchive(tmp->file("repeat.vmarc"), bytes)});
    // The real message box; the folder still comes from the script.
    SetPrompts(nullptr);
    // Taken while no script is installed, so this is the real prompt implementation whose Message
    // builds the dialogs.
    Prompts &real = GetPrompts();
    // Everything but Message stays scripted, so the folder answer below is replayed while the
    // notice about the long list is shown by the real dialog.
    struct RealMessages : ScriptedPrompts {
        Prompts *real = nullptr;
        int Message(const wxString &text, const wxString &caption, long style, wxWindow *parent) override {
            return real->Message(text, caption, style, parent);
        }
    } mixed;
    mixed.real = &real;
    SetPrompts(&mixed);
    const std::string out = tmp->file("out");
    wxFileName::Mkdir(out);
    mixed.AnswerDirectory(out);
    // The callback inspects the LongMessage while it is shown; its first detail line is the first
    // renamed subfile.
    wxTEST_DIALOG(Click(frame, ID_EXTALL), ExpectDialog<LongMessage>([&](LongMessage *d) {
                      EXPECT_EQ(d->GetTitle(), "Helpful Message");
                      EXPECT_EQ(d->GetDetails()->GetNumberOfLines(), 88);
                      EXPECT_TRUE(d->GetDetails()->GetValue().StartsWith("ABC.EXEC.A1 as abc_2.exec.a1\n"));
                      // The client area of display 0 leaves out desktop panels; both the dialog
                      // and its OK button must lie inside it.
                      const wxRect screen = wxDisplay(0u).GetClientArea();
                      EXPECT_TRUE(screen.Contains(d->GetScreenRect())) << d->GetSize().x << "x" << d->GetSize().y;
                      wxWindow *ok = d->FindWindow(wxID_OK);
                      ASSERT_NE(ok, nullptr);
                      EXPECT_TRUE(screen.Contains(ok->GetScreenRect()));
                      // Closing through OK both ends the modal loop and proves the button works.
                      EXPECT_TRUE(Press(d, wxID_OK));
                  }));
    // Restored before `mixed`, a local object, goes out of scope at the end of the test.
    SetPrompts(&prompts);
    EXPECT_EQ(frame->GetStatus(), " 89 subfiles extracted");
}

TEST_F(ExtractTest, ExtractAllStopsAtFirstFailure) {
    MyFrame *frame = OpenThree();
    const std::string out = tmp->file("out");
    // The second row's output name is taken by a folder.
    wxFileName::Mkdir(out + "/beta.data.a1", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    SelectRows(frame, {});

    prompts.AnswerDirectory(out);
    prompts.AnswerMessage();
    Click(frame, ID_EXTALL);

    // The message names the file and the system's reason, and no busy
    // notice covers it.
    const wxString failure = " Extraction of beta.DATA.A1 failed with 6, failed to open output file";
    EXPECT_EQ(prompts.Messages(), (std::vector<std::pair<wxString, wxString>>{
                                      {failure + "\n" + testsupport::PathIn(out, "beta.data.a1") + ": Is a directory", "Not So Helpful Message"}}));
    EXPECT_FALSE(prompts.asked.back().covered);
    // Profile, written before beta, exists; alpha, after it, was never tried, because extraction
    // stops at the first failure.
    EXPECT_TRUE(Exists(out + "/profile.exec.a1"));
    EXPECT_FALSE(Exists(out + "/alpha.list.a1"));
    EXPECT_EQ(frame->GetStatus(), failure);

    // A folder that is not there.
    prompts.asked.clear();
    // With a missing folder the very first file fails, and the error names its full path.
    prompts.AnswerDirectory(testsupport::PathIn(out, "missing"));
    prompts.AnswerMessage();
    Click(frame, ID_EXTALL);
    EXPECT_EQ(prompts.Messages()[0].first,
              " Extraction of PROFILE.EXEC.A1 failed with 6, failed to open output file\n" +
                  testsupport::PathIn(out, "missing/profile.exec.a1") + ": No such file or directory");
    EXPECT_FALSE(prompts.asked.back().covered);
}

// An empty pattern would name every file after the folder itself: it is
// refused before any question about the folder and before any extraction.
TEST_F(ExtractTest, EmptyPatternIsRefusedBeforeExtractionStarts) {
    // Both commands give this same refusal.
    const std::pair<wxString, wxString> refusal(
        "The naming pattern is empty, so the extracted files would have no names. Type one into the Pattern "
        "field, for example %n.%t.%m.",
        "Helpful Message");
    MyFrame *frame = OpenThree();
    frame->GetPattern()->ChangeValue("");
    SelectRows(frame, {0, 1});
    for (int id : {ID_EXTRACT, ID_EXTALL}) {
        prompts.AnswerMessage();
        Click(frame, id);
    }
    EXPECT_EQ(prompts.Messages(), (std::vector<std::pair<wxString, wxString>>{refusal, refusal}));
    // Only the two messages were asked: no folder or file question came first.
    EXPECT_EQ(prompts.asked.size(), 2u);  // no folder was asked for
    EXPECT_EQ(frame->GetStatus(), "");
    // The refusal leaves the selection as it was.
    EXPECT_EQ(frame->GetList()->GetSelectedItemCount(), 2);

    // Batch extraction with an empty stored pattern says so and ends.
    prompts.asked.clear();
    // wxConfigBase::Set returns the previous config object, which is deleted here so that the
    // seeded settings below are the ones read.
    delete wxConfigBase::Set(nullptr);
    SeedSettings({"First Time=0", "Pattern="});
    prompts.AnswerMessage();
    // "/x" followed by an archive path starts batch extraction; the weak reference becomes null
    // once the frame is destroyed.
    wxWeakRef<MyFrame> batch = MakeFrame({"/x", archive});
    EXPECT_EQ(prompts.Messages(), (std::vector<std::pair<wxString, wxString>>{refusal}));
    // DeletePending runs the pending window deletions, so a batch frame that has ended is really
    // gone before the weak reference is checked.
    DeletePending();
    EXPECT_FALSE(batch);
}

TEST_F(ExtractTest, NamesFromTheArchiveStayInTheChosenFolder) {
    // A "/" in a subfile's name must not reach the file system: "A/B" is written as a_b.exec.a1
    // inside `out`.
    std::string bytes = testsupport::Subfile(MakeHeader("A/B", "EXEC", 2020, 1, 1), TextData({"X"}));
    MyFrame *frame = MakeFrame({WriteArchive(tmp->file("slash.vmarc"), bytes)});
    ASSERT_EQ(frame->GetList()->GetItemCount(), 1);
    const std::string out = tmp->file("out");
    wxFileName::Mkdir(out);
    prompts.AnswerDirectory(out);
    Click(frame, ID_EXTALL);
    EXPECT_EQ(ReadFile(out + "/a_b.exec.a1"), "X\n");
    EXPECT_EQ(frame->GetStatus(), " 1 subfile extracted");
}

TEST_F(ExtractTest, BatchExtractionShowsOutcomeAndEnds) {
    const std::string path = WriteArchive(tmp->file("three.vmarc"));
    const std::string out = tmp->file("out");
    wxFileName::Mkdir(out);
    prompts.AnswerDirectory(out);
    prompts.AnswerMessage();
    // A batch run asks for the folder, extracts every subfile, reports the outcome in one message
    // and then removes its frame.
    wxWeakRef<MyFrame> frame = MakeFrame({"/x", path});
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->IsBatch());
    EXPECT_EQ(prompts.Messages(),
              (std::vector<std::pair<wxString, wxString>>{{" 3 subfiles extracted", "Helpful Message"}}));
    EXPECT_TRUE(Exists(out + "/profile.exec.a1"));
    EXPECT_TRUE(Exists(out + "/beta.data.a1"));
    EXPECT_TRUE(Exists(out + "/alpha.list.a1"));
    DeletePending();
    EXPECT_FALSE(frame);

    // Only "/x" itself asks for batch extraction.
    MyFrame *window = MakeFrame({"/X", path});
    EXPECT_FALSE(window->IsBatch());
    EXPECT_FALSE(window->GetSession().IsOpen());
    EXPECT_EQ(window->GetList()->GetItemCount(), 0);
}

TEST_F(ExtractTest, BatchFolderQuestionNamesTheArchiveAndStartsBesideIt) {
    wxFileName::Mkdir(tmp->file("archives"));
    const std::string path = WriteArchive(tmp->file("archives/three.vmarc"));
    // Save Path points at the temporary folder's root, but the batch question starts in the
    // archive's own folder and names the archive.
    SeedSettings({"First Time=0", "Save Path=" + tmp->path()});
    // Cancelled, so nothing is extracted and only the question is checked.
    prompts.CancelDirectory();
    MakeFrame({"/x", path});
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, Asked::Directory);
    EXPECT_EQ(prompts.asked[0].text, "Extract three.vmarc to...");
    EXPECT_EQ(prompts.asked[0].dir, tmp->file("archives"));
}

// A path that does not exist gives a single warning, no folder question, and the frame ends.
TEST_F(ExtractTest, BatchOfArchiveWithoutSubfilesSaysSoOnly) {
    prompts.AnswerMessage();
    wxWeakRef<MyFrame> frame = MakeFrame({"/x", tmp->file("missing.vmarc")});
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0].second, "Here's you sign...");
    DeletePending();
    EXPECT_FALSE(frame);
}

// --- viewing -----------------------------------------------------------------

class ViewTest : public ExtractTest {
protected:
    // TMPDIR is pointed at a folder whose name has a blank, so a viewer command that passed the
    // file path unquoted would split it.
    void SetUp() override {
        ExtractTest::SetUp();
#ifdef _WIN32
        GTEST_SKIP() << "the recording viewers are POSIX shell scripts";
#endif
        // A temporary folder with a blank in its name.
        temp = tmp->file("temp dir");
        wxFileName::Mkdir(temp);
        // Saved for TearDown; an unset TMPDIR and an empty one are both restored as unset.
        oldTmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
        wxSetEnv("TMPDIR", temp);
        seen = tmp->file("seen");
        wxFileName::Mkdir(seen);
    }
    // Restores TMPDIR before the base teardown, so later tests see the old value.
    void TearDown() override {
        if (oldTmp.empty())
            wxUnsetEnv("TMPDIR");
        else
            wxSetEnv("TMPDIR", oldTmp);
        ExtractTest::TearDown();
    }
    // A viewer that records its name, its argument and the file's contents.
    std::string Viewer(const std::string &name, int seconds = 0) {
        // The script copies its argument file to seen/NAME.data, writes the argument to a ".part"
        // file and renames it into place, then sleeps `seconds`; the returned path is used as the
        // viewer setting.
        const std::string path = tmp->file(name + ".sh");
        // The argument file appears whole (renamed into place): a test
        // that sees it reads all of it.
        const std::string arg = seen + "/" + name + ".arg";
        testsupport::WriteFile(path, "#!/bin/sh\n"
                                     "cp \"$1\" '" + seen + "/" + name + ".data'\n"
                                     "printf '%s' \"$1\" > '" + arg + ".part' && mv '" + arg + ".part' '" + arg + "'\n"
                                     "sleep " + std::to_string(seconds) + "\n");
        // The script is run as a program, so it must be executable.
        chmod(path.c_str(), 0755);
        return path;
    }
    // temp is the TMPDIR for viewed files, oldTmp the saved value, and seen the folder where
    // viewer scripts leave their records.
    std::string temp, oldTmp, seen;
};

TEST_F(ViewTest, ViewerGetsQuotedTempFileWhichGoesAfterGracePeriod) {
    SeedSettings({"First Time=0", "Text Viewer=" + Viewer("text"), "Binary Viewer=" + Viewer("binary")});
    MyFrame *frame = OpenThree();
    frame->GetViewer().SetGrace(1500);
    SelectRows(frame, {Row(frame, "PROFILE")});
    Click(frame, ID_VIEW);

    // Files() lists the temporary files the viewer is still holding.
    ASSERT_EQ(frame->GetViewer().Files().size(), 1u);
    // The file has the subfile's name from the pattern, ".txt" for a text
    // viewer, in a private folder of its own.
    const wxString file = *frame->GetViewer().Files().begin();
    const wxFileName name(file);
    EXPECT_EQ(name.GetFullName(), "profile.exec.a1.txt");
    // Each viewed file gets its own folder under TMPDIR whose name starts with "plovik-".
    EXPECT_TRUE(name.GetPath().StartsWith(temp + "/plovik-")) << file;
#ifndef _WIN32
    struct stat st;
    ASSERT_EQ(stat(name.GetPath().fn_str(), &st), 0);
    // The folder allows only its owner (0700).
    EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif

    // The shell makes the file before it writes the argument into it.
    ASSERT_TRUE(WaitFor([&] { return Exists(seen + "/text.arg") && !ReadFile(seen + "/text.arg").empty(); }, 10000));
    // The shell gets the path unquoted as $1, so the recorded argument equals the path exactly,
    // blank included.
    EXPECT_EQ(ReadFile(seen + "/text.arg"), file.ToStdString());
    // The viewer has ended; the file waits a little for slow openers.
    EXPECT_TRUE(wxFileExists(file));
    ASSERT_TRUE(WaitFor([&] { return !wxFileExists(file); }, 10000));
    EXPECT_TRUE(frame->GetViewer().Files().empty());
    EXPECT_EQ(ReadFile(seen + "/text.data"), "/* REXX */\nSAY 'HI'\n");
    EXPECT_EQ(frame->GetStatus(), " PROFILE.EXEC.A1 extracted");
    // No log messages: nothing went wrong along the way.
    EXPECT_TRUE(log->messages.empty());
    // The folder went with the file.
    wxArrayString left;
    // Zero entries under temp, counting files and folders: the private folder went too.
    EXPECT_EQ(wxDir::GetAllFiles(temp, &left, wxString(), wxDIR_FILES | wxDIR_DIRS), 0u);
}

// Text subfiles whose name has an extension desktops know keep it; binary
// ones keep their name as it is.
TEST_F(ViewTest, ViewedFileNames) {
    SeedSettings({"First Time=0", "Text Viewer=" + Viewer("text"), "Binary Viewer=" + Viewer("binary")});
    MyFrame *frame = OpenThree();
    // With no grace, the file goes as soon as the viewer ends, so each case can wait for Files()
    // to empty.
    frame->GetViewer().SetGrace(0);
    // %n.rexx gives profile.rexx, an extension kept as it is; %N.%T gives ALPHA.LIST, which gets
    // ".txt"; binary beta keeps beta.data.a1; an empty pattern still yields alpha.list.a1, plus
    // ".txt".
    const struct {
        const char *fn, *pattern, *viewer, *name;
    } cases[] = {{"PROFILE", "%n.rexx", "text", "profile.rexx"},
                 {"ALPHA", "%N.%T", "text", "ALPHA.LIST.txt"},
                 {"beta", "%n.%t.%m", "binary", "beta.data.a1"},
                 {"ALPHA", "", "text", "alpha.list.a1.txt"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        frame->GetPattern()->ChangeValue(c.pattern);
        SelectRows(frame, {Row(frame, c.fn)});
        Click(frame, ID_VIEW);
        const std::string arg = seen + "/" + c.viewer + ".arg";
        // The argument file is renamed into place, so once it exists it is whole.
        ASSERT_TRUE(WaitFor([&] { return Exists(arg); }, 10000));
        EXPECT_EQ(wxFileName(ReadFile(arg)).GetFullName(), c.name);
        // Waiting for the file to go, then removing the record, means the next case's wait sees
        // only its own argument.
        ASSERT_TRUE(WaitFor([&] { return frame->GetViewer().Files().empty(); }, 10000));
        wxRemoveFile(arg);
    }
}

TEST_F(ViewTest, ViewerFollowsModeButtonsAndType) {
    SeedSettings({"First Time=0", "Text Viewer=" + Viewer("text"), "Binary Viewer=" + Viewer("binary")});
    MyFrame *frame = OpenThree();
    frame->GetViewer().SetGrace(0);
    const struct {
        int mode;
        const char *fn;
        const char *viewer;
    } cases[] = {{0, "PROFILE", "text"}, {0, "beta", "binary"}, {1, "beta", "text"}, {2, "ALPHA", "binary"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fn);
        SelectMode(frame, c.mode);
        SelectRows(frame, {Row(frame, c.fn)});
        Click(frame, ID_VIEW);
        const std::string arg = seen + "/" + c.viewer + ".arg";
        ASSERT_TRUE(WaitFor([&] { return Exists(arg); }, 10000));
        ASSERT_TRUE(WaitFor([&] { return frame->GetViewer().Files().empty(); }, 10000));
        wxRemoveFile(arg);
    }
    // Each case removed its record, so neither is left afterwards.
    EXPECT_FALSE(Exists(seen + "/text.arg"));
    EXPECT_FALSE(Exists(seen + "/binary.arg"));
}

TEST_F(ViewTest, ClosingRemovesFilesOfViewersStillOpen) {
    // The viewer sleeps 3 seconds, so both views are still open when the frame closes.
    SeedSettings({"First Time=0", "Text Viewer=" + Viewer("slow", 3)});
    MyFrame *frame = OpenThree();
    const long row = Row(frame, "PROFILE");
    for (int i = 0; i < 2; ++i) {
        SelectRows(frame, {row});
        Click(frame, ID_VIEW);
    }
    // Two views of one subfile: two files.
    ASSERT_EQ(frame->GetViewer().Files().size(), 2u);
    // Copied before closing, because Files() belongs to the frame.
    const std::vector<wxString> files(frame->GetViewer().Files().begin(), frame->GetViewer().Files().end());
    EXPECT_NE(files[0], files[1]);
    for (const auto &f : files)
        EXPECT_TRUE(wxFileExists(f));
    ASSERT_TRUE(CloseFrame(frame));
    for (const auto &f : files)
        EXPECT_FALSE(wxFileExists(f)) << f;
}

TEST_F(ViewTest, ViewKeepsTheSelection) {
    SeedSettings({"First Time=0", "Text Viewer=" + Viewer("text")});
    MyFrame *frame = OpenThree();
    frame->GetViewer().SetGrace(0);
    const long row = Row(frame, "PROFILE");
    SelectRows(frame, {row});
    Click(frame, ID_VIEW);
    EXPECT_TRUE(frame->GetList()->IsSelected(row));
    EXPECT_EQ(frame->GetList()->GetSelectedItemCount(), 1);
    // So Extract goes straight to its question.
    prompts.CancelFile();
    Click(frame, ID_EXTRACT);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, "Specify the output file name");
    // The test waits for the viewed file to go before it ends.
    ASSERT_TRUE(WaitFor([&] { return frame->GetViewer().Files().empty(); }, 10000));
}

// A viewer that cannot run, or that ends in failure (the desktop's opener
// finding no application, say), is told in the window with the command and
// the reason; its file goes.
TEST_F(ViewTest, ViewerThatCannotRunOrFailsIsToldAndLeavesNoFile) {
    const std::string bin = tmp->file("bin");
    wxFileName::Mkdir(bin);
    const std::string opener = bin + "/xdg-open";
    testsupport::WriteFile(opener, "#!/bin/sh\nexit 3\n");
    chmod(opener.c_str(), 0755);
    // The viewer command is split at blanks, so "no such viewer" runs tmp/no. "sh -c 'exit 5' sh"
    // receives the file as $1 and exits with 5.
    const struct {
        std::string viewer;
        wxString reason;
    } cases[] = {
        {tmp->file("no such viewer"), "There is no program " + tmp->file("no") + "."},
        {opener, "The desktop has no application for this kind of file."},
        {"sh -c 'exit 5' sh", "It ended with exit status 5."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.viewer);
        SeedSettings({"First Time=0", "Text Viewer=" + c.viewer});
        MyFrame *frame = OpenThree();
        frame->GetViewer().SetGrace(0);
        SelectRows(frame, {Row(frame, "PROFILE")});
        prompts.asked.clear();
        prompts.AnswerMessage();
        Click(frame, ID_VIEW);
        // The failure is reported after the process ends, so the test waits for the message.
        ASSERT_TRUE(WaitFor([&] { return !prompts.asked.empty(); }, 10000));
        const wxString text = prompts.asked[0].text;
        // The message quotes the command with the file path in single quotes, then gives the
        // reason.
        EXPECT_TRUE(text.StartsWith("The viewer could not show the subfile.\nCommand: " + c.viewer + " '")) << text;
        EXPECT_TRUE(text.EndsWith("profile.exec.a1.txt'\n" + c.reason)) << text;
        EXPECT_EQ(prompts.asked[0].caption, "Not So Helpful Message");
        EXPECT_EQ(frame->GetStatus(), " Viewing failed");
        // The viewer never reads the file, and it goes.
        ASSERT_TRUE(WaitFor([&] { return frame->GetViewer().Files().empty(); }, 10000));
        wxArrayString left;
        // No file remains under temp once the viewer has failed.
        EXPECT_EQ(wxDir::GetAllFiles(temp, &left), 0u);
        ASSERT_TRUE(CloseFrame(frame));
        // Drops the config so that the next case's seeded settings are read.
        delete wxConfigBase::Set(nullptr);
    }
}

TEST_F(ViewTest, ActivationViewsOrExtracts) {
    for (const char *action : {"View", "Extract"}) {
        SCOPED_TRACE(action);
        // Default Action decides what activating a row does: View runs the viewer, Extract asks
        // for a file name, which is cancelled here.
        SeedSettings({"First Time=0", std::string("Default Action=") + action, "Text Viewer=" + Viewer("text")});
        MyFrame *frame = OpenThree();
        frame->GetViewer().SetGrace(0);
        const long row = Row(frame, "PROFILE");
        SelectRows(frame, {row});
        if (std::string(action) == "Extract")
            prompts.CancelFile();
        // Builds the event an Enter or double click on the row would raise and sends it to the
        // list's own handler.
        wxListEvent ev(wxEVT_LIST_ITEM_ACTIVATED, ID_LIST);
        ev.m_itemIndex = row;
        ev.SetEventObject(frame->GetList());
        frame->GetList()->GetEventHandler()->ProcessEvent(ev);
        if (std::string(action) == "View") {
            EXPECT_TRUE(WaitFor([&] { return Exists(seen + "/text.arg"); }, 10000));
        } else {
            ASSERT_FALSE(prompts.asked.empty());
            EXPECT_EQ(prompts.asked.back().text, "Specify the output file name");
        }
        ASSERT_TRUE(WaitFor([&] { return frame->GetViewer().Files().empty(); }, 10000));
        ASSERT_TRUE(CloseFrame(frame));
        // Writes the settings out before the next action is seeded.
        FlushSettings();
    }
}

}  // namespace
