/*
 * Looks for a desktop settings program and starts the first one found. open() awaits the finder
 * for one candidate at a time and hands the path to the starter; start() runs open() unawaited and
 * turns its result into a signal. Finder and starter are plain functions, so a caller can supply
 * both.
 */
#include "settings/NotificationSettingsOpener.h"

#include "platform/ToolFinder.h"
#include "service/FireAndForget.h"

#include <QPointer>

namespace tarnwick {

NotificationSettingsOpener::NotificationSettingsOpener(QObject *parent)
    : QObject(parent)
    , toolFinder_(std::make_unique<platform::ToolFinder>()) {
    platform::ToolFinder *finder = toolFinder_.get();
    // The raw pointer stays valid as long as finder_ does, because toolFinder_ belongs to the same
    // object.
    finder_ = [finder](QString name) { return finder->find(platform::ToolSearch(std::move(name))); };
    starter_ = [](const platform::DetachedProcess::Command &command) {
        return platform::DetachedProcess::start(command);
    };
}

NotificationSettingsOpener::NotificationSettingsOpener(Finder finder, Starter starter, QObject *parent)
    : QObject(parent)
    , finder_(std::move(finder))
    , starter_(std::move(starter)) {}

NotificationSettingsOpener::~NotificationSettingsOpener() {
    // Null when the caller supplied the finder.
    if (toolFinder_) {
        toolFinder_->stop();
    }
}

const std::vector<NotificationSettingsOpener::Candidate> &NotificationSettingsOpener::candidates() {
    static const std::vector<Candidate> list{
        {QStringLiteral("gnome-control-center"), {QStringLiteral("notifications")}},
        {QStringLiteral("systemsettings"), {QStringLiteral("kcm_notifications")}},
    };
    return list;
}

QCoro::Task<bool> NotificationSettingsOpener::open() {
    QPointer<NotificationSettingsOpener> self(this);
    for (const Candidate &candidate : candidates()) {
        const std::optional<QString> path = co_await finder_(candidate.program);
        if (!self) {
            co_return false;
        }
        if (path) {
            // The first program found decides the result: if it fails to start, the next isn't
            // tried.
            co_return starter_(platform::DetachedProcess::Command{*path, candidate.arguments, {}});
        }
    }
    co_return false;
}

void NotificationSettingsOpener::start() {
    QPointer<NotificationSettingsOpener> self(this);
    auto run = [](QPointer<NotificationSettingsOpener> opener) -> QCoro::Task<void> {
        const bool opened = co_await opener->open();
        // The opener may be destroyed during the search; then no signal is sent.
        if (opener) {
            emit opener->openFinished(opened);
        }
    };
    fireAndForget(run(self));
}

} // namespace tarnwick

#include "moc_NotificationSettingsOpener.cpp"
