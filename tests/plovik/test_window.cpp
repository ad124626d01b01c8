// The window as a newcomer meets it: the menus and their shortcuts, commands
// enabled only when they can act, the title and the status bar, Save As,
// the filter, the preview pane, files dropped in and rows dragged out,
// archives inside subfiles and inside zip files, and a long extraction
// cancelled from its progress dialog.
#include "archives.h"
#include "containers.h"
#include "gui_test.h"
#include "preview.h"
#include "progress.h"

#include <wx/bmpbuttn.h>
#include <wx/choicdlg.h>
#include <wx/dir.h>
#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/progdlg.h>
#include <wx/radiobut.h>
#include <wx/srchctrl.h>
#include <wx/statusbr.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace guitest;
using testsupport::Container;
using testsupport::Ebcdic;
using testsupport::Exists;
using testsupport::ReadFile;

namespace {

const wxString kTitle = "Plovik - VMARC Viewer/Extractor/Creator - Version 20.226a";
const wxString kReadOnly = "This archive is read-only: it lives inside another file. Save it with Save As to "
                           "change it.";

// An archive of two subfiles, and one that holds it as CB2 VMARC (80-byte
// records, as real ones are) after a text subfile.
const std::string kInner = testsupport::TextSubfile("INNER", "EXEC", {"say 'inner'"}) +
                           testsupport::BinarySubfile("DATA", "BIN", std::string("\x01\x02\x03", 3));
const std::string kOuter =
    testsupport::TextSubfile("README", "TXT", {"hello"}) + testsupport::BinarySubfile("CB2", "VMARC", kInner);

// Status bar fields besides the status line.
enum { kCountField = 2, kSelectionField = 3 };

class WindowTest : public GuiTest {
protected:
    static wxString Field(MyFrame *frame, int field) {
        frame->UpdateState();
        return frame->GetStatusBar()->GetStatusText(field);
    }
    // Column 0 of every row, sorted.
    static std::vector<wxString> Names(MyFrame *frame) {
        std::vector<wxString> names = ColumnTexts(frame, 0);
        std::sort(names.begin(), names.end());
        return names;
    }
    // Whether the menus offer each command now; the button of a command, where
    // there is one, must agree.
    static std::vector<int> Enabled(MyFrame *frame, const std::vector<int> &ids) {
        frame->UpdateState();
        frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        std::vector<int> on;
        for (int id : ids) {
            wxMenuItem *item = frame->GetMenuBar()->FindItem(id);
            EXPECT_NE(item, nullptr) << id;
            on.push_back(item && item->IsEnabled() ? 1 : 0);
            if (wxWindow *button = frame->FindWindow(id)) {
                EXPECT_EQ(button->IsEnabled() ? 1 : 0, on.back()) << id;
            }
        }
        return on;
    }
    // Chooses a menu item.
    static void Menu(MyFrame *frame, int id) {
        wxCommandEvent ev(wxEVT_MENU, id);
        frame->GetEventHandler()->ProcessEvent(ev);
    }
    static void Activate(MyFrame *frame, long row) {
        wxListEvent ev(wxEVT_LIST_ITEM_ACTIVATED, ID_LIST);
        ev.m_itemIndex = row;
        ev.SetEventObject(frame->GetList());
        frame->GetList()->GetEventHandler()->ProcessEvent(ev);
    }
    static bool Drop(MyFrame *frame, const std::vector<wxString> &paths) {
        wxArrayString a;
        for (const auto &p : paths)
            a.Add(p);
        return static_cast<wxFileDropTarget *>(frame->GetDropTarget())->OnDropFiles(0, 0, a);
    }
    // The preview of the one selected row.
    static const PreviewPane &Preview(MyFrame *frame, const wxString &fn) {
        SelectRows(frame, {Row(frame, fn)});
        frame->UpdateState();
        return *frame->GetPreview();
    }
};

TEST_F(WindowTest, MenusOfferEveryCommandWithTheUsualShortcuts) {
    MyFrame *frame = MakeFrame();
    wxMenuBar *bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    std::vector<wxString> menus;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        menus.push_back(bar->GetMenuLabelText(i));
    EXPECT_EQ(menus, (std::vector<wxString>{"File", "Edit", "View", "Tools", "Help"}));

    const struct {
        int id;
        const char *label;
    } items[] = {
        {ID_NEW, "&New...\tCtrl+N"},
        {ID_OPEN, "&Open...\tCtrl+O"},
        {ID_SAVE, "&Save\tCtrl+S"},
        {ID_SAVEAS, "Save &As...\tShift+Ctrl+S"},
        {ID_CLOSE, "&Close\tCtrl+W"},
        {wxID_EXIT, "&Quit\tCtrl+Q"},
        {ID_ADD, "&Add Files..."},
        {ID_DELETE, "&Delete\tDel"},
        {ID_PROPERTIES, "&Properties...\tAlt+Enter"},
        {ID_SELECTALL, "Select &All\tCtrl+A"},
        {ID_FIND, "&Find...\tCtrl+F"},
        {ID_PREVIEW, "&Preview Pane\tF9"},
        {ID_SETTINGS, "&Settings...\tCtrl+,"},
        {wxID_ABOUT, "&About Plovik"},
    };
    for (const auto &item : items) {
        wxMenuItem *m = bar->FindItem(item.id);
        ASSERT_NE(m, nullptr) << item.label;
        EXPECT_EQ(m->GetItemLabel(), item.label);
    }
    EXPECT_NE(bar->FindMenuItem("File", "Open Recent"), wxNOT_FOUND);

    const wxAboutDialogInfo about = MyFrame::AboutInfo();
    EXPECT_EQ(about.GetName(), "Plovik");
    EXPECT_EQ(about.GetVersion(), "20.226a");
    EXPECT_TRUE(about.HasLicence());
    EXPECT_TRUE(about.HasWebSite());
}

// A first start opens at 1000x650 (as far as the screen allows) with every
// column in sight; the window can be made narrow.
TEST_F(WindowTest, FirstStartShowsEveryColumnAndTheWindowCanBeNarrow) {
    MyFrame *frame = OpenThree();  // no size stored
    const wxRect screen = wxDisplay(0u).GetClientArea();
    EXPECT_EQ(frame->GetSize(), wxSize(std::min(1000, screen.width), std::min(650, screen.height)));
    frame->SetSize(1000, 650);
    Pump(100);
    int columns = 0;
    for (int col = 0; col < frame->GetList()->GetColumnCount(); ++col)
        columns += frame->GetList()->GetColumnWidth(col);
    EXPECT_LE(columns, frame->GetList()->GetClientSize().x);
    frame->SetSize(400, 300);
    Pump(100);
    EXPECT_EQ(frame->GetSize(), wxSize(400, 300));
}

// Every command is enabled exactly when it can act, in the menus and on the
// buttons alike.
TEST_F(WindowTest, CommandsAreEnabledOnlyWhenTheyCanAct) {
    const std::vector<int> ids{ID_SAVE,   ID_SAVEAS, ID_CLOSE,     ID_ADD,        ID_DELETE,
                               ID_PROPERTIES, ID_EXTRACT, ID_EXTALL, ID_VIEW,    ID_SELECTALL,
                               ID_FIND,   ID_OPENINSIDE, ID_UP};
    const std::string outer = WriteArchive(tmp->file("outer.vmarc"), kOuter);
    const std::string whole = ThreeSubfiles();
    // Cut short inside its third subfile, which fills the last 80 bytes.
    const std::string damaged = WriteArchive(tmp->file("cut.vmarc"), whole.substr(0, whole.size() - 36));

    MyFrame *frame = MakeFrame();
    //                                     Sav SAs Clo Add Del Pro Ext All Vie SAl Fnd In  Up
    EXPECT_EQ(Enabled(frame, ids), (std::vector<int>{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0})) << "no archive";

    frame->LoadArchive(outer);
    SelectRows(frame, {});
    EXPECT_EQ(Enabled(frame, ids), (std::vector<int>{0, 1, 1, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0})) << "nothing selected";
    SelectRows(frame, {Row(frame, "README")});
    EXPECT_EQ(Enabled(frame, ids), (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0})) << "a text subfile";
    SelectRows(frame, {0, 1});
    EXPECT_EQ(Enabled(frame, ids), (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 0})) << "two subfiles";
    SelectRows(frame, {Row(frame, "CB2")});
    EXPECT_EQ(Enabled(frame, ids), (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0})) << "an archive";
    plovik::Attributes rename;
    rename.fn = "RENAMED";
    ASSERT_FALSE(frame->GetSession().Change(frame->GetList()->Record(Row(frame, "README")), rename));
    EXPECT_EQ(Enabled(frame, ids)[0], 1) << "changed";

    // The archive inside: read-only, with a way back.
    Activate(frame, Row(frame, "CB2"));
    ASSERT_EQ(frame->Depth(), 1u);
    SelectRows(frame, {Row(frame, "INNER")});
    EXPECT_EQ(Enabled(frame, ids), (std::vector<int>{0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1})) << "nested";
    frame->CloseArchive();

    prompts.AnswerMessage();  // the notice about the damage
    frame->LoadArchive(damaged);
    SelectRows(frame, {0});
    EXPECT_EQ(Enabled(frame, ids), (std::vector<int>{0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0})) << "damaged";
}

