// Takes a picture of the main window for the README: opens an archive,
// types a filter, selects a row (the preview pane shows it), opens a menu,
// and saves the screen as PNG.  Run under a virtual display with a settings
// folder of its own (scripts/screenshot.sh does both).
//
//   plovik_screenshot OUT.png ARCHIVE [FILTER [ROW [MENU-LETTER]]]
#include "frame.h"

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/srchctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

class ShotApp : public wxApp {
public:
    bool OnInit() override {
        if (argc < 3) {
            std::fprintf(stderr, "usage: plovik_screenshot OUT.png ARCHIVE [FILTER [ROW [MENU-LETTER]]]\n");
            return false;
        }
        wxInitAllImageHandlers();
        m_out = argv[1];
        wxArrayString args;
        args.Add(argv[2]);
        m_frame = new MyFrame(args);
        m_frame->Show();
        const wxString filter = argc > 3 ? argv[3] : wxString();
        const long row = argc > 4 ? std::atol(argv[4].c_str()) : -1;
        const wxString menu = argc > 5 ? argv[5] : wxString();
        // Each step once the window has settled from the one before.
        CallLater(800, [this, filter] {
            if (!filter.empty()) {
                m_frame->GetFilter()->SetFocus();
                m_frame->GetFilter()->ChangeValue(filter);
                wxCommandEvent text(wxEVT_TEXT, ID_FILTER);
                m_frame->GetEventHandler()->ProcessEvent(text);
            }
        });
        CallLater(1200, [this, row] {
            if (row >= 0 && row < m_frame->GetList()->GetItemCount()) {
                m_frame->GetList()->SetFocus();
                m_frame->GetList()->Select(row);
                m_frame->GetList()->Focus(row);
                m_frame->UpdateState();
            }
        });
        CallLater(1800, [menu] {
            if (!menu.empty())
                wxUIActionSimulator().Char(menu[0], wxMOD_ALT);
        });
        CallLater(2800, [this] {
            wxScreenDC screen;
            const wxSize size = screen.GetSize();
            wxBitmap shot(size);
            wxMemoryDC memory(shot);
            memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
            memory.SelectObject(wxNullBitmap);
            const bool saved = shot.SaveFile(m_out, wxBITMAP_TYPE_PNG);
            if (!saved)
                std::fprintf(stderr, "cannot write %s\n", static_cast<const char *>(m_out.utf8_str()));
            m_status = saved ? 0 : 1;
            wxUIActionSimulator().Char(WXK_ESCAPE);
            m_frame->Destroy();
            ExitMainLoop();
        });
        return true;
    }
    int OnExit() override { return m_status; }
    int OnRun() override {
        wxApp::OnRun();
        return m_status;
    }

private:
    void CallLater(int ms, std::function<void()> step) {
        auto *timer = new wxTimer;
        timer->Bind(wxEVT_TIMER, [step, timer](wxTimerEvent &) {
            step();
            timer->Stop();
        });
        timer->StartOnce(ms);
        m_timers.emplace_back(timer);
    }

    wxString m_out;
    MyFrame *m_frame = nullptr;
    int m_status = 1;
    std::vector<std::unique_ptr<wxTimer>> m_timers;
};

wxIMPLEMENT_APP(ShotApp);
