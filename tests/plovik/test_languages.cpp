// The window in German, French and the pseudo-locale en@pseudo, with the
// build's catalogs.  CTest runs this program once per language
// (PLOVIK_TEST_LANGUAGE: de, fr or pseudo, with LC_ALL and LANGUAGE set to
// match); a language whose locale is not installed skips.
//
// In the pseudo-locale every translated text reads "⟦text⟧": a visible text
// without the markers did not go through the catalogs.
#include "archives.h"
#include "controls.h"
#include "dialog_script.h"
#include "gui_test.h"
#include "properties.h"
#include "settings.h"
#include "translations.h"

#include <wx/anybutton.h>
#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/datectrl.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/srchctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/stockitem.h>
#include <wx/textentry.h>
#include <wx/tooltip.h>

#include <clocale>
#include <locale.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace guitest;

// Returns the language CTest chose; an unset variable gives an empty string, which SetUp turns
// into a skip before any locale is touched.
std::string Language() {
    const char *l = std::getenv("PLOVIK_TEST_LANGUAGE");
    return l ? l : "";
}

// The pseudo run is recognised only by the value "pseudo"; it still runs under the German locale,
// because SetUp picks fr_FR.UTF-8 for "fr" alone.
bool Pseudo() { return Language() == "pseudo"; }

// Wrapped in the pseudo-locale's markers (new lines around it aside).
bool Marked(const wxString &text) {
    // Trimming both ends lets a label with line breaks around it pass, e.g. "\n⟦Datei⟧\n" trims to
    // "⟦Datei⟧" and counts as marked, while "Datei" does not.
    wxString t = text;
    t.Trim(true).Trim(false);
    return t.StartsWith(L"\u27E6") && t.EndsWith(L"\u27E7");
}

class Languages : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // German and pseudo both use de_DE.UTF-8, so the pseudo run also gets German dates and
        // numbers.
        const char *wanted = Language() == "fr" ? "fr_FR.UTF-8" : "de_DE.UTF-8";
        if (Language().empty())
            GTEST_SKIP() << "PLOVIK_TEST_LANGUAGE is not set (CTest sets it)";
        // A probe of the locale: a null result means it is missing and the test skips; the handle
        // is freed at once, since only its existence matters.
        locale_t installed = newlocale(LC_ALL_MASK, wanted, locale_t(0));
        if (!installed)
            GTEST_SKIP() << wanted << " is not installed (scripts/deps.sh generates it)";
        freelocale(installed);
        // The locale and the catalogs' language, before the catalogs load.
        wxSetEnv("LC_ALL", wanted);
        // LANGUAGE picks the catalog: en@pseudo for the pseudo run, otherwise the plain code "de"
        // or "fr".
        wxSetEnv("LANGUAGE", Pseudo() ? "en@pseudo" : Language());
        // The catalogs are loaded once per process; as each process runs one language, the first
        // SetUp's environment serves every test in it.
        static bool loaded = false;
        if (!loaded) {
            plovik::LoadTranslations(PLOVIK_LOCALE_BUILD_DIR);
            loaded = true;
        }
    }

    // A text by language: German, French; the pseudo-locale wants markers.
    static wxString Pick(const wxString &de, const wxString &fr) { return Language() == "fr" ? fr : de; }

    // An archive of two subfiles, one of 12,345 bytes, dated 2 June 1986
    // 14:03:05 and 31 December 2020, opened in a new frame.
    MyFrame *OpenTwo() {
        testsupport::Header big = MakeHeader("BIG", "DATA", 1986, 6, 2);
        // MakeHeader takes only the date, so the time 14:03:05 is set afterwards; the list's date
        // column then reads "02.06.1986 14:03:05" in German.
        big.hour = 14, big.minute = 3, big.second = 5;
        const std::string path = tmp->file("two.vmarc");
        // The 12,345 bytes give the size column's "12.345" and the selection's "12,1 KB" (12345 /
        // 1024 ≈ 12.06, one decimal).
        WriteArchive(path, testsupport::Subfile(big, testsupport::AsisData({std::string(12345, 'x')})) +
                               testsupport::Subfile(MakeHeader("SMALL", "EXEC", 2020, 12, 31),
                                                    TextData({"/* REXX */"})));
        return MakeFrame({wxString::FromUTF8(path)});
    }

    static wxString StatusField(MyFrame *frame, int field) {
        // The tests read field 2 for the subfile count and field 3 for the selection summary.
        return frame->GetStatusBar()->GetStatusText(field);
    }
};

