#include "disk/DiskAutomationPageModel.h"

#include "crew/team/RelativeAge.h"
#include "disk/ByteCountText.h"
#include "disk/DiskMonitor.h"
#include "disk/DiskPreferenceKeys.h"
#include "platform/Preferences.h"
#include "quota/PaceNotifier.h"
#include "service/FireAndForget.h"
#include "worktrees/WorktreeMonitor.h"

#include <algorithm>

namespace tarnwick {

using Target = DiskAutoClean::Target;

namespace {

QCoro::Task<void> refreshWith(QPointer<DiskMonitor> monitor) {
    if (monitor.isNull()) {
        co_return;
    }
    co_await monitor->refresh(0);
}

QCoro::Task<void> requestWith(QPointer<PaceNotifier> notifier) {
    if (notifier.isNull()) {
        co_return;
    }
    co_await notifier->requestPermissionIfNeeded();
}

std::optional<Target> targetNamed(const QString &raw) {
    return DiskAutoClean::target(raw);
}

} // namespace

DiskAutomationPageModel::DiskAutomationPageModel(QObject *parent)
    : QObject(parent) {
    now = [] { return QDateTime::currentDateTime(); };
}

std::function<void(const QString &, const QVariant &)> DiskAutomationPageModel::storer() const {
    if (store) {
        return store;
    }
    return [monitor = QPointer<DiskMonitor>(link_.monitor())](const QString &key, const QVariant &value) {
        if (!monitor.isNull()) {
            monitor->worktrees().defaults().setValue(key, value);
        }
    };
}

std::function<void()> DiskAutomationPageModel::rescanner() const {
    if (rescanNow) {
        return rescanNow;
    }
    return [monitor = QPointer<DiskMonitor>(link_.monitor())] { fireAndForget(refreshWith(monitor)); };
}

QList<Target> DiskAutomationPageModel::shownTargets() {
    QList<Target> shown;
    for (const Target target : DiskAutoClean::allTargets) {
        const bool exists =
            target == Target::worktrees ||
            std::any_of(DiskItem::allKinds.begin(), DiskItem::allKinds.end(), [target](DiskItem::Kind kind) {
                return DiskAutoClean::target(kind) == target && DiskItem::foundHere(kind);
            });
        if (exists) {
            shown.append(target);
        }
    }
    return shown;
}

QString DiskAutomationPageModel::symbol(Target target) {
    switch (target) {
    case Target::worktrees:
        return QStringLiteral("arrow.triangle.branch");
    case Target::scratch:
        return QStringLiteral("folder");
    case Target::version:
        return QStringLiteral("square.stack.3d.up");
    case Target::build:
        return QStringLiteral("hammer");
    case Target::npx:
        return QStringLiteral("shippingbox");
    case Target::simulator:
        return QStringLiteral("iphone");
    }
    return {};
}

QString DiskAutomationPageModel::title(Target target) {
    switch (target) {
    case Target::worktrees:
        return QStringLiteral("Merged worktrees");
    case Target::scratch:
        return QStringLiteral("Scratch folders");
    case Target::version:
        return QStringLiteral("Old tool versions");
    case Target::build:
        return QStringLiteral("Orphaned build folders");
    case Target::npx:
        return QStringLiteral("Unused npx tools");
    case Target::simulator:
        return QStringLiteral("Simulators");
    }
    return {};
}

QList<int> DiskAutomationPageModel::choices(Target target) {
    const bool longOnly = target == Target::npx || target == Target::simulator;
    QList<int> days;
    for (const int choice : DiskAutoClean::dayChoices) {
        if (!longOnly || choice >= 30) {
            days.append(choice);
        }
    }
    return days;
}

int DiskAutomationPageModel::shownDays(Target target, std::optional<qint64> stored) {
    if (stored && choices(target).contains(int(std::clamp<qint64>(*stored, -1, 1000)))) {
        return int(*stored);
    }
    return DiskAutoClean::defaultDays;
}

QString DiskAutomationPageModel::caption(bool enabled, const std::optional<DiskAutoClean::Record> &record,
                                         const QDateTime &now) {
    if (!enabled) {
        return QStringLiteral("Off");
    }
    if (!record) {
        return QStringLiteral("Nothing cleared yet");
    }
    return QStringLiteral("Last cleared ") + ByteCountText::numeric(record->bytes) + QLatin1Char(' ') +
           relativeAge(record->date, now);
}

DiskAutomationPageModel::Due DiskAutomationPageModel::dueWorktrees(const std::optional<WorktreeSnapshot> &snapshot,
                                                                   int days, const QDateTime &now) {
    Due due{0, 0};
    if (!snapshot) {
        return due;
    }
    for (const Worktree &tree : snapshot->mergedTrees()) {
        if (WorktreeMonitor::isStale(tree, days, now)) {
            ++due.first;
            due.second += tree.bytes.value_or(0);
        }
    }
    return due;
}

DiskAutomationPageModel::Due DiskAutomationPageModel::dueItems(const QList<DiskItem> &items, int days,
                                                               const QDateTime &now) {
    Due due{0, 0};
    for (const DiskItem &item : items) {
        if (DiskMonitor::isUnused(item, days, now)) {
            ++due.first;
            due.second += item.bytes.value_or(0);
        }
    }
    return due;
}

QString DiskAutomationPageModel::tail(Due due) {
    if (due.first == 0) {
        return QStringLiteral("Nothing matches right now.");
    }
    return QString::number(due.first) + (due.first == 1 ? QStringLiteral(" matches") : QStringLiteral(" match")) +
           QStringLiteral(" now (") + ByteCountText::numeric(due.second) +
           QStringLiteral(") and will go straight away.");
}

DiskQuestion DiskAutomationPageModel::turnOnQuestion(Target target, int days, Due due, std::function<void()> turnOn) {
    const QString name = title(target).toLower();
    return DiskQuestion(
        QStringLiteral("clock.arrow.circlepath"), QStringLiteral("Clear ") + name + QStringLiteral(" automatically?"),
        QStringLiteral("Anything on that page that is safe to clear and not used for ") + QString::number(days) +
            QStringLiteral(" days will be cleared without asking. ") + tail(due),
        QStringLiteral("Turn on"), [turnOn = std::move(turnOn)]() -> QCoro::Task<void> {
            if (turnOn) {
                turnOn();
            }
            return []() -> QCoro::Task<void> { co_return; }();
        });
}

QString DiskAutomationPageModel::alertText() {
    return QStringLiteral("When more than ") + ByteCountText::numeric(alertBytes) + QStringLiteral(" is safe to clear");
}

QVariantMap DiskAutomationPageModel::texts() {
    return {
        {QStringLiteral("title"), QStringLiteral("Automation")},
        {QStringLiteral("about"), QStringLiteral("Clear what is already safe, once it sits unused.")},
        {QStringLiteral("cleanTitle"), QStringLiteral("Clear automatically")},
        {QStringLiteral("cleanNote"), QStringLiteral("Checked when Tarnwick starts and when you open it. Only what a "
                                                     "page already marks as safe is ever cleared.")},
        {QStringLiteral("alertTitle"), QStringLiteral("Tell me")},
        {QStringLiteral("alertText"), alertText()},
        {QStringLiteral("alertLabel"), QStringLiteral("Tell me when more than ") + ByteCountText::numeric(alertBytes) +
                                           QStringLiteral(" is safe to clear")},
        {QStringLiteral("menuLabel"), QStringLiteral("Days without use")},
    };
}

void DiskAutomationPageModel::setMonitorObject(QObject *monitor) {
    if (link_.hold(monitor, this, [this] { readMonitor(); }) && link_.monitor() == nullptr) {
        setSnapshot(Snapshot());
    }
}

void DiskAutomationPageModel::setAsker(QObject *asker) {
    if (asker == asker_) {
        return;
    }
    asker_ = asker;
    emit changed();
}

QObject *DiskAutomationPageModel::notifierObject() const {
    return notifier_.data();
}

void DiskAutomationPageModel::setNotifierObject(QObject *notifier) {
    auto *pace = qobject_cast<PaceNotifier *>(notifier);
    if (pace == notifier_.data()) {
        return;
    }
    notifier_ = pace;
    emit changed();
}

void DiskAutomationPageModel::readMonitor() {
    DiskMonitor *monitor = link_.monitor();
    if (monitor == nullptr) {
        return;
    }
    const platform::Preferences &defaults = monitor->worktrees().defaults();
    Snapshot snapshot;
    snapshot.worktrees = monitor->worktrees().snapshot();
    snapshot.items = monitor->items();
    for (const Target target : DiskAutoClean::allTargets) {
        snapshot.enabled[target] = defaults.boolValue(DiskAutoClean::enabledKey(target)).value_or(false);
        if (const std::optional<qint64> days = defaults.integerValue(DiskAutoClean::daysKey(target))) {
            snapshot.days[target] = *days;
        }
        if (const std::optional<DiskAutoClean::Record> record = DiskAutoClean::lastRun(target, defaults)) {
            snapshot.records[target] = *record;
        }
    }
    snapshot.alertEnabled = PreferenceKeys::diskAlertEnabled.boolean(defaults);
    setSnapshot(std::move(snapshot));
}

void DiskAutomationPageModel::setSnapshot(Snapshot snapshot) {
    snapshot_ = std::move(snapshot);
    emit changed();
}

QVariantList DiskAutomationPageModel::rows() const {
    const QDateTime time = at();
    QVariantList rows;
    for (const Target target : shownTargets()) {
        const auto enabledIt = snapshot_.enabled.find(target);
        const bool enabled = enabledIt != snapshot_.enabled.end() && enabledIt->second;
        const auto daysIt = snapshot_.days.find(target);
        const int days =
            shownDays(target, daysIt == snapshot_.days.end() ? std::nullopt : std::optional<qint64>(daysIt->second));
        const auto recordIt = snapshot_.records.find(target);
        const std::optional<DiskAutoClean::Record> record =
            recordIt == snapshot_.records.end() ? std::nullopt : std::optional(recordIt->second);
        QVariantList entries;
        const QList<int> offered = choices(target);
        for (const int choice : offered) {
            entries.append(QVariantMap{{QStringLiteral("days"), choice},
                                       {QStringLiteral("text"), QStringLiteral("After %1 days").arg(choice)}});
        }
        rows.append(QVariantMap{
            {QStringLiteral("target"), DiskAutoClean::rawValue(target)},
            {QStringLiteral("symbol"), symbol(target)},
            {QStringLiteral("title"), title(target)},
            {QStringLiteral("caption"), caption(enabled, record, time)},
            {QStringLiteral("enabled"), enabled},
            {QStringLiteral("days"), days},
            {QStringLiteral("choices"), entries},
            {QStringLiteral("dayIndex"), int(offered.indexOf(days))},
            {QStringLiteral("menuOpacity"), enabled ? 1.0 : 0.6},
            {QStringLiteral("switchLabel"),
             QStringLiteral("Clear ") + title(target).toLower() + QStringLiteral(" automatically")},
        });
    }
    return rows;
}

DiskAutomationPageModel::Due DiskAutomationPageModel::due(Target target) const {
    const auto daysIt = snapshot_.days.find(target);
    const int days =
        shownDays(target, daysIt == snapshot_.days.end() ? std::nullopt : std::optional<qint64>(daysIt->second));
    if (target == Target::worktrees) {
        return dueWorktrees(snapshot_.worktrees, days, at());
    }
    QList<DiskItem> items;
    for (const DiskItem &item : snapshot_.items.value_or(QList<DiskItem>())) {
        if (DiskAutoClean::target(item.kind) == target) {
            items.append(item);
        }
    }
    return dueItems(items, days, at());
}

void DiskAutomationPageModel::setEnabled(const QString &raw, bool on) {
    const std::optional<Target> target = targetNamed(raw);
    if (!target) {
        return;
    }
    if (!on) {
        storer()(DiskAutoClean::enabledKey(*target), false);
        return;
    }
    const auto daysIt = snapshot_.days.find(*target);
    const int days =
        shownDays(*target, daysIt == snapshot_.days.end() ? std::nullopt : std::optional<qint64>(daysIt->second));
    // The question may outlive the page: it carries its own copies of the two steps.
    auto turnOn = [key = DiskAutoClean::enabledKey(*target), storeValue = storer(), rescan = rescanner()] {
        storeValue(key, true);
        rescan();
    };
    const DiskQuestion question = turnOnQuestion(*target, days, due(*target), std::move(turnOn));
    if (ask_) {
        ask_(question);
        return;
    }
    if (asker_ != nullptr) {
        QMetaObject::invokeMethod(asker_, "ask", Q_ARG(QVariant, QVariant::fromValue(question)));
    }
}

void DiskAutomationPageModel::chooseDays(const QString &raw, int index) {
    const std::optional<Target> target = targetNamed(raw);
    if (!target) {
        return;
    }
    const QList<int> offered = choices(*target);
    if (index < 0 || index >= offered.size()) {
        return;
    }
    storer()(DiskAutoClean::daysKey(*target), qint64(offered[index]));
}

void DiskAutomationPageModel::setAlertEnabled(bool on) {
    storer()(PreferenceKeys::diskAlertEnabled.key(), on);
    // The desktop's notification server never leaves a choice undecided, so this asks nothing of the user;
    // the request stays so that a platform with a pending choice would be asked here.
    if (!on) {
        return;
    }
    if (requestPermission) {
        requestPermission();
    } else {
        fireAndForget(requestWith(notifier_));
    }
}

} // namespace tarnwick

#include "moc_DiskAutomationPageModel.cpp"
