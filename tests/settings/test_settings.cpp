// The Settings dialog, shown from the main window's Settings button, and
// what the window does with the settings afterwards.
#include "archives.h"
#include "store.h"
#include "controls.h"
#include "dialog_script.h"
#include "gui_test.h"
#include "registration.h"
#include "settings.h"

#include <wx/bmpbuttn.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <cstdlib>
#include <iterator>
#include <map>
#include <string>

using guitest::Control;
using guitest::ExpectDialog;
using guitest::Press;

namespace {

// Fixture for the Settings dialog tests; it points XDG_DATA_HOME at the test's own home so that
// desktop registration writes below that home, which is where the Update test later looks for the
// written files.
class SettingsTest : public guitest::GuiTest {
protected:
    // The base SetUp runs first, and the fixture's home is read only after it.
    void SetUp() override {
        guitest::GuiTest::SetUp();
        // Registration writes below the data folder: keep it in the test's home.
        wxSetEnv("XDG_DATA_HOME", (home + "/.local/share"));
    }
    // Unsets rather than restores XDG_DATA_HOME, so no later test in the same process inherits the
    // fixture's folder.
    void TearDown() override {
        guitest::GuiTest::TearDown();
        wxUnsetEnv("XDG_DATA_HOME");
    }

    // Shows the Settings dialog through the window's button and runs script
    // in it.
    void RunSettings(MyFrame *frame, std::function<void(Settings *)> script) {
        // wxTEST_DIALOG fails the test if the click does not bring up the expected modal dialog.
        // The script runs while the dialog is up, and each script in this file ends by pressing OK
        // or Cancel.
        wxTEST_DIALOG(Click(frame, ID_SETTINGS), ExpectDialog<Settings>(std::move(script)));
    }

    // Returns "<absent>" when the key has no entry at all, so a missing key can be told apart from
    // one stored as empty; the host encoding test accepts either.
    static wxString Stored(const wxString &key) {
        wxConfigBase *c = plovik::SettingsStore();
        wxString value;
        return c->Read("/Settings/" + key, &value) ? value : wxString("<absent>");
    }
};

// Every field of the dialog, by its label.
std::map<std::string, wxString> Shown(Settings *d) {
    // Reads every control through its label, with the mnemonic ampersand as written in the dialog.
    // Choices report their selected string, so a choice with nothing selected shows as empty.
    // Comparing the whole map at once lets one EXPECT_EQ check all ten fields and print every
    // difference.
    return {{"Text", Control<wxTextCtrl>(d, "Te&xt")->GetValue()},
            {"Binary", Control<wxTextCtrl>(d, "Bi&nary")->GetValue()},
            {"From", Control<wxTextCtrl>(d, "&From")->GetValue()},
            {"To", Control<wxTextCtrl>(d, "&To")->GetValue()},
            {"Action", Control<wxComboBox>(d, "&List double click/enter action")->GetValue()},
            {"File Mode", Control<wxTextCtrl>(d, "File Mode:")->GetValue()},
            {"Record Format", Control<wxChoice>(d, "Record Format:")->GetStringSelection()},
            {"Record Length", Control<wxTextCtrl>(d, "Record Length:")->GetValue()},
            {"Method", Control<wxChoice>(d, "Compression Method:")->GetStringSelection()},
            {"Mode", Control<wxChoice>(d, "Conversion Mode:")->GetStringSelection()}};
}

// Failures here use EXPECT, not ASSERT, because gtest's ASSERT macros can only be used in
// functions returning void.
wxTextCtrl *Extensions(Settings *d) {
    // The one text field in the "&Extensions" box has no label of its own.
    wxWindow *box = d->FindWindowByLabel("&Extensions");
    EXPECT_NE(box, nullptr);
    // The ternary skips the child lookup when the box was not found; the first child is taken as
    // the extensions field.
    auto *ext = box ? dynamic_cast<wxTextCtrl *>(box->GetChildren()[0]) : nullptr;
    EXPECT_NE(ext, nullptr);
    return ext;
}

// Shows the dialog three times: Cancel on first run, OK with edited values, then OK again on what
// was stored.
TEST_F(SettingsTest, FirstRunShowsDefaultsAndOkStoresEveryFieldThenTheWindowUsesThem) {
    MyFrame *frame = MakeFrame();
    std::map<std::string, wxString> shown;
    wxString extensions;
    std::vector<wxString> pages;
    RunSettings(frame, [&](Settings *d) {
        EXPECT_EQ(d->GetTitle(), "Settings");
        // The notebook must be the dialog sizer's first item, or the dynamic_cast yields null and
        // the script stops there.
        auto *book = dynamic_cast<wxNotebook *>(d->GetSizer()->GetItem(size_t(0))->GetWindow());
        ASSERT_NE(book, nullptr);
        for (size_t i = 0; i < book->GetPageCount(); ++i)
            pages.push_back(book->GetPageText(i));
        // The four browse buttons carry the same text both as tooltip and as window name.
        for (int id : {ID_TEXT_BROWSE, ID_BINARY_BROWSE, ID_FROM_BROWSE, ID_TO_BROWSE}) {
            auto *b = dynamic_cast<wxBitmapButton *>(d->FindWindow(id));
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->GetToolTipText(), "Browse for file...");
            EXPECT_EQ(b->GetName(), "Browse for file...");
        }
        shown = Shown(d);
        extensions = Extensions(d)->GetValue();
        // Cancelling here means only the act of showing the dialog could have written the addition
        // defaults checked below.
        Press(d, wxID_CANCEL);
    });
    EXPECT_EQ(pages, (std::vector<wxString>{"General", "Addition", "Extraction"}));
    // From and To start empty, and both viewers start with the library's default viewer value.
    const std::map<std::string, wxString> defaults = {
        {"Text", plovik::kDefaultViewer}, {"Binary", plovik::kDefaultViewer},      {"From", ""},
        {"To", ""},                  {"Action", "View"},          {"File Mode", "A1"},
        {"Record Format", "Variable"}, {"Record Length", "65535"}, {"Method", "LZW"},
        {"Mode", "Auto"}};
    EXPECT_EQ(shown, defaults);
    EXPECT_EQ(extensions, ".vma;.vmarc");
    // Showing recorded the addition defaults, although the user cancelled.
    EXPECT_EQ(Stored("Default File Mode"), "A1");
    EXPECT_EQ(Stored("Default RECFM"), "Variable");
    EXPECT_EQ(Stored("Default LRECL"), "65535");
    EXPECT_EQ(Stored("Default Method"), "LZW");

