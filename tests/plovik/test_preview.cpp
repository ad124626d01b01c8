// The preview pane one can read from: its size and the kept sash, text
// selected and copied, the find bar, and the syntax colours of the common
// CMS file types.
#include "archives.h"
#include "gui_test.h"
#include "preview.h"

#include <wx/button.h>
#include <wx/splitter.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace guitest;
using testsupport::TextSubfile;

namespace {

class PreviewTest : public GuiTest {
protected:
    static void Menu(MyFrame *frame, int id) {
        wxCommandEvent ev(wxEVT_MENU, id);
        frame->GetEventHandler()->ProcessEvent(ev);
    }
    static PreviewPane *Show(MyFrame *frame, const wxString &fn) {
        SelectRows(frame, {Row(frame, fn)});
        frame->UpdateState();
        return frame->GetPreview();
    }
    // Where the selection is: "LINE:COLUMN TEXT" (from 1).
    static wxString Selection(PreviewPane *preview) {
        wxStyledTextCtrl *t = preview->GetText();
        const int at = t->GetSelectionStart();
        return wxString::Format("%d:%d ", t->LineFromPosition(at) + 1, t->GetColumn(at) + 1) + t->GetSelectedText();
    }
    static wxSplitterWindow *Splitter(MyFrame *frame) {
        return dynamic_cast<wxSplitterWindow *>(frame->GetPreview()->GetParent());
    }
};

// At the first start the preview takes a useful part of the window; where
// the user puts the sash is where it is at the next start.
TEST_F(PreviewTest, PaneHasAUsefulSizeAndKeepsItsSash) {
    archive = WriteArchive(tmp->file("p.vmarc"));
    MyFrame *frame = MakeFrame({archive});
    Pump(200);
    wxSplitterWindow *split = Splitter(frame);
    ASSERT_NE(split, nullptr);
    ASSERT_TRUE(split->IsSplit());
    const int room = split->GetClientSize().y;
    ASSERT_GE(room, 400);
    // Three fifths for the list, but the preview keeps room for a dozen
    // lines.
    EXPECT_EQ(split->GetSashPosition(), std::min(room * 3 / 5, room - 240));
    EXPECT_GE(frame->GetPreview()->GetSize().y, 230);

    // The user moves the sash: it is there at the next start.
    for (const wxEventType type : {wxEVT_SPLITTER_SASH_POS_CHANGING, wxEVT_SPLITTER_SASH_POS_CHANGED}) {
        wxSplitterEvent moved(type, split);
        moved.SetSashPosition(150);
        split->ProcessWindowEvent(moved);
    }
    split->SetSashPosition(150);
    Pump(200);
    EXPECT_EQ(split->GetSashPosition(), 150);
    ASSERT_TRUE(CloseFrame(frame));
    EXPECT_NE(FlushSettings().find("Preview\\ Sash=150\n"), std::string::npos);
    frame = MakeFrame({archive});
    Pump(200);
    EXPECT_EQ(Splitter(frame)->GetSashPosition(), 150);
    // Hidden and shown again (F9): where it was.
    Menu(frame, ID_PREVIEW);
    Menu(frame, ID_PREVIEW);
    EXPECT_EQ(Splitter(frame)->GetSashPosition(), 150);
}

const std::string kTexts =
    TextSubfile("PROFILE", "EXEC", {"/* REXX */", "say 'diag'", "x = 1 /* diag */", "SAY diag"}) +
    testsupport::BinarySubfile("DATA", "BIN", BinaryBytes());

// Text in the preview can be selected and copied with the keys, and
// searched with the find bar (Ctrl+F in the preview), forward and back,
// round past either end.
TEST_F(PreviewTest, TextCanBeSelectedCopiedAndSearched) {
    archive = WriteArchive(tmp->file("p.vmarc"), kTexts);
    MyFrame *frame = MakeFrame({archive});
    frame->Raise();
    PreviewPane *preview = Show(frame, "PROFILE");
    wxStyledTextCtrl *text = preview->GetText();
    ASSERT_TRUE(text->IsShown());
    EXPECT_EQ(text->GetText(), "/* REXX */\nsay 'diag'\nx = 1 /* diag */\nSAY diag");
    EXPECT_TRUE(text->GetReadOnly());
    EXPECT_GT(text->GetMarginWidth(0), 0);  // the line numbers

    wxUIActionSimulator sim;
    text->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == text; }, 2000));
    sim.Char('A', wxMOD_CONTROL);
    ASSERT_TRUE(WaitFor([&] { return text->GetSelectedText() == text->GetText(); }, 3000));
    EXPECT_EQ(frame->GetList()->GetSelectedItemCount(), 1);  // the list's selection stays
    sim.Char('C', wxMOD_CONTROL);
    EXPECT_TRUE(WaitFor([&] { return Clipboard() == text->GetText(); }, 3000)) << Clipboard();
    text->SetSelection(11, 14);
    sim.Char('C', wxMOD_CONTROL);
    EXPECT_TRUE(WaitFor([&] { return Clipboard() == "say"; }, 3000)) << Clipboard();

    // Ctrl+F in the preview: its find bar (in the list it is the filter).
    sim.Char('F', wxMOD_CONTROL);
    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == preview->GetFindField(); }, 3000));
    sim.Text("diag");
    ASSERT_TRUE(WaitFor([&] { return preview->GetFindField()->GetValue() == "diag"; }, 3000));
    EXPECT_EQ(Selection(preview), "2:6 diag");  // found as it was typed
    const struct {
        int key, modifiers;
        const char *selection, *state;
    } steps[] = {
        {WXK_RETURN, wxMOD_NONE, "3:10 diag", ""},
        {WXK_RETURN, wxMOD_NONE, "4:5 diag", ""},
        {WXK_RETURN, wxMOD_NONE, "2:6 diag", "From the top"},
        {WXK_RETURN, wxMOD_SHIFT, "4:5 diag", "From the bottom"},
        {WXK_RETURN, wxMOD_SHIFT, "3:10 diag", ""},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.selection);
        sim.Char(step.key, step.modifiers);
        EXPECT_TRUE(WaitFor([&] { return Selection(preview) == step.selection; }, 3000)) << Selection(preview);
        EXPECT_EQ(preview->GetFindState(), step.state);
    }
    // The buttons do the same.
    for (const char *label : {"Previous", "Next"}) {
        wxButton *button = nullptr;
        for (wxWindow *w : preview->GetFindField()->GetParent()->GetChildren())
            if (auto *b = dynamic_cast<wxButton *>(w); b && b->GetLabelText() == label)
                button = b;
        ASSERT_NE(button, nullptr) << label;
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    }
    EXPECT_EQ(Selection(preview), "3:10 diag");
    preview->GetFindField()->ChangeValue("nowhere");
    EXPECT_FALSE(preview->FindNext());
    EXPECT_EQ(preview->GetFindState(), "Not found");
    // Escape closes the bar, back to the text.
    preview->GetFindField()->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == preview->GetFindField(); }, 2000));
    sim.Char(WXK_ESCAPE);
    EXPECT_TRUE(WaitFor([&] { return !preview->GetFindField()->IsShownOnScreen(); }, 3000));
    EXPECT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == text; }, 3000));

    // A binary subfile keeps its hex dump, without the text view.
    Show(frame, "DATA");
    EXPECT_EQ(preview->Document().GetKind(), PreviewDocument::kHex);
    EXPECT_FALSE(preview->GetText()->IsShown());
}

