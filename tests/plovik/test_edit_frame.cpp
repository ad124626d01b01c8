// The main window's editing commands, as a user gives them: Add, Delete,
// Properties, the commit prompt that follows changes, and one whole round
// from a new archive to extracted files.
#include "controls.h"
#include "dialog_script.h"
#include "archives.h"
#include "gui_test.h"
#include "progress.h"
#include "properties.h"
#include "texts.h"

#include <wx/filename.h>
#include <wx/progdlg.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

using guitest::Control;
using guitest::ExpectDialog;
using guitest::Press;

namespace {

const wxString kNotSoHelpful = "Not So Helpful Message";
const wxString kNothingSelected =
    "I'm just thinkin' here, but maybe, just maybe, selecting something might work a little better?";

class EditTest : public guitest::GuiTest {
protected:
    // A host file in the test folder.
    wxString Host(const std::string &name, const std::string &bytes = "a line\n") {
        testsupport::WriteFile(tmp->file(name), bytes);
        return tmp->file(name);
    }

    static int Dirty(MyFrame *frame) { return frame->GetSession().IsDirty() ? 1 : 0; }

    // Row texts of column 0, sorted, so that assertions do not depend on the
    // list's order.
    static std::vector<wxString> Names(MyFrame *frame) {
        std::vector<wxString> names = ColumnTexts(frame, 0);
        std::sort(names.begin(), names.end());
        return names;
    }

