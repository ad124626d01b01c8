// The main window: start-up, settings, listing, sorting, select-all and the
// conversion mode buttons.
#include "archives.h"
#include "gui_test.h"
#include "images.h"
#include "naming.h"
#include "registration.h"
#include "store.h"

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/imaglist.h>
#include <wx/radiobut.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace guitest;

namespace {

const wxString kTitle = "Plovik - VMARC Viewer/Extractor/Creator - Version 20.226a";
const wxString kWelcome =
    "Register Plovik with the desktop, so that VMARC archives open in it from the file manager?\n"
    "You can do it later too: Settings, General, the Update button.";

class FrameTest : public GuiTest {};

TEST_F(FrameTest, FirstStartWelcomesOnceAndRecordsDefaults) {
#ifdef __WXMSW__
    GTEST_SKIP() << "no welcome on Windows, where the installer associates the archives";
#endif
    prompts.AnswerMessage(wxNO);
    SeedSettings({});  // an empty store: the first run
    MyFrame *frame = MakeFrame();

    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0].first, kWelcome);
    EXPECT_EQ(prompts.Messages()[0].second, "Welcome to Plovik");
    // The answers: register now, or not now (and nothing is registered).
    ASSERT_EQ(prompts.asked[0].items.size(), 2u);
    EXPECT_EQ(prompts.asked[0].items[0], "Register now");
    EXPECT_EQ(prompts.asked[0].items[1], "Not now");

    EXPECT_EQ(frame->GetTitle(), kTitle);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "v20.226a");
    EXPECT_EQ(frame->GetStatus(), "");
    EXPECT_EQ(frame->GetPattern()->GetValue(), "%n.%t.%m");
    EXPECT_TRUE(frame->GetModeButton(0)->GetValue());
    EXPECT_EQ(frame->GetList()->GetItemCount(), 0);
    EXPECT_EQ(frame->GetSettings().filter, Filter("VMARC Hives|*.[vV][mM][aA];*.[vV][mM][aA][rR][cC];|"));
    EXPECT_EQ(frame->GetSettings().textViewer, "xdg-open");

    ASSERT_TRUE(CloseFrame(frame));
    const std::string stored = FlushSettings();
    // The file writes blanks in keys as "\ ".
    for (const char *line : {"First\\ Time=0", "Format=0", "Open\\ Path=.", "Save\\ Path=.",
                             "Default\\ Action=View", "Text\\ Viewer=xdg-open", "Binary\\ Viewer=xdg-open",
                             "From\\ UCM=", "To\\ UCM=", "Maximized=0", "Extensions=.vma;.vmarc", "Window\\ W="})
        EXPECT_NE(stored.find(line), std::string::npos) << line << "\n" << stored;
    EXPECT_NE(stored.find("Pattern=%n.%t.%m"), std::string::npos) << stored;

    // The second start is quiet.
    MyFrame *second = MakeFrame();
    EXPECT_EQ(prompts.Messages().size(), 1u);
    EXPECT_TRUE(CloseFrame(second));
}

// "Register now" registers the extensions with the desktop and tells how
// that went.
TEST_F(FrameTest, WelcomeRegistersNowWhenAsked) {
#ifdef __WXMSW__
    GTEST_SKIP() << "no welcome on Windows, where the installer associates the archives";
#endif
    wxSetEnv("XDG_DATA_HOME", home + "/.local/share");
    prompts.AnswerMessage(wxYES);
    prompts.AnswerMessage();
    SeedSettings({});
    MyFrame *frame = MakeFrame();
    ASSERT_EQ(prompts.Messages().size(), 2u);
    EXPECT_EQ(prompts.Messages()[0].first, kWelcome);
    const plovik::DesktopResult again = plovik::RegisterExtensions(".vma;.vmarc");
    EXPECT_EQ(prompts.Messages()[1], std::make_pair(again.message, wxString(again.ok ? "Helpful Message"
                                                                                     : "Not So Helpful Message")));
    plovik::UnregisterExtensions();
    wxUnsetEnv("XDG_DATA_HOME");
    ASSERT_TRUE(CloseFrame(frame));
}

