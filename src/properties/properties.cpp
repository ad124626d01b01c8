// The Properties dialog: its layout, filling it from a subfile or from the
// settings and the host file, and applying it through the archive session.
#include "properties.h"

#include "file_types.h"
#include "host_file.h"
#include "prompts.h"
#include "rules.h"
#include "store.h"
#include "texts.h"
#include "timetext.h"

#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

using plovik::FromLatin1;
using plovik::LibcPath;
namespace settings = plovik::settings;

namespace {

// The earliest and latest dates the date picker offers: those the archive
// header can hold and read back.
wxDateTime FirstDate() { return wxDateTime(1, wxDateTime::Jan, plovik::kFirstYear); }
wxDateTime LastDate() { return wxDateTime(31, wxDateTime::Dec, plovik::kLastYear); }

// The record's date as the picker can show it: fields out of range (a
// corrupt header, or 31 February, which the library accepts) are pulled to
// the nearest date that exists, so wxDateTime never sees an invalid one.
wxDateTime RecordDate(const subfile &r) {
    const int year = std::clamp<int>(r.year, plovik::kFirstYear, plovik::kLastYear);
    const int month = std::clamp<int>(r.month, 1, 12);
    const auto m = wxDateTime::Month(month - 1);
    const int day = std::clamp<int>(r.day, 1, wxDateTime::GetNumberOfDays(m, year));
    const wxDateTime d(wxDateTime::wxDateTime_t(day), m, year);
    return d.IsLaterThan(LastDate()) ? LastDate() : d;
}

// Record Length: the number at the start of the text (leading blanks
// skipped, base 10), or 65535 when the text does not start with a number or
// the number does not fit in 32 bits.  A negative number is passed on as its
// 32-bit pattern, which the library then refuses.
uint32_t RecordLength(const wxString &text) {
    const std::string s = LibcPath(text);
    const char *p = s.c_str();
    char *end = nullptr;
    errno = 0;
    const long long v = std::strtoll(p, &end, 10);
    if (end == p || errno == ERANGE || v > INT64_C(0xFFFFFFFF) || v < INT32_MIN)
        return 65535;
    return uint32_t(v);
}

}  // namespace

wxBEGIN_EVENT_TABLE(Properties, wxDialog)
wxEND_EVENT_TABLE()

Properties::Properties(wxWindow *parent, plovik::ArchiveSession &session)
    : wxDialog(parent, wxID_ANY, _("Properties"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      m_session(session) {
    auto *grid = new wxFlexGridSizer(2);
    grid->AddGrowableCol(1);
    auto row = [&](const char *label, wxWindow *control) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 0, wxEXPAND | wxALL, 3);
    };

    m_name = new wxTextCtrl(this, wxID_ANY);
    m_type = new wxTextCtrl(this, wxID_ANY);
    m_mode = new wxTextCtrl(this, wxID_ANY);
    m_date = new wxDatePickerCtrl(this, wxID_ANY, FirstDate(), wxDefaultPosition, wxDefaultSize,
                                  wxDP_DEFAULT | wxDP_SHOWCENTURY, wxDefaultValidator, "datectrl");
    m_date->SetRange(FirstDate(), LastDate());
    m_time = new wxTextCtrl(this, wxID_ANY);
    const wxString recfms[] = {_("Fixed"), _("Variable")};
    m_recfm = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, recfms);
    m_lrecl = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                             wxTextValidator(wxFILTER_NUMERIC), "Record Length");
    const wxString methods[] = {"ASIS", "LZW", "S2"};
    m_method = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 3, methods);

    row(_("File Name:"), m_name);
    row(_("File Type:"), m_type);
    row(_("File Mode:"), m_mode);
    row(_("Date:"), m_date);
    row(_("Time:"), m_time);
    row(_("Record Format:"), m_recfm);
    row(_("Record Length:"), m_lrecl);
    row(_("Compression Method:"), m_method);

    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxEXPAND | wxALL, 5);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 5);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_RIGHT | wxBOTTOM, 5);
    SetSizerAndFit(top);
    SetMinSize(GetSize());
    CentreOnParent();
}

bool Properties::Fail(const wxString &format, int rc, bool centreOnScreen) {
    m_message = plovik::FailureText(format, rc);
    plovik::ShowFailure(m_message, centreOnScreen ? nullptr : this);
    return false;
}

