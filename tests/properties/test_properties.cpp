// The Properties dialog on its own: new subfiles (applied silently, or
// shown when the library refuses a value) and subfiles read from an archive.
#include "controls.h"
#include "dialog_script.h"
#include "gui_test.h"
#include "properties.h"
#include "timetext.h"

#include <wx/choice.h>
#include <wx/config.h>
#include <wx/datectrl.h>
#include <wx/filename.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>
#include <vector>

using guitest::Control;
using guitest::ExpectDialog;
using guitest::Press;
using testsupport::Header;

namespace {

class PropertiesTest : public guitest::GuiTest {
protected:
    // A fresh settings store holding the given "key=value" lines, a new,
    // empty archive, and a host file of that name in the test folder; body
    // runs on the new subfile for it as adding prepares one (the subfile is
    // not added in the end).
    void WithNewSubfile(const std::string &hostName, const std::vector<std::string> &lines,
                        const std::function<void(subfile *)> &body) {
        delete wxConfigBase::Set(nullptr);
        std::vector<std::string> settings = {"First Time=0"};
        settings.insert(settings.end(), lines.begin(), lines.end());
        SeedSettings(settings);
        ASSERT_FALSE(session.Open(tmp->file("new.vma")));
        host = tmp->file(hostName);
        testsupport::WriteFile(host, "hello\n");
        // Modified long before it was last changed.
        const wxDateTime modified(7, wxDateTime::Jun, 2022, 8, 9, 10);
        wxFileName(host).SetTimes(nullptr, &modified, nullptr);
        session.Add(host, [&](subfile *rec) {
            body(rec);
            return false;
        });
    }

    // An archive of the given subfiles; the first one's record.
    subfile *ReadSubfile(const std::vector<Header> &headers) {
        std::string bytes;
        for (const Header &h : headers)
            bytes += testsupport::Subfile(h, testsupport::AsisData({testsupport::Ebcdic("LINE")}));
        testsupport::WriteFile(tmp->file("old.vma"), bytes);
        EXPECT_FALSE(session.Open(tmp->file("old.vma")));
        return Record(0);
    }

    subfile *Record(size_t i) {
        std::vector<subfile *> records;
        session.Records(records);
        return i < records.size() ? records[i] : nullptr;
    }

    int Dirty() { return session.IsDirty() ? 1 : 0; }

    plovik::ArchiveSession session;
    std::string host;
};

struct Fields {
    wxString name, type, mode, date, time, recfm, lrecl, method;
};

Fields Shown(Properties *d) {
    return {Control<wxTextCtrl>(d, "File Name:")->GetValue(),
            Control<wxTextCtrl>(d, "File Type:")->GetValue(),
            Control<wxTextCtrl>(d, "File Mode:")->GetValue(),
            Control<wxDatePickerCtrl>(d, "Date:")->GetValue().FormatISODate(),
            Control<wxTextCtrl>(d, "Time:")->GetValue(),
            Control<wxChoice>(d, "Record Format:")->GetStringSelection(),
            Control<wxTextCtrl>(d, "Record Length:")->GetValue(),
            Control<wxChoice>(d, "Compression Method:")->GetStringSelection()};
}

void ExpectFields(const Fields &got, const Fields &want) {
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.type, want.type);
    EXPECT_EQ(got.mode, want.mode);
    EXPECT_EQ(got.date, want.date);
    EXPECT_EQ(got.time, want.time);
    EXPECT_EQ(got.recfm, want.recfm);
    EXPECT_EQ(got.lrecl, want.lrecl);
    EXPECT_EQ(got.method, want.method);
}