// With no archive open, every column title can be read whole.
TEST_F(FrameTest, ColumnTitlesAreWholeWithoutAnArchive) {
    MyFrame *frame = MakeFrame();
    wxListView *list = frame->GetList();
    ASSERT_EQ(list->GetColumnCount(), plovik::kColumns);
    for (int col = 0; col < plovik::kColumns; ++col)
        EXPECT_GE(list->GetColumnWidth(col), list->GetTextExtent(plovik::kColumnTitles[col]).x + 24)
            << plovik::kColumnTitles[col];
}

// Our own images (used where the icon theme has none, and the list's type
// images and sort arrows) keep their contrast on a dark theme's background
// and are untouched on a light one.
TEST_F(FrameTest, OwnImagesStayLegibleOnADarkBackground) {
    EXPECT_NEAR(Contrast(*wxBLACK, *wxWHITE), 21, 1e-9);
    EXPECT_NEAR(Contrast(wxColour(0x77, 0x77, 0x77), *wxWHITE), 4.48, 0.01);
    // The least contrast of the image's visible pixels against bg.
    auto least = [&](const wxBitmap &bitmap, const wxColour &bg) {
        const wxImage img = bitmap.ConvertToImage();
        double worst = 21;
        for (int y = 0; y < img.GetHeight(); ++y)
            for (int x = 0; x < img.GetWidth(); ++x)
                if (!img.IsTransparent(x, y))
                    worst = std::min(worst, Contrast(wxColour(img.GetRed(x, y), img.GetGreen(x, y),
                                                              img.GetBlue(x, y)), bg));
        return worst;
    };
    const char *const arrow[] = {"3 3 3 1", "  c None", "# c #2E3436", "B c #204A87",
                                 " # ", "#B#", "###"};
    const wxBitmap image(arrow);
    const wxColour dark(0x30, 0x30, 0x30), light(0xF6, 0xF5, 0xF4);
    EXPECT_LT(least(image, dark), 2.0);
    EXPECT_GE(least(LegibleOn(image, dark), dark), 3.0);
    const wxImage onLight = LegibleOn(image, light).ConvertToImage(), original = image.ConvertToImage();
    EXPECT_EQ(0, memcmp(onLight.GetData(), original.GetData(), 9u * 3));
    EXPECT_TRUE(LegibleOn(image, dark).ConvertToImage().IsTransparent(0, 0));
    // Colours that stand out already keep their colour.
    const char *const green[] = {"1 1 1 1", "e c #73D216", "e"};
    const wxImage kept = LegibleOn(wxBitmap(green), dark).ConvertToImage();
    EXPECT_EQ(wxColour(kept.GetRed(0, 0), kept.GetGreen(0, 0), kept.GetBlue(0, 0)), wxColour(0x73, 0xD2, 0x16));
}

TEST_F(FrameTest, FirstTimeOtherThanOneShowsNothingAndStays) {
#ifdef __WXMSW__
    GTEST_SKIP() << "no welcome on Windows, where the installer associates the archives";
#endif
    SeedSettings({"First Time=5"});
    ASSERT_TRUE(CloseFrame(MakeFrame()));
    EXPECT_TRUE(prompts.Messages().empty());
    EXPECT_NE(FlushSettings().find("First Time=5"), std::string::npos);
}