bool Properties::SetProperties(subfile *rec, const wxString &hostPath) {
    if (const plovik::Failure f = m_session.Retain(rec))
        return Fail(_("Unable to retain subfile - rc: %d, %s\n"), f.code);
    m_subfile = rec;

    bool ok;
    if (hostPath.empty()) {
        // The data of a subfile read from the archive was encoded with its
        // record format and length; one added here can be made again.
        if (!m_session.AddedHere(rec)) {
            m_recfm->Disable();
            m_lrecl->Disable();
        }
        m_method->Disable();
        ok = ShowModal() == wxID_OK;
    } else {
        m_new = true;
        m_mode->SetValue(settings::DefaultFileMode.Get());
        m_recfm->SetSelection(settings::DefaultRecfm.Get().IsSameAs("Fixed", false)      ? 0
                              : settings::DefaultRecfm.Get().IsSameAs("Variable", false) ? 1
                                                                                         : wxNOT_FOUND);
        m_lrecl->SetValue(settings::DefaultLrecl.Get());
        m_method->SetSelection(m_method->FindString(settings::DefaultMethod.Get(), true));

        // A valid CMS name made from the host file's, however long or odd.
        const wxFileName host(hostPath);
        const plovik::CmsName name =
            plovik::CmsNameFor(host.GetFullName().ToStdWstring(), LibcPath(settings::DefaultFileMode.Get()));
        m_name->SetValue(name.fn);
        m_type->SetValue(name.ft);
        m_mode->SetValue(name.fm);

        // The file-type rule of the type, where one matches, in place of the
        // defaults (a table that is not understood: its rules before the
        // fault).
        std::vector<plovik::FileTypeRule> rules;
        plovik::ParseFileTypeRules(settings::FileTypeRules.Get().ToStdString(wxConvUTF8), rules);
        if (const plovik::FileTypeRule *rule = plovik::FindFileTypeRule(rules, name.ft)) {
            m_recfm->SetSelection(rule->recfm == 'F' ? 0 : 1);
            if (rule->lrecl)
                m_lrecl->SetValue(wxString::Format("%u", unsigned(rule->lrecl)));
            if (!rule->method.empty())
                m_method->SetSelection(m_method->FindString(rule->method, true));
        }

        // The host file's modification time, as plovik-cli dates a new
        // subfile; a file that cannot be looked at gets the earliest date.
        wxDateTime when = FirstDate();
        if (const auto stamp = plovik::HostFileTime(LibcPath(hostPath)))
            when = wxDateTime(wxDateTime::wxDateTime_t(stamp->date.day), wxDateTime::Month(stamp->date.month - 1),
                              stamp->date.year, wxDateTime::wxDateTime_t(stamp->time.hour),
                              wxDateTime::wxDateTime_t(stamp->time.minute), wxDateTime::wxDateTime_t(stamp->time.second));
        m_date->SetValue(when.IsLaterThan(LastDate()) ? LastDate() : when.IsEarlierThan(FirstDate()) ? FirstDate() : when);
        m_time->SetValue(when.Format("%X"));
        m_shownDate = wxDateTime();
        m_shownTime.clear();

        ok = TransferDataFromWindow();
        if (!ok) {
            SetTitle(wxString::Format(_("Properties for %s"), host.GetFullName()));
            ok = ShowModal() == wxID_OK;
        }
    }

    m_session.Release(!ok);
    // The replacement has every attribute now: the subfile it replaces goes.
    if (ok && m_replacement)
        m_session.Delete(rec);
    return ok;
}

bool Properties::TransferDataToWindow() {
    // A new subfile's fields were filled from its host file and the
    // settings: the dialog shows what was tried, for the user to mend.
    if (m_new)
        return true;
    const subfile &r = *m_subfile;
    m_name->SetValue(FromLatin1(r.fn));
    m_type->SetValue(FromLatin1(r.ft));
    m_mode->SetValue(FromLatin1(r.fm));
    m_shownDate = RecordDate(r);
    m_date->SetValue(m_shownDate);
    // Formatted on a day without a daylight saving change, so that every
    // time of day can be shown as it is.
    m_shownTime = FormatTimeOfDay(std::min<int>(r.hour, 23), std::min<int>(r.minute, 59),
                                  std::min<int>(r.second, 59));
    m_time->SetValue(m_shownTime);
    m_recfm->SetSelection(r.recfm == 'F' ? 0 : 1);
    m_lrecl->SetValue(wxString::Format("%u", unsigned(r.lrecl)));
    m_method->SetSelection(m_method->FindString(FromLatin1(r.method), true));
    return true;
}

