/*
 * Decides when the saver counts as showing and which views animate. A showing opens in begin(),
 * called at the start, when a tick sees the engine appear, or from outside, and closes in end(),
 * which sustained input also reaches. Both finish in refreshLiveness(), which works out every
 * view's live flag afresh from the showing, the settings picker and the screen count. Agent events
 * are logged with or without a showing but handed only to live views. Views are held as plain
 * pointers, so each must be removed before it is destroyed.
 */
#include "ShowingWatch.h"

#include <algorithm>

namespace tarnwick {

namespace {

constexpr double markerWindow = 5;   // seconds after the stop marker in which a new process stays hidden
constexpr double recentSlack = 1;    // a view made up to this long before the showing still belongs to it
constexpr double inputGrace = 20;    // input in the first seconds of a showing is ignored
constexpr double inputGap = 3;       // a pause this long restarts the count
constexpr double inputSustained = 8; // this much input ends the showing

} // namespace

ShowingWatch::Activity ShowingWatch::activity(const QList<QVariant> &arguments) {
    Activity event;
    // Each argument is checked on its own and its type must match exactly: a 32-bit integer here
    // is not converted and leaves tokens at 0, yet a string after it is still taken as the source.
    if (arguments.size() > 0 && arguments[0].metaType().id() == QMetaType::LongLong) {
        event.tokens = arguments[0].toLongLong();
    }
    if (arguments.size() > 1 && arguments[1].metaType().id() == QMetaType::QString) {
        event.source = arguments[1].toString();
    }
    if (arguments.size() > 2 && arguments[2].metaType().id() == QMetaType::QString) {
        event.kind = arguments[2].toString();
    }
    return event;
}

ShowingWatch::ShowingWatch(ShowingEnvironment environment)
    : environment_(std::move(environment)) {}

void ShowingWatch::add(SaverInstance *instance) {
    instances_.push_back(instance);
}

void ShowingWatch::remove(SaverInstance *instance) {
    // Liveness is not worked out again here, so a spare copy takes the removed view's place only
    // at the next refreshLiveness().
    instances_.erase(std::remove(instances_.begin(), instances_.end(), instance), instances_.end());
}

bool ShowingWatch::bornHidden() {
    if (!bornHidden_) {
        const std::optional<double> modified = environment_.stopMarkerModified();
        // The answer is kept for the life of the watch, so a marker touched later does not change
        // it. A marker 3 s old gives true; one 5 s old, or none at all, gives false.
        bornHidden_ = modified && environment_.now() - *modified < markerWindow;
    }
    return *bornHidden_;
}

double ShowingWatch::processStarted() {
    if (!processStarted_) {
        processStarted_ = environment_.now();
    }
    return *processStarted_;
}

void ShowingWatch::start() {
    if (watching_) {
        return;
    }
    watching_ = true;
    // Noted before the first tick, which would otherwise take an engine that was already running
    // for one that has just started.
    engineWasRunning_ = environment_.engineRunning();
    if (bornHidden() && !engineWasRunning_) {
        environment_.log(QStringLiteral("born hidden, staying still"));
    } else {
        begin(QStringLiteral("process start"));
    }
}

void ShowingWatch::tick() {
    const bool running = environment_.engineRunning();
    // Only the change from off to on counts. After input has ended a showing, an engine that
    // simply keeps running does not begin another.
    if (running && !engineWasRunning_) {
        begin(QStringLiteral("engine started"));
    }
    engineWasRunning_ = running;
    checkForInput();
}

void ShowingWatch::begin(const QString &reason) {
    // A begin() during a showing keeps its start time, event count and CPU baseline and only
    // refreshes the views, so several reasons arriving together make one showing.
    if (!showing()) {
        const double now = environment_.now();
        showingSince_ = now;
        liveEventsThisShowing_ = 0;
        cpuAtSessionLog_ = std::pair(environment_.cpuSeconds(), now);
        environment_.log(QStringLiteral("showing (%1)").arg(reason));
    }
    refreshLiveness();
}

void ShowingWatch::end(const QString &reason) {
    if (showing()) {
        environment_.log(QStringLiteral("not showing (%1), %2 live events").arg(reason).arg(liveEventsThisShowing_));
    }
    liveEventsThisShowing_ = 0;
    // Cleared before the refresh, which would otherwise still find a showing and leave views live.
    showingSince_.reset();
    refreshLiveness();
}

void ShowingWatch::setLive(SaverInstance *instance, bool live, const QString &reason) {
    if (instance->isLive() == live) {
        return;
    }
    instance->setLive(live);
    environment_.log(
        QStringLiteral("live=%1 (%2)").arg(live ? QStringLiteral("true") : QStringLiteral("false"), reason));
}

void ShowingWatch::refreshLiveness() {
    // Looping over a copy keeps the iterators valid if a setLive() call adds or removes a view; no
    // view may be destroyed during the loop, though.
    const std::vector<SaverInstance *> all = instances_;
    std::vector<SaverInstance *> candidates;
    std::copy_if(all.begin(), all.end(), std::back_inserter(candidates),
                 [](const SaverInstance *instance) { return !instance->isPreview(); });
    // A screen count of 0 is treated as 1, so one view can still be live.
    const std::size_t n = std::size_t(std::max(environment_.screens(), 1));
    const auto newest = [n](std::vector<SaverInstance *> list) {
        // The sort is stable, so of views made at the same moment the one added first is
        // preferred.
        std::stable_sort(list.begin(), list.end(),
                         [](const SaverInstance *a, const SaverInstance *b) { return a->created() > b->created(); });
        list.resize(std::min(list.size(), n));
        return list;
    };
    std::vector<SaverInstance *> recent;
    if (showingSince_) {
        const double since = *showingSince_ - recentSlack;
        std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(recent),
                     [since](const SaverInstance *instance) { return instance->created() >= since; });
    }
    const std::vector<SaverInstance *> newestOfAll = newest(candidates);
    // Older views are used only when none belongs to this showing; they do not fill up the screen
    // count. With two screens and a showing begun at 100, views made at 99.5 and 40 leave only the
    // first live, but the one made at 40 would be live if it were alone.
    const std::vector<SaverInstance *> active = recent.empty() ? newestOfAll : newest(recent);
    const auto contains = [](const std::vector<SaverInstance *> &list, const SaverInstance *instance) {
        return std::find(list.begin(), list.end(), instance) != list.end();
    };
    // Read once: it may look at other processes.
    const bool picker = !showing() && environment_.settingsPicker();
    for (SaverInstance *instance : all) {
        if (instance->isPreview()) {
            setLive(instance, true, QStringLiteral("preview"));
        } else if (!showing() && picker && contains(newestOfAll, instance)) {
            setLive(instance, true, QStringLiteral("screen-saver settings picker"));
        } else if (!showing()) {
            setLive(instance, false, QStringLiteral("not showing"));
        } else if (contains(active, instance)) {
            setLive(instance, true, QStringLiteral("showing"));
        } else {
            setLive(instance, false, QStringLiteral("spare copy"));
        }
    }
}