    static long RowOf(MyFrame *frame, const wxString &fn) {
        return frame->GetList()->FindItem(-1, fn);
    }
};

TEST_F(EditTest, AddWithoutArchiveStartsOneThatExistsOnlyAfterSaving) {
    MyFrame *frame = MakeFrame();
    const std::string archive = tmp->file("new.vmarc");
    prompts.AnswerFile({archive});
    prompts.AnswerFile({Host("notes.txt", "one\ntwo\n"), Host("report.final.b2", std::string("\x01\x02\xff", 3))});
    Click(frame, ID_ADD);

    ASSERT_EQ(prompts.asked.size(), 2u);
    const guitest::Asked &save = prompts.asked[0], &files = prompts.asked[1];
    EXPECT_EQ(save.text, "Specify the output archive name");
    EXPECT_EQ(save.wildcard, "All Files|*.*");
    EXPECT_EQ(save.style & (wxFD_SAVE | wxFD_OVERWRITE_PROMPT), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    EXPECT_EQ(files.text, "Select the files to add");
    EXPECT_EQ(files.wildcard, "All Files|*.*");
    EXPECT_EQ(files.style & (wxFD_OPEN | wxFD_MULTIPLE), wxFD_OPEN | wxFD_MULTIPLE);
    EXPECT_EQ(files.dir, tmp->path());  // the archive's folder became the open directory

    EXPECT_EQ(frame->GetArchivePath(), archive);
    EXPECT_EQ(Names(frame), (std::vector<wxString>{"NOTES", "REPORT"}));
    const long row = RowOf(frame, "REPORT");
    EXPECT_EQ(frame->GetList()->GetItemText(row, 1), "FINAL");
    EXPECT_EQ(frame->GetList()->GetItemText(row, 2), "B2");
    EXPECT_EQ(frame->GetList()->GetItemText(row, 10), "Binary");
    EXPECT_EQ(frame->GetList()->GetItemText(RowOf(frame, "NOTES"), 10), "Text");
    EXPECT_FALSE(testsupport::Exists(archive));

    prompts.AnswerMessage(wxYES);
    Click(frame, ID_SAVE);
    EXPECT_EQ(prompts.Messages().back(),
              std::make_pair(wxString("Do you want to commit the changes?"), wxString("Archive changed...")));
    EXPECT_EQ(frame->GetStatus(), " Changes cmmitted");
    EXPECT_TRUE(testsupport::Exists(archive));
}

TEST_F(EditTest, AddToAnArchiveStopsWhereTheUserCancelsOrAFileCannotBeRead) {
    MyFrame *frame = MakeFrame({guitest::WriteArchive(tmp->file("a.vmarc"))});
    ASSERT_EQ(frame->GetList()->GetItemCount(), 3);

    // A long name gives a valid one; the third file would take the name of
    // a subfile the archive has: the question, then the dialog, which the
    // user cancels; the fourth file is not tried.
    prompts.AnswerFile({Host("first.txt"), Host("a very long name.txt"), Host("profile.exec"), Host("fourth.txt")});
    prompts.AnswerMessage(wxNO);
    wxString title, shownName;
    wxTEST_DIALOG(Click(frame, ID_ADD), ExpectDialog<Properties>([&](Properties *d) {
                      title = d->GetTitle();
                      shownName = Control<wxTextCtrl>(d, "File Name:")->GetValue();
                      Press(d, wxID_CANCEL);
                  }));
    EXPECT_EQ(prompts.Messages()[0],
              std::make_pair(wxString("Another subfile is named PROFILE EXEC A1 already.\nGive this one the same name?"),
                             wxString("Properties")));
    EXPECT_EQ(title, "Properties for profile.exec");
    EXPECT_EQ(shownName, "PROFILE");
    EXPECT_EQ(Names(frame), (std::vector<wxString>{"ALPHA", "AVERYLON", "FIRST", "PROFILE", "beta"}));

    // The second file cannot be opened: its subfile goes again, the
    // question names it with the system's reason, and Cancel leaves the
    // third untried; the status line says what was not added.
    prompts.asked.clear();
    prompts.AnswerFile({Host("fifth.txt"), tmp->file("missing.txt"), Host("sixth.txt")});
    prompts.AnswerFailed(FailedAnswer::Cancel);
    Click(frame, ID_ADD);
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[1].kind, guitest::Asked::Failed);
    EXPECT_EQ(prompts.asked[1].caption, kNotSoHelpful);
    EXPECT_EQ(prompts.asked[1].text, "Unable to add missing.txt - rc: 5, failed to open input file\n" +
                                         tmp->file("missing.txt") +
                                         ": No such file or directory\n\n1 file is still to be added. Skip this "
                                         "one and go on?");
    EXPECT_FALSE(prompts.asked[1].covered);
    EXPECT_EQ(frame->GetStatus(), " 1 subfile added, 2 not added: missing.txt (cancelled)");
    EXPECT_EQ(Names(frame), (std::vector<wxString>{"ALPHA", "AVERYLON", "FIFTH", "FIRST", "PROFILE", "beta"}));

    // Cancelling the file dialog changes nothing.
    prompts.CancelFile();
    Click(frame, ID_ADD);
    EXPECT_EQ(frame->GetList()->GetItemCount(), 6);
}

// Names that are not ASCII reach the file system as its own bytes, whatever
// the locale; a file that fails in a batch is named with its reason and the
// user chooses to skip it, skip every later failure, or stop.
TEST_F(EditTest, NonAsciiNamesAddAndAFailureInABatchAsksWhetherToGoOn) {
    MyFrame *frame = MakeFrame({guitest::WriteArchive(tmp->file("a.vmarc"))});
    // The C library's own conversion in the C locale knows no 'ü' (the
    // window runs in it whatever the desktop's locale).
    const std::string locale = setlocale(LC_ALL, nullptr);
    setlocale(LC_ALL, "C");
    testsupport::WriteFile(tmp->file("gr\xc3\xbcsse.exec"), "say 'Gr\xc3\xbc\xc3\x9f e'\n");
    const wxString gruesse = wxString::FromUTF8(tmp->file("gr\xc3\xbcsse.exec"));
    prompts.AnswerFile({Host("Quarterly Report.txt"), gruesse, Host("tool.module", std::string("\x02\x00\x01", 3))});
    Click(frame, ID_ADD);
    EXPECT_EQ(prompts.asked.size(), 1u);  // the file dialog, and no failure
    EXPECT_EQ(frame->GetStatus(), " 3 subfiles added");
    EXPECT_EQ(Names(frame), (std::vector<wxString>{"ALPHA", "GRSSE", "PROFILE", "QUARTERL", "TOOL", "beta"}));
    setlocale(LC_ALL, locale.c_str());

    // Skip goes on and asks again at the next failure; Skip All asks no
    // more, and the last failure is not told on its own either.
    prompts.asked.clear();
    prompts.AnswerFile({Host("one.txt"), tmp->file("m1.txt"), Host("two.txt"), tmp->file("m2.txt"), Host("three.txt"),
                        tmp->file("m3.txt")});
    prompts.AnswerFailed(FailedAnswer::Skip);
    prompts.AnswerFailed(FailedAnswer::SkipAll);
    Click(frame, ID_ADD);
    ASSERT_EQ(prompts.asked.size(), 3u);
    EXPECT_TRUE(prompts.asked[1].text.StartsWith("Unable to add m1.txt - rc: 5, failed to open input file\n"));
    EXPECT_TRUE(prompts.asked[1].text.EndsWith("\n\n4 files are still to be added. Skip this one and go on?"));
    EXPECT_TRUE(prompts.asked[2].text.StartsWith("Unable to add m2.txt - rc: 5,"));
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(frame->GetStatus(), " 3 subfiles added, 3 not added: m1.txt, m2.txt, m3.txt");
    EXPECT_EQ(Names(frame), (std::vector<wxString>{"ALPHA", "GRSSE", "ONE", "PROFILE", "QUARTERL", "THREE", "TOOL",
                                                   "TWO", "beta"}));
}

// The status line tells the outcome of the last command that finished:
// opening an archive clears what it said of the one before, and a
// successful Add replaces an earlier failure.
TEST_F(EditTest, StatusLineShowsTheLastCommandsOutcome) {
    MyFrame *frame = MakeFrame({guitest::WriteArchive(tmp->file("a.vmarc"))});
    wxFileName::Mkdir(tmp->file("out"));
    prompts.AnswerDirectory(tmp->file("out"));
    Click(frame, ID_EXTALL);
    EXPECT_EQ(frame->GetStatus(), " 3 subfiles extracted");
    prompts.AnswerFile({guitest::WriteArchive(tmp->file("b.vmarc"))});
    Click(frame, ID_OPEN);
    EXPECT_EQ(frame->GetStatus(), "");

    prompts.AnswerFile({tmp->file("missing.txt")});
    prompts.AnswerMessage();
    Click(frame, ID_ADD);
    EXPECT_EQ(frame->GetStatus(), " 0 subfiles added, 1 not added: missing.txt");
    prompts.AnswerFile({Host("good.txt"), Host("fine.txt")});
    Click(frame, ID_ADD);
    EXPECT_EQ(frame->GetStatus(), " 2 subfiles added");

    SelectRows(frame, {RowOf(frame, "GOOD")});
    wxTEST_DIALOG(Click(frame, ID_PROPERTIES),
                  ExpectDialog<Properties>([&](Properties *d) { EXPECT_TRUE(Press(d, wxID_OK)); }));
    EXPECT_EQ(frame->GetStatus(), " 1 subfile changed");

    // New: nothing committed, the new archive is made.
    prompts.AnswerMessage(wxNO);
    prompts.AnswerFile({tmp->file("other.vmarc")});
    Click(frame, ID_NEW);
    EXPECT_EQ(frame->GetStatus(), " New archive: Save writes it");
}

// The locale named by LC_ALL while it lives.
struct Locale {
    std::string saved;
    bool had;
    explicit Locale(const char *name) : had(getenv("LC_ALL") != nullptr) {
        if (had)
            saved = getenv("LC_ALL");
        wxSetEnv("LC_ALL", name);
    }
    ~Locale() {
        if (had)
            wxSetEnv("LC_ALL", saved);
        else
            wxUnsetEnv("LC_ALL");
    }
};

// On a UTF-8 desktop, with the default settings, whatever does not come
// back as it went in is told once the files are added: characters the
// code page lacks, and data that Auto mode reads as the other type, with
// the mode that gives it back.  LZW that would grow the data stores ASIS.
TEST_F(EditTest, AddTellsWhatDoesNotComeBackAsItWentIn) {
    Locale utf8("C.UTF-8");
    MyFrame *frame = MakeFrame({guitest::WriteArchive(tmp->file("a.vmarc"))});
    EXPECT_EQ(frame->GetSettings().encoding, unsigned(VMA_HOST_UTF8));
    prompts.AnswerFile({Host("note.txt", "It\xE2\x80\x99s a note: 5 \xE2\x82\xAC \xE2\x80\x94 \xF0\x9F\x98\x80 Gr\xC3\xBC\xC3\x9F"
                                          "e\n"),
                        Host("latin.txt", "caf\xE9\n"), Host("plain.txt", "plain\n"),
                        Host("random.bin", testsupport::RandomBytes(3000, 7))});
    prompts.AnswerMessage();
    Click(frame, ID_ADD);
    EXPECT_EQ(prompts.Messages().back(),
              std::make_pair(wxString("4 characters in NOTE TXT have no EBCDIC form and were stored as SUB\n"
                                      "LATIN TXT was stored as binary but reads as text in Auto mode: extract it in "
                                      "Binary mode to get the file back"),
                             wxString("Helpful Message")));
    EXPECT_EQ(frame->GetStatus(), " 4 subfiles added");
    // The list shows what reading will take each for.
    EXPECT_EQ(frame->GetList()->GetItemText(RowOf(frame, "NOTE"), 10), "Text");
    EXPECT_EQ(frame->GetList()->GetItemText(RowOf(frame, "LATIN"), 10), "Text");
    EXPECT_EQ(frame->GetList()->GetItemText(RowOf(frame, "RANDOM"), 9), "ASIS");
    EXPECT_EQ(frame->GetList()->GetItemText(RowOf(frame, "RANDOM"), 7), "3000");

    // A file that comes back whole is added without a word.
    const size_t asked = prompts.Messages().size();
    prompts.AnswerFile({Host("more.txt", "caf\xC3\xA9\n")});
    Click(frame, ID_ADD);
    EXPECT_EQ(prompts.Messages().size(), asked);
    EXPECT_EQ(frame->GetStatus(), " 1 subfile added");
}

TEST_F(EditTest, DeleteAsksFirstAndRemovesExactlyTheSelectedRows) {
    MyFrame *frame = MakeFrame({guitest::WriteArchive(tmp->file("a.vmarc"))});
    SelectRows(frame, {RowOf(frame, "PROFILE"), RowOf(frame, "ALPHA")});

    prompts.AnswerMessage(wxNO);
    Click(frame, ID_DELETE);
    EXPECT_EQ(frame->GetList()->GetItemCount(), 3);
    EXPECT_EQ(Dirty(frame), 0);

    prompts.AnswerMessage(wxYES);
    Click(frame, ID_DELETE);
    EXPECT_EQ(Names(frame), (std::vector<wxString>{"beta"}));
    EXPECT_EQ(frame->GetStatus(), " 2 subfiles deleted");
    EXPECT_EQ(Dirty(frame), 1);
    // The remaining row still leads to its subfile.
    std::vector<subfile *> records;
    ASSERT_FALSE(frame->GetSession().Records(records));
    EXPECT_EQ(records, std::vector<subfile *>{frame->GetList()->Record(0)});
}

TEST_F(EditTest, DeleteConfirmationNamesTheSubfileOrCountsThem) {
    MyFrame *frame = MakeFrame({guitest::WriteArchive(tmp->file("a.vmarc"))});
    const struct {
        std::vector<wxString> rows;
        wxString question;
    } cases[] = {
        {{"PROFILE"}, "Delete PROFILE EXEC A1?"},
        {{"beta"}, "Delete beta DATA A1?"},
        {{"PROFILE", "ALPHA"}, "Delete 2 subfiles?"},
    };
    for (const auto &c : cases) {
        std::vector<long> rows;
        for (const wxString &fn : c.rows)
            rows.push_back(RowOf(frame, fn));
        SelectRows(frame, rows);
        prompts.AnswerMessage(wxNO);
        Click(frame, ID_DELETE);
        EXPECT_EQ(prompts.Messages().back(), std::make_pair(c.question, wxString("Delete subfiles...")));
    }
    EXPECT_EQ(frame->GetList()->GetItemCount(), 3);
}

TEST_F(EditTest, DeleteAndPropertiesNeedRowsAndASelection) {
    MyFrame *frame = MakeFrame({tmp->file("empty.vmarc")});  // an archive without subfiles
    for (auto [id, text] : {std::make_pair(ID_DELETE, "delete anything."), std::make_pair(ID_PROPERTIES, "set properties.")}) {
        prompts.AnswerMessage();
        Click(frame, id);
        EXPECT_EQ(prompts.Messages().back(),
                  std::make_pair("Might be a good idea if you opened a VMARC before trying to " + wxString(text),
                                 wxString("Here's you sign...")));
    }
    ASSERT_TRUE(frame->LoadArchive(guitest::WriteArchive(tmp->file("a.vmarc"))));
    for (int id : {ID_DELETE, ID_PROPERTIES}) {
        prompts.AnswerMessage();
        Click(frame, id);
        EXPECT_EQ(prompts.Messages().back(), std::make_pair(kNothingSelected, wxString("Here's your sign...")));
    }
    EXPECT_EQ(frame->GetList()->GetItemCount(), 3);
}

TEST_F(EditTest, PropertiesGoesThroughTheSelectionUntilCancelled) {
    MyFrame *frame = MakeFrame({guitest::WriteArchive(tmp->file("a.vmarc"))});
    SelectRows(frame, {0, 1, 2});  // PROFILE, beta, ALPHA
    std::vector<wxString> seen;
    wxTEST_DIALOG(Click(frame, ID_PROPERTIES),
                  ExpectDialog<Properties>([&](Properties *d) {
                      seen.push_back(Control<wxTextCtrl>(d, "File Name:")->GetValue());
                      Control<wxTextCtrl>(d, "File Name:")->SetValue("RENAMED");
                      EXPECT_TRUE(Press(d, wxID_OK));
                  }),
                  ExpectDialog<Properties>([&](Properties *d) {
                      seen.push_back(Control<wxTextCtrl>(d, "File Name:")->GetValue());
                      Control<wxTextCtrl>(d, "File Name:")->SetValue("LOST");
                      Press(d, wxID_CANCEL);
                  }));
    EXPECT_EQ(seen, (std::vector<wxString>{"PROFILE", "beta"}));
    // The list was read again: the first change shows, the cancelled one
    // does not, and the third subfile was not offered.
    EXPECT_EQ(Names(frame), (std::vector<wxString>{"ALPHA", "RENAMED", "beta"}));
    EXPECT_EQ(Dirty(frame), 1);
}

// The commit prompt after a change, for each command that leaves the
// archive, and each answer.
TEST_F(EditTest, CommitPromptGuardsNewOpenQuitAndClose) {
    enum Command { New, Open, Quit, Close };
    struct Case {
        Command command;
        int answer;
        bool committed, stays;  // archive file rewritten; the archive (and window) still open
    } cases[] = {
        {New, wxYES, true, false},    {New, wxNO, false, false},    {New, wxCANCEL, false, true},
        {Open, wxYES, true, false},   {Open, wxNO, false, false},   {Open, wxCANCEL, false, true},
        {Quit, wxYES, true, false},   {Quit, wxNO, false, false},   {Quit, wxCANCEL, false, true},
        {Close, wxYES, true, false},  {Close, wxNO, false, false},  {Close, wxCANCEL, false, true},
    };
    const std::string original = guitest::ThreeSubfiles();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.command << ", answer " << c.answer);
        const std::string path = guitest::WriteArchive(tmp->file("a.vmarc"));
        MyFrame *frame = MakeFrame({path});
        SelectRows(frame, {RowOf(frame, "beta")});
        prompts.AnswerMessage(wxYES);
        Click(frame, ID_DELETE);

