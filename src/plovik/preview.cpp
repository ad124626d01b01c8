/*
 * Shows a subfile's contents in the preview pane. PreviewDocument keeps the bytes either as text,
 * split at each '\n' with a width estimate, or as a hex dump, and it builds each display line only
 * when asked for it. PreviewView draws just the visible lines of a document it points to, so that
 * document must outlive the pointer. PreviewPane puts text in a styled text control, coloured by
 * the control's lexers or by the REXX and assembler rules here, and other kinds in a PreviewView.
 * ShowDocument picks between the two; ShowLine, the find bar and FindNext act only on text.
 */
#include "preview.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/intl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

namespace {

constexpr size_t kHexWidth = 16;  // bytes per dump line
constexpr int kTabWidth = 8;

// ISO 8859-1 characters that show as themselves in the dump's columns.
wxChar Shown(unsigned char c) { return (c >= 0x20 && c < 0x7F) || c >= 0xA0 ? wxChar(c) : wxChar('.'); }

}  // namespace

// --- PreviewDocument ---------------------------------------------------------

void PreviewDocument::Clear() {
    // Only the kind, the bytes, the line starts and the width are reset; m_utf8 and m_e2a are set
    // again by SetText and SetHex.
    m_kind = kNone;
    m_bytes.clear();
    m_starts.clear();
    m_columns = 0;
}

// Each line start is the byte after a '\n'. A final '\n' opens no further line, and empty input
// has no lines: "ab\ncd\n" gives the starts {0, 3}, two lines.
void PreviewDocument::SetText(std::string bytes, bool utf8) {
    Clear();
    m_kind = kText;
    m_bytes = std::move(bytes);
    m_utf8 = utf8;
    size_t start = 0;
    while (start < m_bytes.size()) {
        m_starts.push_back(start);
        const void *lf = std::memchr(m_bytes.data() + start, '\n', m_bytes.size() - start);
        const size_t end = lf ? static_cast<const char *>(lf) - m_bytes.data() : m_bytes.size();
        // A tab takes at most eight columns; bytes of UTF-8 at most one each.
        const size_t tabs = static_cast<size_t>(std::count(m_bytes.begin() + start, m_bytes.begin() + end, '\t'));
        // An upper bound on width: each tab counts as eight columns and each UTF-8 byte as one.
        // "a\tb" counts 3 + 7 = 10 columns, though it shows in 9.
        m_columns = std::max(m_columns, end - start + tabs * (kTabWidth - 1));
        start = end + 1;
    }
}

void PreviewDocument::SetHex(std::string bytes, const unsigned char e2a[256]) {
    Clear();
    m_kind = kHex;
    m_bytes = std::move(bytes);
    // The table is copied, so the caller's array need not outlive the document.
    std::memcpy(m_e2a, e2a, sizeof m_e2a);
    // "00000010  c1 c2 ... (8)  c9 ... (8)  |EBCDIC|  |ASCII|"
    m_columns = 8 + 2 + kHexWidth * 3 + 1 + 2 + kHexWidth + 4 + kHexWidth + 2;
}

size_t PreviewDocument::Lines() const {
    switch (m_kind) {
    case kText: return m_starts.size();
    // Rounded up: 33 bytes make (33 + 15) / 16 = 3 lines, the last one holding a single byte.
    case kHex: return (m_bytes.size() + kHexWidth - 1) / kHexWidth;
    default: return 0;
    }
}