TEST_F(FrameTest, ButtonsColumnsAndImages) {
    MyFrame *frame = MakeFrame();
    const struct {
        int id;
        const char *tip;
    } buttons[] = {{6000, "New"},        {6001, "Open"},        {6002, "Save"}, {6003, "Add"},
                   {6004, "Delete"},     {6005, "Extract"},     {6006, "Extract All"},
                   {6007, "View"},       {6008, "Properties"},  {6009, "Settings"}};
    for (const auto &b : buttons) {
        wxWindow *w = frame->FindWindow(b.id);
        ASSERT_NE(w, nullptr) << b.id;
        EXPECT_EQ(w->GetToolTipText(), b.tip);
    }
    // Where the desktop's icon theme has a standard image, the button shows
    // it (drawn for the theme's light or dark look).
    const struct {
        int id;
        wxArtID art;
    } themed[] = {{6000, wxART_NEW},  {6001, wxART_FILE_OPEN},         {6002, wxART_FILE_SAVE},
                  {6004, wxART_DELETE}, {6007, wxART_FIND}, {6008, "document-properties"},
                  {6009, "preferences-system"}};
    for (const auto &t : themed) {
        const wxBitmap art = wxArtProvider::GetBitmap(t.art, wxART_TOOLBAR);
        if (!art.IsOk())
            continue;  // no theme image here: the button keeps its own
        auto *button = dynamic_cast<wxBitmapButton *>(frame->FindWindow(t.id));
        ASSERT_NE(button, nullptr);
        const wxImage shown = button->GetBitmapLabel().ConvertToImage(), wanted = art.ConvertToImage();
        ASSERT_EQ(shown.GetSize(), wanted.GetSize()) << t.id;
        EXPECT_EQ(0, memcmp(shown.GetData(), wanted.GetData(), 3u * wanted.GetWidth() * wanted.GetHeight())) << t.id;
    }
    EXPECT_EQ(frame->FindWindow(6010), frame->GetPattern());
    EXPECT_EQ(frame->FindWindow(6011)->GetLabel(), "A&uto");
    EXPECT_EQ(frame->FindWindow(6012)->GetLabel(), "&Text");
    EXPECT_EQ(frame->FindWindow(6013)->GetLabel(), "&Binary");
    EXPECT_EQ(frame->FindWindow(6014), frame->GetList());

    wxListView *list = frame->GetList();
    ASSERT_EQ(list->GetColumnCount(), 11);
    for (int col = 0; col < 11; ++col) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
        ASSERT_TRUE(list->GetColumn(col, item));
        EXPECT_EQ(item.GetText(), plovik::kColumnTitles[col]);
        EXPECT_EQ(item.GetAlign(), col >= 5 && col <= 7 ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT) << col;
    }

    wxImageList *images = list->GetImageList(wxIMAGE_LIST_SMALL);
    ASSERT_EQ(images->GetImageCount(), 5);
    int w = 0, h = 0;
    images->GetSize(0, w, h);
    EXPECT_EQ(wxSize(w, h), wxSize(15, 16));
    // A record's type is its icon.
    EXPECT_EQ(SubfileList::kImageUnknown, VMA_TYPE_UNKNOWN);
    EXPECT_EQ(SubfileList::kImageText, VMA_TYPE_TEXT);
    EXPECT_EQ(SubfileList::kImageBinary, VMA_TYPE_BINARY);
}

TEST_F(FrameTest, ListsArchiveFromCommandLine) {
    const std::string path = WriteArchive(tmp->file("three.vmarc"));
    // A path with ".." is shown normalised.
    wxFileName::Mkdir(tmp->file("sub"));
    MyFrame *frame = MakeFrame({tmp->file("sub/../three.vmarc")});

    EXPECT_EQ(frame->GetTitle(), "Plovik - " + path);
    EXPECT_EQ(frame->GetArchivePath(), path);
    EXPECT_EQ(frame->GetSettings().openDir, tmp->path());
    ASSERT_TRUE(frame->GetSession().IsOpen());

    wxListView *list = frame->GetList();
    ASSERT_EQ(list->GetItemCount(), 3);
    // First order: descending by name, without regard to case.
    EXPECT_EQ(ColumnTexts(frame, 0), (std::vector<wxString>{"PROFILE", "beta", "ALPHA"}));
    EXPECT_EQ(ColumnTexts(frame, 3),
              (std::vector<wxString>{"2021/03/04 05:06:07", "1999/01/31 05:06:07", "2021/04/01 05:06:07"}));
    EXPECT_EQ(ColumnTexts(frame, 10), (std::vector<wxString>{"Text", "Binary", "Text"}));

    std::vector<subfile *> records;
    ASSERT_FALSE(frame->GetSession().Records(records));
    for (long row = 0; row < 3; ++row) {
        subfile *rec = frame->GetList()->Record(row);
        ASSERT_NE(rec, nullptr);
        // The rows show the library's own records.
        EXPECT_NE(std::find(records.begin(), records.end(), rec), records.end());
        for (int col = 0; col < 11; ++col)
            EXPECT_EQ(list->GetItemText(row, col), SubfileList::Format(rec, col)) << row << "," << col;
        wxListItem item;
        item.SetId(row);
        item.SetMask(wxLIST_MASK_IMAGE);
        list->GetItem(item);
        EXPECT_EQ(item.GetImage(), rec->type);
    }
    // No column narrower than 40 pixels or its title plus 24.
    for (int col = 0; col < 11; ++col) {
        const int title = list->GetTextExtent(plovik::kColumnTitles[col]).x + 24;
        EXPECT_GE(list->GetColumnWidth(col), std::max(40, title)) << col;
    }
}

