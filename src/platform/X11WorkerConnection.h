#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <memory>

namespace tarnwick::platform {

// A connection to the X server that DISPLAY names, for the readers that ask it now and then (idle time, the
// displays' power). xcb_connect and the extension query block on the server, so they run on a worker thread;
// connect() waits a bounded time and takes the connection once it is made, and a worker whose caller has gone
// away closes what it made. A failed connection is tried again after ten seconds. One thread at a time.
class X11WorkerConnection {
public:
    // `extension`: the extension whose data the worker asks for (none: nothing asked); with `needsExtension`
    // a server without it counts as no connection.
    X11WorkerConnection(xcb_extension_t *extension, bool needsExtension);
    ~X11WorkerConnection();
    X11WorkerConnection(const X11WorkerConnection &) = delete;
    X11WorkerConnection &operator=(const X11WorkerConnection &) = delete;

    // Makes sure a connection exists, waiting at most 300 ms for one being made; false while there is none.
    bool connect();
    // Drops the connection; the next connect() waits out the retry interval.
    void fail();

    xcb_connection_t *connection() const { return connection_; }
    xcb_window_t root() const { return root_; }

    // The reply to `sequence`, waited for at most 300 ms; null after an X error, a broken connection or the
    // time-out (the connection is dropped for the last two). The caller frees the reply.
    void *reply(unsigned int sequence);

private:
    struct Attempt;
    void disconnect();

    xcb_extension_t *extension_;
    bool needsExtension_;
    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    std::shared_ptr<Attempt> attempt_;
    bool failedBefore_ = false;
    std::chrono::steady_clock::time_point failedAt_;
};

} // namespace tarnwick::platform