wxString PreviewDocument::Line(size_t i) const {
    if (i >= Lines())
        return wxString();
    if (m_kind == kText) {
        const size_t start = m_starts[i];
        // For a line that is not the last, end is the index of its '\n', which the range already
        // leaves out. For the last line, end is the end of the data, and a final '\n' is dropped
        // on the next line.
        size_t end = i + 1 < m_starts.size() ? m_starts[i + 1] - 1 : m_bytes.size();
        if (end > start && m_bytes[end - 1] == '\n')
            --end;
        const char *p = m_bytes.data() + start;
        wxString raw = m_utf8 ? wxString::FromUTF8(p, end - start) : wxString(p, wxConvISO8859_1, end - start);
        // FromUTF8 gives an empty string for bytes that are not valid UTF-8, so that line alone is
        // read as ISO 8859-1.
        if (raw.empty() && end > start)  // not valid UTF-8 after all
            raw = wxString(p, wxConvISO8859_1, end - start);
        wxString line;
        line.reserve(raw.length());
        for (wxUniChar c : raw) {
            if (c == '\t') {
                // Tabs stop at multiples of eight output characters: after "ab", six spaces bring
                // the line to 8.
                line.append(kTabWidth - line.length() % kTabWidth, ' ');
            } else {
                // Control characters and DEL show as '.' so that each one takes exactly one cell.
                line += c < 0x20 || c == 0x7F ? wxUniChar('.') : c;
            }
        }
        return line;
    }
    // A dump line has the offset, sixteen hex bytes with an extra blank after the eighth, the
    // bytes through the EBCDIC table, and then the bytes as ASCII.
    const size_t offset = i * kHexWidth;
    const size_t n = std::min(kHexWidth, m_bytes.size() - offset);
    wxString line = wxString::Format("%08zX  ", offset);
    wxString ebcdic, ascii;
    for (size_t k = 0; k < kHexWidth; ++k) {
        if (k == kHexWidth / 2)
            line += ' ';
        if (k < n) {
            const auto c = static_cast<unsigned char>(m_bytes[offset + k]);
            line += wxString::Format("%02X ", c);
            ebcdic += Shown(m_e2a[c]);
            // Bytes from 0x80 are not ASCII and show as '.' in the ASCII column, even where ISO
            // 8859-1 has a character for them.
            ascii += c < 0x80 ? Shown(c) : wxChar('.');
        } else {
            // Each missing byte takes three blanks, so the text columns of a short last line start
            // where the full lines' do.
            line += "   ";
        }
    }
    // The EBCDIC column is padded to sixteen, so the ASCII column after it lines up with the lines
    // above.
    ebcdic.append(kHexWidth - n, ' ');
    return line + " |" + ebcdic + "|  |" + ascii + "|";
}

// --- PreviewView -------------------------------------------------------------

PreviewView::PreviewView(wxWindow *parent)
    : wxScrolled<wxWindow>(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxVSCROLL | wxHSCROLL | wxFULL_REPAINT_ON_RESIZE | wxBORDER_THEME) {
    // OnPaint clears the background itself, so the toolkit does not erase it first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    SetFont(wxFontInfo(GetFont().GetPointSize()).Family(wxFONTFAMILY_TELETYPE));
    // m_char is the cell of the fixed-pitch font. Every drawing position, the virtual size and the
    // scroll rate are multiples of it.
    m_char = GetTextExtent("M");
    // Kept at least 1: OnPaint divides the client height by m_char.y.
    m_char.y = std::max(m_char.y, 1);
    m_char.x = std::max(m_char.x, 1);
    Bind(wxEVT_PAINT, &PreviewView::OnPaint, this);
}

// Text gets room for the digits of its line count plus two cells: with 1234 lines that is 6 cells.
// The other kinds get half a cell of margin.
int PreviewView::GutterWidth() const {
    if (!m_doc || m_doc->GetKind() != PreviewDocument::kText)
        return m_char.x / 2;
    return static_cast<int>(std::to_string(std::max<size_t>(m_doc->Lines(), 1)).size() + 2) * m_char.x;
}

void PreviewView::SetDocument(const PreviewDocument *doc) {
    m_doc = doc;
    const size_t lines = doc ? doc->Lines() : 0, columns = doc ? doc->Columns() : 0;
    // With one cell per scroll unit, the vertical view start equals the index of the first line
    // shown, which OnPaint relies on.
    SetScrollRate(m_char.x, m_char.y);
    // One extra column of width keeps the last character clear of the edge.
    SetVirtualSize(GutterWidth() + static_cast<int>(columns + 1) * m_char.x, static_cast<int>(lines) * m_char.y);
    // A new document is always shown from its top-left corner.
    Scroll(0, 0);
    Refresh();
}