TEST_F(FrameTest, OpeningFailuresLeaveNoArchive) {
    // Each message names the file and, where there is one, the system's
    // reason; a file that is not an archive opens nothing.
    const struct {
        const char *name;
        std::string bytes;
        std::vector<std::string> settings;
        wxString message;
    } cases[] = {
        {"ascii.vmarc", std::string(":CFF    ") + std::string(200, 'x'), {},
         "Open failed - rc: 19, input file appears to be in ASCII format\n" + tmp->file("ascii.vmarc")},
        {"README.md", "# A text file\n\nNot an archive.\n", {},
         "Open failed - rc: 39, not a VMARC archive\n" + tmp->file("README.md")},
        {"ucm.vmarc", ThreeSubfiles(), {"From UCM=/nonexistent/a.ucm", "To UCM=/nonexistent/b.ucm"},
         "Conversion table load failed: 14 - unable to open UCM\n/nonexistent/a.ucm: No such file or directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> settings = c.settings;
        settings.push_back("First Time=0");
        SeedSettings(settings);
        const std::string path = WriteArchive(tmp->file(c.name), c.bytes);
        prompts.AnswerMessage(wxOK);
        MyFrame *frame = MakeFrame({path});
        ASSERT_EQ(prompts.Messages().size(), 1u);
        EXPECT_EQ(prompts.Messages()[0].first, c.message);
        EXPECT_EQ(prompts.Messages()[0].second, "Not So Helpful Message");
        EXPECT_FALSE(prompts.asked[0].covered);  // the busy notice is gone
        EXPECT_FALSE(frame->GetSession().IsOpen());
        EXPECT_EQ(frame->GetList()->GetItemCount(), 0);
        EXPECT_EQ(frame->GetTitle(), kTitle);
        prompts.asked.clear();
        ASSERT_TRUE(CloseFrame(frame));
        delete wxConfigBase::Set(nullptr);
    }
}

TEST_F(FrameTest, MissingFileStartsEmptyArchive) {
    const std::string path = tmp->file("new.vmarc");
    MyFrame *frame = MakeFrame({path});
    ASSERT_TRUE(frame->GetSession().IsOpen());
    EXPECT_EQ(frame->GetTitle(), "Plovik - " + path);
    EXPECT_EQ(frame->GetList()->GetItemCount(), 0);
    EXPECT_FALSE(testsupport::Exists(path));
}

TEST_F(FrameTest, ColumnClicksSortAndRememberDirections) {
    MyFrame *frame = MakeFrame({WriteArchive(tmp->file("a.vmarc"))});
    auto headerImage = [&](int col) { return HeaderArrow(frame, col); };
    const int up = SubfileList::kImageUp, down = SubfileList::kImageDown;
    EXPECT_EQ(headerImage(0), down);

    const struct {
        int column;
        std::vector<wxString> names;
        int direction;
    } steps[] = {
        {0, {"ALPHA", "beta", "PROFILE"}, +1},  // Fn is the sort column: reversed
        {3, {"ALPHA", "PROFILE", "beta"}, -1},  // a new column: descending, newest first
        {3, {"beta", "PROFILE", "ALPHA"}, +1},
        {0, {"ALPHA", "beta", "PROFILE"}, +1},  // back to Fn: its last direction
    };
    int previous = 0;
    for (const auto &s : steps) {
        SCOPED_TRACE(s.column);
        ClickColumn(frame, s.column);
        EXPECT_EQ(ColumnTexts(frame, 0), s.names);
        EXPECT_EQ(frame->GetList()->SortColumn(), s.column);
        EXPECT_EQ(frame->GetList()->SortDirection(), s.direction);
        EXPECT_EQ(headerImage(s.column), s.direction > 0 ? up : down);
        if (previous != s.column) {
            EXPECT_EQ(headerImage(previous), -1);
        }
        previous = s.column;
    }

    // Type descending: the binary subfile before the two text ones.
    ClickColumn(frame, 10);
    EXPECT_EQ(ColumnTexts(frame, 0)[0], "beta");
    ClickColumn(frame, 10);
    EXPECT_EQ(ColumnTexts(frame, 0)[2], "beta");

    // Date comes back oldest first, as last sorted; a re-reading keeps it.
    ClickColumn(frame, 3);
    ASSERT_TRUE(frame->ReadArchive());
    EXPECT_EQ(ColumnTexts(frame, 0), (std::vector<wxString>{"beta", "PROFILE", "ALPHA"}));
}

// The arrow stands in the sorted column's title, in the sorted direction,
// and only there: after a restart, and after an extraction has changed the
// sorted values, which puts the rows back in order.
TEST_F(FrameTest, SortArrowAndRowsFollowTheSortedColumn) {
    auto headerImages = [](MyFrame *frame) {
        std::vector<int> images;
        for (int col = 0; col < 11; ++col)
            images.push_back(HeaderArrow(frame, col));
        return images;
    };
    auto arrowOn = [](int column, int image) {
        std::vector<int> images(11, -1);
        images[column] = image;
        return images;
    };
    // MANY's ten one-letter lines decode to 10 bytes, ONE's line to 15; as
    // extracted text, with their line ends, 20 and 16, but the column keeps
    // the records' bytes, so the order stays.
    const std::string path = WriteArchive(
        tmp->file("a.vmarc"),
        testsupport::Subfile(MakeHeader("MANY", "DATA", 2021, 1, 1), TextData(std::vector<std::string>(10, "x"))) +
            testsupport::Subfile(MakeHeader("ONE", "DATA", 2021, 1, 2), TextData({"fifteen letters"})));
    MyFrame *frame = MakeFrame({path});
    ClickColumn(frame, 6);
    EXPECT_EQ(headerImages(frame), arrowOn(6, SubfileList::kImageDown));
    ASSERT_TRUE(CloseFrame(frame));
    FlushSettings();

    frame = MakeFrame({path});
    ClickColumn(frame, 3);
    EXPECT_EQ(headerImages(frame), arrowOn(3, SubfileList::kImageDown));
    ClickColumn(frame, 7);
    EXPECT_EQ(ColumnTexts(frame, 0), (std::vector<wxString>{"ONE", "MANY"}));

    wxFileName::Mkdir(tmp->file("out"));
    prompts.AnswerDirectory(tmp->file("out"));
    Click(frame, ID_EXTALL);
    EXPECT_EQ(ColumnTexts(frame, 7), (std::vector<wxString>{"15", "10"}));
    EXPECT_EQ(ColumnTexts(frame, 0), (std::vector<wxString>{"ONE", "MANY"}));
    EXPECT_EQ(headerImages(frame), arrowOn(7, SubfileList::kImageDown));
}

TEST_F(FrameTest, CtrlASelectsRowsOrPatternText) {
    MyFrame *frame = MakeFrame({WriteArchive(tmp->file("a.vmarc"))});
    frame->Raise();
    wxListView *list = frame->GetList();
    wxUIActionSimulator sim;

    list->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() != nullptr; }, 2000));
    sim.Char('A', wxMOD_CONTROL);
    ASSERT_TRUE(WaitFor([&] { return list->GetSelectedItemCount() == 3; }, 3000))
        << "selected " << list->GetSelectedItemCount();
    EXPECT_TRUE(list->IsSelected(0));