// Every text a window shows, with where it is, for the pseudo-locale's
// check: labels of buttons, texts and boxes, tool tips, notebook pages,
// the search field's hint and the list's column titles.
// The toolkit's own texts of its stock items (OK, Quit, About...) come from
// its catalog, which has no pseudo-locale; they are left out.
bool Stock(int id, const wxString &text) {
    // Only a stock id whose text equals one of the toolkit's own forms (with mnemonic, plain, or
    // its help string) is skipped, so a custom label on a stock id is still checked.
    return wxIsStockID(id) && (text == wxGetStockLabel(id, wxSTOCK_WITH_MNEMONIC) ||
                               text == wxGetStockLabel(id, wxSTOCK_NOFLAGS) || text == wxGetStockHelpString(id));
}

void VisibleTexts(wxWindow *w, std::vector<std::pair<wxString, wxString>> &out) {
    // The class name is the key the tests filter on later, e.g. "wxStaticText" for the labels of
    // the Properties dialog.
    const wxString where = w->GetClassInfo()->GetClassName();
    // A stock window's own texts are skipped, but its children are still walked.
    if (Stock(w->GetId(), w->GetLabel())) {
        for (wxWindow *child : w->GetChildren())
            VisibleTexts(child, out);
        return;
    }
    if (auto *tip = w->GetToolTip())
        out.emplace_back(where + " tool tip", tip->GetTip());
    // Bitmap buttons show no label text and are left out, as are empty labels, which would
    // otherwise fail the marker check.
    if (dynamic_cast<wxStaticText *>(w) || dynamic_cast<wxAnyButton *>(w) || dynamic_cast<wxStaticBox *>(w) ||
        dynamic_cast<wxRadioButton *>(w) || dynamic_cast<wxCheckBox *>(w))
        if (!dynamic_cast<wxBitmapButton *>(w) && !w->GetLabel().empty())
            out.emplace_back(where, w->GetLabel());
    if (auto *book = dynamic_cast<wxNotebook *>(w))
        for (size_t i = 0; i < book->GetPageCount(); ++i)
            out.emplace_back("notebook page", book->GetPageText(i));
    if (auto *search = dynamic_cast<wxSearchCtrl *>(w))
        out.emplace_back("search hint", search->GetDescriptiveText());
    if (auto *list = dynamic_cast<wxListCtrl *>(w))
        for (int c = 0; c < list->GetColumnCount(); ++c) {
            wxListItem item;
            // Without the text mask GetColumn does not fill in the title.
            item.SetMask(wxLIST_MASK_TEXT);
            list->GetColumn(c, item);
            out.emplace_back("column title", item.GetText());
        }
    for (wxWindow *child : w->GetChildren())
        VisibleTexts(child, out);
}

void MenuTexts(wxMenu *menu, std::vector<std::pair<wxString, wxString>> &out) {
    for (wxMenuItem *item : menu->GetMenuItems()) {
        if (item->IsSeparator())
            continue;
        // The recent files ("&1 two.vmarc") are names, not texts.
        const wxString label = item->GetItemLabel().BeforeFirst('\t');
        // Skips labels of the form "&digit space": "&1 two.vmarc" matches, while "&Datei" fails at
        // the digit test and is kept.
        if (!(label.length() > 2 && label[0] == '&' && wxIsdigit(label[1]) && label[2] == ' ') &&
            !Stock(item->GetId(), label))
            out.emplace_back("menu item", label);
        // The help string is checked on its own, as it can be translated while the label is stock,
        // or the other way round.
        if (!item->GetHelp().empty() && !Stock(item->GetId(), item->GetHelp()))
            out.emplace_back("menu help", item->GetHelp());
        if (item->GetSubMenu())
            MenuTexts(item->GetSubMenu(), out);
    }
}