        prompts.asked.clear();
        const std::string other = guitest::WriteArchive(tmp->file("other.vmarc"));
        if (c.command == Open)
            prompts.AnswerFile({other});  // the archive file dialog comes first
        prompts.AnswerMessage(c.answer);
        if (c.command == New && c.answer != wxCANCEL)
            prompts.AnswerFile({tmp->file("new")});  // where the new archive goes
        bool closed = false;
        switch (c.command) {
        case New: Click(frame, ID_NEW); break;
        case Open: Click(frame, ID_OPEN); break;
        case Quit: {
            wxWeakRef<MyFrame> ref(frame);
            wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
            frame->GetEventHandler()->ProcessEvent(quit);
            DeletePending();
            closed = !ref;
            break;
        }
        case Close: closed = CloseFrame(frame); break;
        }
        ASSERT_GE(prompts.Messages().size(), 1u);
        if (c.command == Open) {
            EXPECT_EQ(prompts.asked.at(0).text, "Choose a VMARC Hive");
        }
        EXPECT_EQ(prompts.Messages()[0],
                  std::make_pair(wxString("Do you want to commit the changes?"), wxString("Archive changed...")));
        EXPECT_EQ(testsupport::ReadFile(path) != original, c.committed);
        if (c.command == Quit || c.command == Close)
            EXPECT_EQ(closed, !c.stays);
        else if (c.command == New)
            EXPECT_EQ(frame->GetArchivePath(), c.stays ? path : tmp->file("new.vmarc"));
        else
            EXPECT_EQ(frame->GetArchivePath(), c.stays ? path : other);
        if (!closed)
            frame->Destroy();
        DeletePending();
    }
}