#ifdef __WXMSW__
    // In a text field Ctrl+A belongs to the Windows edit control itself,
    // which the toolkit hands it to; Wine's does not select with it.
    GTEST_SKIP() << "Ctrl+A in a text field is the system edit control's own";
#endif
    SelectRows(frame, {1});
    frame->GetPattern()->SetFocus();
    frame->GetPattern()->SetInsertionPoint(0);
    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == frame->GetPattern(); }, 2000));
    sim.Char('A', wxMOD_CONTROL);
    long from = 0, to = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            frame->GetPattern()->GetSelection(&from, &to);
            return to - from == 8;
        },
        3000));
    EXPECT_EQ(frame->GetPattern()->GetValue(), "%n.%t.%m");
    EXPECT_EQ(list->GetSelectedItemCount(), 1);
}

TEST_F(FrameTest, ModeButtonWithoutArchiveStoresModeAndComplains) {
    MyFrame *frame = MakeFrame();
    prompts.AnswerMessage(wxOK);
    SelectMode(frame, 2);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0].first,
              "Unable to set conversion mode - rc: 10, caller error - bad argument passed to library function\n");
    EXPECT_EQ(prompts.Messages()[0].second, "Not So Helpful Message");
    EXPECT_TRUE(frame->GetModeButton(2)->GetValue());
    EXPECT_EQ(frame->GetSettings().mode, 2);
    EXPECT_EQ(plovik::SettingsStore()->ReadLong("/Settings/Format", -1), 2);

    // With an archive open the mode goes to it quietly.
    ASSERT_TRUE(frame->LoadArchive(WriteArchive(tmp->file("a.vmarc"))));
    SelectMode(frame, 1);
    EXPECT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(plovik::SettingsStore()->ReadLong("/Settings/Format", -1), 1);
}

