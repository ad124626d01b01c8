// One Plovik per user and desktop session.  The first instance listens on a
// Unix socket; a later launch with an archive path hands the path to it and
// ends, and the running window opens the archive as it does a document
// handed over by the desktop (commit prompt first).
#ifndef PLOVIK_INSTANCE_H
#define PLOVIK_INSTANCE_H

#include <wx/string.h>

#include <functional>
#include <memory>

class wxSingleInstanceChecker;
// wxServer is a macro naming the port's server class.
#include <wx/ipc.h>

class InstanceChannel {
public:
    // dir holds the lock file and the socket (on Windows the lock is a named
    // mutex and the channel is DDE); by default $XDG_RUNTIME_DIR, or the
    // settings folder when that is not set.
    explicit InstanceChannel(const wxString &dir = DefaultDir());
    ~InstanceChannel();
    InstanceChannel(const InstanceChannel &) = delete;
    InstanceChannel &operator=(const InstanceChannel &) = delete;

    // False when another Plovik of this user already runs.
    bool IsPrimary() const;

    // In a later instance: hand path to the running one.  True when it was
    // delivered.
    bool Send(const wxString &path);

    // In the first instance: accept paths; handler runs on the main thread,
    // outside the socket's callback.
    bool Listen(std::function<void(const wxString &)> handler);

    static wxString DefaultDir();
    wxString SocketPath() const;

private:
    wxString m_dir;
    std::unique_ptr<wxSingleInstanceChecker> m_checker;
    std::unique_ptr<wxServer> m_server;
};

#endif