TEST_F(EditTest, FailingCommitKeepsTheArchiveOpen) {
    // The archive's folder disappears behind the window's back, so the new
    // archive cannot be written beside it.
    wxFileName::Mkdir(tmp->file("sub"));
    MyFrame *frame = MakeFrame({guitest::WriteArchive(tmp->file("sub/a.vmarc"))});
    SelectRows(frame, {0});
    prompts.AnswerMessage(wxYES);
    Click(frame, ID_DELETE);
    ASSERT_EQ(wxRename(tmp->file("sub"), tmp->file("gone")), 0);

    // The archive is gone from its path: written there only when the user
    // says so (Overwrite, confirmed), and then writing fails.
    prompts.AnswerMessage(wxYES);
    prompts.AnswerChoice(2);
    prompts.AnswerMessage(wxYES);
    prompts.AnswerMessage();
    Click(frame, ID_NEW);
    const auto messages = prompts.Messages();
    ASSERT_EQ(messages.size(), 4u);
    // The message names the archive and the system's reason.
    const wxString failure = " Committing changes failed with 7, failed to open temp file";
    EXPECT_EQ(messages[3], std::make_pair(failure + "\n" + tmp->file("sub/a.vmarc") + ": No such file or directory",
                                          kNotSoHelpful));
    EXPECT_EQ(frame->GetStatus(), failure);
    EXPECT_TRUE(frame->GetSession().IsOpen());
    EXPECT_EQ(Dirty(frame), 1);
}

