// The preview pane beside the subfile list: the first part of the selected
// subfile, decoded as extraction would write it.  Text shows as numbered
// lines in a monospace font; binary data as a hex dump with the bytes read
// as EBCDIC (through the archive's text table) and as ASCII.  Only the lines
// on the screen are drawn, so a preview of megabytes scrolls at once.
//
// PreviewDocument is what is shown, without any widget.
#ifndef PLOVIK_PREVIEW_H
#define PLOVIK_PREVIEW_H

#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/string.h>

#include <cstddef>
#include <string>
#include <vector>

class wxStaticText;

class PreviewDocument {
public:
    enum Kind { kNone, kText, kHex };

    // Host text: lines ended by LF, in ISO 8859-1 or UTF-8.  Tabs become
    // blanks up to the next multiple of eight, other control characters '.'.
    void SetText(std::string bytes, bool utf8);
    // Binary data; e2a turns EBCDIC bytes into ISO 8859-1 for the EBCDIC
    // column.
    void SetHex(std::string bytes, const unsigned char e2a[256]);
    void Clear();

    Kind GetKind() const { return m_kind; }
    size_t Lines() const;
    wxString Line(size_t i) const;
    // The widest line in characters (text: a close upper bound).
    size_t Columns() const { return m_columns; }
    size_t Bytes() const { return m_bytes.size(); }

private:
    Kind m_kind = kNone;
    std::string m_bytes;
    std::vector<size_t> m_starts;  // text: where each line starts
    bool m_utf8 = false;
    unsigned char m_e2a[256] = {};
    size_t m_columns = 0;
};

// The scrolled, drawn lines of a document; text lines carry their numbers.
class PreviewView : public wxScrolled<wxWindow> {
public:
    explicit PreviewView(wxWindow *parent);
    void SetDocument(const PreviewDocument *doc);
    // Marks the line (from 0) and scrolls it into the middle of the view.
    void MarkLine(size_t line);
    size_t MarkedLine() const { return m_mark; }

private:
    void OnPaint(wxPaintEvent &event);
    int GutterWidth() const;

    const PreviewDocument *m_doc = nullptr;
    wxSize m_char;
    size_t m_mark = static_cast<size_t>(-1);
};

class PreviewPane : public wxPanel {
public:
    explicit PreviewPane(wxWindow *parent);

    // Shows the document under a heading (the subfile) and a note (what is
    // left out).
    void ShowDocument(const wxString &heading, const wxString &note, PreviewDocument doc);
    // Shows only a message in place of a document.
    void ShowMessage(const wxString &message);

    // Marks the text line (from 0) and scrolls to it.
    void ShowLine(size_t line);
    // The marked line, or -1.
    size_t MarkedLine() const { return m_view->MarkedLine(); }

    const PreviewDocument &Document() const { return m_doc; }
    wxString Heading() const;
    wxString Note() const;

private:
    PreviewDocument m_doc;
    wxStaticText *m_heading;
    wxStaticText *m_note;
    PreviewView *m_view;
};

#endif
