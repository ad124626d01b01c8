// Save, New, Open, quitting and closing with the commit prompt; documents
// handed over by the desktop or by a second launch.
#include "app.h"
#include "archives.h"
#include "containers.h"
#include "gui_test.h"
#include "instance.h"

#include <wx/dir.h>
#include <wx/filedlg.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/process.h>
#include <wx/srchctrl.h>
#include <wx/stdpaths.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

using namespace guitest;

namespace {

const wxString kTitle = "Plovik - VMARC Viewer/Extractor/Creator - Version 20.226a";

class ArchiveCommandsTest : public GuiTest {
protected:
    // Renames the first subfile in the handle only: the archive now has
    // uncommitted changes.
    static void Change(MyFrame *frame, const char *fn = "RENAMED") {
        std::vector<subfile *> records;
        ASSERT_FALSE(frame->GetSession().Records(records));
        plovik::Attributes rename;
        rename.fn = fn;
        ASSERT_FALSE(frame->GetSession().Change(records.at(0), rename));
    }
    // Names of the subfiles in an archive file, in archive order.
    static std::vector<std::string> Names(const std::string &path) {
        std::vector<std::string> names;
        vma_archive *a = nullptr;
        if (vma_open(path.c_str(), &a) != VMA_OK)
            return names;
        subfile *rec = nullptr;
        for (int rc = vma_first(a, &rec); rc == VMA_OK; rc = vma_next(a, &rec))
            names.push_back(rec->fn);
        vma_close(a);
        return names;
    }
    void ExpectCommitPrompt(size_t index = 0) {
        ASSERT_GT(prompts.asked.size(), index);
        EXPECT_EQ(prompts.asked[index].text, "Do you want to commit the changes?");
        EXPECT_EQ(prompts.asked[index].caption, "Archive changed...");
        EXPECT_EQ(prompts.asked[index].style & (wxYES_NO | wxCANCEL), wxYES_NO | wxCANCEL);
    }
    static void Quit(MyFrame *frame) {
        wxCommandEvent ev(wxEVT_MENU, wxID_EXIT);
        frame->GetEventHandler()->ProcessEvent(ev);
        DeletePending();
    }

    const std::vector<std::string> original{"PROFILE", "beta", "ALPHA"};
};

// Escape clears the filter and never quits; Ctrl+Q quits, without a
// question when nothing changed.
TEST_F(ArchiveCommandsTest, EscapeClearsTheFilterCtrlQQuits) {
    wxWeakRef<MyFrame> frame = OpenThree();
    frame->Raise();
    wxUIActionSimulator sim;
    frame->GetFilter()->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() != nullptr; }, 2000));
    sim.Text("be");
    ASSERT_TRUE(WaitFor([&] { return frame->GetList()->GetItemCount() == 1; }, 3000));
    sim.Char(WXK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return frame->GetList()->GetItemCount() == 3; }, 3000));
    EXPECT_EQ(frame->GetFilter()->GetValue(), "");
    sim.Char(WXK_ESCAPE);
    Pump(200);
    ASSERT_TRUE(frame);

    sim.Char('Q', wxMOD_CONTROL);
    ASSERT_TRUE(WaitFor(
        [&] {
            DeletePending();
            return !frame;
        },
        3000));
    EXPECT_TRUE(prompts.asked.empty());
    // Closing saved the settings.
    EXPECT_NE(FlushSettings().find("Open\\ Path=" + Stored(tmp->path())), std::string::npos);
}

TEST_F(ArchiveCommandsTest, QuitWithChangesAsks) {
    wxWeakRef<MyFrame> frame = OpenThree();
    Change(frame);

    prompts.AnswerMessage(wxCANCEL);
    Quit(frame);
    ExpectCommitPrompt();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->GetSession().IsOpen());

    prompts.AnswerMessage(wxYES);
    Quit(frame);
    EXPECT_FALSE(frame);
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"RENAMED", "beta", "ALPHA"}));
}

TEST_F(ArchiveCommandsTest, DecliningDiscardsChanges) {
    wxWeakRef<MyFrame> frame = OpenThree();
    Change(frame);
    prompts.AnswerMessage(wxNO);
    Quit(frame);
    EXPECT_FALSE(frame);
    EXPECT_EQ(Names(archive), original);
}

