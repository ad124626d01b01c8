#include "preview.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kHexWidth = 16;  // bytes per dump line
constexpr int kTabWidth = 8;

// ISO 8859-1 characters that show as themselves in the dump's columns.
wxChar Shown(unsigned char c) { return (c >= 0x20 && c < 0x7F) || c >= 0xA0 ? wxChar(c) : wxChar('.'); }

}  // namespace

// --- PreviewDocument ---------------------------------------------------------

void PreviewDocument::Clear() {
    m_kind = kNone;
    m_bytes.clear();
    m_starts.clear();
    m_columns = 0;
}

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
        m_columns = std::max(m_columns, end - start + tabs * (kTabWidth - 1));
        start = end + 1;
    }
}

void PreviewDocument::SetHex(std::string bytes, const unsigned char e2a[256]) {
    Clear();
    m_kind = kHex;
    m_bytes = std::move(bytes);
    std::memcpy(m_e2a, e2a, sizeof m_e2a);
    // "00000010  c1 c2 ... (8)  c9 ... (8)  |EBCDIC|  |ASCII|"
    m_columns = 8 + 2 + kHexWidth * 3 + 1 + 2 + kHexWidth + 4 + kHexWidth + 2;
}

size_t PreviewDocument::Lines() const {
    switch (m_kind) {
    case kText: return m_starts.size();
    case kHex: return (m_bytes.size() + kHexWidth - 1) / kHexWidth;
    default: return 0;
    }
}

wxString PreviewDocument::Line(size_t i) const {
    if (i >= Lines())
        return wxString();
    if (m_kind == kText) {
        const size_t start = m_starts[i];
        size_t end = i + 1 < m_starts.size() ? m_starts[i + 1] - 1 : m_bytes.size();
        if (end > start && m_bytes[end - 1] == '\n')
            --end;
        const char *p = m_bytes.data() + start;
        wxString raw = m_utf8 ? wxString::FromUTF8(p, end - start) : wxString(p, wxConvISO8859_1, end - start);
        if (raw.empty() && end > start)  // not valid UTF-8 after all
            raw = wxString(p, wxConvISO8859_1, end - start);
        wxString line;
        line.reserve(raw.length());
        for (wxUniChar c : raw) {
            if (c == '\t') {
                line.append(kTabWidth - line.length() % kTabWidth, ' ');
            } else {
                line += c < 0x20 || c == 0x7F ? wxUniChar('.') : c;
            }
        }
        return line;
    }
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
            ascii += c < 0x80 ? Shown(c) : wxChar('.');
        } else {
            line += "   ";
        }
    }
    ebcdic.append(kHexWidth - n, ' ');
    return line + " |" + ebcdic + "|  |" + ascii + "|";
}

// --- PreviewView -------------------------------------------------------------

PreviewView::PreviewView(wxWindow *parent)
    : wxScrolled<wxWindow>(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxVSCROLL | wxHSCROLL | wxFULL_REPAINT_ON_RESIZE | wxBORDER_THEME) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    SetFont(wxFontInfo(GetFont().GetPointSize()).Family(wxFONTFAMILY_TELETYPE));
    m_char = GetTextExtent("M");
    m_char.y = std::max(m_char.y, 1);
    m_char.x = std::max(m_char.x, 1);
    Bind(wxEVT_PAINT, &PreviewView::OnPaint, this);
}

int PreviewView::GutterWidth() const {
    if (!m_doc || m_doc->GetKind() != PreviewDocument::kText)
        return m_char.x / 2;
    return static_cast<int>(std::to_string(std::max<size_t>(m_doc->Lines(), 1)).size() + 2) * m_char.x;
}

void PreviewView::MarkLine(size_t line) {
    m_mark = line;
    const int rows = std::max(GetClientSize().y / m_char.y, 1);
    Scroll(0, std::max(static_cast<int>(line) - rows / 2, 0));
    Refresh();
}

void PreviewView::SetDocument(const PreviewDocument *doc) {
    m_doc = doc;
    m_mark = static_cast<size_t>(-1);
    const size_t lines = doc ? doc->Lines() : 0, columns = doc ? doc->Columns() : 0;
    SetScrollRate(m_char.x, m_char.y);
    SetVirtualSize(GutterWidth() + static_cast<int>(columns + 1) * m_char.x, static_cast<int>(lines) * m_char.y);
    Scroll(0, 0);
    Refresh();
}

void PreviewView::OnPaint(wxPaintEvent &) {
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    if (!m_doc)
        return;
    DoPrepareDC(dc);
    dc.SetFont(GetFont());
    int x0 = 0, y0 = 0;
    GetViewStart(&x0, &y0);
    const wxSize client = GetClientSize();
    const size_t first = static_cast<size_t>(std::max(y0, 0));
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
            dc.DrawText(number, gutter - m_char.x - dc.GetTextExtent(number).x, y);
        }
        if (i == m_mark) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
            dc.DrawRectangle(gutter, y, GetVirtualSize().x - gutter, m_char.y);
            dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
        } else {
            dc.SetTextForeground(text);
        }
        dc.DrawText(m_doc->Line(i), gutter, y);
    }
}

// --- PreviewPane -------------------------------------------------------------

PreviewPane::PreviewPane(wxWindow *parent) : wxPanel(parent, wxID_ANY) {
    auto *sizer = new wxBoxSizer(wxVERTICAL);
    m_heading = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_END);
    m_heading->SetFont(m_heading->GetFont().Bold());
    m_note = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_END);
    m_view = new PreviewView(this);
    sizer->Add(m_heading, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 4);
    sizer->Add(m_note, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
    sizer->Add(m_view, 1, wxEXPAND | wxTOP, 2);
    SetSizer(sizer);
}

void PreviewPane::ShowDocument(const wxString &heading, const wxString &note, PreviewDocument doc) {
    m_doc = std::move(doc);
    m_heading->SetLabelText(heading);
    m_note->SetLabelText(note);
    m_view->SetDocument(&m_doc);
    Layout();
}

void PreviewPane::ShowMessage(const wxString &message) {
    m_doc.Clear();
    m_heading->SetLabelText(wxString());
    m_note->SetLabelText(message);
    m_view->SetDocument(&m_doc);
    Layout();
}

void PreviewPane::ShowLine(size_t line) {
    if (m_doc.GetKind() == PreviewDocument::kText && line < m_doc.Lines())
        m_view->MarkLine(line);
}

wxString PreviewPane::Heading() const { return m_heading->GetLabelText(); }

wxString PreviewPane::Note() const { return m_note->GetLabelText(); }