// Keys reach their commands as a user presses them.
TEST_F(WindowTest, ShortcutsReachTheirCommands) {
    MyFrame *frame = OpenThree();
    frame->Raise();
    wxUIActionSimulator sim;
    const struct {
        int key, modifiers;
        Asked::Kind kind;
        const char *text;
    } keys[] = {
        {'S', wxMOD_CONTROL | wxMOD_SHIFT, Asked::File, "Save the archive as"},
        {'E', wxMOD_CONTROL, Asked::File, "Specify the output file name"},
        {'E', wxMOD_CONTROL | wxMOD_SHIFT, Asked::Directory, "Extract to..."},
        {WXK_DELETE, wxMOD_NONE, Asked::Message, "Delete PROFILE EXEC A1?"},
        {'N', wxMOD_CONTROL, Asked::File, "Create a new VMARC Hive"},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.text);
        SelectRows(frame, {Row(frame, "PROFILE")});
        frame->GetList()->SetFocus();
        ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() != nullptr; }, 2000));
        prompts.asked.clear();
        if (k.kind == Asked::File)
            prompts.CancelFile();
        else if (k.kind == Asked::Directory)
            prompts.CancelDirectory();
        else
            prompts.AnswerMessage(wxNO);
        sim.Char(k.key, k.modifiers);
        ASSERT_TRUE(WaitFor([&] { return !prompts.asked.empty(); }, 3000));
        EXPECT_EQ(prompts.asked[0].kind, k.kind);
        EXPECT_EQ(prompts.asked[0].text, k.text);
    }
    EXPECT_EQ(frame->GetList()->GetItemCount(), 3);

    // Ctrl+F goes to the filter, F9 hides and shows the preview pane.
    sim.Char('F', wxMOD_CONTROL);
    ASSERT_TRUE(WaitFor(
        [&] {
            wxWindow *focus = wxWindow::FindFocus();
            return focus && (focus == frame->GetFilter() || focus->GetParent() == frame->GetFilter());
        },
        3000));
    frame->GetList()->SetFocus();
    ASSERT_TRUE(frame->GetPreview()->IsShown());
    sim.Char(WXK_F9);
    ASSERT_TRUE(WaitFor([&] { return !frame->GetPreview()->IsShown(); }, 3000));
    sim.Char(WXK_F9);
    ASSERT_TRUE(WaitFor([&] { return frame->GetPreview()->IsShown(); }, 3000));

    // Ctrl+W closes the archive; with nothing changed nothing is asked.
    prompts.asked.clear();
    sim.Char('W', wxMOD_CONTROL);
    ASSERT_TRUE(WaitFor([&] { return !frame->GetSession().IsOpen(); }, 3000));
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(frame->GetTitle(), kTitle);
    prompts.CancelFile();
    sim.Char('O', wxMOD_CONTROL);
    ASSERT_TRUE(WaitFor([&] { return !prompts.asked.empty(); }, 3000));
    EXPECT_EQ(prompts.asked[0].text, "Choose a VMARC Hive");
}

