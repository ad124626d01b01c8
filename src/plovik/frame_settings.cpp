// The main window's settings: loading them at the start, saving them at the
// end, and the Settings dialog with what follows it.
#include "frame.h"

#include "naming.h"
#include "prompts.h"
#include "settings.h"
#include "store.h"
#include "texts.h"

#include <wx/radiobut.h>
#include <wx/textctrl.h>

namespace settings = plovik::settings;

namespace {

// The stored host encoding; anything but "UTF-8" is the default.
unsigned HostEncoding() { return settings::HostEncoding.Get() == "UTF-8" ? VMA_HOST_UTF8 : VMA_HOST_LATIN1; }

// The Open dialog's filter.  GTK matches patterns case-sensitively: there
// each letter of an extension matches either case.
wxString ArchiveFilter() {
#ifdef __WXGTK__
    const bool any_case = true;
#else
    const bool any_case = false;
#endif
    return plovik::ArchiveFilter(settings::Extensions.Get().ToStdWstring(), any_case);
}

}  // namespace

void MyFrame::LoadSettings() {
    if (settings::FirstTime.Get() == 1) {
        AskMessage("You may want to setup your environment to automatically\n"
                   "execute Plovik when attempting to launch VMARC hives.",
                   "Welcome to Plovik", wxOK | wxCENTRE);
        settings::FirstTime.Set(0);
    }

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
    const int w = static_cast<int>(settings::WindowW.Get());
    const int h = static_cast<int>(settings::WindowH.Get());
    SetSize(x, y, w, h);
    m_normalRect = GetRect();

    if (settings::Maximized.Get() != 0)
        Maximize();

    m_settings.filter = ArchiveFilter();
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
}

void MyFrame::OnSettings(wxCommandEvent &) {
    // Whether the dialog ended with OK or Cancel, the working copies are
    // brought in line with the store.
    Settings dlg(this, wxID_ANY, "Settings");
    dlg.ShowModal();

    m_settings.listAction = settings::DefaultAction.Get();
    m_settings.textViewer = settings::TextViewer.Get();
    m_settings.binaryViewer = settings::BinaryViewer.Get();
    m_settings.fromUcm = settings::FromUcm.Get();
    m_settings.toUcm = settings::ToUcm.Get();
    m_settings.encoding = HostEncoding();
    m_settings.filter = ArchiveFilter();

    if (m_session.IsOpen()) {
        m_session.SetEncoding(m_settings.encoding);
        std::optional<plovik::UcmPair> tables;
        if (!m_settings.fromUcm.empty() && !m_settings.toUcm.empty())
            tables = plovik::UcmPair{plovik::LibcPath(m_settings.fromUcm), plovik::LibcPath(m_settings.toUcm)};
        if (const plovik::Failure f = m_session.SetTables(tables))
            plovik::ShowFailure(plovik::FailureText("Conversion table load failed: %d, %s\n", f.code));
    }

    // The dialog edits the same conversion mode as the mode buttons: select
    // the stored one (without running OnMode, which would store it again)
    // and give it to the open archive, as opening an archive does.
    m_settings.mode = static_cast<int>(settings::Format.Get());
    GetModeButton(m_settings.mode == 1 || m_settings.mode == 2 ? m_settings.mode : 0)->SetValue(true);
    if (m_session.IsOpen())
        m_session.SetMode(static_cast<unsigned>(ButtonMode()));
}
