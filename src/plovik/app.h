// The application object: starts the one main window, and brings documents
// handed over by the desktop (macOS) or by a later launch (elsewhere) to it.
#ifndef PLOVIK_APP_H
#define PLOVIK_APP_H

#include <wx/app.h>
#include <wx/weakref.h>

#include <memory>

#include "frame.h"

class InstanceChannel;

// MacOpenFile is a virtual of wxApp only in the macOS port.
#ifdef __WXOSX__
#define PLOVIK_MAC_OVERRIDE override
#else
#define PLOVIK_MAC_OVERRIDE
#endif

class MyApp : public wxApp {
public:
    MyApp();
    ~MyApp() override;
    bool OnInit() override;
    int OnRun() override;
    void MacOpenFile(const wxString &path) PLOVIK_MAC_OVERRIDE;

    // Listen for archive paths from later launches on channel (taken over).
    bool ServeOpenRequests(std::unique_ptr<InstanceChannel> channel);
    void StopServing();

    // The main window; empty once it is gone.
    wxWeakRef<MyFrame> frame;

private:
    std::unique_ptr<InstanceChannel> m_channel;
    bool m_handedOver = false;
};

#endif