void PreviewView::OnPaint(wxPaintEvent &) {
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    // The background is cleared even with no document, so a message pane shows no remains of the
    // last drawing.
    dc.Clear();
    if (!m_doc)
        return;
    // This shifts the origin by the scroll position, so line i is drawn at its document place, i *
    // m_char.y.
    DoPrepareDC(dc);
    dc.SetFont(GetFont());
    int x0 = 0, y0 = 0;
    GetViewStart(&x0, &y0);
    const wxSize client = GetClientSize();
    const size_t first = static_cast<size_t>(std::max(y0, 0));
    // Enough lines to cover the client area and partly shown lines: with a 100-pixel client and
    // 16-pixel cells, 6 + 2 = 8 lines from the first, capped at the document's end.
    const size_t last = std::min(m_doc->Lines(), first + static_cast<size_t>(client.y / m_char.y) + 2);
    const int gutter = GutterWidth();
    const bool numbered = m_doc->GetKind() == PreviewDocument::kText;
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
    const wxColour dim = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    for (size_t i = first; i < last; ++i) {
        const int y = static_cast<int>(i) * m_char.y;
        if (numbered) {
            const wxString number = wxString::Format("%zu", i + 1);
            dc.SetTextForeground(dim);
            // Numbers are right-aligned and end one cell before the text starts.
            dc.DrawText(number, gutter - m_char.x - dc.GetTextExtent(number).x, y);
        }
        dc.SetTextForeground(text);
        dc.DrawText(m_doc->Line(i), gutter, y);
    }
}

// --- Colouring ---------------------------------------------------------------