// Many files added at once are encoded on threads and join the archive in
// order: after Save it holds the bytes that adding them one by one gives,
// with the names, dates and defaults the window chose (LZW giving way to
// ASIS where it would grow the data).
TEST_F(EditTest, AddOfManyFilesSavesWhatAddingThemOneByOneSaves) {
    const std::string archive = guitest::WriteArchive(tmp->file("a.vmarc"));
    const std::string reference = guitest::WriteArchive(tmp->file("ref.vmarc"));
    std::vector<wxString> hosts;
    for (int i = 0; i < 6; ++i) {
        hosts.push_back(Host("text" + std::to_string(i) + ".txt", testsupport::TextLines(20000 + 9000 * i, i)));
        hosts.push_back(Host("rep" + std::to_string(i) + ".bin", testsupport::RepetitiveBytes(30000, i)));
    }
    hosts.push_back(Host("random.bin", testsupport::RandomBytes(50000, 9)));
    MyFrame *frame = MakeFrame({archive});
    prompts.AnswerFile(hosts);
    Click(frame, ID_ADD);
    EXPECT_EQ(frame->GetStatus(), " 13 subfiles added");
    EXPECT_EQ(frame->GetList()->GetItemText(RowOf(frame, "RANDOM"), 9), "ASIS");
    std::vector<subfile *> records;
    ASSERT_FALSE(frame->GetSession().Records(records));
    ASSERT_EQ(records.size(), 3 + hosts.size());
    std::vector<plovik::Attributes> chosen;
    for (size_t i = 3; i < records.size(); ++i) {
        plovik::Attributes a = plovik::AttributesOf(*records[i]);
        a.method = std::string("LZW");
        chosen.push_back(a);
    }
    prompts.AnswerMessage(wxYES);
    Click(frame, ID_SAVE);
    ASSERT_EQ(frame->GetStatus(), " Changes cmmitted");

    plovik::ArchiveSession one;
    ASSERT_FALSE(one.Open(reference));
    one.SetSmallerMethod(true);
    for (size_t i = 0; i < hosts.size(); ++i) {
        const plovik::Failure f = one.Add(plovik::LibcPath(hosts[i]), chosen[i]);
        ASSERT_FALSE(f) << int(f.step) << " " << f.code << " " << f.path;
    }
    ASSERT_FALSE(one.Commit());
    EXPECT_EQ(testsupport::ReadFile(archive), testsupport::ReadFile(reference));
}