    // OK stores the fields as typed, unchecked, and the window takes them up.
#ifdef __WXMSW__
    const wxString textViewer = "notepad", binaryViewer = "notepad /a";
#else
    // Each viewer is a program present on its platform, because OK checks viewers (see the next
    // test); "od -c" also shows that arguments after the program name pass.
    const wxString textViewer = "cat", binaryViewer = "od -c";
#endif
    RunSettings(frame, [&](Settings *d) {
        Control<wxTextCtrl>(d, "Te&xt")->SetValue(textViewer);
        Control<wxTextCtrl>(d, "Bi&nary")->SetValue(binaryViewer);
        Control<wxComboBox>(d, "&List double click/enter action")->SetValue("Extract");
        // "x9" here and "zero" for the record length are not valid values; they are stored as
        // typed, which shows that these fields are not checked.
        Control<wxTextCtrl>(d, "File Mode:")->SetValue("x9");
        Control<wxChoice>(d, "Record Format:")->SetStringSelection("Fixed");
        Control<wxTextCtrl>(d, "Record Length:")->SetValue("zero");
        Control<wxChoice>(d, "Compression Method:")->SetStringSelection("S2");
        Control<wxChoice>(d, "Conversion Mode:")->SetStringSelection("Binary");
        Extensions(d)->SetValue("xmi");
        EXPECT_TRUE(Press(d, wxID_OK));
    });
    EXPECT_EQ(Stored("Text Viewer"), textViewer);
    EXPECT_EQ(Stored("Binary Viewer"), binaryViewer);
    EXPECT_EQ(Stored("Default Action"), "Extract");
    EXPECT_EQ(Stored("Default File Mode"), "x9");
    EXPECT_EQ(Stored("Default RECFM"), "Fixed");
    EXPECT_EQ(Stored("Default LRECL"), "zero");
    EXPECT_EQ(Stored("Default Method"), "S2");
    EXPECT_EQ(Stored("Extensions"), "xmi");
    // The conversion mode is stored as a number, not as its label: choosing Binary stores "2".
    EXPECT_EQ(Stored("Format"), "2");
    EXPECT_EQ(frame->GetSettings().textViewer, textViewer);
    EXPECT_EQ(frame->GetSettings().binaryViewer, binaryViewer);
    EXPECT_EQ(frame->GetSettings().listAction, "Extract");
    // The filter is built from the extension list, matching each letter in either case: "xmi"
    // becomes *.[xX][mM][iI], followed by ";" and a closing "|".
    EXPECT_EQ(frame->GetSettings().filter, Filter("VMARC Hives|*.[xX][mM][iI];|"));
    EXPECT_TRUE(frame->GetModeButton(VMA_MODE_BINARY)->GetValue());
    EXPECT_EQ(frame->GetSettings().mode, VMA_MODE_BINARY);

