/*
 * Shows a message that a message box could not fit: the first line as a wrapped summary and the
 * rest in a scrolling, read-only text. TooTall is a rough estimate of whether a message needs
 * this, made before any window exists. The constructor sizes every part against the client area of
 * the parent's display. Ask turns the dialog's result into message box answers.
 */
#include "long_message.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

// More lines than this make a message box taller than is comfortable.
constexpr size_t kMaxLines = 15;

wxRect ScreenOf(const wxWindow *window) {
    // A window that is on no display, or no window at all, falls back to the first display.
    const int n = window ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
    return wxDisplay(n == wxNOT_FOUND ? 0u : static_cast<unsigned>(n)).GetClientArea();
}

}  // namespace

bool LongMessage::TooTall(const wxString &text, const wxWindow *window) {
    // A text without any newline still counts as one line.
    const size_t lines = static_cast<size_t>(text.Freq('\n')) + 1;
    if (lines > kMaxLines)
        return true;
    // Long lines wrap in a message box: about 60 characters a line.
    size_t rows = 0;
    for (const wxString &line : wxSplit(text, '\n', '\0'))
        rows += 1 + line.length() / 60;
    // Each row is taken as about 20 pixels, and more than half the screen's height counts as too
    // tall.
    return rows > kMaxLines || rows * 20 > static_cast<size_t>(ScreenOf(window).height / 2);
}

LongMessage::LongMessage(wxWindow *parent, const wxString &text, const wxString &caption, long style)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    // A text without '\n' becomes the whole summary, with empty details.
    const wxString summary = text.BeforeFirst('\n');
    const wxString details = text.AfterFirst('\n');
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *label = new wxStaticText(this, wxID_ANY, wxString());
    // SetLabelText shows '&' literally, rather than as a mnemonic marker.
    label->SetLabelText(summary);
    label->Wrap(FromDIP(480));
    top->Add(label, 0, wxALL, 10);
    top->Add(new wxStaticText(this, wxID_ANY, _("Details:")), 0, wxLEFT | wxRIGHT, 10);
    m_details = new wxTextCtrl(this, wxID_ANY, details, wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxHSCROLL);
    // As tall as the lines, at most half the screen; it scrolls beyond.
    const wxRect screen = ScreenOf(parent);
    const int lines = static_cast<int>(details.Freq('\n')) + 1;
    // The height is one character height per line plus a margin, capped at half the screen; the
    // next line keeps at least 60 DIPs.
    const int height = std::min(lines * GetCharHeight() + FromDIP(12), screen.height / 2);
    m_details->SetMinSize(wxSize(std::min(FromDIP(480), screen.width * 3 / 4), std::max(height, FromDIP(60))));
    top->Add(m_details, 1, wxEXPAND | wxALL, 10);
    // Only the button flags are kept from the style; if none is given, the dialog has an OK
    // button.
    long buttons = style & (wxOK | wxCANCEL | wxYES_NO);
    if (!buttons)
        buttons = wxOK;
    top->Add(CreateStdDialogButtonSizer(buttons), 0, wxEXPAND | wxALL, 5);
    for (int id : {wxID_YES, wxID_NO})
        if (wxWindow *b = FindWindow(id))
            b->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent &) { EndDialog(id); });
    SetSizerAndFit(top);
    SetMaxSize(screen.GetSize());
    // Shrinks the dialog onto the screen when Fit made it larger.
    if (GetSize().y > screen.height || GetSize().x > screen.width)
        SetSize(wxSize(std::min(GetSize().x, screen.width), std::min(GetSize().y, screen.height)));
    CentreOnParent();
}

int LongMessage::Ask() {
    switch (ShowModal()) {
    case wxID_OK: return wxOK;
    case wxID_YES: return wxYES;
    case wxID_NO: return wxNO;
    // Cancel, and closing the window, end up here.
    default: return wxCANCEL;
    }
}
