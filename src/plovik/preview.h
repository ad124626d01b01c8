// The preview pane beside the subfile list: the first part of the selected
// subfile, decoded as extraction would write it.  Text shows as numbered
// lines in a monospace font in a read-only styled text control, where it
// can be selected, copied (Ctrl+C, Ctrl+A) and searched (the find bar, with
// next and previous), coloured by its file type where the type has a known
// syntax (C, COBOL by the control's lexers; REXX and assembler by rules of
// our own: comments, strings, keywords).  Binary data shows as a hex dump
// with the bytes read as EBCDIC (through the archive's text table) and as
// ASCII; only the lines on the screen are drawn, so a preview of megabytes
// scrolls at once.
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

class wxButton;
class wxStaticText;
class wxStyledTextCtrl;
class wxTextCtrl;

// The syntax text of a file type is coloured as: "C", "COBOL", "REXX",
// "Assembler", "Diff" (a unified difference), or "" (none).  An EXEC or XEDIT is REXX when its first line
// starts with a comment, as CMS tells REXX from EXEC 2.
wxString PreviewLanguage(const wxString &fileType, const std::string &firstLine);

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
    const std::string &Data() const { return m_bytes; }
    bool IsUtf8() const { return m_utf8; }

private:
    Kind m_kind = kNone;
    std::string m_bytes;
    std::vector<size_t> m_starts;  // text: where each line starts
    bool m_utf8 = false;
    unsigned char m_e2a[256] = {};
    size_t m_columns = 0;
};

// The scrolled, drawn lines of a document (the hex dump); text lines carry
// their numbers.
class PreviewView : public wxScrolled<wxWindow> {
public:
    explicit PreviewView(wxWindow *parent);
    void SetDocument(const PreviewDocument *doc);
private:
    void OnPaint(wxPaintEvent &event);
    int GutterWidth() const;

    const PreviewDocument *m_doc = nullptr;
    wxSize m_char;
};

class PreviewPane : public wxPanel {
public:
    explicit PreviewPane(wxWindow *parent);

    // Shows the document under a heading (the subfile) and a note (what is
    // left out); text is coloured as its file type says.
    void ShowDocument(const wxString &heading, const wxString &note, PreviewDocument doc,
                      const wxString &fileType = wxString());
    // Shows only a message in place of a document.
    void ShowMessage(const wxString &message);

    // Marks the text line (from 0), scrolls to it and selects the bytes
    // from to to of its host text (a match; none when they are equal).
    void ShowLine(size_t line, size_t from = 0, size_t to = 0);
    // The marked line, or -1.
    size_t MarkedLine() const;

    // The text view (shown for text documents) and the find bar.
    wxStyledTextCtrl *GetText() const { return m_text; }
    wxTextCtrl *GetFindField() const { return m_findField; }
    wxString GetFindState() const;
    // The syntax the text is coloured as (see PreviewLanguage).
    const wxString &Language() const { return m_language; }
    // Shows the find bar with the focus in its field; hides it (the focus
    // back in the text when it was in the bar).
    void ShowFindBar();
    void HideFindBar();
    // Selects the next (or previous) place of the find field's text in the
    // text, from the selection, round past the end; false when there is none.
    bool FindNext(bool forward = true);

    const PreviewDocument &Document() const { return m_doc; }
    wxString Heading() const;
    wxString Note() const;

private:
    // Colours the text view's bytes by the language.
    void Colour(const std::string &utf8);

    PreviewDocument m_doc;
    wxStaticText *m_heading;
    wxStaticText *m_note;
    PreviewView *m_view;
    wxStyledTextCtrl *m_text;
    wxPanel *m_findBar;
    wxTextCtrl *m_findField;
    wxButton *m_next, *m_previous;
    wxStaticText *m_findState;
    wxString m_language;
    bool m_utf8 = true;                 // whether the document's host text is UTF-8
    size_t m_mark = static_cast<size_t>(-1);
};

#endif