void ShowingWatch::checkForInput() {
    const bool anyView = std::any_of(instances_.begin(), instances_.end(),
                                     [](const SaverInstance *instance) { return !instance->isPreview(); });
    if (!showing() || !anyView) {
        activeSince_.reset();
        return;
    }
    const double now = environment_.now();
    const double sinceShowing = now - *showingSince_;
    const double sinceInput = environment_.secondsSinceInput();
    // For a showing begun at 100, nothing counts until after 120. If input is first seen at 121
    // and no check finds a pause of 3 s or more, the showing ends at the first check from 129 on.
    if (!(sinceShowing > inputGrace && sinceInput < inputGap)) {
        activeSince_.reset();
        return;
    }
    if (!activeSince_) {
        activeSince_ = now;
    }
    if (now - *activeSince_ >= inputSustained) {
        activeSince_.reset();
        end(QStringLiteral("input for %1s").arg(int(inputSustained)));
    }
}

void ShowingWatch::liveEvent(const Activity &event) {
    // Logged before the views are called, because a view works out its rate from this log while it
    // handles the event.
    liveEvents_.emplace_back(environment_.now(), event.tokens);
    ++liveEventsThisShowing_;
    if (liveEventsThisShowing_ == 1 && showing()) {
        environment_.log(QStringLiteral("first live event this showing: %1 tokens").arg(event.tokens));
    }
    const std::vector<SaverInstance *> all = instances_;
    for (SaverInstance *instance : all) {
        if (instance->isLive()) {
            instance->liveEvent(event.tokens, event.source, event.kind);
        }
    }
}

std::optional<double> ShowingWatch::lastLiveEvent() const {
    // The log is in order of arrival, so the last entry is the newest. The fallback matters
    // because the views keep only 60 s of events but follow the newest one for 600 s.
    if (!liveEvents_.empty()) {
        return liveEvents_.back().first;
    }
    return lastPrunedLiveEvent_;
}

} // namespace tarnwick