TEST_F(PropertiesTest, NewSubfileTakesHostNameSettingsAndTimeWithoutShowing) {
    struct Case {
        std::string host;
        std::vector<std::string> settings;
        const char *fn, *ft, *fm;
        char recfm;
        unsigned lrecl;
        const char *method;
    } cases[] = {
        // Defaults of a first run.
        {"report.final.a1", {}, "REPORT", "FINAL", "A1", 'V', 65535, "LZW"},
        // The settings' defaults, a record length read up to its first
        // non-digit, and the mode from the settings when the name has none.
        {"notes.txt",
         {"Default File Mode=B2", "Default RECFM=Fixed", "Default LRECL=80abc", "Default Method=ASIS"},
         "NOTES", "TXT", "B2", 'F', 80, "ASIS"},
        // No extension gives the type DATA; an empty length means 65535.
        {"README", {"Default LRECL="}, "README", "DATA", "A1", 'V', 65535, "LZW"},
        // A long, odd name still gives a valid name, the file's date and
        // the default method.
        {"Quarterly Report (final).txt", {}, "QUARTERL", "TXT", "A1", 'V', 65535, "LZW"},
        {".bashrc", {}, "BASHRC", "DATA", "A1", 'V', 65535, "LZW"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        WithNewSubfile(c.host, c.settings, [&](subfile *rec) {
            Properties dlg(nullptr, session);
            EXPECT_TRUE(dlg.SetProperties(rec, host));  // no dialog, no message
            EXPECT_STREQ(rec->fn, c.fn);
            EXPECT_STREQ(rec->ft, c.ft);
            EXPECT_STREQ(rec->fm, c.fm);
            EXPECT_EQ(rec->recfm, c.recfm);
            EXPECT_EQ(rec->lrecl, c.lrecl);
            EXPECT_STREQ(rec->method, c.method);
            EXPECT_EQ(Dirty(), 1);

            // The host file's modification time, as plovik-cli takes it.
            EXPECT_EQ(rec->year * 10000 + rec->month * 100 + rec->day, 20220607);
            EXPECT_EQ(rec->hour * 10000 + rec->minute * 100 + rec->second, 80910);
        });
    }
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(PropertiesTest, RefusedNewValueShowsMessageThenDialogAndCancelRestores) {
    struct Case {
        std::string host;
        std::vector<std::string> settings;
        const char *message;
    } cases[] = {
        {"notes.txt", {"Default File Mode=X9"}, "a file mode is a letter other than X followed by a digit, as A1"},
        {"data.bin", {"Default LRECL=0"}, "Unable to set record length - rc: 32, record length must be 1 to 65535\n"},
        {"data.bin",
         {"Default Method=lzw"},
         "Unable to set compression method - rc: 10, caller error - bad argument passed to library function\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        WithNewSubfile(c.host, c.settings, [&](subfile *rec) {
            prompts.asked.clear();
            prompts.AnswerMessage();

            Properties dlg(nullptr, session);
            bool ok = true;
            Fields shown;
            wxString title;
            bool recfmEnabled = false;
            wxTEST_DIALOG(ok = dlg.SetProperties(rec, host), ExpectDialog<Properties>([&](Properties *d) {
                              title = d->GetTitle();
                              shown = Shown(d);
                              recfmEnabled = Control<wxChoice>(d, "Record Format:")->IsEnabled();
                              Press(d, wxID_CANCEL);
                          }));
            EXPECT_FALSE(ok);
            ASSERT_EQ(prompts.Messages().size(), 1u);
            EXPECT_EQ(prompts.Messages()[0], std::make_pair(wxString(c.message), wxString("Not So Helpful Message")));
            EXPECT_EQ(dlg.GetMessageText(), c.message);
            EXPECT_EQ(title, "Properties for " + c.host);
            EXPECT_TRUE(recfmEnabled);
            // Cancel put back what the first application had changed.
            EXPECT_STREQ(rec->fn, "TEMPNAME");
            EXPECT_STREQ(rec->ft, "$DEFAULT");
            EXPECT_EQ(rec->year, 1900);
            EXPECT_EQ(rec->lrecl, 65535u);
            EXPECT_STREQ(rec->method, "ASIS");
            EXPECT_EQ(Dirty(), 0);
        });
    }
}

TEST_F(PropertiesTest, ReadSubfileEditsNameDateAndTimeOnly) {
    Header h;  // PROFILE EXEC A1, 2021-03-04 05:06:07, V 80 ASIS
    subfile *rec = ReadSubfile({h});
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(Dirty(), 0);

    // A refused mode keeps the dialog open; the name set before it stays
    // until the user corrects the mode.
    prompts.AnswerMessage();
    Properties dlg(nullptr, session);
    bool ok = false;
    wxTEST_DIALOG(ok = dlg.SetProperties(rec, wxString()), ExpectDialog<Properties>([&](Properties *d) {
                      EXPECT_EQ(d->GetTitle(), "Properties");
                      ExpectFields(Shown(d), {"PROFILE", "EXEC", "A1", "2021-03-04", FormatTimeOfDay(5, 6, 7),
                                              "Variable", "80", "ASIS"});
                      EXPECT_FALSE(Control<wxChoice>(d, "Record Format:")->IsEnabled());
                      EXPECT_FALSE(Control<wxTextCtrl>(d, "Record Length:")->IsEnabled());
                      EXPECT_FALSE(Control<wxChoice>(d, "Compression Method:")->IsEnabled());

                      Control<wxTextCtrl>(d, "File Name:")->SetValue("NEWNAME");
                      Control<wxTextCtrl>(d, "File Mode:")->SetValue("X1");
                      EXPECT_FALSE(Press(d, wxID_OK));
                      Control<wxTextCtrl>(d, "File Mode:")->SetValue("B2");
                      Control<wxTextCtrl>(d, "File Type:")->SetValue("");  // empty: left as it is
                      Control<wxDatePickerCtrl>(d, "Date:")->SetValue(wxDateTime(29, wxDateTime::Feb, 2020));
                      Control<wxTextCtrl>(d, "Time:")->SetValue(FormatTimeOfDay(23, 59, 58));
                      EXPECT_TRUE(Press(d, wxID_OK));
                  }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(prompts.Messages()[0],
              std::make_pair(wxString("a file mode is a letter other than X followed by a digit, as A1"),
                             wxString("Not So Helpful Message")));
    EXPECT_STREQ(rec->fn, "NEWNAME");
    EXPECT_STREQ(rec->ft, "EXEC");
    EXPECT_STREQ(rec->fm, "B2");
    EXPECT_EQ(rec->year * 10000 + rec->month * 100 + rec->day, 20200229);
    EXPECT_EQ(rec->hour * 10000 + rec->minute * 100 + rec->second, 235958);
    EXPECT_EQ(rec->recfm, 'V');
    EXPECT_EQ(rec->lrecl, 80u);
    EXPECT_EQ(Dirty(), 1);
}

TEST_F(PropertiesTest, NameOfAnotherSubfileIsOnlyGivenWhenTheUserSays) {
    Header two;
    two.fn = "OTHER";
    subfile *rec = ReadSubfile({Header(), two});  // PROFILE EXEC A1 and OTHER EXEC A1
    const wxString question = "Another subfile is named PROFILE EXEC A1 already.\nGive this one the same name?";
    // No: the dialog stays, and the name can be mended.
    prompts.AnswerMessage(wxNO);
    Properties dlg(nullptr, session);
    bool ok = false;
    wxTEST_DIALOG(ok = dlg.SetProperties(Record(1), wxString()), ExpectDialog<Properties>([&](Properties *d) {
                      Control<wxTextCtrl>(d, "File Name:")->SetValue("profile");
                      EXPECT_FALSE(Press(d, wxID_OK));
                      Control<wxTextCtrl>(d, "File Name:")->SetValue("THIRD");
                      EXPECT_TRUE(Press(d, wxID_OK));
                  }));
    EXPECT_TRUE(ok);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0], std::make_pair(question, wxString("Properties")));
    EXPECT_EQ(prompts.asked[0].style & wxNO_DEFAULT, wxNO_DEFAULT);  // Enter does not give the name
    EXPECT_STREQ(Record(1)->fn, "THIRD");

    // Yes: both have the name.
    prompts.asked.clear();
    prompts.AnswerMessage(wxYES);
    Properties again(nullptr, session);
    wxTEST_DIALOG(ok = again.SetProperties(Record(1), wxString()), ExpectDialog<Properties>([&](Properties *d) {
                      Control<wxTextCtrl>(d, "File Name:")->SetValue("PROFILE");
                      EXPECT_TRUE(Press(d, wxID_OK));
                  }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(prompts.Messages().size(), 1u);
    EXPECT_STREQ(Record(1)->fn, "PROFILE");
    EXPECT_STREQ(rec->fn, "PROFILE");

    // An archive that repeats a name already is not asked about again when
    // only the date changes.
    prompts.asked.clear();
    Properties date(nullptr, session);
    wxTEST_DIALOG(ok = date.SetProperties(Record(1), wxString()), ExpectDialog<Properties>([&](Properties *d) {
                      Control<wxDatePickerCtrl>(d, "Date:")->SetValue(wxDateTime(1, wxDateTime::Jan, 2020));
                      EXPECT_TRUE(Press(d, wxID_OK));
                  }));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(prompts.asked.empty());
}

// The CMS name rule plovik-cli follows too: letters in capitals, and a
// message that says what is wrong.
TEST_F(PropertiesTest, NamesFollowTheCmsRuleAndSayWhatIsWrong) {
    subfile *rec = ReadSubfile({Header()});
    const struct {
        const char *field, *value, *message;
    } refused[] = {
        {"File Type:", "a.b", "'.' cannot be part of a file type"},
        {"File Name:", "a b", "' ' cannot be part of a file name"},
        {"File Name:", "toolongname", "file name limited to 8 characters"},
        {"File Mode:", "x1", "a file mode is a letter other than X followed by a digit, as A1"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.value);
        prompts.asked.clear();
        prompts.AnswerMessage();
        Properties dlg(nullptr, session);
        wxTEST_DIALOG(dlg.SetProperties(rec, wxString()), ExpectDialog<Properties>([&](Properties *d) {
                          Control<wxTextCtrl>(d, c.field)->SetValue(c.value);
                          EXPECT_FALSE(Press(d, wxID_OK));
                          Press(d, wxID_CANCEL);
                      }));
        ASSERT_EQ(prompts.Messages().size(), 1u);
        EXPECT_EQ(prompts.Messages()[0], std::make_pair(wxString(c.message), wxString("Not So Helpful Message")));
        EXPECT_STREQ(rec->fn, "PROFILE");
    }
    Properties dlg(nullptr, session);
    bool ok = false;
    wxTEST_DIALOG(ok = dlg.SetProperties(rec, wxString()), ExpectDialog<Properties>([&](Properties *d) {
                      Control<wxTextCtrl>(d, "File Name:")->SetValue("report");
                      Control<wxTextCtrl>(d, "File Type:")->SetValue("notes");
                      Control<wxTextCtrl>(d, "File Mode:")->SetValue("b2");
                      EXPECT_TRUE(Press(d, wxID_OK));
                  }));
    EXPECT_TRUE(ok);
    EXPECT_STREQ(rec->fn, "REPORT");
    EXPECT_STREQ(rec->ft, "NOTES");
    EXPECT_STREQ(rec->fm, "B2");
}

// A new subfile takes its file type's rule in place of the defaults.
TEST_F(PropertiesTest, NewSubfileTakesItsFileTypesRule) {
    const struct {
        std::string host;
        std::vector<std::string> settings;
        char recfm;
        uint32_t lrecl;
        const char *method;
    } cases[] = {
        {"prog.assemble", {}, 'F', 80, "LZW"},
        {"prog.listing", {}, 'F', 133, "LZW"},
        {"tool.exec", {"Default RECFM=Fixed", "Default LRECL=80"}, 'V', 8, "LZW"},
        {"notes.txt", {"File Type Rules=TXT F 20 ASIS"}, 'F', 20, "ASIS"},
        {"prog.assemble", {"File Type Rules=TXT F 20 ASIS"}, 'V', 8, "LZW"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host);
        WithNewSubfile(c.host, c.settings, [&](subfile *rec) {
            Properties dlg(nullptr, session);
            EXPECT_TRUE(dlg.SetProperties(rec, host));
            EXPECT_EQ(rec->recfm, c.recfm);
            EXPECT_STREQ(rec->method, c.method);
            if (c.recfm == 'F') {
                EXPECT_EQ(rec->lrecl, c.lrecl);
            }
        });
    }
}

// A subfile added in this session can get another record format and
// length: its data is made again from the host file; one read from the
// archive cannot.
TEST_F(PropertiesTest, AddedSubfileCanGetAnotherRecordFormat) {
    ASSERT_FALSE(session.Open(tmp->file("new.vma")));
    const std::string host = tmp->file("prog.assemble");
    testsupport::WriteFile(host, "PROG     CSECT\n         END\n");
    plovik::Attributes a;
    a.fn = "PROG";
    a.ft = "ASSEMBLE";
    a.recfm = 'V';
    subfile *rec = nullptr;
    ASSERT_FALSE(session.Add(host, a, &rec));

    prompts.AnswerMessage();
    Properties dlg(nullptr, session);
    bool ok = false;
    wxTEST_DIALOG(ok = dlg.SetProperties(rec, wxString()), ExpectDialog<Properties>([&](Properties *d) {
                      EXPECT_TRUE(Control<wxChoice>(d, "Record Format:")->IsEnabled());
                      EXPECT_TRUE(Control<wxTextCtrl>(d, "Record Length:")->IsEnabled());
                      EXPECT_FALSE(Control<wxChoice>(d, "Compression Method:")->IsEnabled());
                      Control<wxChoice>(d, "Record Format:")->SetStringSelection("Fixed");
                      Control<wxTextCtrl>(d, "Record Length:")->SetValue("10");  // shorter than a line
                      EXPECT_FALSE(Press(d, wxID_OK));
                      Control<wxTextCtrl>(d, "Record Length:")->SetValue("80");
                      Control<wxTextCtrl>(d, "File Mode:")->SetValue("B1");
                      EXPECT_TRUE(Press(d, wxID_OK));
                  }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(prompts.Messages()[0].first, "Unable to store the data with this record format - rc: 49, text line "
                                           "longer than the fixed record length\n");
    ASSERT_NE(dlg.Replacement(), nullptr);
    std::vector<subfile *> records;
    ASSERT_FALSE(session.Records(records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], dlg.Replacement());
    EXPECT_STREQ(records[0]->fn, "PROG");
    EXPECT_STREQ(records[0]->fm, "B1");
    EXPECT_EQ(records[0]->recfm, 'F');
    EXPECT_EQ(records[0]->lrecl, 80u);
    EXPECT_EQ(records[0]->type, VMA_TYPE_TEXT);

    // Once committed, its data is in the archive and stays as it is.
    ASSERT_FALSE(session.Commit());
    Properties later(nullptr, session);
    wxTEST_DIALOG(later.SetProperties(records[0], wxString()), ExpectDialog<Properties>([&](Properties *d) {
                      EXPECT_FALSE(Control<wxChoice>(d, "Record Format:")->IsEnabled());
                      Press(d, wxID_CANCEL);
                  }));
}

TEST_F(PropertiesTest, CancelRestoresWhatAFailedOkHadSet) {
    subfile *rec = ReadSubfile({Header()});
    prompts.AnswerMessage();
    Properties dlg(nullptr, session);
    bool ok = true;
    wxTEST_DIALOG(ok = dlg.SetProperties(rec, wxString()), ExpectDialog<Properties>([&](Properties *d) {
                      Control<wxTextCtrl>(d, "File Name:")->SetValue("CHANGED");
                      Control<wxTextCtrl>(d, "Time:")->SetValue("24:00:00");  // refused by the library
                      EXPECT_FALSE(Press(d, wxID_OK));
                      Press(d, wxID_CANCEL);
                  }));
    EXPECT_FALSE(ok);
    EXPECT_EQ(prompts.Messages()[0].first, "Unable to set time - rc: 27, hour must be within 0-23\n");
    EXPECT_STREQ(rec->fn, "PROFILE");
    EXPECT_EQ(Dirty(), 0);
}

TEST_F(PropertiesTest, OkWithNothingChangedMarksChangedAndOddValuesCanBeMended) {
    // The second subfile has values other programs write and the library
    // reads: 31 February, which the date picker cannot show, and the mode
    // X1, which the library's rules for new values refuse.
    Header odd;
    odd.fn = "ODD";
    odd.fm = "X1";
    odd.month = 2;
    odd.day = 31;
    subfile *rec = ReadSubfile({Header(), odd});

    Properties plain(nullptr, session);
    bool ok = false;
    wxTEST_DIALOG(ok = plain.SetProperties(rec, wxString()),
                  ExpectDialog<Properties>([&](Properties *d) { EXPECT_TRUE(Press(d, wxID_OK)); }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(Dirty(), 1);

    // The mode is refused until the user mends it; the name, given on its
    // own, is not held up by it, and the date the user left alone stays.
    rec = Record(1);
    prompts.AnswerMessage();
    Properties dlg(nullptr, session);
    wxTEST_DIALOG(ok = dlg.SetProperties(rec, wxString()), ExpectDialog<Properties>([&](Properties *d) {
                      Control<wxTextCtrl>(d, "File Name:")->SetValue("EVEN");
                      EXPECT_FALSE(Press(d, wxID_OK));
                      Control<wxTextCtrl>(d, "File Mode:")->SetValue("A1");
                      EXPECT_TRUE(Press(d, wxID_OK));
                  }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(prompts.Messages()[0].first,
              "Unable to set file mode - rc: 23, file mode limited to 1 alpha and 1 numeric character\n");
    EXPECT_STREQ(rec->fn, "EVEN");
    EXPECT_STREQ(rec->fm, "A1");
    EXPECT_EQ(rec->month * 100 + rec->day, 231);
}

}  // namespace