TEST_F(ArchiveCommandsTest, ForcedCloseSkipsPromptButSavesSettings) {
    MyFrame *frame = OpenThree();
    Change(frame);
    frame->GetPattern()->ChangeValue("%n");
    ASSERT_TRUE(CloseFrame(frame, true));
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(Names(archive), original);
    EXPECT_NE(FlushSettings().find("Pattern=%n\n"), std::string::npos);
}

TEST_F(ArchiveCommandsTest, SaveCommitsOnlyWhenChanged) {
    MyFrame *frame = OpenThree();
    Click(frame, ID_SAVE);
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(frame->GetStatus(), "");

    Change(frame);
    prompts.AnswerMessage(wxYES);
    Click(frame, ID_SAVE);
    ExpectCommitPrompt();
    EXPECT_EQ(frame->GetStatus(), " Changes cmmitted");
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"RENAMED", "beta", "ALPHA"}));
    // The rows keep their records: the list was not re-read.
    EXPECT_EQ(frame->GetList()->GetItemCount(), 3);
    Click(frame, ID_SAVE);
    EXPECT_EQ(prompts.asked.size(), 1u);
}

// Open asks for the file first; the archive shown (with its changes) is
// left only for one that opens: a cancel at any step, or a file that does
// not open, keeps it as it was.
TEST_F(ArchiveCommandsTest, OpenChoosesFirstAndNeverLosesTheShownArchive) {
    MyFrame *frame = OpenThree();
    Change(frame);
    const wxString changedTitle = "*Plovik - " + archive;
    auto expectKept = [&] {
        frame->UpdateState();
        EXPECT_TRUE(frame->GetSession().IsOpen());
        EXPECT_TRUE(frame->GetSession().IsDirty());
        EXPECT_EQ(frame->GetTitle(), changedTitle);
        EXPECT_EQ(frame->GetArchivePath(), archive);
        EXPECT_EQ(frame->GetList()->GetItemCount(), 3);
        EXPECT_EQ(Names(archive), original);
    };

    // Cancel in the file dialog: nothing else is asked.
    prompts.CancelFile();
    Click(frame, ID_OPEN);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, "Choose a VMARC Hive");
    EXPECT_EQ(prompts.asked[0].dir, tmp->path());
    // The first filter shows the archives and the files that can hold them.
    EXPECT_EQ(prompts.asked[0].wildcard,
              Filter("VMARC Hives, zip, tar and gz files|*.[vV][mM][aA];*.[vV][mM][aA][rR][cC];*.[zZ][iI][pP];*.[tT][aA][rR];"
                     "*.[tT][gG][zZ];*.[gG][zZ];*.[cC][pP][iI][oO];|VMARC Hives|*.[vV][mM][aA];*.[vV][mM][aA][rR][cC];|"
                     "All Files|*.*"));
    EXPECT_EQ(prompts.asked[0].style & wxFD_OPEN, wxFD_OPEN);
    expectKept();

    // A file, then Cancel in the commit prompt.
    const std::string other = WriteArchive(tmp->file("other.vma"));
    prompts.asked.clear();
    prompts.AnswerFile({other});
    prompts.AnswerMessage(wxCANCEL);
    Click(frame, ID_OPEN);
    ExpectCommitPrompt(1);
    expectKept();

    // "No", and the file is no archive: the failure is told, the archive
    // and its changes stay.
    const std::string text = tmp->file("notes.vmarc");
    testsupport::WriteFile(text, "# notes\n\nNot an archive.\n");
    prompts.asked.clear();
    prompts.AnswerFile({text});
    prompts.AnswerMessage(wxNO);
    prompts.AnswerMessage();
    Click(frame, ID_OPEN);
    ExpectCommitPrompt(1);
    ASSERT_EQ(prompts.Messages().size(), 2u);
    EXPECT_EQ(prompts.Messages()[1].first, "Open failed - rc: 39, not a VMARC archive\n" + text);
    expectKept();

    // A zip file whose picker is cancelled: nothing is asked about the
    // changes.
    const std::string zip = tmp->file("tools.zip");
    ASSERT_TRUE(testsupport::WriteContainer(zip, testsupport::Container::kZip,
                                            {{"one.vmarc", ThreeSubfiles()}, {"two.vmarc", ThreeSubfiles()}}));
    prompts.asked.clear();
    prompts.AnswerFile({zip});
    prompts.AnswerChoice(-1);
    Click(frame, ID_OPEN);
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[1].caption, "Archives in tools.zip");
    expectKept();

    // Open Recent of the file that is no archive keeps it too.
    frame->GetRecent()->AddFileToHistory(text);
    prompts.asked.clear();
    prompts.AnswerMessage(wxNO);
    prompts.AnswerMessage();
    wxCommandEvent recent(wxEVT_MENU, wxID_FILE1);
    frame->GetEventHandler()->ProcessEvent(recent);
    EXPECT_EQ(prompts.Messages().size(), 2u);
    expectKept();

    // A good archive and "No": it is shown, the old file as it was.
    prompts.asked.clear();
    prompts.AnswerFile({other});
    prompts.AnswerMessage(wxNO);
    Click(frame, ID_OPEN);
    EXPECT_EQ(frame->GetTitle(), "Plovik - " + other);
    EXPECT_EQ(frame->GetList()->GetItemCount(), 3);
    EXPECT_EQ(Names(archive), original);
}