// The title marks unsaved changes; the status bar counts the subfiles, the
// selection and its size, and the rows the filter leaves.
TEST_F(WindowTest, TitleAndStatusBarFollowTheArchive) {
    MyFrame *frame = OpenThree();
    EXPECT_EQ(frame->GetTitle(), "Plovik - " + archive);
    EXPECT_EQ(Field(frame, kCountField), "3 subfiles");
    EXPECT_EQ(Field(frame, kSelectionField), "");
    SelectRows(frame, {Row(frame, "beta")});
    EXPECT_EQ(Field(frame, kSelectionField), "1 selected (64 B)");
    SelectRows(frame, {Row(frame, "beta"), Row(frame, "ALPHA")});
    EXPECT_EQ(Field(frame, kSelectionField), "2 selected (75 B)");

    plovik::Attributes rename;
    rename.fn = "RENAMED";
    ASSERT_FALSE(frame->GetSession().Change(frame->GetList()->Record(Row(frame, "PROFILE")), rename));
    frame->UpdateState();
    EXPECT_EQ(frame->GetTitle(), "*Plovik - " + archive);
    prompts.AnswerMessage(wxYES);
    Click(frame, ID_SAVE);
    frame->UpdateState();
    EXPECT_EQ(frame->GetTitle(), "Plovik - " + archive);

    frame->GetFilter()->SetValue("a1");
    EXPECT_EQ(Field(frame, kCountField), "3 subfiles");
    frame->GetFilter()->SetValue("beta");
    EXPECT_EQ(Field(frame, kCountField), "1 of 3 subfiles");
}

// The filter narrows the rows to the subfiles whose FN, FT, FM or FN.FT.FM
// hold a match, in any case, with * and ? as wildcards.
TEST_F(WindowTest, FilterNarrowsTheRows) {
    MyFrame *frame = OpenThree();
    const struct {
        const char *filter;
        std::vector<wxString> names;
    } cases[] = {
        {"", {"ALPHA", "PROFILE", "beta"}},
        {"EXEC", {"PROFILE"}},
        {"Beta", {"beta"}},
        {"a1", {"ALPHA", "PROFILE", "beta"}},
        {"p*e", {"PROFILE"}},
        {"?ata", {"beta"}},
        {"l?st", {"ALPHA"}},
        {"alpha.list", {"ALPHA"}},
        {"zzz", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter);
        frame->GetFilter()->SetValue(c.filter);
        EXPECT_EQ(Names(frame), c.names);
    }
    EXPECT_EQ(Field(frame, kCountField), "0 of 3 subfiles");
}

// Save As writes the archive with its changes under the new name (".vmarc"
// added) and goes on there; the old file stays as it was.
TEST_F(WindowTest, SaveAsGoesOnUnderTheNewName) {
    MyFrame *frame = OpenThree();
    plovik::Attributes rename;
    rename.fn = "RENAMED";
    ASSERT_FALSE(frame->GetSession().Change(frame->GetList()->Record(Row(frame, "PROFILE")), rename));
    prompts.AnswerFile({tmp->file("copy")});
    Menu(frame, ID_SAVEAS);

    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, "Save the archive as");
    EXPECT_EQ(prompts.asked[0].file, "three.vmarc");
    const std::string copy = tmp->file("copy.vmarc");
    EXPECT_EQ(frame->GetArchivePath(), copy);
    EXPECT_EQ(frame->GetTitle(), "Plovik - " + copy);
    EXPECT_EQ(frame->GetStatus(), " Saved as " + copy);
    EXPECT_FALSE(frame->GetSession().IsDirty());
    EXPECT_EQ(ReadFile(archive), ThreeSubfiles());
    frame->LoadArchive(copy);
    EXPECT_EQ(Names(frame), (std::vector<wxString>{"ALPHA", "RENAMED", "beta"}));
}