    // Showing again finds what was stored; running twice does not pile up
    // patterns in the filter.
    RunSettings(frame, [&](Settings *d) {
        // Shown is called once per field, so each EXPECT reads the controls afresh.
        EXPECT_EQ(Shown(d)["Mode"], "Binary");
        EXPECT_EQ(Shown(d)["Record Length"], "zero");
        Press(d, wxID_OK);
    });
    // Two OKs in a row leave a single pattern, so the filter is rebuilt from the stored list
    // rather than appended to.
    EXPECT_EQ(frame->GetSettings().filter, Filter("VMARC Hives|*.[xX][mM][iI];|"));
    EXPECT_TRUE(prompts.asked.empty());
}

// A viewer must be a program that runs: a folder, a file that is not
// executable or a name found nowhere along PATH keeps the dialog open and
// says why; empty stands for the desktop's default.
TEST_F(SettingsTest, ViewerMustBeAnExecutableProgramOrEmpty) {
    // Every bad value is tried in one showing of the dialog, since a failed OK keeps it open.
    MyFrame *frame = MakeFrame();
    const std::string plain = tmp->file("notes.txt");
    testsupport::WriteFile(plain, "x\n");
    // Each entry pairs a value with the reason the dialog must give. " -x" after the plain file
    // shows that only the first word is checked as the program, and the message names only that
    // word.
    const struct {
        wxString value, problem;
    } bad[] = {
        {tmp->path(), tmp->path() + " is a folder, not a program."},
        {plain + " -x", plain + " is not an executable program."},
        {"no-such-viewer-anywhere --flag", "There is no program no-such-viewer-anywhere."},
    };
    // One queued answer per bad value, because each refused OK shows a message box.
    for (size_t i = 0; i < std::size(bad); ++i)
        prompts.AnswerMessage();
    // ASSERT inside the script returns only from the lambda, not from the test.
    RunSettings(frame, [&](Settings *d) {
        for (const auto &b : bad) {
            SCOPED_TRACE(b.value.utf8_str().data());
            Control<wxTextCtrl>(d, "Bi&nary")->SetValue(b.value);
            // Press returns false when the dialog stays open after OK.
            EXPECT_FALSE(Press(d, wxID_OK));
            ASSERT_FALSE(prompts.asked.empty());
            EXPECT_EQ(prompts.asked.back().text,
                      "Binary viewer: " + b.problem + "\nLeave the field empty for the desktop's default viewer.");
            EXPECT_EQ(prompts.asked.back().caption, "Not So Helpful Message");
        }
        // An empty viewer is accepted and stored as empty.
        Control<wxTextCtrl>(d, "Bi&nary")->SetValue("");
        EXPECT_TRUE(Press(d, wxID_OK));
    });
    EXPECT_EQ(Stored("Binary Viewer"), "");
    // The text viewer was never touched, so it keeps its default.
    EXPECT_EQ(Stored("Text Viewer"), plovik::kDefaultViewer);
}