namespace {

// The styles of our own rules (and the colours of the lexers' alike).
enum { kPlain = 0, kComment = 1, kString = 2, kKeyword = 3 };

// Comparison ignores case, so "rexx" matches "REXX".
bool IsFileType(const wxString &type, std::initializer_list<const char *> types) {
    for (const char *t : types)
        if (type.IsSameAs(t, false))
            return true;
    return false;
}

// REXX: comments (which nest), strings in either quote (a doubled quote
// inside), and the keywords of its instructions.
void ColourRexx(const std::string &text, std::string &styles) {
    static const std::set<std::string> keywords = {
        "ADDRESS", "ARG", "BY",      "CALL",      "DO",        "DROP",      "ELSE",  "END",   "EXIT",
        "EXPOSE",  "FOR", "FOREVER", "IF",        "INTERPRET", "ITERATE",   "LEAVE", "NOP",   "NUMERIC",
        "OFF",     "ON",  "OPTIONS", "OTHERWISE", "PARSE",     "PROCEDURE", "PULL",  "PUSH",  "QUEUE",
        "RETURN",  "SAY", "SELECT",  "SIGNAL",    "THEN",      "TO",        "TRACE", "UNTIL", "UPPER",
        "VALUE",   "VAR", "WHEN",    "WHILE",     "WITH"};
    // styles must be as long as text; each byte of text gets one style byte.
    const size_t n = text.size();
    size_t i = 0;
    int depth = 0;
    // The characters of a REXX symbol, including every byte from 0x80, so that a UTF-8 letter does
    // not split a word.
    auto word = [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '.' || c == '!' || c == '?' || c == '@' || c == '#' || c == '$' ||
               c >= 0x80;
    };
    while (i < n) {
        if (depth > 0 || (text[i] == '/' && i + 1 < n && text[i + 1] == '*')) {
            // A comment, to its end (nested ones inside it).
            const size_t start = i;
            if (depth == 0) {
                depth = 1;
                i += 2;
            }
            while (i < n && depth > 0) {
                if (text[i] == '/' && i + 1 < n && text[i + 1] == '*') {
                    ++depth;
                    i += 2;
                } else if (text[i] == '*' && i + 1 < n && text[i + 1] == '/') {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
            std::fill(styles.begin() + start, styles.begin() + i, char(kComment));
        } else if (text[i] == '\'' || text[i] == '"') {
            const char quote = text[i];
            const size_t start = i++;
            // A string ends at its closing quote or at the end of its line. A doubled quote, as in
            // 'it''s', stays inside the string.
            while (i < n && text[i] != '\n') {
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            std::fill(styles.begin() + start, styles.begin() + i, char(kString));
        } else if (word(static_cast<unsigned char>(text[i]))) {
            const size_t start = i;
            while (i < n && word(static_cast<unsigned char>(text[i])))
                ++i;
            // Keywords match in any case through an upper-case copy. Because '.' and digits are
            // word characters, "SAY." and "SAY1" are not keywords.
            std::string w = text.substr(start, i - start);
            for (char &c : w)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (keywords.count(w))
                std::fill(styles.begin() + start, styles.begin() + i, char(kKeyword));
        } else {
            ++i;
        }
    }
}

// Assembler, by rules of our own (the control's assembler lexer knows x86
// syntax, not the mainframe's): a line starting with '*' (or ".*", a
// macro's) is a comment;
// the operation (the field after the name) is a keyword; strings are in
// single quotes.
void ColourAssembler(const std::string &text, std::string &styles) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // A line starting with '*' or ".*" is a comment from its first byte to its end.
        if (text[start] == '*' || text.compare(start, 2, ".*") == 0) {
            std::fill(styles.begin() + start, styles.begin() + end, char(kComment));
        } else {
            size_t i = start;
            // The name field runs to the first blank; a line starting with a blank has an empty
            // name, so its first word becomes the operation. In "LOOP  MVC  A,B  copy", MVC is the
            // keyword, A,B the operands and "copy" a comment.
            while (i < end && text[i] != ' ')  // the name field
                ++i;
            while (i < end && text[i] == ' ')
                ++i;
            const size_t op = i;
            while (i < end && text[i] != ' ')
                ++i;
            std::fill(styles.begin() + op, styles.begin() + i, char(kKeyword));
            while (i < end && text[i] == ' ')
                ++i;
            // The operands, to the first blank outside quotes; the remarks
            // after them are a comment.
            bool quoted = false;
            // A blank inside single quotes does not end the operands, so in DC C'A B' the whole
            // string is styled as one.
            for (; i < end && (quoted || text[i] != ' '); ++i) {
                if (text[i] == '\'') {
                    quoted = !quoted;
                    styles[i] = char(kString);
                } else if (quoted) {
                    styles[i] = char(kString);
                }
            }
            // Whatever follows the operands on the line is remarks.
            std::fill(styles.begin() + i, styles.begin() + end, char(kComment));
        }
        start = end + 1;
    }
}

}  // namespace

wxString PreviewLanguage(const wxString &fileType, const std::string &firstLine) {
    if (IsFileType(fileType, {"C", "H", "CPP", "CXX", "HPP", "C++"}))
        return "C";
    if (IsFileType(fileType, {"COBOL", "CBL", "COB", "CPY"}))
        return "COBOL";
    if (IsFileType(fileType, {"ASSEMBLE", "ASM", "MACRO", "MAC", "COPY", "MLC"}))
        return "Assembler";
    if (IsFileType(fileType, {"DIFF", "PATCH"}))
        return "Diff";
    if (IsFileType(fileType, {"REXX", "REX"}))
        return "REXX";
    if (IsFileType(fileType, {"EXEC", "XEDIT"})) {
        const size_t at = firstLine.find_first_not_of(' ');
        if (at != std::string::npos && firstLine.compare(at, 2, "/*") == 0)
            return "REXX";
    }
    return wxString();
}

// --- PreviewPane -------------------------------------------------------------

PreviewPane::PreviewPane(wxWindow *parent) : wxPanel(parent, wxID_ANY) {
    auto *sizer = new wxBoxSizer(wxVERTICAL);
    m_heading = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_END);
    m_heading->SetFont(m_heading->GetFont().Bold());
    m_note = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_END);

    // The find bar stays hidden until ShowFindBar, and it is only ever shown for text.
    m_findBar = new wxPanel(this);
    auto *bar = new wxBoxSizer(wxHORIZONTAL);
    bar->Add(new wxStaticText(m_findBar, wxID_ANY, _("Find:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_findField =
        new wxTextCtrl(m_findBar, wxID_ANY, wxString(), wxDefaultPosition, wxSize(200, -1), wxTE_PROCESS_ENTER);
    m_findField->SetToolTip(_("Enter: next; Shift+Enter: previous; Escape: close"));
    bar->Add(m_findField, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_next = new wxButton(m_findBar, wxID_ANY, _("&Next"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_previous = new wxButton(m_findBar, wxID_ANY, _("Pre&vious"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    bar->Add(m_next, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
    bar->Add(m_previous, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_findState = new wxStaticText(m_findBar, wxID_ANY, wxString());
    bar->Add(m_findState, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    auto *close = new wxButton(m_findBar, wxID_CLOSE, _("Close"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    bar->Add(close, 0, wxALIGN_CENTER_VERTICAL);
    m_findBar->SetSizer(bar);
    m_findBar->Hide();

    m_view = new PreviewView(this);
    m_text = new wxStyledTextCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_THEME);
    const wxFont mono = wxFontInfo(GetFont().GetPointSize()).Family(wxFONTFAMILY_TELETYPE);
    // StyleClearAll copies the default style, and so the fixed-pitch font, to every style.
    m_text->StyleSetFont(wxSTC_STYLE_DEFAULT, mono);
    m_text->StyleClearAll();
    // Margin 0 shows line numbers; its width is set for each document in ShowDocument. Margin 1 is
    // hidden.
    m_text->SetMarginType(0, wxSTC_MARGIN_NUMBER);
    m_text->SetMarginWidth(1, 0);
    m_text->SetReadOnly(true);
    // The control is read-only apart from loading, so there is nothing to undo.
    m_text->SetUndoCollection(false);
    m_text->SetCaretLineVisible(false);
    m_text->SetTabWidth(8);
    // The marked line (of a search's result): a background of its own.
    m_text->MarkerDefine(0, wxSTC_MARK_BACKGROUND, wxNullColour, wxColour(255, 240, 160));
    // Tab moves on between the window's parts, as it does elsewhere.
    m_text->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent &event) {
        // Tab without Ctrl or Alt moves the focus instead of reaching the read-only control.
        if (event.GetKeyCode() == WXK_TAB && !event.ControlDown() && !event.AltDown()) {
            m_text->Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
            return;
        }
        event.Skip();
    });
    // Shown by ShowDocument only for text documents.
    m_text->Hide();

    sizer->Add(m_heading, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 4);
    sizer->Add(m_note, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
    sizer->Add(m_findBar, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 4);
    sizer->Add(m_view, 1, wxEXPAND | wxTOP, 2);
    sizer->Add(m_text, 1, wxEXPAND | wxTOP, 2);
    SetSizer(sizer);

    m_findField->Bind(wxEVT_TEXT, [this](wxCommandEvent &) {
        // As one types: the first place from where the selection starts.
        m_text->SetSelection(m_text->GetSelectionStart(), m_text->GetSelectionStart());
        FindNext(true);
    });
    m_findField->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent &event) {
        // Enter searches forward and Shift+Enter searches back; other keys go on to the field.
        if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER)
            FindNext(!event.ShiftDown());
        else if (event.GetKeyCode() == WXK_ESCAPE)
            HideFindBar();
        else
            event.Skip();
    });
    m_findField->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent &) { FindNext(true); });
    m_next->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { FindNext(true); });
    m_previous->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { FindNext(false); });
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { HideFindBar(); });
}

void PreviewPane::Colour(const std::string &utf8) {
    // Every style is reset first, so no colour from the last document's language remains.
    m_text->StyleClearAll();
    const wxColour comment(0, 128, 0), string(163, 21, 21), keyword(0, 0, 192);
    // The COBOL lexer styles with the same numbers as the C++ lexer, so one set of colours serves
    // both languages.
    if (m_language == "C" || m_language == "COBOL") {
        m_text->SetLexer(m_language == "C" ? wxSTC_LEX_CPP : wxSTC_LEX_COBOL);
        if (m_language == "C")
            m_text->SetKeyWords(0, "auto break case char const continue default do double else enum extern float "
                                   "for goto if int long register return short signed sizeof static struct switch "
                                   "typedef union unsigned void volatile while");
        else
            m_text->SetKeyWords(0, "accept add call compute copy display divide division else end-if evaluate exit "
                                   "go goback if move multiply perform pic picture procedure read section stop "
                                   "subtract then until using value when working-storage write");
        for (int style : {wxSTC_C_COMMENT, wxSTC_C_COMMENTLINE, wxSTC_C_COMMENTDOC})
            m_text->StyleSetForeground(style, comment);
        for (int style : {wxSTC_C_STRING, wxSTC_C_CHARACTER})
            m_text->StyleSetForeground(style, string);
        m_text->StyleSetForeground(wxSTC_C_WORD, keyword);
        m_text->StyleSetBold(wxSTC_C_WORD, true);
        m_text->StyleSetForeground(wxSTC_C_PREPROCESSOR, wxColour(128, 64, 0));
        // The whole document is styled at once, since the read-only text does not change after
        // loading.
        m_text->Colourise(0, -1);
        return;
    }
    if (m_language == "Diff") {
        m_text->SetLexer(wxSTC_LEX_DIFF);
        m_text->StyleSetForeground(wxSTC_DIFF_DELETED, wxColour(192, 0, 0));
        m_text->StyleSetForeground(wxSTC_DIFF_ADDED, wxColour(0, 128, 0));
        m_text->StyleSetForeground(wxSTC_DIFF_POSITION, wxColour(128, 0, 128));
        m_text->StyleSetBold(wxSTC_DIFF_HEADER, true);
        m_text->Colourise(0, -1);
        return;
    }
    // The container lexer leaves styling to this code. With no language, StyleClearAll has already
    // made all the text plain.
    m_text->SetLexer(wxSTC_LEX_CONTAINER);
    if (m_language.empty())
        return;
    m_text->StyleSetForeground(kComment, comment);
    m_text->StyleSetForeground(kString, string);
    m_text->StyleSetForeground(kKeyword, keyword);
    m_text->StyleSetBold(kKeyword, true);
    // One style byte per byte of UTF-8 text, as SetStyleBytes expects; kPlain is style 0, the
    // default.
    std::string styles(utf8.size(), char(kPlain));
    if (m_language == "REXX")
        ColourRexx(utf8, styles);
    else
        ColourAssembler(utf8, styles);
    m_text->StartStyling(0);
    m_text->SetStyleBytes(static_cast<int>(styles.size()), styles.data());
}

void PreviewPane::ShowDocument(const wxString &heading, const wxString &note, PreviewDocument doc,
                               const wxString &fileType) {
    m_doc = std::move(doc);
    // The value -1 marks that no line is marked, which MarkedLine reports.
    m_mark = static_cast<size_t>(-1);
    m_heading->SetLabelText(heading);
    m_note->SetLabelText(note);
    const bool text = m_doc.GetKind() == PreviewDocument::kText;
    if (text) {
        m_utf8 = m_doc.IsUtf8();
        std::string utf8 = m_doc.Data();
        // The document's flag is checked against its bytes: an empty result from FromUTF8 means
        // the bytes are not valid UTF-8.
        if (m_utf8 && !utf8.empty() && wxString::FromUTF8(utf8.data(), utf8.size()).empty())
            m_utf8 = false;  // not valid UTF-8 after all: shown as ISO 8859-1
        // The control holds UTF-8, so ISO 8859-1 text is converted here. m_utf8 records which case
        // applied, for ShowLine's offsets.
        if (!m_utf8)
            utf8 = std::string(wxString(m_doc.Data().data(), wxConvISO8859_1, m_doc.Data().size()).utf8_str());
        if (!utf8.empty() && utf8.back() == '\n')
            utf8.pop_back();  // no empty line after the last one
        // Only the first line is needed to tell a REXX EXEC from another EXEC.
        const std::string first = utf8.substr(0, utf8.find('\n'));
        m_language = PreviewLanguage(fileType, first);
        // Read-only is lifted only while the text is replaced, since ClearAll and AddTextRaw do
        // not change read-only text.
        m_text->SetReadOnly(false);
        m_text->ClearAll();
        m_text->MarkerDeleteAll(0);
        m_text->AddTextRaw(utf8.data(), static_cast<int>(utf8.size()));
        m_text->SetReadOnly(true);
        // The margin fits the line count's digits plus one character: "_1234" for 1234 lines.
        m_text->SetMarginWidth(
            0, m_text->TextWidth(wxSTC_STYLE_LINENUMBER, wxString::Format("_%d", m_text->GetLineCount())) + 4);
        Colour(utf8);
        m_text->GotoPos(0);
        m_text->SetSelection(0, 0);
        // The view drops its pointer, since it is hidden while the text control shows.
        m_view->SetDocument(nullptr);
    } else {
        m_language.clear();
        // The view points at the m_doc member, whose address stays the same when a later document
        // is moved into it.
        m_view->SetDocument(&m_doc);
    }
    m_text->Show(text);
    m_view->Show(!text);
    // A hex dump has no find bar, so it is closed when one is shown.
    if (!text)
        HideFindBar();
    Layout();
}

void PreviewPane::ShowMessage(const wxString &message) {
    m_doc.Clear();
    m_mark = static_cast<size_t>(-1);
    m_language.clear();
    m_heading->SetLabelText(wxString());
    m_note->SetLabelText(message);
    // An empty document has no lines, so the view draws only its background below the message.
    m_view->SetDocument(&m_doc);
    m_text->Hide();
    m_view->Show();
    HideFindBar();
    Layout();
}

// from and to are offsets in the found line. In UTF-8 text they count bytes. In ISO 8859-1 text
// they count characters, and each character became one or two bytes in the control.
void PreviewPane::ShowLine(size_t line, size_t from, size_t to) {
    if (m_doc.GetKind() != PreviewDocument::kText || line >= static_cast<size_t>(m_text->GetLineCount()))
        return;
    m_mark = line;
    const int l = static_cast<int>(line);
    m_text->MarkerDeleteAll(0);
    m_text->MarkerAdd(l, 0);
    // The match's place in the view's UTF-8: of ISO 8859-1 text, every
    // byte from 0x80 takes two.
    const int start = m_text->PositionFromLine(l);
    auto position = [&](size_t offset) {
        if (m_utf8)
            return start + static_cast<int>(offset);
        const wxCharBuffer bytes = m_text->GetLineRaw(l);
        int at = 0;
        size_t chars = 0;
        for (const char *p = bytes.data(); *p && chars < offset; ++chars) {
            // A byte of the form 110xxxxx starts a two-byte sequence, the only kind ISO 8859-1
            // produces. For example, "ÄÖx" with offset 2 moves 4 bytes.
            const int len = (static_cast<unsigned char>(*p) & 0xE0) == 0xC0 ? 2 : 1;
            at += len;
            p += len;
        }
        return start + at;
    };
    const int end = m_text->GetLineEndPosition(l);
    // Both ends are clamped to the end of the line, so a span past the end cannot select into the
    // next line.
    const int a = std::min(position(from), end), b = std::min(position(to), end);
    m_text->SetSelection(a, b);
    // The line in the middle of the view.
    m_text->SetFirstVisibleLine(std::max(l - m_text->LinesOnScreen() / 2, 0));
    m_text->ScrollToColumn(0);
    m_text->EnsureCaretVisible();
}

// MarkedLine and GetFindState report the state set by ShowLine and FindNext.
size_t PreviewPane::MarkedLine() const { return m_mark; }

wxString PreviewPane::GetFindState() const { return m_findState->GetLabelText(); }

void PreviewPane::ShowFindBar() {
    // There is nothing to search in a hex dump or a message.
    if (m_doc.GetKind() != PreviewDocument::kText)
        return;
    if (!m_findBar->IsShown()) {
        m_findBar->Show();
        Layout();
    }
    m_findField->SetFocus();
    m_findField->SelectAll();
}

void PreviewPane::HideFindBar() {
    if (!m_findBar->IsShown())
        return;
    // The focus goes back to the text only if it was in the bar, so closing the bar does not take
    // it from elsewhere.
    const bool focused = m_findBar->IsDescendant(wxWindow::FindFocus());
    m_findBar->Hide();
    m_findState->SetLabelText(wxString());
    Layout();
    if (focused && m_text->IsShown())
        m_text->SetFocus();
}

bool PreviewPane::FindNext(bool forward) {
    const wxString what = m_findField->GetValue();
    if (what.empty() || m_doc.GetKind() != PreviewDocument::kText) {
        m_findState->SetLabelText(wxString());
        return false;
    }
    // The first search goes forward from the end of the selection or back from its start, so a
    // match just found is passed over. If it fails, a second search runs over the whole text from
    // the top or the bottom.
    const int length = m_text->GetLength();
    // From after the selection going on, before it going back; then round.
    const int from = forward ? m_text->GetSelectionEnd() : m_text->GetSelectionStart();
    // Zero flags mean no case matching, no whole-word rule and no regular expression.
    m_text->SetSearchFlags(0);  // any case
    auto find = [&](int start, int end) {
        m_text->SetTargetStart(start);
        m_text->SetTargetEnd(end);
        return m_text->SearchInTarget(what);
    };
    // A target whose start lies after its end makes SearchInTarget search backward, from from down
    // to 0.
    int at = forward ? find(from, length) : find(from, 0);
    bool wrapped = false;
    if (at < 0) {
        at = forward ? find(0, length) : find(length, 0);
        wrapped = at >= 0;
    }
    if (at < 0) {
        m_findState->SetLabelText(_("Not found"));
        return false;
    }
    // The match becomes the selection, which the next search starts from.
    m_text->SetSelection(m_text->GetTargetStart(), m_text->GetTargetEnd());
    m_text->EnsureCaretVisible();
    // Shown only when the match came from the second search round.
    m_findState->SetLabelText(wrapped ? wxString(forward ? _("From the top") : _("From the bottom")) : wxString());
    return true;
}

// Heading and Note read back the labels set by ShowDocument and ShowMessage.
wxString PreviewPane::Heading() const { return m_heading->GetLabelText(); }

wxString PreviewPane::Note() const { return m_note->GetLabelText(); }