TEST_F(ArchiveCommandsTest, FailedCommitKeepsArchiveOpen) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps the folder of an open archive";
#endif
    wxFileName::Mkdir(tmp->file("gone"));
    archive = WriteArchive(tmp->file("gone/a.vmarc"));
    MyFrame *frame = MakeFrame({archive});
    Change(frame);
    // The folder vanishes: the new archive cannot be written beside the old.
    wxRemoveFile(archive);
    wxRmdir(tmp->file("gone"));

    // The archive is gone from its path: written there only when the user
    // says so, and then writing fails.
    prompts.AnswerMessage(wxYES);
    prompts.AnswerChoice(2);
    prompts.AnswerMessage(wxYES);
    prompts.AnswerMessage(wxOK);
    Click(frame, ID_NEW);
    ExpectCommitPrompt();
    ASSERT_EQ(prompts.asked.size(), 4u);
    const wxString failure = prompts.asked[3].text;
    EXPECT_TRUE(failure.StartsWith(" Committing changes failed with ")) << failure;
    EXPECT_EQ(prompts.asked[3].caption, "Not So Helpful Message");
    EXPECT_EQ(frame->GetStatus(), failure.BeforeFirst('\n'));
    EXPECT_TRUE(frame->GetSession().IsOpen());
    EXPECT_EQ(frame->GetList()->GetItemCount(), 3);

}