// Cancel in the progress dialog of a large Add stops it within a moment and
// takes back what it added: the list, the archive file and its unchanged
// state are as before, and the window goes on working.  A file that fails
// alone leaves the archive unchanged too.
TEST_F(EditTest, CancelledAddLeavesTheArchiveAsItWas) {
    const std::string archive = guitest::WriteArchive(tmp->file("a.vmarc"));
    const std::string before = testsupport::ReadFile(archive);
    MyFrame *frame = MakeFrame({archive});
    const std::vector<wxString> names = Names(frame);
    std::vector<wxString> hosts;
    for (int i = 0; i < 4; ++i)
        hosts.push_back(Host("big" + std::to_string(i) + ".txt", testsupport::TextLines(8 << 20, i)));

    wxSetEnv("PLOVIK_PROGRESS_DELAY_MS", "0");
    // Each update waits a little, so that the work goes on between them;
    // Cancel is pressed at the third.
    int updates = 0;
    wxString cancelledAt;
    WorkProgress::SetWatcher([&](wxGenericProgressDialog *dialog) {
        wxMilliSleep(60);
        if (++updates == 3) {
            cancelledAt = dialog->GetMessage();
            PressCancel(dialog);
        }
    });
    prompts.AnswerFile(hosts);
    const wxStopWatch clock;
    Click(frame, ID_ADD);
    const long ms = clock.Time();
    WorkProgress::SetWatcher(nullptr);
    wxUnsetEnv("PLOVIK_PROGRESS_DELAY_MS");

    EXPECT_TRUE(cancelledAt.StartsWith("big0.txt  (1 of 4)") || cancelledAt.StartsWith("big1.txt  (2 of 4)"))
        << cancelledAt;
    EXPECT_LT(ms, 5000);
    EXPECT_EQ(frame->GetStatus(), " 0 subfiles added, 4 not added (cancelled)");
    EXPECT_EQ(Names(frame), names);
    EXPECT_EQ(Dirty(frame), 0);

    prompts.AnswerFile({tmp->file("missing.txt")});
    prompts.AnswerMessage();
    Click(frame, ID_ADD);
    EXPECT_EQ(frame->GetStatus(), " 0 subfiles added, 1 not added: missing.txt");
    EXPECT_EQ(Dirty(frame), 0);

    prompts.AnswerFile({Host("small.txt")});
    Click(frame, ID_ADD);
    EXPECT_EQ(frame->GetStatus(), " 1 subfile added");
    EXPECT_EQ(Dirty(frame), 1);
    EXPECT_EQ(testsupport::ReadFile(archive), before);
}

