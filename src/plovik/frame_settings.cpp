// The main window's settings: loading them at the start, saving them at the
// end, and the Settings dialog with what follows it.
#include "frame.h"

#include "naming.h"
#include "prompts.h"
#include "registration.h"
#include "settings.h"
#include "store.h"
#include "texts.h"

#include <wx/display.h>
#include <wx/filehistory.h>
#include <wx/radiobut.h>
#include <wx/splitter.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace settings = plovik::settings;

namespace {

// The size of the window at its first start.
const wxSize kFirstSize(1000, 650);

// The host encoding in force: the chosen one, or the locale's.
unsigned HostEncoding() { return plovik::HostTextIsUtf8() ? VMA_HOST_UTF8 : VMA_HOST_LATIN1; }

// The Open dialog's filter.  GTK matches patterns case-sensitively: there
// each letter of an extension matches either case.
wxString ArchiveFilter() {
#ifdef __WXGTK__
    const bool any_case = true;
#else
    const bool any_case = false;
#endif
    // The shared filter's label in the user's language.
    const wxString filter(plovik::ArchiveFilter(settings::Extensions.Get().ToStdWstring(), any_case));
    return filter.empty() ? filter : wxString(_("VMARC Hives")) + "|" + filter.AfterFirst('|');
}

// The Open dialog's filter: first the archives and the zip, tar and gz
// files that can hold them, together; then the archives alone.  Only all
// files when no archive extension is set.
wxString OpenFilter(const wxString &archives) {
    if (archives.empty())
        return wxString();
#ifdef __WXGTK__
    const bool any_case = true;
#else
    const bool any_case = false;
#endif
    const wxString containers(plovik::ArchiveFilter(L"zip;tar;tgz;gz;cpio", any_case));
    return _("VMARC Hives, zip, tar and gz files") + "|" + archives.AfterFirst('|').BeforeLast('|') +
           containers.AfterFirst('|').BeforeLast('|') + "|" + archives;
}

}  // namespace

void MyFrame::LoadSettings() {
    // On Windows the installer associates the archives with Plovik: the
    // welcome has nothing to suggest there.
#ifdef __WXMSW__
    settings::FirstTime.Set(0);
#else
    if (settings::FirstTime.Get() == 1) {
        settings::FirstTime.Set(0);
        if (GetPrompts().Question(nullptr,
                                  _("Register Plovik with the desktop, so that VMARC archives open in it from the "
                                  "file manager?\nYou can do it later too: Settings, General, the Update button."),
                                  _("Welcome to Plovik"), _("Register now"), _("Not now")) == wxYES) {
            const plovik::DesktopResult r = plovik::RegisterExtensions(settings::Extensions.Get());
            AskMessage(r.message, r.ok ? wxGetTranslation(plovik::kNoticeCaption) : wxGetTranslation(plovik::kFailureCaption), wxOK | wxCENTRE);
        }
    }
#endif

    m_settings.mode = static_cast<int>(settings::Format.Get());
    GetModeButton(m_settings.mode == 1 || m_settings.mode == 2 ? m_settings.mode : 0)->SetValue(true);

    m_pattern->ChangeValue(settings::Pattern.Get());

    m_settings.openDir = settings::OpenPath.Get();
    m_settings.saveDir = settings::SavePath.Get();

    m_settings.listAction = settings::DefaultAction.Get();
    m_settings.textViewer = settings::TextViewer.Get();
    m_settings.binaryViewer = settings::BinaryViewer.Get();
    m_settings.fromUcm = settings::FromUcm.Get();
    m_settings.toUcm = settings::ToUcm.Get();
    m_settings.encoding = HostEncoding();

    const int x = static_cast<int>(settings::WindowX.Get());
    const int y = static_cast<int>(settings::WindowY.Get());
    int w = static_cast<int>(settings::WindowW.Get());
    int h = static_cast<int>(settings::WindowH.Get());
    // Without a stored size the window starts at a comfortable one, with
    // every column in sight, as far as the screen allows.
    if (w <= 0 || h <= 0) {
        const wxRect screen = wxDisplay(wxDisplay::GetFromWindow(this) == wxNOT_FOUND
                                            ? 0u
                                            : static_cast<unsigned>(wxDisplay::GetFromWindow(this)))
                                  .GetClientArea();
        w = std::min(kFirstSize.x, screen.width);
        h = std::min(kFirstSize.y, screen.height);
    }
    SetSize(x, y, w, h);
    m_normalRect = GetRect();

    m_previewSash = static_cast<int>(settings::PreviewSash.Get());
    if (settings::Preview.Get() != 0) {
        wxCommandEvent none;
        OnTogglePreview(none);
    }
    // Most recent last in the store, first in the menu.
    // (By index: wxArrayString's reverse iterators of an empty array offset
    // a null pointer.)
    const wxArrayString recent = wxSplit(settings::RecentFiles.Get(), '\n', '\0');
    for (size_t i = recent.size(); i-- > 0;)
        if (!recent[i].empty())
            m_recent->AddFileToHistory(recent[i]);

    if (settings::Maximized.Get() != 0)
        Maximize();

    m_settings.filter = ArchiveFilter();
    m_settings.openFilter = OpenFilter(m_settings.filter);
}

