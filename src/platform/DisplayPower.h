#pragma once

#include <memory>

namespace tarnwick::platform {

// What the X11 session says of its screens, read from the server each time it is asked:
// - the DPMS power level (DPMS extension): the displays are asleep at any level but On while DPMS is enabled;
// - XScreenSaver's blanking, the "_SCREENSAVER_STATUS" property of the root window: BLANK or LOCK while its
//   screen saver is on screen;
// - whether XScreenSaver's daemon runs: its "_SCREENSAVER_VERSION" property on the root window.
// Without a display, without the extension or the property, or when the server does not answer in time, the
// answer is false. The display is connected on first use on a worker thread and every reply is waited for a short
// bounded time, so a server that does not answer costs a caller at most a fraction of a second (and is then left
// alone for ten seconds). Use it from one thread; callers take a DisplayPower& so tests can give a subclass.
class DisplayPower {
public:
    DisplayPower();
    virtual ~DisplayPower();
    DisplayPower(const DisplayPower &) = delete;
    DisplayPower &operator=(const DisplayPower &) = delete;

    virtual bool displaysAsleep();
    virtual bool screenSaverBlanked();
    virtual bool screenSaverDaemonRuns();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace tarnwick::platform
