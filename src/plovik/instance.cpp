/*
 * Keeps one Plovik running per user. The constructor takes a named lock in the directory, and
 * IsPrimary reports whether another holder of that lock runs. The primary instance calls Listen to
 * serve SocketPath, and a later launch calls Send to pass its path through it. A path received
 * goes from OpenConnection::OnExec through the event loop to the handler given to Listen. The
 * destructor closes the server and removes the socket file only if this object was listening.
 */
#include "instance.h"

#include "store.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/ipc.h>
#include <wx/snglinst.h>
#include <wx/utils.h>

namespace {

const char kTopic[] = "open";

class OpenConnection : public wxConnection {
public:
    explicit OpenConnection(std::function<void(const wxString &)> handler) : m_handler(std::move(handler)) {}

    // Returning true acknowledges the request before the handler has run, so Send's result tells
    // of delivery, not of whether the archive opened.
    bool OnExec(const wxString &, const wxString &data) override {
        // Run the request from the event loop: it may ask questions, and the
        // sender should not wait for them.
        auto handler = m_handler;
        wxString path = data;
        // The lambda holds its own copies of handler and path, so the deferred call does not use
        // this connection's members.
        wxTheApp->CallAfter([handler, path] { handler(path); });
        return true;
    }

private:
    std::function<void(const wxString &)> m_handler;
};

class OpenServer : public wxServer {
public:
    explicit OpenServer(std::function<void(const wxString &)> handler) : m_handler(std::move(handler)) {}

    wxConnectionBase *OnAcceptConnection(const wxString &topic) override {
        // Any topic but kTopic gets nullptr, which refuses the connection.
        if (topic != kTopic)
            return nullptr;
        return new OpenConnection(m_handler);
    }

private:
    std::function<void(const wxString &)> m_handler;
};

}  // namespace

InstanceChannel::InstanceChannel(const wxString &dir) : m_dir(dir) {
    wxFileName::Mkdir(m_dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    m_checker = std::make_unique<wxSingleInstanceChecker>();
    // When the lock cannot be created the checker is dropped, and IsPrimary then answers true, so
    // this launch runs by itself.
    if (!m_checker->Create("plovik-" + wxGetUserId() + ".lock", m_dir))
        m_checker.reset();
}

InstanceChannel::~InstanceChannel() {
    // Only a socket this object listened on is removed; a later instance leaves the running one's
    // socket alone.
    const bool listening = m_server != nullptr;
    m_server.reset();
    if (listening && wxFileName::Exists(SocketPath(), wxFILE_EXISTS_ANY))
        wxRemoveFile(SocketPath());
}

wxString InstanceChannel::DefaultDir() {
    wxString dir;
    // $XDG_RUNTIME_DIR is used only when it is set, absolute and an existing directory.
    if (wxGetEnv("XDG_RUNTIME_DIR", &dir) && wxIsAbsolutePath(dir) && wxDirExists(dir))
        return dir;
    return wxFileName(plovik::SettingsFile()).GetPath();
}

#ifdef __WXMSW__
// On Windows the toolkit's channel is DDE, within the user's desktop
// session: a service name, no file.
wxString InstanceChannel::SocketPath() const { return "plovik-" + wxGetUserId(); }
#else
wxString InstanceChannel::SocketPath() const { return m_dir + "/plovik-" + wxGetUserId() + ".sock"; }
#endif

bool InstanceChannel::IsPrimary() const { return !m_checker || !m_checker->IsAnotherRunning(); }

bool InstanceChannel::Send(const wxString &path) {
#ifndef __WXMSW__
    // Without the socket file there is nothing to connect to, so Send fails and the caller runs
    // alone.
    if (!wxFileName::Exists(SocketPath(), wxFILE_EXISTS_ANY))
        return false;
#endif
    wxLogNull quiet;  // a stale socket is no error: this launch runs by itself
    wxClient client;
    std::unique_ptr<wxConnectionBase> connection(client.MakeConnection("localhost", SocketPath(), kTopic));
    if (!connection)
        return false;
    const bool sent = connection->Execute(path);
    connection->Disconnect();
    return sent;
}

bool InstanceChannel::Listen(std::function<void(const wxString &)> handler) {
    auto server = std::make_unique<OpenServer>(std::move(handler));
    // On failure m_server stays empty, so the destructor removes no socket file.
    if (!server->Create(SocketPath()))
        return false;
    m_server = std::move(server);
    return true;
}