void MyFrame::SaveSettings() {
    settings::OpenPath.Set(m_settings.openDir);
    settings::SavePath.Set(m_settings.saveDir);
    m_settings.mode = ButtonMode();
    settings::Format.Set(m_settings.mode);
    settings::Pattern.Set(m_pattern->GetValue());
    const bool maximized = IsMaximized();
    settings::Maximized.Set(maximized ? 1 : 0);
    // A maximised window is saved with its normal geometry, so that it comes
    // back to that size when it is un-maximised at the next start.
    const wxRect rect = maximized && !m_normalRect.IsEmpty() ? m_normalRect : GetRect();
    settings::WindowX.Set(rect.x);
    settings::WindowY.Set(rect.y);
    settings::WindowW.Set(rect.width);
    settings::WindowH.Set(rect.height);
    settings::Preview.Set(m_split->IsSplit() ? 1 : 0);
    settings::PreviewSash.Set(m_split->IsSplit() ? m_split->GetSashPosition() : m_previewSash);
    wxArrayString recent;
    for (size_t i = 0; i < m_recent->GetCount(); ++i)
        recent.Add(m_recent->GetHistoryFile(i));
    settings::RecentFiles.Set(wxJoin(recent, '\n', '\0'));
}

void MyFrame::OnSettings(wxCommandEvent &) {
    // Whether the dialog ended with OK or Cancel, the working copies are
    // brought in line with the store.
    Settings dlg(this, wxID_ANY, _("Settings"));
    dlg.ShowModal();

    m_settings.listAction = settings::DefaultAction.Get();
    m_settings.textViewer = settings::TextViewer.Get();
    m_settings.binaryViewer = settings::BinaryViewer.Get();
    m_settings.fromUcm = settings::FromUcm.Get();
    m_settings.toUcm = settings::ToUcm.Get();
    m_settings.encoding = HostEncoding();
    m_settings.filter = ArchiveFilter();
    m_settings.openFilter = OpenFilter(m_settings.filter);

    if (GetSession().IsOpen()) {
        std::optional<plovik::UcmPair> tables;
        if (!m_settings.fromUcm.empty() && !m_settings.toUcm.empty())
            tables = plovik::UcmPair{plovik::LibcPath(m_settings.fromUcm), plovik::LibcPath(m_settings.toUcm)};
        // Every archive shown on the way takes them.
        for (auto &level : m_levels) {
            level->session.SetEncoding(m_settings.encoding);
            if (const plovik::Failure f = level->session.SetTables(tables)) {
                plovik::ShowFailure(plovik::FailureText(_("Conversion table load failed: %d, %s\n"), f.code));
                break;
            }
        }
    }

    // The dialog edits the same conversion mode as the mode buttons: select
    // the stored one (without running OnMode, which would store it again)
    // and give it to the open archive, as opening an archive does.
    m_settings.mode = static_cast<int>(settings::Format.Get());
    GetModeButton(m_settings.mode == 1 || m_settings.mode == 2 ? m_settings.mode : 0)->SetValue(true);
    for (auto &level : m_levels)
        if (level->session.IsOpen())
            level->session.SetMode(static_cast<unsigned>(ButtonMode()));
    PreviewSelection();
}
