#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tarnwick {

// One view of the saver program as the watch sees it.
class SaverInstance {
public:
    virtual ~SaverInstance() = default;
    virtual bool isPreview() const = 0;
    // When the instance was made, in seconds on the watch's clock.
    virtual double created() const = 0;
    virtual bool isLive() const = 0;
    // Turns the instance live (animating) or still; the watch calls it only when the flag changes.
    virtual void setLive(bool live) = 0;
    // One live agent event for a live instance's stage, and the den's rate fed again afterwards.
    virtual void liveEvent(qint64 tokens, const QString &source, const QString &kind) = 0;
};

// What the watch reads of the world; every member is given, so the tests drive each one.
struct ShowingEnvironment {
    std::function<double()> now; // wall-clock seconds
    std::function<int()> screens;
    // The screen saver of the session is on (XScreenSaver blanked or locked, or the session's saver active).
    std::function<bool()> engineRunning;
    // The views are drawn for the screen-saver settings program's preview.
    std::function<bool()> settingsPicker;
    std::function<double()> secondsSinceInput;
    // The stop marker's modification time in seconds, none when it is missing or unreadable.
    std::function<std::optional<double>()> stopMarkerModified;
    std::function<double()> cpuSeconds;
    std::function<void(const QString &)> log;
    // Lines at error level; `log` when not given.
    std::function<void(const QString &)> error;
};

// The process-wide side of the saver's views: whether the saver is showing (begun and ended by the host's
// signals, the session's lock, the engine appearing and sustained input), which views animate (the newest per
// screen while showing, the rest stay still as spare copies), the log of live agent events handed to the live
// views, and whether the process was born hidden right after a previous one ended itself.
class ShowingWatch {
public:
    // An "Activity" event's three values, with the defaults for missing or mistyped arguments.
    struct Activity {
        qint64 tokens = 0;
        QString source = QStringLiteral("claude");
        QString kind = QStringLiteral("answer");
    };
    static Activity activity(const QList<QVariant> &arguments);

    explicit ShowingWatch(ShowingEnvironment environment);

    void add(SaverInstance *instance);
    void remove(SaverInstance *instance);
    const std::vector<SaverInstance *> &instances() const { return instances_; }

    // Starts the watch, once: begins a showing ("process start") unless born hidden while no engine runs.
    void start();
    bool started() const { return watching_; }
    // The 0.5 s tick: the engine appearing begins a showing; then the input check.
    void tick();

    void begin(const QString &reason);
    void end(const QString &reason);
    void refreshLiveness();
    void checkForInput();
    void liveEvent(const Activity &event);

    bool showing() const { return showingSince_.has_value(); }
    std::optional<double> showingSince() const { return showingSince_; }
    // Computed at first use: the stop marker is less than 5 s old.
    bool bornHidden();
    bool engineRunning() const { return environment_.engineRunning(); }
    bool settingsPicker() const { return environment_.settingsPicker(); }
    bool screensAsleep() const { return screensAsleep_; }
    void setScreensAsleep(bool asleep) { screensAsleep_ = asleep; }

    // The time of the first startAnimation() of a born-hidden process, set at first use.
    double processStarted();
    std::optional<std::pair<double, double>> cpuAtSessionLog() const { return cpuAtSessionLog_; }
    qint64 liveEventsThisShowing() const { return liveEventsThisShowing_; }

    // Live events (time, tokens), oldest first; the den feed prunes them.
    std::deque<std::pair<double, qint64>> &liveEvents() { return liveEvents_; }
    void setLastPrunedLiveEvent(std::optional<double> time) { lastPrunedLiveEvent_ = time; }
    // The newest live event, or the newest that pruning removed when none is left.
    std::optional<double> lastLiveEvent() const;

    const ShowingEnvironment &environment() const { return environment_; }

private:
    void setLive(SaverInstance *instance, bool live, const QString &reason);

    ShowingEnvironment environment_;
    std::vector<SaverInstance *> instances_;
    bool screensAsleep_ = false;
    bool watching_ = false;
    std::optional<double> showingSince_;
    bool engineWasRunning_ = false;
    std::optional<double> processStarted_;
    std::optional<std::pair<double, double>> cpuAtSessionLog_;
    std::deque<std::pair<double, qint64>> liveEvents_;
    std::optional<double> lastPrunedLiveEvent_;
    qint64 liveEventsThisShowing_ = 0;
    std::optional<bool> bornHidden_;
    std::optional<double> activeSince_;
};

} // namespace tarnwick