// The preview pane shows the selected subfile as numbered text lines in
// the host encoding, or as a hex dump; of a large one the first part.
TEST_F(WindowTest, PreviewShowsTextLinesOrAHexDump) {
    SeedSettings({"First Time=0", "Host Encoding=UTF-8"});
    // 3 MB of text, the first line starting with a cent sign (EBCDIC 4A).
    std::vector<std::string> records(30000, Ebcdic(std::string(99, 'x')));
    records[0] = "\x4A" + Ebcdic(" 1");
    testsupport::Header h = MakeHeader("BIG", "LISTING", 2021, 1, 1);
    h.lrecl = 100;
    const std::string path =
        WriteArchive(tmp->file("p.vmarc"), ThreeSubfiles() + testsupport::Subfile(h, testsupport::AsisData(records)));
    MyFrame *frame = MakeFrame({path});
    ASSERT_TRUE(frame->GetPreview()->IsShown());

    const PreviewPane &text = Preview(frame, "PROFILE");
    EXPECT_EQ(text.Heading(), "PROFILE EXEC A1");
    EXPECT_EQ(text.Note(), "Text, 2 lines");
    ASSERT_EQ(text.Document().GetKind(), PreviewDocument::kText);
    ASSERT_EQ(text.Document().Lines(), 2u);
    EXPECT_EQ(text.Document().Line(0), "/* REXX */");
    EXPECT_EQ(text.Document().Line(1), "SAY 'HI'");

    const PreviewPane &hex = Preview(frame, "beta");
    EXPECT_EQ(hex.Heading(), "beta DATA A1");
    EXPECT_EQ(hex.Note(), "Binary: offset, bytes in hex, as EBCDIC, as ASCII");
    ASSERT_EQ(hex.Document().GetKind(), PreviewDocument::kHex);
    EXPECT_EQ(hex.Document().Lines(), 4u);
    // Offset, 16 bytes, as EBCDIC (all control characters here), as ASCII.
    EXPECT_EQ(hex.Document().Line(0),
              "00000000  00 25 0A 2F 14 39 1E 03  28 0D 32 17 3C 21 06 2B  |................|  |.%./.9..(.2.<!.+|");

    // Text in binary mode: its EBCDIC bytes, readable in the EBCDIC column.
    SelectMode(frame, 2);
    EXPECT_EQ(Preview(frame, "PROFILE").Document().Line(0),
              "00000000  61 5C 40 D9 C5 E7 E7 40  5C 61 E2 C1 E8 40 7D C8  |/* REXX */SAY 'H|  |a\\@....@\\a...@}.|");
    SelectMode(frame, 0);

    const PreviewPane &big = Preview(frame, "BIG");
    EXPECT_EQ(big.Document().Line(0), wxString::FromUTF8("\xC2\xA2 1"));
    EXPECT_EQ(big.Note(), "Text, 20973 lines (the first 2.0 MB of 2.8 MB)");

    SelectRows(frame, {0, 1});
    frame->UpdateState();
    EXPECT_EQ(frame->GetPreview()->Note(), "2 subfiles selected.");
    EXPECT_EQ(frame->GetPreview()->Document().GetKind(), PreviewDocument::kNone);
}

// Files dropped on the window: an archive opens when none is; other files
// are added (to a new archive the user names when none is open), never to a
// read-only one.
TEST_F(WindowTest, DroppedFilesOpenOrAreAdded) {
    const std::string three = WriteArchive(tmp->file("three.vmarc"));
    testsupport::WriteFile(tmp->file("notes.txt"), "one\ntwo\n");
    testsupport::WriteFile(tmp->file("more.txt"), "three\n");
    MyFrame *frame = MakeFrame();
    EXPECT_TRUE(Drop(frame, {three}));
    EXPECT_EQ(frame->GetArchivePath(), three);
    EXPECT_EQ(Names(frame), (std::vector<wxString>{"ALPHA", "PROFILE", "beta"}));

    EXPECT_TRUE(Drop(frame, {tmp->file("notes.txt")}));
    EXPECT_EQ(Names(frame), (std::vector<wxString>{"ALPHA", "NOTES", "PROFILE", "beta"}));
    EXPECT_EQ(frame->GetStatus(), " 1 subfile added");
    frame->CloseArchive();
    prompts.asked.clear();

    const std::string fresh = tmp->file("fresh.vmarc");
    prompts.AnswerFile({fresh});
    EXPECT_TRUE(Drop(frame, {tmp->file("notes.txt"), tmp->file("more.txt")}));
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, "Specify the output archive name");
    EXPECT_EQ(frame->GetArchivePath(), fresh);
    EXPECT_EQ(Names(frame), (std::vector<wxString>{"MORE", "NOTES"}));
}

// Rows dragged out are written with the naming pattern and the mode into a
// private folder, which the drop target copies from; the selection stays.
TEST_F(WindowTest, RowsDraggedOutAreExtractedWithThePatternAndMode) {
    MyFrame *frame = OpenThree();
    frame->GetPattern()->ChangeValue("%n.%t");
    const struct {
        int mode;
        std::string profile;
    } cases[] = {{0, "/* REXX */\nSAY 'HI'\n"}, {2, Ebcdic("/* REXX */") + Ebcdic("SAY 'HI'")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        SelectMode(frame, c.mode);
        SelectRows(frame, {Row(frame, "PROFILE"), Row(frame, "ALPHA")});
        prompts.asked.clear();
        prompts.AnswerDrag(true);
        wxListEvent drag(wxEVT_LIST_BEGIN_DRAG, ID_LIST);
        drag.SetEventObject(frame->GetList());
        frame->GetList()->GetEventHandler()->ProcessEvent(drag);

        ASSERT_EQ(prompts.asked.size(), 1u);
        ASSERT_EQ(prompts.asked[0].kind, Asked::Drag);
        const wxArrayString &files = prompts.asked[0].items;
        ASSERT_EQ(files.size(), 2u);
        std::vector<wxString> names;
        for (const auto &f : files) {
            names.push_back(wxFileName(f).GetFullName());
            EXPECT_FALSE(wxString(f).StartsWith(tmp->path())) << f;  // not beside the archive
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<wxString>{"alpha.list", "profile.exec"}));
        const wxString profile = files[0].EndsWith("profile.exec") ? files[0] : files[1];
        EXPECT_EQ(ReadFile(profile.ToStdString()), c.profile);
        EXPECT_EQ(frame->GetList()->GetSelectedItemCount(), 2);
        EXPECT_EQ(frame->GetStatus(), " 2 subfiles extracted by dragging");
    }
}

