#pragma once

#include <memory>
#include <optional>

namespace tarnwick::platform {

// How long the user has been away: the seconds since the last keyboard or pointer input of the X11
// session, from the screen-saver extension (MIT-SCREEN-SAVER). Any input counts, typing included.
//
// Unknown (empty) when there is no display to ask: DISPLAY unset, no server answering, or a server
// without the extension. The display is connected on first use, on a worker thread so a server that
// does not answer (a remote DISPLAY, a hung server) costs a caller at most a fraction of a second;
// each query waits at most as long for its reply. After a failure it tries again on a later call, not
// more than once every ten seconds. Use it from one thread; services take an IdleTime& so tests can
// give them a subclass with a fixed answer.
class IdleTime {
public:
    IdleTime();
    virtual ~IdleTime();
    IdleTime(const IdleTime &) = delete;
    IdleTime &operator=(const IdleTime &) = delete;

    virtual std::optional<double> secondsSinceLastInput();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace tarnwick::platform
