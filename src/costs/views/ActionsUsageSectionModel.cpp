#include "costs/views/ActionsUsageSectionModel.h"

#include "costs/actions/ActionsMonitor.h"
#include "costs/aws/CostDates.h"
#include "costs/views/ActionsUsageCard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tarnwick {

ActionsUsageSectionModel::ActionsUsageSectionModel(QObject *parent)
    : QObject(parent) {
    copiedTimer_.setSingleShot(true);
    copiedTimer_.setInterval(copiedDuration);
    connect(&copiedTimer_, &QTimer::timeout, this, [this] { setCopied(false); });
    rebuild();
}

QObject *ActionsUsageSectionModel::monitorObject() const {
    return monitor_.data();
}

void ActionsUsageSectionModel::setMonitorObject(QObject *monitor) {
    setMonitor(qobject_cast<ActionsMonitor *>(monitor));
}

void ActionsUsageSectionModel::setMonitor(ActionsMonitor *monitor) {
    if (monitor_ == monitor) {
        return;
    }
    if (monitor_) {
        disconnect(monitor_, nullptr, this, nullptr);
    }
    monitor_ = monitor;
    if (monitor_) {
        connect(monitor_, &ActionsMonitor::dataChanged, this, &ActionsUsageSectionModel::rebuild);
        connect(monitor_, &ActionsMonitor::isRefreshingChanged, this, &ActionsUsageSectionModel::rebuild);
        connect(monitor_, &ActionsMonitor::isEnabledChanged, this, &ActionsUsageSectionModel::rebuild);
        connect(monitor_, &QObject::destroyed, this, &ActionsUsageSectionModel::rebuild);
    }
    emit monitorChanged();
    rebuild();
}

void ActionsUsageSectionModel::setNow(const QDateTime &now) {
    if (now_ != now) {
        now_ = now;
        rebuild();
    }
}

void ActionsUsageSectionModel::setShowsEmpty(bool showsEmpty) {
    if (showsEmpty_ != showsEmpty) {
        showsEmpty_ = showsEmpty;
        rebuild();
    }
}

void ActionsUsageSectionModel::setLocale(const QLocale &locale) {
    locale_ = locale;
    rebuild();
}

QString ActionsUsageSectionModel::blockName() const {
    switch (block_) {
    case Block::error:
        return QStringLiteral("error");
    case Block::empty:
        return QStringLiteral("empty");
    case Block::none:
        break;
    }
    return {};
}

QString ActionsUsageSectionModel::copyLabel() const {
    return copiedCommand_ ? QStringLiteral("Copied") : QStringLiteral("Copy the command");
}

QString ActionsUsageSectionModel::cardTitle(const QString &org, int cards) {
    return cards < 2 ? QStringLiteral("GitHub Actions") : org;
}

ActionsUsageSectionModel::Block ActionsUsageSectionModel::blockFor(bool hasError, int cards, bool showsEmpty) {
    if (hasError) {
        return Block::error;
    }
    if (cards == 0 && showsEmpty) {
        return Block::empty;
    }
    return Block::none;
}

void ActionsUsageSectionModel::toggle(const QString &org) {
    expandedOrg_ = expandedOrg_ == org ? std::nullopt : std::optional<QString>(org);
    rebuild();
}

void ActionsUsageSectionModel::copyCommand() {
    if (!hasCommand()) {
        return;
    }
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(*info_->command);
    }
    setCopied(true);
    copiedTimer_.start();
}

void ActionsUsageSectionModel::openLink() {
    if (const std::optional<QUrl> link = errorLink()) {
        emit perform(QStringLiteral("openURL"), *link);
    }
}

void ActionsUsageSectionModel::setCopied(bool copied) {
    if (copiedCommand_ != copied) {
        copiedCommand_ = copied;
        emit copiedChanged();
    }
}

void ActionsUsageSectionModel::rebuild() {
    const QDateTime now = now_.isValid() ? now_ : QDateTime::currentDateTimeUtc();
    const std::vector<ActionsOrgUsage> orgs = monitor_ ? monitor_->currentOrgs() : std::vector<ActionsOrgUsage>{};
    const QString month = monthKey(now);
    const int count = int(orgs.size());

    cards_.clear();
    for (const ActionsOrgUsage &org : orgs) {
        cards_.append(ActionsUsageCard::row(org, cardTitle(org.org, count), month, now, expandedOrg_ == org.org,
                                            locale_));
    }
    const std::optional<ActionsError> error = monitor_ ? monitor_->error() : std::nullopt;
    block_ = blockFor(error.has_value(), count, showsEmpty_);
    info_ = error ? std::optional(ActionsErrorCopy::info(*error)) : std::nullopt;
    isRefreshing_ = monitor_ && monitor_->isRefreshing();
    emptyLoading_ = isRefreshing_ || !monitor_ || !monitor_->snapshot();
    emit changed();
}

} // namespace tarnwick

#include "moc_ActionsUsageSectionModel.cpp"