// Text is coloured by its file type: C and COBOL by the control's lexers,
// REXX and assembler by rules of our own; others stay plain.
TEST_F(PreviewTest, CommonFileTypesAreColoured) {
    const std::string bytes = TextSubfile("PROFILE", "EXEC", {"/* REXX */", "say 'a''b' x /* c /* d */ */"}) +
                              TextSubfile("OLD", "EXEC", {"&TRACE ALL", "&TYPE 'HI'"}) +
                              TextSubfile("MAIN", "C", {"int x; /* c */"}) +
                              TextSubfile("PAY", "COBOL", {"      * NOTE", "       PROCEDURE DIVISION."}) +
                              TextSubfile("SUB", "ASSEMBLE", {"* A COMMENT", "LABEL    MVC   A,=C'X Y'  THE REMARK"}) +
                              TextSubfile("READ", "ME", {"/* not REXX */"});
    archive = WriteArchive(tmp->file("c.vmarc"), bytes);
    MyFrame *frame = MakeFrame({archive});
    enum { kPlain = 0, kComment = 1, kString = 2, kKeyword = 3 };
    const struct {
        const char *fn, *language;
        int lexer;
        std::vector<std::pair<const char *, int>> styles;  // a piece of the text and its style
    } cases[] = {
        {"PROFILE",
         "REXX",
         wxSTC_LEX_CONTAINER,
         {{"/* REXX */", kComment},
          {"say", kKeyword},
          {"'a''b'", kString},
          {" x ", kPlain},
          {"/* c /* d */ */", kComment}}},
        {"OLD", "", wxSTC_LEX_CONTAINER, {{"&TRACE", kPlain}, {"'HI'", kPlain}}},
        {"MAIN", "C", wxSTC_LEX_CPP, {{"int", wxSTC_C_WORD}, {"/* c */", wxSTC_C_COMMENT}}},
        {"PAY", "COBOL", wxSTC_LEX_COBOL, {}},
        {"SUB",
         "Assembler",
         wxSTC_LEX_CONTAINER,
         {{"* A COMMENT", kComment},
          {"LABEL", kPlain},
          {"MVC", kKeyword},
          {"'X Y'", kString},
          {"THE REMARK", kComment}}},
        {"READ", "", wxSTC_LEX_CONTAINER, {{"/* not REXX */", kPlain}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fn);
        PreviewPane *preview = Show(frame, c.fn);
        EXPECT_EQ(preview->Language(), c.language);
        wxStyledTextCtrl *text = preview->GetText();
        EXPECT_EQ(text->GetLexer(), c.lexer);
        const std::string all = text->GetText().ToStdString();
        for (const auto &piece : c.styles) {
            const size_t at = all.find(piece.first);
            ASSERT_NE(at, std::string::npos) << piece.first;
            for (size_t i = at; i < at + std::strlen(piece.first); ++i)
                EXPECT_EQ(text->GetStyleAt(static_cast<int>(i)), piece.second) << piece.first << " at " << i - at;
        }
    }
}

}  // namespace