// Each browse button is pressed twice: the first file dialog is answered, the second cancelled.
TEST_F(SettingsTest, BrowseFillsItsFieldButCancelStoresNothing) {
    MyFrame *frame = MakeFrame();
    struct Case {
        int id;
        const char *label, *message;
    } cases[] = {
        {ID_TEXT_BROWSE, "Te&xt", "Choose your favorite text viewing program"},
        {ID_BINARY_BROWSE, "Bi&nary", "Choose your favorite binary viewing program"},
        {ID_FROM_BROWSE, "&From", "Select the source UCM"},
        {ID_TO_BROWSE, "&To", "Select the target UCM"},
    };
    // Queued answers pair up with the presses in order: eight file dialogs for four buttons,
    // matching the count asserted after the script.
    for (size_t i = 0; i < std::size(cases); ++i) {
        prompts.AnswerFile({"/opt/chosen"});
        prompts.CancelFile();
    }
    RunSettings(frame, [&](Settings *d) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.label);
            auto *field = Control<wxTextCtrl>(d, c.label);
            // The field's value before a browse becomes the folder the file dialog starts in; this
            // is checked through q.dir.
            field->SetValue("/start/here");
            Press(d, c.id);
            EXPECT_EQ(field->GetValue(), "/opt/chosen");
            Press(d, c.id);  // cancelled: the field stays
            EXPECT_EQ(field->GetValue(), "/opt/chosen");
        }
        Press(d, wxID_CANCEL);
    });
    ASSERT_EQ(prompts.asked.size(), 8u);
    for (size_t i = 0; i < 4; ++i) {
        // Only the even entries, the first press on each button, are checked, since only their
        // starting folder is known to be "/start/here".
        const guitest::Asked &q = prompts.asked[2 * i];
        EXPECT_EQ(q.text, cases[i].message);
        EXPECT_EQ(q.dir, "/start/here");
        EXPECT_EQ(q.file, "");
        EXPECT_EQ(q.wildcard, "All Files|*.*");
        // Masking with both flags checks that the dialog opens files and allows only one to be
        // picked.
        EXPECT_EQ(q.style & (wxFD_OPEN | wxFD_MULTIPLE), wxFD_OPEN);
    }
    // The dialog ends with Cancel, so none of the browsed paths are stored or reach the window.
    EXPECT_EQ(Stored("Text Viewer"), plovik::kDefaultViewer);
    EXPECT_EQ(Stored("From UCM"), "");
    EXPECT_EQ(frame->GetSettings().fromUcm, "");
}

TEST_F(SettingsTest, UcmPairIsAppliedToTheOpenArchiveAndAFailureIsReportedEachTime) {
    MyFrame *frame = MakeFrame({guitest::WriteArchive(tmp->file("a.vmarc"))});
    ASSERT_TRUE(frame->GetSession().IsOpen());
    const wxString missing = tmp->file("missing.ucm");
    // The expected message box text and caption shown when the UCM pair cannot be loaded.
    const std::pair<wxString, wxString> failure("Conversion table load failed: 14, unable to open UCM\n",
                                                 "Not So Helpful Message");

    // Only one answer is queued, although both fields name the missing file: the pair is loaded as
    // one and fails once.
    prompts.AnswerMessage();
    RunSettings(frame, [&](Settings *d) {
        Control<wxTextCtrl>(d, "&From")->SetValue(missing);
        Control<wxTextCtrl>(d, "&To")->SetValue(missing);
        Press(d, wxID_OK);
    });
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0], failure);
    EXPECT_TRUE(frame->GetSession().IsOpen());  // the archive stays open
    // The path is kept in the window's settings even though loading it failed.
    EXPECT_EQ(frame->GetSettings().fromUcm, missing);

    // Cancel applies the stored pair again.
    prompts.AnswerMessage();
    // Cancel stores nothing new but still applies the stored pair, so the same failure is shown a
    // second time.
    RunSettings(frame, [&](Settings *d) { Press(d, wxID_CANCEL); });
    ASSERT_EQ(prompts.Messages().size(), 2u);
    EXPECT_EQ(prompts.Messages()[1], failure);

    // With one of the two emptied the built-in tables come back, silently.
    RunSettings(frame, [&](Settings *d) {
        // With To emptied, the message count stays at two, so falling back to the built-in tables
        // raises no message.
        Control<wxTextCtrl>(d, "&To")->SetValue("");
        Press(d, wxID_OK);
    });
    EXPECT_EQ(prompts.Messages().size(), 2u);
}