// An archive that another program changed on disk after the window opened
// it is never written over unasked: the window offers to reload it, to save
// the changes under another name, or to overwrite it (asking once more).
TEST_F(ArchiveCommandsTest, ChangedOnDiskOffersReloadSaveAsOverwrite) {
#ifdef _WIN32
    // There another program cannot rename over an open archive; writing it
    // in place takes the data the changes were made on, and saving them
    // then fails with 47 ("archive file changed on disk ...").
    GTEST_SKIP() << "Windows replaces no open file";
#endif
    MyFrame *frame = OpenThree();
    // Another program puts an archive of its own in place.
    auto replace = [&](const char *fn) {
        const std::string other = tmp->file("other.tmp");
        testsupport::WriteFile(other, testsupport::TextSubfile(fn, "TXT", {"theirs"}));
        ASSERT_EQ(rename(other.c_str(), archive.c_str()), 0);
    };
    const wxString question =
        wxString::Format("%s was changed on disk by another program after it was opened.\n"
                         "Reload it (your changes are lost), save your changes under another name, "
                         "or overwrite it (the other program's changes are lost)?",
                         archive);
    auto expectQuestion = [&](size_t index) {
        ASSERT_GT(prompts.asked.size(), index);
        EXPECT_EQ(prompts.asked[index].kind, Asked::Choice);
        EXPECT_EQ(prompts.asked[index].text, question);
        EXPECT_EQ(prompts.asked[index].caption, "Archive changed on disk");
        EXPECT_EQ(prompts.asked[index].items, wxArrayString(3, std::vector<wxString>{"Reload", "Save As...", "Overwrite"}.data()));
    };
    Change(frame);
    replace("THEIRS");

    // Cancelled, and Overwrite declined at the second question: nothing written.
    prompts.AnswerMessage(wxYES);
    prompts.AnswerChoice(-1);
    prompts.AnswerMessage(wxYES);
    prompts.AnswerChoice(2);
    prompts.AnswerMessage(wxNO);
    Click(frame, ID_SAVE);
    Click(frame, ID_SAVE);
    ASSERT_EQ(prompts.asked.size(), 5u);
    expectQuestion(1);
    expectQuestion(3);
    EXPECT_EQ(prompts.asked[4].text,
              wxString::Format("Overwrite %s?\nWhat the other program wrote to it will be lost.", archive));
    EXPECT_EQ(prompts.asked[4].caption, "Archive changed on disk");
    EXPECT_EQ(prompts.asked[4].style & (wxYES_NO | wxICON_WARNING), wxYES_NO | wxICON_WARNING);
    EXPECT_EQ(frame->GetStatus(), " Commit cancelled");
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"THEIRS"}));
    EXPECT_TRUE(frame->GetSession().IsDirty());

    // Overwrite, confirmed.
    prompts.asked.clear();
    prompts.AnswerMessage(wxYES);
    prompts.AnswerChoice(2);
    prompts.AnswerMessage(wxYES);
    Click(frame, ID_SAVE);
    EXPECT_EQ(prompts.asked.size(), 3u);
    EXPECT_EQ(frame->GetStatus(), " Changes cmmitted");
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"RENAMED", "beta", "ALPHA"}));

    // Reload: the archive as it is on disk now.
    Change(frame, "AGAIN");
    replace("NEWER");
    prompts.asked.clear();
    prompts.AnswerMessage(wxYES);
    prompts.AnswerChoice(0);
    Click(frame, ID_SAVE);
    expectQuestion(1);
    EXPECT_EQ(frame->GetStatus(), " Reloaded " + archive);
    EXPECT_EQ(frame->GetList()->GetItemCount(), 1);
    EXPECT_FALSE(frame->GetSession().IsDirty());
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"NEWER"}));

    // Save As: the changes in a file of their own, the changed archive left.
    Change(frame, "MINE");
    replace("LATEST");
    const std::string copy = tmp->file("mine.vmarc");
    prompts.asked.clear();
    prompts.AnswerMessage(wxYES);
    prompts.AnswerChoice(1);
    prompts.AnswerFile({copy});
    Click(frame, ID_SAVE);
    ASSERT_EQ(prompts.asked.size(), 3u);
    EXPECT_EQ(prompts.asked[2].text, "Save the archive as");
    EXPECT_EQ(frame->GetStatus(), " Saved as " + copy);
    EXPECT_EQ(Names(copy), (std::vector<std::string>{"MINE"}));
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"LATEST"}));
    EXPECT_EQ(frame->GetTitle(), "Plovik - " + copy);
}

// New asks where the archive goes (".vmarc" added to a name without an
// extension) and makes it at once; cancelled, the archive shown stays.
TEST_F(ArchiveCommandsTest, NewAsksWhereAndCreatesTheArchive) {
    MyFrame *frame = OpenThree();
    prompts.CancelFile();
    Click(frame, ID_NEW);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, "Create a new VMARC Hive");
    EXPECT_EQ(prompts.asked[0].file, "new.vmarc");
    EXPECT_EQ(prompts.asked[0].style & (wxFD_SAVE | wxFD_OVERWRITE_PROMPT), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    EXPECT_EQ(frame->GetArchivePath(), archive);

    prompts.AnswerFile({tmp->file("fresh")});
    Click(frame, ID_NEW);
    const std::string fresh = tmp->file("fresh.vmarc");
    EXPECT_EQ(frame->GetArchivePath(), fresh);
    EXPECT_EQ(frame->GetTitle(), "Plovik - " + fresh);
    EXPECT_EQ(frame->GetList()->GetItemCount(), 0);
    EXPECT_EQ(frame->GetStatus(), " New archive: Save writes it");
    // Nothing is written until Save: never saved, it leaves nothing.
    EXPECT_FALSE(testsupport::Exists(fresh));

    // An existing file the user agreed to replace stays until Save, and
    // then becomes the new archive; a name with an extension keeps it.
    const std::string before = testsupport::ReadFile(archive);
    prompts.AnswerFile({archive});
    Click(frame, ID_NEW);
    EXPECT_FALSE(testsupport::Exists(fresh));
    EXPECT_EQ(frame->GetArchivePath(), archive);
    EXPECT_EQ(testsupport::ReadFile(archive), before);
    EXPECT_EQ(frame->GetList()->GetItemCount(), 0);
    const std::string notes = tmp->file("notes.txt");
    testsupport::WriteFile(notes, "one\n");
    prompts.AnswerFile({notes});
    Click(frame, ID_ADD);
    EXPECT_EQ(testsupport::ReadFile(archive), before);
    prompts.AnswerMessage(wxYES);
    Click(frame, ID_SAVE);
    EXPECT_EQ(Names(archive), std::vector<std::string>{"NOTES"});
    wxArrayString left;
    EXPECT_EQ(wxDir::GetAllFiles(tmp->path(), &left, "*.new*"), 0u);
    ASSERT_TRUE(CloseFrame(frame));
    EXPECT_FALSE(testsupport::Exists(fresh));
}