// The texts of the controls, the date field's text among them.
wxString DateFieldText(wxWindow *w) {
    // Returns the first non-empty text entry found depth first; an empty one lets the search go on
    // among siblings.
    if (auto *entry = dynamic_cast<wxTextEntry *>(w))
        return entry->GetValue();
    for (wxWindow *child : w->GetChildren())
        if (const wxString t = DateFieldText(child); !t.empty())
            return t;
    return wxString();
}

TEST_F(Languages, MenusButtonsAndTitleInTheLanguage) {
    MyFrame *frame = OpenTwo();
    wxMenuBar *bar = frame->GetMenuBar();
    // The pseudo run checks every menu title, item, help string and window text for markers
    // instead of comparing words.
    if (Pseudo()) {
        std::vector<std::pair<wxString, wxString>> texts;
        for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
            texts.emplace_back("menu", bar->GetMenuLabel(m));
            MenuTexts(bar->GetMenu(m), texts);
        }
        VisibleTexts(frame, texts);
        for (const auto &t : texts)
            EXPECT_TRUE(Marked(t.second)) << t.first << ": " << t.second;
        return;
    }
    // Compares exactly the first five menu titles, mnemonics included, e.g. "É&dition" in French.
    const std::vector<wxString> menus = {bar->GetMenuLabel(0), bar->GetMenuLabel(1), bar->GetMenuLabel(2),
                                         bar->GetMenuLabel(3), bar->GetMenuLabel(4)};
    EXPECT_EQ(menus, Language() == "fr"
                         ? (std::vector<wxString>{"&Fichier", wxString::FromUTF8("É&dition"), "&Affichage", "&Outils",
                                                  "Aid&e"})
                         : (std::vector<wxString>{"&Datei", "&Bearbeiten", "&Ansicht", "&Werkzeuge", "&Hilfe"}));
    // GetItemLabelText drops the mnemonic and accelerator, so only the words are compared.
    EXPECT_EQ(bar->GetMenu(0)->FindItemByPosition(0)->GetItemLabelText(), Pick("Neu...", "Nouveau..."));
}

TEST_F(Languages, StatusTextCountsInThePluralAndTheListDatesAndSizesAsTheLocaleWrites) {
    MyFrame *frame = OpenTwo();
    const wxString count = StatusField(frame, 2);
    if (Pseudo()) {
        EXPECT_TRUE(Marked(count)) << count;
        return;
    }
    EXPECT_EQ(count, Pick("2 Subfiles", "2 sous-fichiers"));
    const long big = Row(frame, "BIG");
    ASSERT_GE(big, 0);
    SelectRows(frame, {big});
    // Lets the selection's events reach the status bar before its summary is read.
    Pump(50);
    // The same time 14:03:05 in both languages; only the date order and separators differ:
    // "02.06.1986" or "02/06/1986".
    EXPECT_EQ(ColumnTexts(frame, 3)[static_cast<size_t>(big)], Pick("02.06.1986 14:03:05", "02/06/1986 14:03:05"));
    // Thousands as the locale groups them (French: a narrow no-break space).
    EXPECT_EQ(ColumnTexts(frame, 7)[static_cast<size_t>(big)], Pick("12.345", wxString::FromUTF8("12\u202f345")));
    EXPECT_EQ(ColumnTexts(frame, 10)[static_cast<size_t>(big)], Pick("Text", "Texte"));
    EXPECT_EQ(StatusField(frame, 3), Pick("1 ausgewählt (12,1 KB)", wxString::FromUTF8("1 sélectionné(s) (12,1 Ko)")));
}