TEST_F(SettingsTest, ConversionModeChosenHereIsUsedByTheOpenArchive) {
    MyFrame *frame = MakeFrame({guitest::WriteArchive(tmp->file("a.vmarc"))});
    // The written test archive holds three subfiles.
    ASSERT_EQ(frame->GetList()->GetItemCount(), 3);
    RunSettings(frame, [&](Settings *d) {
        Control<wxChoice>(d, "Conversion Mode:")->SetStringSelection("Binary");
        Press(d, wxID_OK);
    });
    EXPECT_TRUE(frame->GetModeButton(VMA_MODE_BINARY)->GetValue());
    // A text subfile now extracts as its stored EBCDIC bytes.
    std::vector<subfile *> records;
    // Records and Extract return a false value on success, hence ASSERT_FALSE.
    ASSERT_FALSE(frame->GetSession().Records(records));
    subfile *rec = records.at(0);  // PROFILE EXEC, a text subfile
    ASSERT_EQ(rec->type, VMA_TYPE_TEXT);
    const std::string out = tmp->file("profile.out");
    ASSERT_FALSE(frame->GetSession().Extract(rec, out));
    // In Binary mode the two records come out as raw EBCDIC, one after the other, with no line end
    // added between or after them.
    EXPECT_EQ(testsupport::ReadFile(out), testsupport::Ebcdic("/* REXX */") + testsupport::Ebcdic("SAY 'HI'"));
}

// Until the user picks one, the host encoding is the locale's, as in
// plovik-cli; the one picked here is used by the open archive at once and
// kept for the next start.
TEST_F(SettingsTest, HostEncodingFollowsTheLocaleUntilChosenHere) {
#ifdef __WXMSW__
    // The test sets LC_ALL to pick the locale, which does not apply on Windows.
    GTEST_SKIP() << "Windows takes the locale from the system, not from LC_ALL";
#endif
    // A text subfile with an ISO 8859-1 letter (EBCDIC 51 is e acute).
    guitest::WriteArchive(tmp->file("cafe.vmarc"), testsupport::TextSubfile("CAFE", "TEXT", {"caf\xe9"}));
    // The same letter is written as two bytes in UTF-8 and one byte in ISO 8859-1; each extraction
    // is compared against one of these.
    const std::string utf8 = "caf\xc3\xa9\n", latin1 = "caf\xe9\n";
    // For each locale, before is what extraction gives under the locale's own encoding, and after
    // is what it gives once the other encoding is chosen.
    const struct {
        const char *locale, *shown, *other;
        std::string before, after;
    } cases[] = {
        {"C.UTF-8", "UTF-8", "ISO 8859-1", utf8, latin1},
        {"en_US.ISO-8859-1", "ISO 8859-1", "UTF-8", latin1, utf8},
    };
    // Copied into a string because the pointer from getenv need not stay valid once wxSetEnv
    // changes the environment.
    const char *had = getenv("LC_ALL");
    const std::string saved = had ? had : "";
    const std::string out = tmp->file("cafe.out");
    // Replace lets the same output file be written again by each later extraction.
    auto extracted = [&](MyFrame *frame) {
        std::vector<subfile *> records;
        EXPECT_FALSE(frame->GetSession().Records(records));
        EXPECT_FALSE(frame->GetSession().Extract(records.at(0), out, plovik::Existing::Replace));
        return testsupport::ReadFile(out);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        wxSetEnv("LC_ALL", c.locale);
        // The frame is made only after LC_ALL is set, so the archive is opened under that locale.
        MyFrame *frame = MakeFrame({tmp->file("cafe.vmarc")});
        EXPECT_EQ(extracted(frame), c.before);

        // OK with the locale's encoding shown leaves the choice to the locale.
        wxString shown;
        RunSettings(frame, [&](Settings *d) {
            shown = Control<wxChoice>(d, "&Host text encoding")->GetStringSelection();
            Press(d, wxID_OK);
        });
        EXPECT_EQ(shown, c.shown);
        const wxString left = Stored("Host Encoding");
        // Pressing OK with the locale's encoding still selected leaves the key empty or unwritten,
        // so the next start keeps following the locale.
        EXPECT_TRUE(left == "" || left == "<absent>") << left;

        RunSettings(frame, [&](Settings *d) {
            Control<wxChoice>(d, "&Host text encoding")->SetStringSelection(c.other);
            Press(d, wxID_OK);
        });
        EXPECT_EQ(Stored("Host Encoding"), c.other);
        EXPECT_EQ(extracted(frame), c.after);

        // The next start opens archives with it.
        ASSERT_TRUE(CloseFrame(frame));
        frame = MakeFrame({tmp->file("cafe.vmarc")});
        EXPECT_EQ(extracted(frame), c.after);
        ASSERT_TRUE(CloseFrame(frame));
        // Deleting the stored choice lets the next case start from its locale again.
        plovik::SettingsStore()->DeleteEntry("/Settings/Host Encoding");
    }
    // Puts LC_ALL back as it was, including unsetting it when it had no value before.
    if (had)
        wxSetEnv("LC_ALL", saved);
    else
        wxUnsetEnv("LC_ALL");
}