bool Properties::TransferDataFromWindow() {
    // Each field is set on its own: a field that is left empty keeps its
    // value, and a field that is not being set is not passed at all, so an
    // odd value read from someone else's archive in one field does not stop
    // the others from being changed.
    // A name, type or mode the user gave goes through the CMS name rule
    // (capitals, the characters CMS names hold); one left as the subfile
    // has it is passed as it is.
    plovik::Attributes a;
    const struct {
        wxTextCtrl *control;
        const char *current;
        plovik::NamePart part;
        std::optional<std::string> *field;
    } names[] = {{m_name, m_subfile->fn, plovik::NamePart::Name, &a.fn},
                 {m_type, m_subfile->ft, plovik::NamePart::Type, &a.ft},
                 {m_mode, m_subfile->fm, plovik::NamePart::Mode, &a.fm}};
    for (const auto &n : names) {
        const wxString text = n.control->GetValue();
        if (text.empty())
            continue;
        if (!m_new && text == FromLatin1(n.current)) {
            *n.field = std::string(n.current);
            continue;
        }
        std::string value;
        if (const plovik::NameFault fault = plovik::CheckCmsName(text.ToStdWstring(), n.part, value)) {
            m_message = wxString(plovik::NameFaultText(fault, n.part));
            plovik::ShowFailure(m_message, n.part == plovik::NamePart::Mode ? nullptr : this);
            return false;
        }
        *n.field = value;
    }

    int year = m_subfile->year;
    unsigned month = m_subfile->month, day = m_subfile->day;
    const wxDateTime date = m_date->GetValue();
    if (date.IsValid() && !(m_shownDate.IsValid() && date.IsSameDate(m_shownDate))) {
        year = date.GetYear();
        month = unsigned(date.GetMonth()) + 1;
        day = date.GetDay();
    }
    a.date = plovik::Date{year, month, day};

    // A time that cannot be read keeps the subfile's current time.
    unsigned hour = m_subfile->hour, minute = m_subfile->minute, second = m_subfile->second;
    const wxString time = m_time->GetValue();
    if (m_shownTime.empty() || time != m_shownTime) {
        unsigned h, m, s;
        if (ParseTimeOfDay(time, CurrentTimeForm(), h, m, s))
            hour = h, minute = m, second = s;
    }
    a.time = plovik::TimeOfDay{hour, minute, second};

    // Record format, length and method are fixed once a subfile has data.
    if (m_new) {
        a.recfm = m_recfm->GetSelection() == 0 ? 'F' : 'V';
        a.lrecl = RecordLength(m_lrecl->GetValue());
        a.method = LibcPath(m_method->GetStringSelection());
    }

    // Two subfiles with one name cannot be told apart by name any more: a
    // new name that another subfile has is only given when the user says so
    // (names an archive repeats already are left alone).
    const std::string fn = a.fn.value_or(m_subfile->fn), ft = a.ft.value_or(m_subfile->ft),
                      fm = a.fm.value_or(m_subfile->fm);
    const bool renamed = m_new || fn != m_subfile->fn || ft != m_subfile->ft || fm != m_subfile->fm;
    const subfile *taken = renamed ? m_session.NameTaken(fn, ft, fm, m_subfile) : nullptr;
    if (taken && AskMessage(wxString::Format(_("Another subfile is named %s %s %s already.\nGive this one the same name?"),
                                             FromLatin1(taken->fn), FromLatin1(taken->ft), FromLatin1(taken->fm)),
                            _("Properties"), wxYES_NO | wxNO_DEFAULT | wxCENTRE | wxICON_QUESTION, this) != wxYES)
        return false;

    const plovik::Failure f = m_session.Change(m_subfile, a);
    if (!f && !m_new && m_session.AddedHere(m_subfile)) {
        // Another record format or length: the data is made again with it.
        plovik::Attributes format;
        const int recfm = m_recfm->GetSelection() == 0 ? 'F' : 'V';
        const uint32_t lrecl = RecordLength(m_lrecl->GetValue());
        if (recfm != m_subfile->recfm || lrecl != m_subfile->lrecl) {
            format.recfm = recfm;
            format.lrecl = lrecl;
            const plovik::Failure again = m_session.Readd(m_subfile, format, &m_replacement);
            switch (again.step) {
            case plovik::Step::None: return true;
            case plovik::Step::Recfm: return Fail(_("Unable to set record format - rc: %d, %s\n"), again.code);
            case plovik::Step::Lrecl: return Fail(_("Unable to set record length - rc: %d, %s\n"), again.code);
            default: return Fail(_("Unable to store the data with this record format - rc: %d, %s\n"), again.code);
            }
        }
    }
    switch (f.step) {
    case plovik::Step::None: return true;
    case plovik::Step::Type: return Fail(_("Unable to set file type - rc: %d, %s\n"), f.code);
    case plovik::Step::FileMode: return Fail(_("Unable to set file mode - rc: %d, %s\n"), f.code, true);
    case plovik::Step::Date: return Fail(_("Unable to set date - rc: %d, %s\n"), f.code);
    case plovik::Step::Time: return Fail(_("Unable to set time - rc: %d, %s\n"), f.code);
    case plovik::Step::Recfm: return Fail(_("Unable to set record format - rc: %d, %s\n"), f.code);
    case plovik::Step::Lrecl: return Fail(_("Unable to set record length - rc: %d, %s\n"), f.code);
    case plovik::Step::Method: return Fail(_("Unable to set compression method - rc: %d, %s\n"), f.code);
    default: return Fail(_("Unable to set file name - rc: %d, %s\n"), f.code);
    }
}