TEST_F(FrameTest, SettingsPersistAcrossStarts) {
    SeedSettings({"First Time=0", "Extensions= *.vma ; ;.tape", "Window W=1000", "Window H=300",
                  "Text Viewer=$HOME/bin/view"});
    MyFrame *frame = MakeFrame();
    EXPECT_EQ(frame->GetSettings().filter, Filter("VMARC Hives|*.[vV][mM][aA];*.[tT][aA][pP][eE];|"));
    EXPECT_EQ(frame->GetSettings().textViewer, wxString(home) + "/bin/view");
    EXPECT_EQ(frame->GetSize(), wxSize(1000, 300));

    prompts.AnswerMessage(wxOK);  // the mode without an archive
    SelectMode(frame, 2);
    frame->GetPattern()->ChangeValue("%N.%T");
    frame->SetSize(950, 280);
    ASSERT_TRUE(CloseFrame(frame));
    FlushSettings();

    MyFrame *again = MakeFrame();
    EXPECT_TRUE(again->GetModeButton(2)->GetValue());
    EXPECT_EQ(again->GetPattern()->GetValue(), "%N.%T");
    EXPECT_EQ(again->GetSize(), wxSize(950, 280));
    // Written values are stored as given; reading expands them.
    EXPECT_NE(FlushSettings().find("Text Viewer=$HOME/bin/view"), std::string::npos);
}

TEST_F(FrameTest, ExtensionsOfOnlySeparatorsOfferAllFilesOnly) {
    SeedSettings({"First Time=0", "Extensions= ; ;"});
    MyFrame *frame = MakeFrame();
    EXPECT_EQ(frame->GetSettings().filter, "");
    prompts.CancelFile();
    Click(frame, ID_OPEN);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].wildcard, "All Files|*.*");
}

}  // namespace