// A subfile holding an archive opens as a read-only level with a way back;
// its subfiles extract; Save As makes it an archive file of its own.
TEST_F(WindowTest, ArchiveInASubfileIsListedReadOnlyWithAWayBack) {
    const std::string outer = WriteArchive(tmp->file("outer.vmarc"), kOuter);
    MyFrame *frame = MakeFrame({outer});
    SelectRows(frame, {Row(frame, "CB2")});
    Activate(frame, Row(frame, "CB2"));

    ASSERT_EQ(frame->Depth(), 1u);
    EXPECT_TRUE(frame->IsReadOnly());
    EXPECT_EQ(Names(frame), (std::vector<wxString>{"DATA", "INNER"}));
    EXPECT_EQ(frame->GetTitle(), "Plovik - " + outer + ":CB2.VMARC.A1 (read-only)");

    const std::string out = tmp->file("out");
    wxFileName::Mkdir(out);
    prompts.AnswerDirectory(out);
    Click(frame, ID_EXTALL);
    EXPECT_EQ(ReadFile(out + "/inner.exec.a1"), "say 'inner'\n");
    EXPECT_EQ(ReadFile(out + "/data.bin.a1"), std::string("\x01\x02\x03", 3));

    // Nothing can be added to it.
    testsupport::WriteFile(tmp->file("notes.txt"), "one\n");
    prompts.AnswerMessage();
    EXPECT_FALSE(Drop(frame, {tmp->file("notes.txt")}));
    EXPECT_EQ(prompts.Messages().back(), std::make_pair(kReadOnly, wxString("Helpful Message")));

    // Back: the outer archive with the subfile selected again.
    Click(frame, ID_UP);
    EXPECT_EQ(frame->Depth(), 0u);
    EXPECT_EQ(frame->GetTitle(), "Plovik - " + outer);
    ASSERT_EQ(frame->GetList()->GetSelectedItemCount(), 1);
    EXPECT_EQ(frame->GetList()->GetItemText(frame->GetList()->GetFirstSelected(), 0), "CB2");

    Menu(frame, ID_OPENINSIDE);
    ASSERT_EQ(frame->Depth(), 1u);
    prompts.AnswerFile({tmp->file("cb2")});
    Menu(frame, ID_SAVEAS);
    EXPECT_EQ(prompts.asked.back().file, "cb2.vmarc");
    EXPECT_EQ(ReadFile(tmp->file("cb2.vmarc")), kInner);
    EXPECT_EQ(frame->Depth(), 0u);
    EXPECT_FALSE(frame->IsReadOnly());
    EXPECT_EQ(frame->GetTitle(), "Plovik - " + tmp->file("cb2.vmarc"));
}

// The window of the focus, or one that holds it (the list and the filter
// are composite windows).
bool Holds(const wxWindow *window) {
    for (const wxWindow *w = wxWindow::FindFocus(); w; w = w->GetParent())
        if (w == window)
            return true;
    return false;
}

// Alt+Down and Alt+Up reach Open Inside and Back while the list has the
// focus, as the menu and the preview promise, instead of moving the
// selection.
TEST_F(WindowTest, AltDownAndAltUpWorkFromTheList) {
    const std::string outer = WriteArchive(tmp->file("outer.vmarc"), kOuter);
    MyFrame *frame = MakeFrame({outer});
    frame->Raise();
    SelectRows(frame, {Row(frame, "CB2")});
    frame->UpdateState();
    frame->GetList()->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return Holds(frame->GetList()); }, 2000));
    wxUIActionSimulator sim;
    sim.Char(WXK_DOWN, wxMOD_ALT);
    ASSERT_TRUE(WaitFor([&] { return frame->Depth() == 1; }, 3000));
    EXPECT_EQ(Names(frame), (std::vector<wxString>{"DATA", "INNER"}));
    EXPECT_TRUE(Holds(frame->GetList()));
    sim.Char(WXK_UP, wxMOD_ALT);
    ASSERT_TRUE(WaitFor([&] { return frame->Depth() == 0; }, 3000));
    ASSERT_EQ(frame->GetList()->GetSelectedItemCount(), 1);
    EXPECT_EQ(frame->GetList()->GetItemText(frame->GetList()->GetFirstSelected(), 0), "CB2");
    // At the top, Alt+Up does nothing, not even move the selection.
    sim.Char(WXK_UP, wxMOD_ALT);
    Pump(200);
    EXPECT_EQ(frame->GetList()->GetItemText(frame->GetList()->GetFirstSelected(), 0), "CB2");
}

// Each level has its own filter: the archive inside a subfile found by the
// filter is listed whole, and Back brings the level's filter and selection
// back.
TEST_F(WindowTest, EachLevelKeepsItsOwnFilterAndSelection) {
    const std::string outer = WriteArchive(tmp->file("outer.vmarc"), kOuter);
    MyFrame *frame = MakeFrame({outer});
    frame->GetFilter()->SetValue("cb2");
    ASSERT_EQ(Names(frame), (std::vector<wxString>{"CB2"}));
    EXPECT_EQ(Field(frame, kCountField), "1 of 2 subfiles");
    SelectRows(frame, {Row(frame, "CB2")});
    Menu(frame, ID_OPENINSIDE);
    ASSERT_EQ(frame->Depth(), 1u);
    EXPECT_EQ(frame->GetFilter()->GetValue(), "");
    EXPECT_EQ(Names(frame), (std::vector<wxString>{"DATA", "INNER"}));
    EXPECT_EQ(Field(frame, kCountField), "2 subfiles");

    frame->GetFilter()->SetValue("inner");
    SelectRows(frame, {Row(frame, "INNER")});
    Menu(frame, ID_UP);
    ASSERT_EQ(frame->Depth(), 0u);
    EXPECT_EQ(frame->GetFilter()->GetValue(), "cb2");
    EXPECT_EQ(Names(frame), (std::vector<wxString>{"CB2"}));
    EXPECT_EQ(Field(frame, kCountField), "1 of 2 subfiles");
    ASSERT_EQ(frame->GetList()->GetSelectedItemCount(), 1);
    EXPECT_EQ(frame->GetList()->GetItemText(frame->GetList()->GetFirstSelected(), 0), "CB2");

    // Entered again, the level below starts unfiltered.
    Menu(frame, ID_OPENINSIDE);
    EXPECT_EQ(frame->GetFilter()->GetValue(), "");
    EXPECT_EQ(Names(frame), (std::vector<wxString>{"DATA", "INNER"}));
}

