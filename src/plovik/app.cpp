#include "app.h"

#include "instance.h"
#include "translations.h"

MyApp::MyApp() = default;

MyApp::~MyApp() = default;

bool MyApp::OnInit() {
    plovik::LoadTranslations();
    // The toolkit's own command-line parsing is not used: on Linux it would
    // take "/x" for a file name.  The frame reads the arguments itself.
#ifndef __APPLE__
    if (argc == 2) {
        // An archive given to a second launch goes to the running Plovik.
        auto channel = std::make_unique<InstanceChannel>();
        if (!channel->IsPrimary()) {
            // The running window has a current folder of its own.
            if (channel->Send(NormalizedPath(argv[1]))) {
                m_handedOver = true;
                return true;
            }
        } else {
            ServeOpenRequests(std::move(channel));
        }
    } else if (argc == 1) {
        auto channel = std::make_unique<InstanceChannel>();
        if (channel->IsPrimary())
            ServeOpenRequests(std::move(channel));
    }
#endif
    auto *main = new MyFrame();
    frame = main;
    main->Show(true);
    SetTopWindow(main);
    return true;
}

int MyApp::OnRun() {
    if (m_handedOver)
        return 0;
    return wxApp::OnRun();
}

void MyApp::MacOpenFile(const wxString &path) {
    if (frame)
        frame->OpenRequest(path);
}

bool MyApp::ServeOpenRequests(std::unique_ptr<InstanceChannel> channel) {
    if (!channel->Listen([this](const wxString &path) { MacOpenFile(path); }))
        return false;
    m_channel = std::move(channel);
    return true;
}

void MyApp::StopServing() { m_channel.reset(); }