// A user's whole round: a new archive, a text and a binary file added,
// saved, the window closed; started again with the archive, everything
// extracted: the files come back as they were.
TEST_F(EditTest, NewArchiveAddSaveQuitReopenExtractGivesTheFilesBack) {
    std::string binary;
    for (int i = 0; i < 70000; ++i)
        binary.push_back(static_cast<char>((i * 7919) >> 3));
    std::string text;  // long enough for LZW to store it in fewer bytes than ASIS
    for (int i = 0; i < 30; ++i)
        text += "The first line\n  and an indented second one\nand the last line\n";
    const wxString textFile = Host("story.txt", text), binaryFile = Host("blob.dat", binary);
    const std::string archive = tmp->file("round.vmarc");

    MyFrame *frame = MakeFrame();
    prompts.AnswerFile({archive});
    prompts.AnswerFile({textFile, binaryFile});
    Click(frame, ID_ADD);
    ASSERT_EQ(frame->GetList()->GetItemCount(), 2);
    prompts.AnswerMessage(wxYES);
    Click(frame, ID_SAVE);
    ASSERT_EQ(frame->GetStatus(), " Changes cmmitted");
    wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);  // Ctrl+Q: nothing left to commit, no question
    frame->GetEventHandler()->ProcessEvent(quit);
    DeletePending();

    frame = MakeFrame({archive});
    ASSERT_EQ(frame->GetList()->GetItemCount(), 2);
    EXPECT_EQ(frame->GetList()->GetItemText(RowOf(frame, "STORY"), 9), "LZW");
    wxFileName::Mkdir(tmp->file("out"));
    prompts.AnswerDirectory(tmp->file("out"));
    Click(frame, ID_EXTALL);
    EXPECT_EQ(testsupport::ReadFile(tmp->file("out/story.txt.a1")), text);
    EXPECT_EQ(testsupport::ReadFile(tmp->file("out/blob.dat.a1")), binary);
}

}  // namespace