// Above an archive inside others, the breadcrumb names every level with a
// separator between them, and a click on a level goes back to it.
TEST_F(WindowTest, BreadcrumbSeparatesTheLevelsAndEachLeadsBack) {
    const std::string deep = WriteArchive(
        tmp->file("deep.vmarc"),
        testsupport::TextSubfile("README", "TXT", {"hi"}) + testsupport::BinarySubfile("OUTER", "VMARC", kOuter));
    MyFrame *frame = MakeFrame({deep});
    frame->Raise();
    EXPECT_EQ(frame->GetBreadcrumb(), "");
    SelectRows(frame, {Row(frame, "OUTER")});
    Menu(frame, ID_OPENINSIDE);
    SelectRows(frame, {Row(frame, "CB2")});
    Menu(frame, ID_OPENINSIDE);
    ASSERT_EQ(frame->Depth(), 2u);
    frame->UpdateState();
    EXPECT_EQ(frame->GetBreadcrumb(), L"deep.vmarc \u203A OUTER VMARC A1 \u203A CB2 VMARC A1  (read-only)");

    // A click on the middle level, then on the first.
    wxUIActionSimulator sim;
    for (const char *level : {"OUTER VMARC A1", "deep.vmarc"}) {
        SCOPED_TRACE(level);
        wxWindow *link = wxWindow::FindWindowByLabel(level, frame);
        ASSERT_NE(link, nullptr);
        const size_t depth = frame->Depth();
        sim.MouseMove(link->GetScreenPosition() + wxPoint(4, link->GetSize().y / 2));
        Pump(100);
        sim.MouseClick();
        ASSERT_TRUE(WaitFor([&] { return frame->Depth() == depth - 1; }, 3000));
    }
    EXPECT_EQ(frame->GetBreadcrumb(), "");
    ASSERT_EQ(frame->GetList()->GetSelectedItemCount(), 1);
    EXPECT_EQ(frame->GetList()->GetItemText(frame->GetList()->GetFirstSelected(), 0), "OUTER");

    // An archive picked from a zip file: the zip file leads to the others.
    const std::string zip = tmp->file("kit.zip");
    ASSERT_TRUE(testsupport::WriteContainer(zip, Container::kZip, {{"one.vmarc", kInner}, {"two.vmarc", kOuter}}));
    prompts.AnswerChoice(1);
    frame->LoadArchive(zip);
    frame->UpdateState();
    EXPECT_EQ(frame->GetBreadcrumb(), L"kit.zip \u203A two.vmarc  (read-only)");
    SelectRows(frame, {Row(frame, "CB2")});
    Menu(frame, ID_OPENINSIDE);
    frame->UpdateState();
    EXPECT_EQ(frame->GetBreadcrumb(), L"kit.zip \u203A two.vmarc \u203A CB2 VMARC A1  (read-only)");
    wxWindow *kit = wxWindow::FindWindowByLabel("kit.zip", frame);
    ASSERT_NE(kit, nullptr);
    prompts.AnswerChoice(0);
    sim.MouseMove(kit->GetScreenPosition() + wxPoint(4, kit->GetSize().y / 2));
    Pump(100);
    sim.MouseClick();
    ASSERT_TRUE(WaitFor([&] { return prompts.Pending() == 0; }, 3000));
    Pump(100);
    EXPECT_EQ(frame->GetBreadcrumb(), L"kit.zip \u203A one.vmarc  (read-only)");
    EXPECT_EQ(Names(frame), (std::vector<wxString>{"DATA", "INNER"}));
}

// After any open the list has the focus with its first row current; Tab
// goes list, preview, filter, pattern and never stops on the buttons above
// (their commands have menu items and shortcuts).
TEST_F(WindowTest, OpeningFocusesTheListAndTabSkipsTheButtons) {
    const std::string first = WriteArchive(tmp->file("first.vmarc"));
    const std::string second = WriteArchive(tmp->file("second.vmarc"), kOuter);
    MyFrame *frame = MakeFrame({});
    frame->Raise();
    frame->GetRecent()->AddFileToHistory(first);
    for (int how : {0, 1}) {
        SCOPED_TRACE(how ? "Open" : "Open Recent");
        frame->GetFilter()->SetFocus();
        ASSERT_TRUE(WaitFor([&] { return Holds(frame->GetFilter()); }, 2000));
        if (how) {
            prompts.AnswerFile({second});
            Click(frame, ID_OPEN);
        } else {
            Menu(frame, wxID_FILE1);
        }
        ASSERT_TRUE(frame->GetSession().IsOpen());
        EXPECT_TRUE(WaitFor([&] { return Holds(frame->GetList()); }, 2000));
        EXPECT_EQ(frame->GetList()->GetFocusedItem(), 0);
    }

    wxUIActionSimulator sim;
    std::vector<const wxWindow *> stops;
    for (int i = 0; i < 4; ++i) {
        sim.Char(WXK_TAB);
        Pump(100);
        wxWindow *focus = wxWindow::FindFocus();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(dynamic_cast<wxBitmapButton *>(focus), nullptr) << i;
        const wxWindow *stop = Holds(frame->GetList())      ? frame->GetList()
                               : Holds(frame->GetPreview()) ? static_cast<wxWindow *>(frame->GetPreview())
                               : Holds(frame->GetFilter())  ? frame->GetFilter()
                                                            : focus;
        stops.push_back(stop);
    }
    std::vector<const wxWindow *> order{frame->GetPreview(), frame->GetFilter(), frame->GetPattern(),
                                        frame->GetModeButton(frame->GetSettings().mode)};
#ifdef __WXMSW__
    // Which button of a radio group Tab enters at is the system's.
    stops.pop_back();
    order.pop_back();
#endif
    EXPECT_EQ(stops, order);
    // Round the window and back to the list without a button.
    for (int i = 0; i < 8 && !Holds(frame->GetList()); ++i) {
        sim.Char(WXK_TAB);
        Pump(100);
        EXPECT_EQ(dynamic_cast<wxBitmapButton *>(wxWindow::FindFocus()), nullptr);
    }
    EXPECT_TRUE(Holds(frame->GetList()));
}