TEST_F(ArchiveCommandsTest, DocumentRequestAsksBeforeLeavingChanges) {
    MyFrame *frame = OpenThree();
    const std::string other = WriteArchive(tmp->file("other.vmarc"));
    auto &app = static_cast<MyApp &>(*wxTheApp);
    app.frame = frame;
    Change(frame);

    prompts.AnswerMessage(wxCANCEL);
    app.MacOpenFile(other);
    ExpectCommitPrompt();
    EXPECT_EQ(frame->GetArchivePath(), archive);

    prompts.AnswerMessage(wxNO);
    app.MacOpenFile(other);
    EXPECT_EQ(frame->GetArchivePath(), other);
    EXPECT_EQ(frame->GetList()->GetItemCount(), 3);
    EXPECT_EQ(Names(archive), original);
    app.frame = nullptr;
}

TEST_F(ArchiveCommandsTest, SecondLaunchHandsArchiveToRunningWindow) {
    MyFrame *frame = OpenThree();
    const std::string other = WriteArchive(tmp->file("other archive.vmarc"));
    auto &app = static_cast<MyApp &>(*wxTheApp);
    app.frame = frame;
    struct Stop {
        MyApp &app;
        ~Stop() {
            app.StopServing();
            app.frame = nullptr;
        }
    } stop{app};
    auto channel = std::make_unique<InstanceChannel>();
    ASSERT_TRUE(channel->IsPrimary());
    ASSERT_TRUE(app.ServeOpenRequests(std::move(channel)));
    Change(frame);
    prompts.AnswerMessage(wxNO);

    // The second launch ends by itself once it has handed the path over.
    auto exitCode = std::make_shared<int>(-1);
    auto ended = std::make_shared<bool>(false);
    auto *launch = new wxProcess;  // deleted by the test, or leaked if it fails
    launch->Bind(wxEVT_END_PROCESS, [exitCode, ended](wxProcessEvent &e) {
        *exitCode = e.GetExitCode();
        *ended = true;
    });
    // Started in the archive's folder with a relative name: the running
    // window, whose current folder is another, must still find it.
    wxExecuteEnv where;
    where.cwd = tmp->path();
#ifdef _WIN32
    // The built plovik.exe beside this program's folder (tests/plovik beside
    // src): the path CMake knows is the build machine's, not a Windows one
    // under Wine.
    const wxString exe = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + "\\..\\..\\src\\plovik.exe";
#else
    const wxString exe = PLOVIK_EXE;
#endif
    const wxString command = "\"" + exe + "\" \"other archive.vmarc\"";
    ASSERT_NE(wxExecute(command, wxEXEC_ASYNC, launch, &where), 0);
    ASSERT_TRUE(WaitFor([&] { return frame->GetArchivePath() == other; }, 20000));
    ExpectCommitPrompt();
    EXPECT_EQ(frame->GetList()->GetItemCount(), 3);
    ASSERT_TRUE(WaitFor([&] { return *ended; }, 20000));
    EXPECT_EQ(*exitCode, 0);
    delete launch;
}

}  // namespace
