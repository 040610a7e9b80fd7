#include "costs/views/AWSCostsViewModel.h"

#include "costs/aws/CostDates.h"
#include "costs/aws/CostMonitor.h"
#include "ui/kit/PopoverFormat.h"

#include <QJSValue>
#include <QStringList>

namespace tarnwick {

namespace {

// A forecast above this share of last month is worth a warning.
constexpr double risingShare = 1.2;

} // namespace

AWSCostsViewModel::Figures AWSCostsViewModel::figures(std::optional<double> total,
                                                      std::optional<double> lastMonthTotal,
                                                      const QDateTime &monitorNow) {
    Figures result;
    result.total = total;
    result.lastMonth = lastMonthTotal.value_or(0);
    if (total) {
        result.forecast = monthEndForecast(*total, monitorNow);
    }
    return result;
}

bool AWSCostsViewModel::isLoadingFirst(bool hasTotal, bool hasError, bool isRefreshing, bool hasSnapshot) {
    return !hasTotal && !hasError && (isRefreshing || !hasSnapshot);
}

QString AWSCostsViewModel::titleLabel(int accounts) {
    return accounts < 2 ? QStringLiteral("AWS") : QString::number(accounts) + QStringLiteral(" accounts");
}

QString AWSCostsViewModel::header(int accounts, const QString &monthKey, const QLocale &locale) {
    return titleLabel(accounts) + QStringLiteral(" · ") +
           monthName(monthKey, 0, false, locale).value_or(QStringLiteral("This month"));
}

std::optional<CostTrendPill> AWSCostsViewModel::pill(const Figures &figures, const QString &monthKey,
                                                     const QLocale &locale) {
    // Only a last month above 0 forms the ratio, so the percentage never sees a value that is not finite.
    if (!figures.total || !figures.forecast || !(figures.lastMonth > 0)) {
        return std::nullopt;
    }
    CostTrendPill result;
    result.change = *figures.forecast / figures.lastMonth - 1;
    result.rising = *figures.forecast > risingShare * figures.lastMonth;
    result.suffix =
        QStringLiteral(" vs ") + monthName(monthKey, -1, true, locale).value_or(QStringLiteral("last month"));
    return result;
}

QString AWSCostsViewModel::totalText(const Figures &figures, const std::optional<QString> &currency) {
    if (!figures.total) {
        return QStringLiteral("\u2013");
    }
    return formatMoney(*figures.total, currency, 2);
}

std::optional<AWSCostsViewModel::PaceLine> AWSCostsViewModel::paceLine(const Figures &figures,
                                                                       const std::optional<QString> &currency,
                                                                       const QString &monthKey,
                                                                       const QLocale &locale) {
    if (!figures.total) {
        return std::nullopt;
    }
    PaceLine line;
    if (figures.forecast) {
        line.forecast = formatMoney(*figures.forecast, currency, 2);
    }
    if (figures.lastMonth > 0) {
        line.lastMonthName = monthName(monthKey, -1, false, locale).value_or(QStringLiteral("Last month"));
        line.lastMonth = formatMoney(figures.lastMonth, currency, 2);
    }
    return line;
}

std::optional<AWSCostsViewModel::Note> AWSCostsViewModel::noteFrom(const QVariant &value) {
    // Through a QML `var` the map arrives as a script object.
    const QVariant plain = value.typeId() == qMetaTypeId<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
    if (plain.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    const QVariantMap map = plain.toMap();
    const QVariant text = map.value(QStringLiteral("text"));
    const QString action = map.value(QStringLiteral("action")).toString();
    if (text.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    Note note;
    note.text = text.toString();
    if (action == QStringLiteral("openSettings")) {
        note.action = Note::Action::openSettings;
    } else if (action == QStringLiteral("signIn")) {
        note.action = Note::Action::signIn;
    } else if (action == QStringLiteral("waiting")) {
        note.action = Note::Action::waiting;
    } else {
        return std::nullopt;
    }
    return note;
}

QString AWSCostsViewModel::noteButtonTitle(Note::Action action) {
    switch (action) {
    case Note::Action::openSettings:
        return QStringLiteral("Open Settings");
    case Note::Action::signIn:
        return QStringLiteral("Sign in");
    case Note::Action::waiting:
        return QStringLiteral("Cancel");
    }
    return {};
}

QString AWSCostsViewModel::noteActionKind(Note::Action action) {
    switch (action) {
    case Note::Action::openSettings:
        return QStringLiteral("awsSettings");
    case Note::Action::signIn:
        return QStringLiteral("awsSignIn");
    case Note::Action::waiting:
        return QStringLiteral("awsCancelSignIn");
    }
    return {};
}

AWSCostsViewModel::AWSCostsViewModel(QObject *parent)
    : QObject(parent)
    , now_(QDateTime::currentDateTimeUtc()) {
    rebuild();
}

QObject *AWSCostsViewModel::monitorObject() const {
    return monitor_.data();
}

void AWSCostsViewModel::setMonitorObject(QObject *monitor) {
    setMonitor(qobject_cast<CostMonitor *>(monitor));
}

void AWSCostsViewModel::setMonitor(CostMonitor *monitor) {
    if (monitor_ == monitor) {
        return;
    }
    if (monitor_) {
        disconnect(monitor_, nullptr, this, nullptr);
    }
    monitor_ = monitor;
    if (monitor_) {
        connect(monitor_, &CostMonitor::snapshotChanged, this, &AWSCostsViewModel::rebuild);
        connect(monitor_, &CostMonitor::isRefreshingChanged, this, &AWSCostsViewModel::rebuild);
        connect(monitor_, &CostMonitor::errorChanged, this, &AWSCostsViewModel::rebuild);
        connect(monitor_, &QObject::destroyed, this, &AWSCostsViewModel::rebuild);
    }
    emit monitorChanged();
    rebuild();
}

void AWSCostsViewModel::setNow(const QDateTime &now) {
    if (now == now_) {
        return;
    }
    now_ = now;
    rebuild();
}

void AWSCostsViewModel::setNote(const QVariant &note) {
    noteValue_ = note;
    note_ = noteFrom(note);
    rebuild();
}

void AWSCostsViewModel::setLocale(const QLocale &locale) {
    locale_ = locale;
    rebuild();
}

void AWSCostsViewModel::rebuild() {
    const CostMonitor *const monitor = monitor_.data();
    const QString month = monthKey(now_);
    const std::optional<CostSnapshot> none;
    const std::optional<CostSnapshot> &snapshot = monitor ? monitor->snapshot() : none;
    const std::optional<QString> currency =
        snapshot ? std::optional<QString>(snapshot->currency) : std::optional<QString>();

    if (monitor) {
        figures_ = figures(monitor->thisMonthTotal(), monitor->lastMonthTotal(), monitor->now());
        rowCount_ = int(CostSnapshot::accounts(snapshot, monitor->now(), monitor->localNames()()).size());
        isRefreshing_ = monitor->isRefreshing();
        hasError_ = monitor->error().has_value();
    } else {
        figures_ = {};
        rowCount_ = 0;
        isRefreshing_ = false;
        hasError_ = false;
    }
    isLoadingFirst_ = isLoadingFirst(figures_.total.has_value(), hasError_, isRefreshing_, snapshot.has_value());
    headerText_ = header(rowCount_, month, locale_);
    totalText_ = totalText(figures_, currency);
    pill_ = pill(figures_, month, locale_);
    pace_ = paceLine(figures_, currency, month, locale_);
    emit changed();
}

QVariantMap AWSCostsViewModel::trend() const {
    return {
        {QStringLiteral("thisMonth"), figures_.total.value_or(0)},
        {QStringLiteral("lastMonth"), figures_.lastMonth},
        {QStringLiteral("hasForecast"), figures_.forecast.has_value()},
        {QStringLiteral("forecast"), figures_.forecast.value_or(0)},
    };
}

QString AWSCostsViewModel::lastMonthLabel() const {
    return pace_ && pace_->lastMonthName ? *pace_->lastMonthName + QLatin1Char(' ') : QString();
}

QString AWSCostsViewModel::summaryAccessibleName() const {
    QStringList parts{headerText_};
    if (showsRefreshing()) {
        parts << refreshingLabel();
    }
    if (!isLoadingFirst_) {
        parts << totalText_;
    }
    if (pill_) {
        parts << pill_->accessibleName();
    }
    if (pace_ && pace_->forecast) {
        parts << forecastPrefix() + *pace_->forecast;
    }
    if (pace_ && pace_->lastMonth) {
        parts << lastMonthLabel() + *pace_->lastMonth;
    }
    return parts.join(QStringLiteral(", "));
}

void AWSCostsViewModel::activateNote() {
    if (!showsNote()) {
        return;
    }
    emit perform(noteActionKind(note_->action), QVariant());
}

} // namespace tarnwick