// The list's context menu, by a right click on a row, Shift+F10 or the Menu
// key: View, Extract, Open Inside, Properties, Delete, Copy Name, each
// enabled when it can act.
TEST_F(WindowTest, ListHasAContextMenu) {
#ifdef __WXMSW__
    // Whether a right click also selects the row is the list control's own;
    // Wine's keeps the earlier selection beside it.
    GTEST_SKIP() << "the right click's selection is the system list control's";
#endif
    MyFrame *frame = OpenThree();
    frame->Raise();
    wxListView *list = frame->GetList();
    SelectRows(frame, {Row(frame, "beta")});
    frame->UpdateState();
    list->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return Holds(list); }, 2000));

    // A right click on the row of PROFILE selects it and offers the menu.
    wxRect rect;
    ASSERT_TRUE(list->GetItemRect(Row(frame, "PROFILE"), rect));
    wxUIActionSimulator sim;
    sim.MouseMove(list->ClientToScreen(rect.GetPosition() + wxPoint(30, rect.height / 2)));
    Pump(100);
    prompts.AnswerMenu(ID_COPYNAME);
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(WaitFor([&] { return !prompts.asked.empty(); }, 3000));
    ASSERT_EQ(prompts.asked[0].kind, Asked::Menu);
    const std::vector<wxString> items(prompts.asked[0].items.begin(), prompts.asked[0].items.end());
    EXPECT_EQ(items, (std::vector<wxString>{"&View\tF3", "&Extract...\tCtrl+E", "Open &Inside\tAlt+Down",
                                            "&Properties...\tAlt+Enter", "&Delete\tDel", "&Copy Name"}));
    EXPECT_EQ(prompts.asked[0].enabled, (std::vector<bool>{true, true, false, true, true, true}));
    EXPECT_EQ(frame->GetStatus(), " Name copied");
    EXPECT_EQ(Clipboard(), "PROFILE EXEC A1");

    // From the keyboard: the command chosen runs on the selection.
    for (int key : {0, 1}) {
        SCOPED_TRACE(key ? "Menu key" : "Shift+F10");
        prompts.asked.clear();
        prompts.AnswerMenu(ID_DELETE);
        prompts.AnswerMessage(wxNO);
        if (key)
            sim.Char(WXK_MENU);
        else
            sim.Char(WXK_F10, wxMOD_SHIFT);
        ASSERT_TRUE(WaitFor([&] { return prompts.asked.size() == 2; }, 3000));
        EXPECT_EQ(prompts.asked[0].kind, Asked::Menu);
        EXPECT_EQ(prompts.asked[1].text, "Delete PROFILE EXEC A1?");
    }
    EXPECT_EQ(list->GetItemCount(), 3);
}

// A zip file offers the archives inside it; the one picked is listed
// read-only, Back offers the others again, and Save As writes it out.
TEST_F(WindowTest, ZipFileOffersItsArchives) {
    const std::string zip = tmp->file("kit.zip");
    ASSERT_TRUE(testsupport::WriteContainer(zip, Container::kZip,
                                            {{"one.vmarc", kInner}, {"notes.txt", "x"}, {"two.vmarc", ThreeSubfiles()}}));
    prompts.AnswerChoice(1);
    MyFrame *frame = MakeFrame({zip});
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, Asked::Choice);
    EXPECT_EQ(prompts.asked[0].text, "kit.zip holds 2 VMARC archives. Which one do you want to open?");
    EXPECT_EQ(prompts.asked[0].caption, "Archives in kit.zip");
    ASSERT_EQ(prompts.asked[0].items.size(), 2u);
    EXPECT_TRUE(prompts.asked[0].items[0].StartsWith("one.vmarc  (")) << prompts.asked[0].items[0];
    EXPECT_TRUE(prompts.asked[0].items[1].StartsWith("two.vmarc  (")) << prompts.asked[0].items[1];
    EXPECT_EQ(Names(frame), (std::vector<wxString>{"ALPHA", "PROFILE", "beta"}));
    EXPECT_TRUE(frame->IsReadOnly());
    EXPECT_EQ(frame->GetTitle(), "Plovik - " + zip + ":two.vmarc (read-only)");

    prompts.AnswerChoice(0);
    Click(frame, ID_UP);
    EXPECT_EQ(Names(frame), (std::vector<wxString>{"DATA", "INNER"}));

    prompts.AnswerFile({tmp->file("one")});
    Menu(frame, ID_SAVEAS);
    EXPECT_EQ(ReadFile(tmp->file("one.vmarc")), kInner);
    EXPECT_FALSE(frame->IsReadOnly());

    const std::string empty = tmp->file("empty.zip");
    ASSERT_TRUE(testsupport::WriteContainer(empty, Container::kZip, {{"notes.txt", "x"}}));
    prompts.asked.clear();
    prompts.AnswerMessage();
    frame->LoadArchive(empty);
    EXPECT_EQ(prompts.Messages(),
              (std::vector<std::pair<wxString, wxString>>{{"empty.zip holds no VMARC archive.", "Helpful Message"}}));
}

