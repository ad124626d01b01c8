// The main window keeps the user's data: damaged archives open read-only
// with a notice, bytes the scan did not recognise are only dropped when the
// user says so, and the files a file dialog chose are the ones typed.
#include "archives.h"
#include "gui_test.h"

#include <wx/filename.h>

#include <string>
#include <vector>

using namespace guitest;
using testsupport::ReadFile;

namespace {

class SafetyTest : public GuiTest {};

TEST_F(SafetyTest, DamagedArchiveOpensReadOnlyWithANotice) {
    // A download cut short inside its third subfile, which fills the last
    // 80 bytes.
    const std::string whole = ThreeSubfiles();
    const size_t third = whole.size() - 80;
    const std::string second_end = whole.substr(0, third + 44);
    const std::string path = WriteArchive(tmp->file("cut.vmarc"), second_end);
    prompts.AnswerMessage();
    MyFrame *frame = MakeFrame({path});

    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0].first,
              path + " is damaged from byte " + std::to_string(third) +
                  " on (13, additional bytes expected, possibly corrupt input file).\n"
                  "2 subfiles before it were recovered: they are listed and can be extracted; the archive cannot "
                  "be changed.");
    EXPECT_EQ(prompts.Messages()[0].second, "Helpful Message");
    EXPECT_FALSE(prompts.asked[0].covered);
    EXPECT_EQ(frame->GetTitle(), "Plovik - " + path + " (damaged, read-only)");
    EXPECT_EQ(ColumnTexts(frame, 0), (std::vector<wxString>{"PROFILE", "beta"}));

    // What is there extracts; nothing changes the file.
    const std::string out = tmp->file("out");
    wxFileName::Mkdir(out);
    prompts.AnswerDirectory(out);
    Click(frame, ID_EXTALL);
    EXPECT_EQ(ReadFile(out + "/profile.exec.a1"), "/* REXX */\nSAY 'HI'\n");
    std::vector<subfile *> records;
    ASSERT_FALSE(frame->GetSession().Records(records));
    plovik::Attributes a;
    a.fn = "NEW";
    EXPECT_EQ(frame->GetSession().Change(records[0], a).code, VMA_EDAMAGED);
    EXPECT_FALSE(frame->GetSession().IsDirty());
    ASSERT_TRUE(CloseFrame(frame));
    EXPECT_EQ(ReadFile(path), second_end);

    // Cut inside the second subfile: one is recovered.
    const std::string first = testsupport::Subfile(MakeHeader("PROFILE", "EXEC", 2021, 3, 4),
                                                   TextData({"/* REXX */", "SAY 'HI'"}));
    const std::string cut = WriteArchive(tmp->file("cut1.vmarc"), whole.substr(0, first.size() + 44));
    prompts.asked.clear();
    prompts.AnswerMessage();
    frame = MakeFrame({cut});
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_TRUE(prompts.Messages()[0].first.EndsWith(
        "\n1 subfile before it was recovered: it is listed and can be extracted; the archive cannot be changed."))
        << prompts.Messages()[0].first;
    EXPECT_EQ(ColumnTexts(frame, 0), (std::vector<wxString>{"PROFILE"}));
}

// Tools > Test Archive decodes every subfile and says, as plovik-cli test
// does, whether the archive is sound.
TEST_F(SafetyTest, TestArchiveSaysWhetherTheArchiveIsSound) {
    const std::string whole = ThreeSubfiles();
    const std::string good = WriteArchive(tmp->file("good.vmarc"), whole);
    MyFrame *frame = MakeFrame({good});
    prompts.AnswerMessage();
    wxCommandEvent test(wxEVT_MENU, ID_TESTARCHIVE);
    frame->GetEventHandler()->ProcessEvent(test);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0], std::make_pair(wxString(good + ": OK (3 subfiles)"), wxString("Helpful Message")));
    EXPECT_EQ(frame->GetStatus(), " Test passed");

    const size_t third = whole.size() - 80;
    const std::string cut = WriteArchive(tmp->file("cut.vmarc"), whole.substr(0, third + 44));
    prompts.asked.clear();
    prompts.AnswerMessage();  // the notice of the damage
    frame->LoadArchive(cut);
    prompts.AnswerMessage();
    frame->GetEventHandler()->ProcessEvent(test);
    ASSERT_EQ(prompts.Messages().size(), 2u);
    EXPECT_EQ(prompts.Messages()[1],
              std::make_pair(wxString(cut + ": FAILED: damaged from byte " + std::to_string(third) +
                                      ": rc 13, additional bytes expected, possibly corrupt input file; 2 subfiles "
                                      "before it can be read"),
                             wxString("Not So Helpful Message")));
    EXPECT_EQ(frame->GetStatus(), " Test failed");
}

TEST_F(SafetyTest, UnrecognisedBytesAreOnlyDroppedWhenTheUserSays) {
    testsupport::Header bad = MakeHeader("BAD\x01", "EXEC", 2021, 3, 4);
    const std::string bytes = ThreeSubfiles() + testsupport::Subfile(bad, testsupport::AsisData({"x"}));
    const std::string path = WriteArchive(tmp->file("a.vmarc"), bytes);
    MyFrame *frame = MakeFrame({path});
    ASSERT_EQ(frame->GetList()->GetItemCount(), 3);
    SelectRows(frame, {0});
    prompts.AnswerMessage(wxYES);
    Click(frame, ID_DELETE);

    const wxString question = path + " holds 26 bytes from byte " + std::to_string(ThreeSubfiles().size()) +
                              " on that are not part of any subfile. The committed archive will not have "
                              "them.\nCommit anyway?";
    for (int answer : {wxNO, wxYES}) {
        prompts.asked.clear();
        prompts.AnswerMessage(wxYES);  // commit the changes
        prompts.AnswerMessage(answer);
        Click(frame, ID_SAVE);
        ASSERT_EQ(prompts.Messages().size(), 2u);
        EXPECT_EQ(prompts.Messages()[1], std::make_pair(question, wxString("Archive changed...")));
        EXPECT_EQ(frame->GetSession().IsDirty(), answer == wxNO);
        EXPECT_EQ(ReadFile(path) == bytes, answer == wxNO);
    }
    EXPECT_EQ(frame->GetStatus(), " Changes cmmitted");
}

TEST(ChosenPaths, TheToolkitsFullPathsWin) {
#ifdef _WIN32
    const wxString elsewhere = "C:\\elsewhere\\notes.txt", shown = "C:\\shown", typed = "D:\\typed\\report.txt";
#else
    const wxString elsewhere = "/elsewhere/notes.txt", shown = "/shown", typed = "/typed/report.txt";
#endif
    // A full path typed into a file dialog's location field lies elsewhere
    // than the folder the dialog shows.
    wxArrayString full, names;
    full.Add(elsewhere);
    names.Add("notes.txt");
    EXPECT_EQ(ChosenPaths(full, shown, names), full);
    // Without full paths from the toolkit: the names in the folder, and a
    // name that is a full path as it is.
    names.Add(typed);
    const wxArrayString joined = ChosenPaths(wxArrayString(), shown, names);
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_EQ(joined[0], shown + wxFILE_SEP_PATH + "notes.txt");
    EXPECT_EQ(joined[1], typed);
}

}  // namespace