// The file-type rules are edited one a line; a table that is not understood
// keeps the dialog open, and Add gives new subfiles what the table says.
TEST_F(SettingsTest, FileTypeRulesAreEditedHereAndUsedByAdd) {
    // The archive is open only so that Add has somewhere to put the new subfiles.
    MyFrame *frame = MakeFrame({guitest::WriteArchive(tmp->file("a.vmarc"))});
    wxString shown;
    prompts.AnswerMessage();
    RunSettings(frame, [&](Settings *d) {
        // The rules field is found by its window name, not by a label.
        auto *rules = dynamic_cast<wxTextCtrl *>(wxWindow::FindWindowByName("File Type Rules", d));
        ASSERT_NE(rules, nullptr);
        shown = rules->GetValue();
        // The second line names no record format, so OK is refused with a message that counts it
        // as rule 2.
        rules->SetValue("data* f 80 asis\nbad\n");
        EXPECT_FALSE(Press(d, wxID_OK));
        // Blank lines are accepted and dropped: this text is stored as "DATA* F 80 ASIS; TXT V
        // BINARY", in upper case and joined with "; ".
        rules->SetValue("data* f 80 asis\n\ntxt v binary\n");
        EXPECT_TRUE(Press(d, wxID_OK));
    });
    // The default table is shown one rule a line, in upper case.
    EXPECT_TRUE(shown.StartsWith("ASSEMBLE F 80\nCOPY F 80\nMACRO F 80\n")) << shown;
    EXPECT_TRUE(shown.Contains("\nLISTING F 133\nEXEC V\n")) << shown;
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0],
              std::make_pair(wxString("File type rules: rule 2, 'bad': a record format (F or V) must follow the file type"),
                             wxString("Not So Helpful Message")));
    // The stored form carries only the rules the user typed; the default rules shown earlier are
    // replaced, not kept.
    EXPECT_EQ(Stored("File Type Rules"), "DATA* F 80 ASIS; TXT V BINARY");

    for (const char *name : {"x.data", "y.assemble", "z.txt"})
        testsupport::WriteFile(tmp->file(name), "line\n");
    // The file dialog picks all three files at once; the queued message answers the report shown
    // after the add.
    prompts.AnswerFile({tmp->file("x.data"), tmp->file("y.assemble"), tmp->file("z.txt")});
    prompts.AnswerMessage();
    Click(frame, ID_ADD);
    EXPECT_EQ(frame->GetStatus(), " 3 subfiles added");
    // X DATA's line is filled to its fixed record length; the rule's mode
    // stands in for Auto: Z TXT is stored as binary, which reading in Auto
    // mode takes for text.  The add says both.
    ASSERT_EQ(prompts.Messages().size(), 2u);
    EXPECT_EQ(prompts.Messages()[1].first,
              "X DATA comes back as lines ending in a line feed: 1 line filled with blanks to the record length\n"
              "Z TXT was stored as binary but reads as text in Auto mode: extract it in Binary mode to get the file "
              "back");
    // Subfiles are found by the name in their first column; each must be present before its
    // columns are read.
    const long x = frame->GetList()->FindItem(-1, "X"), y = frame->GetList()->FindItem(-1, "Y"),
               z = frame->GetList()->FindItem(-1, "Z");
    ASSERT_GE(x, 0);
    ASSERT_GE(y, 0);
    ASSERT_GE(z, 0);
    EXPECT_EQ(frame->GetList()->GetItemText(x, 4) + " " + frame->GetList()->GetItemText(x, 5) + " " +
                  frame->GetList()->GetItemText(x, 9),
              "F 80 ASIS");
    EXPECT_EQ(frame->GetList()->GetItemText(y, 4), "V");  // the user's table has no ASSEMBLE rule
    // Column 10 shows the mode in which reading will take the subfile, not the BINARY it was
    // stored with.
    EXPECT_EQ(frame->GetList()->GetItemText(z, 10), "Text");  // as reading will take it
}