// The picker of a zip file's archives shows every entry whole, and fits
// the screen however many there are.
TEST_F(WindowTest, ArchivePickerFitsItsEntries) {
    // The real dialog, looked at while shown and then cancelled.
    struct LookAtPicker : wxExpectModalBase<wxSingleChoiceDialog> {
        std::function<void(wxSingleChoiceDialog *)> look;
        int OnInvoked(wxSingleChoiceDialog *dlg) const override {
            dlg->Show();
            Pump(100);
            look(dlg);
            dlg->Hide();
            return wxID_CANCEL;
        }
    };
    MyFrame *frame = MakeFrame();
    for (int members : {3, 60}) {
        SCOPED_TRACE(members);
        testsupport::Members m;
        for (int i = 0; i < members; ++i)
            m.push_back({wxString::Format("tools/kicks-cms-v1r5m0-part%02d.vmarc", i).ToStdString(), kInner});
        const std::string zip = tmp->file("tools" + std::to_string(members) + ".zip");
        ASSERT_TRUE(testsupport::WriteContainer(zip, Container::kZip, m));
        SetPrompts(nullptr);
        LookAtPicker expect;
        expect.look = [&](wxSingleChoiceDialog *d) {
            wxListBox *list = nullptr;
            for (wxWindow *child : d->GetChildren())
                if (!list)
                    list = dynamic_cast<wxListBox *>(child);
            ASSERT_NE(list, nullptr);
            const wxRect screen = wxDisplay(0u).GetClientArea();
            EXPECT_TRUE(screen.Contains(d->GetScreenRect())) << d->GetSize().x << "x" << d->GetSize().y;
            if (members == 3)
                EXPECT_GE(list->GetCountPerPage(), 3);
            else
                EXPECT_GE(list->GetCountPerPage(), 10);
            // The longest entry is not cut off.
            EXPECT_GE(list->GetClientSize().x, list->GetTextExtent(list->GetString(0)).x);
        };
        wxTEST_DIALOG(frame->LoadArchive(zip), expect);
        SetPrompts(&prompts);
        EXPECT_FALSE(frame->GetSession().IsOpen());
    }
}

// A tar with an updated copy of an archive appended offers both, told apart
// by position; the copies read, also of an archive inside a subfile, have
// no name in the temporary folder.
TEST_F(WindowTest, RepeatedMembersAreEachOfferedAndCopiesHaveNoName) {
    const std::string tar = tmp->file("kit.tar"), temp = tmp->file("temp");
    ASSERT_TRUE(testsupport::WriteContainer(tar, Container::kTar, {{"kit.vmarc", kInner}, {"kit.vmarc", kOuter}}));
    wxFileName::Mkdir(temp);
    const char *old = getenv("TMPDIR");
    const std::string saved = old ? old : "";
    wxSetEnv("TMPDIR", temp);
    auto left = [&] {
        wxArrayString files;
        wxDir::GetAllFiles(temp, &files, "", wxDIR_FILES | wxDIR_HIDDEN);
        return files.size();
    };
    // The copies have no name; on Windows, which has no unnamed files, they
    // are marked for removal and go when the window closes them.
#ifdef _WIN32
    auto unnamed = [&] { return 0u; };
#else
    auto unnamed = left;
#endif
    prompts.AnswerChoice(1);
    MyFrame *frame = MakeFrame({tar});
    ASSERT_EQ(prompts.asked.size(), 1u);
    ASSERT_EQ(prompts.asked[0].items.size(), 2u);
    EXPECT_TRUE(prompts.asked[0].items[0].StartsWith("kit.vmarc#1  (")) << prompts.asked[0].items[0];
    EXPECT_TRUE(prompts.asked[0].items[1].StartsWith("kit.vmarc#2  (")) << prompts.asked[0].items[1];
    EXPECT_EQ(Names(frame), (std::vector<wxString>{"CB2", "README"}));
    EXPECT_EQ(frame->GetTitle(), "Plovik - " + tar + ":kit.vmarc#2 (read-only)");
    EXPECT_EQ(unnamed(), 0u);

    Activate(frame, Row(frame, "CB2"));
    ASSERT_EQ(frame->Depth(), 1u);
    EXPECT_EQ(Names(frame), (std::vector<wxString>{"DATA", "INNER"}));
    EXPECT_EQ(unnamed(), 0u);
    ASSERT_TRUE(CloseFrame(frame));
    EXPECT_EQ(left(), 0u);
    if (old)
        wxSetEnv("TMPDIR", saved);
    else
        wxUnsetEnv("TMPDIR");
}

// Cancel in Extract All's progress dialog stops in the middle of a subfile:
// the files before it are whole, of it nothing is left.
TEST_F(WindowTest, CancelledExtractionLeavesNoHalfWrittenFile) {
    std::string big(1 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    const std::string path = WriteArchive(
        tmp->file("big.vmarc"), testsupport::TextSubfile("SMALL", "TEXT", {"one"}) + testsupport::BinarySubfile("BIG", "DATA", big));
    MyFrame *frame = MakeFrame({path});
    ASSERT_EQ(ColumnTexts(frame, 0), (std::vector<wxString>{"SMALL", "BIG"}));

    wxSetEnv("PLOVIK_PROGRESS_DELAY_MS", "0");
    // Each update waits a little, so that the next report shows; Cancel is
    // pressed once the dialog names the second subfile, so during its data.
    int updates = 0;
    wxString cancelledAt;
    WorkProgress::SetWatcher([&](wxGenericProgressDialog *dialog) {
        ++updates;
        wxMilliSleep(60);
        if (cancelledAt.empty() && dialog->GetMessage().Contains("(2 of 2)")) {
            cancelledAt = dialog->GetMessage();
            PressCancel(dialog);
        }
    });
    const std::string out = tmp->file("out");
    wxFileName::Mkdir(out);
    prompts.AnswerDirectory(out);
    Click(frame, ID_EXTALL);
    WorkProgress::SetWatcher(nullptr);
    wxUnsetEnv("PLOVIK_PROGRESS_DELAY_MS");

    EXPECT_EQ(cancelledAt, "BIG.DATA.A1  (2 of 2)");
    EXPECT_GE(updates, 3);
    wxArrayString left;
    wxDir::GetAllFiles(out, &left, wxString(), wxDIR_FILES | wxDIR_HIDDEN);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(ReadFile(out + "/small.text.a1"), "one\n");
    EXPECT_EQ(frame->GetStatus(), " 1 subfile extracted (cancelled)");
    EXPECT_FALSE(frame->GetSession().IsDirty());
}

}  // namespace