TEST_F(Languages, PropertiesShowTheListsDateAndTheirLabelsInTheLanguage) {
    MyFrame *frame = OpenTwo();
    const long big = Row(frame, "BIG");
    ASSERT_GE(big, 0);
    SelectRows(frame, {big});
    // Read before the dialog opens, to compare with the date picker's text.
    const wxString listDate = ColumnTexts(frame, 3)[static_cast<size_t>(big)];
    std::vector<std::pair<wxString, wxString>> texts;
    wxString title, date;
    // The click opens the modal dialog; the handler gathers its texts and date, then Cancel closes
    // it so the click returns.
    wxTEST_DIALOG(Click(frame, ID_PROPERTIES), ExpectDialog<Properties>([&](Properties *d) {
                      title = d->GetTitle();
                      VisibleTexts(d, texts);
                      if (wxWindow *picker = d->FindWindow("datectrl"))
                          date = DateFieldText(picker);
                      Press(d, wxID_CANCEL);
                  }));
    if (Pseudo()) {
        EXPECT_TRUE(Marked(title)) << title;
        for (const auto &t : texts) {
            // Static texts starting with "BIG" show the subfile's name, not a translation, and
            // need no markers.
            if (t.first != "wxStaticText" || !t.second.StartsWith("BIG")) {
                EXPECT_TRUE(Marked(t.second)) << t.first << ": " << t.second;
            }
        }
        return;
    }
    EXPECT_EQ(title, Pick("Eigenschaften", wxString::FromUTF8("Propriétés")));
    // The picker shows only the date, so the list text is cut at its first space: "02.06.1986
    // 14:03:05" becomes "02.06.1986".
    EXPECT_EQ(date, listDate.BeforeFirst(' '));
    std::vector<wxString> labels;
    for (const auto &t : texts)
        if (t.first == "wxStaticText")
            labels.push_back(t.second);
    EXPECT_NE(std::find(labels.begin(), labels.end(), Pick("Satzformat:", wxString::FromUTF8("Format d'enregistrement :"))),
              labels.end());
}

TEST_F(Languages, SettingsDialogAndMessagesInTheLanguage) {
    MyFrame *frame = MakeFrame();
    // The title goes through the catalog with _(), so it is marked in the pseudo run; its texts
    // are read without showing the dialog.
    Settings dlg(frame, wxID_ANY, _("Settings"));
    std::vector<std::pair<wxString, wxString>> texts;
    VisibleTexts(&dlg, texts);
    // A message: nothing to extract before an archive is open.
    prompts.AnswerMessage();
    Click(frame, ID_EXTRACT);
    // Extracting with no archive open must give exactly one message.
    ASSERT_EQ(prompts.Messages().size(), 1u);
    const auto message = prompts.Messages()[0];
    if (Pseudo()) {
        EXPECT_TRUE(Marked(dlg.GetTitle()));
        for (const auto &t : texts) {
            // The encoding names are the same in every language and are left unmarked.
            if (t.second != "ISO 8859-1" && t.second != "UTF-8") {
                EXPECT_TRUE(Marked(t.second)) << t.first << ": " << t.second;
            }
        }
        // Only the message text's start is checked for the marker.
        EXPECT_TRUE(message.first.StartsWith(L"\u27E6")) << message.first;
        EXPECT_TRUE(Marked(message.second)) << message.second;
        return;
    }
    EXPECT_EQ(dlg.GetTitle(), Pick("Einstellungen", wxString::FromUTF8("Paramètres")));
    std::vector<wxString> pages;
    for (const auto &t : texts)
        if (t.first == "notebook page")
            pages.push_back(t.second);
    EXPECT_EQ(pages, Language() == "fr" ? (std::vector<wxString>{wxString::FromUTF8("Général"), "Ajout", "Extraction"})
                                         : (std::vector<wxString>{"Allgemein", wxString::FromUTF8("Hinzufügen"),
                                                                  "Extrahieren"}));
    // The pair holds the message text first and its title second, as the pseudo checks above also
    // read it.
    EXPECT_EQ(message,
              std::make_pair(Pick(wxString::FromUTF8("Es wäre vielleicht eine gute Idee, ein VMARC zu öffnen, bevor "
                                                     "Sie versuchen, etwas zu extrahieren."),
                                  wxString::FromUTF8("Ce serait peut-être une bonne idée d'ouvrir un VMARC avant "
                                                     "d'essayer d'extraire quoi que ce soit.")),
                             Pick("Hier ist Ihr Schild...", "Voici votre panneau...")));
}

}  // namespace