TEST_F(SettingsTest, UpdateRegistersTheExtensionsWithTheDesktopAndRemoveUndoesIt) {
#ifdef __WXMSW__
    GTEST_SKIP() << "on Windows the installer associates the archives";
#endif
    // Registration runs these two desktop tools, so the test is skipped without them.
    if (!wxFileExists("/usr/bin/update-mime-database") || !wxFileExists("/usr/bin/xdg-mime"))
        GTEST_SKIP() << "shared-mime-info or xdg-utils missing";
    const std::string data = home + "/.local/share";
    const std::string apps = home + "/.config/mimeapps.list";
    MyFrame *frame = MakeFrame();
    // Three answers for the three message boxes: Update, Remove, and the Update that fails for
    // lack of tools.
    prompts.AnswerMessage();
    prompts.AnswerMessage();
    prompts.AnswerMessage();
    RunSettings(frame, [&](Settings *d) {
        // What Update does is said beside it.
        EXPECT_EQ(d->FindWindow(ID_UPDATE)->GetToolTipText(),
                  "Update registers these extensions with the desktop, so that archives with them open in Plovik "
                  "from the file manager; Remove undoes it.");
        // A messy list: spaces, a "*." prefix, an empty entry and a leading dot. The first message
        // shows it read as *.vma, *.VMARC and *.xmi, with the case of each kept.
        Extensions(d)->SetValue(" vma ; *.VMARC;; .xmi");
        Press(d, ID_UPDATE);
        // The field is stored at once, whatever the dialog's end.
        EXPECT_EQ(Stored("Extensions"), " vma ; *.VMARC;; .xmi");
        // The MIME package written below the data folder keeps the pattern's case as typed.
        const std::string package = testsupport::ReadFile(data + "/mime/packages/plovik-extensions.xml");
        EXPECT_NE(package.find("<glob pattern=\"*.VMARC\"/>"), std::string::npos) << package;
        const std::string globs = testsupport::ReadFile(data + "/mime/globs2");
        EXPECT_NE(globs.find("application/x-vmarc:*.xmi"), std::string::npos) << globs;
        // The default-application list in the test's home must map the archive type to Plovik's
        // desktop entry.
        EXPECT_NE(testsupport::ReadFile(apps).find("application/x-vmarc=plovik.desktop"), std::string::npos);

        Press(d, ID_REMOVE);
        EXPECT_FALSE(testsupport::Exists(data + "/mime/packages/plovik-extensions.xml"));
        EXPECT_EQ(testsupport::ReadFile(data + "/mime/globs2").find("x-vmarc"), std::string::npos);
        EXPECT_EQ(testsupport::ReadFile(apps).find("x-vmarc"), std::string::npos);

        // Without the desktop's tools the user is told what is missing.
        wxString path;
        wxGetEnv("PATH", &path);
        // PATH is pointed at the temporary folder so the tools cannot be found, then restored at
        // once, before the dialog is closed.
        wxSetEnv("PATH", tmp->path());
        Press(d, ID_UPDATE);
        wxSetEnv("PATH", path);
        Press(d, wxID_CANCEL);
    });
    const auto m = prompts.Messages();
    // Messages come in the order of the presses; the third is the failure, with the "Not So
    // Helpful Message" caption.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0], std::make_pair(wxString("Files named *.vma, *.VMARC, *.xmi now open with Plovik."),
                                   wxString("Helpful Message")));
    EXPECT_EQ(m[1], std::make_pair(wxString("The extensions are no longer registered with the desktop."),
                                   wxString("Helpful Message")));
    EXPECT_EQ(m[2], std::make_pair(wxString("Unable to register the extensions with the desktop: the program "
                                            "update-mime-database was not found.\n"
                                            "Install shared-mime-info and xdg-utils."),
                                   wxString("Not So Helpful Message")));
    // The window's filter follows the stored list.
    EXPECT_EQ(frame->GetSettings().filter, Filter("VMARC Hives|*.[vV][mM][aA];*.[vV][mM][aA][rR][cC];*.[xX][mM][iI];|"));
}

}  // namespace
