#include "costs/views/AWSCostsViewModel.h"

#include "costs/aws/CostDates.h"
#include "costs/aws/CostMonitor.h"
#include "ui/kit/PopoverFormat.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QStringList>
#include <QTimer>

namespace tarnwick {

namespace {

// A forecast above this share of last month is worth a warning.
constexpr double risingShare = 1.2;

} // namespace

AWSCostsViewModel::Figures AWSCostsViewModel::figures(std::optional<double> total, std::optional<double> lastMonthTotal,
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
                                                                       const QString &monthKey, const QLocale &locale) {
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

AccountCostRow::Context AWSCostsViewModel::rowContext(const std::optional<QString> &currency, const QString &monthKey,
                                                      const QLocale &locale, std::optional<double> total) {
    AccountCostRow::Context context;
    context.currency = currency;
    context.lastMonthName = monthName(monthKey, -1, false, locale).value_or(QStringLiteral("Last month"));
    context.lastMonthShortName = monthName(monthKey, -1, true, locale).value_or(QStringLiteral("last month"));
    context.daysInMonth = daysInMonth(monthKey);
    context.total = total;
    return context;
}

QString AWSCostsViewModel::updatedText(const QDateTime &fetchedAt, const QDateTime &now) {
    // Whole seconds, truncated toward zero; a reading from the future is "just now".
    const qint64 seconds = fetchedAt.msecsTo(now) / 1000;
    if (seconds < 60) {
        return QStringLiteral("Updated just now");
    }
    if (seconds < 3600) {
        return QStringLiteral("Updated ") + QString::number(seconds / 60) + QStringLiteral("m ago");
    }
    if (seconds < 172800) {
        return QStringLiteral("Updated ") + QString::number(seconds / 3600) + QStringLiteral("h ago");
    }
    return QStringLiteral("Updated ") + QString::number(seconds / 86400) + QStringLiteral("d ago");
}

double AWSCostsViewModel::listMaxHeight(std::optional<double> screenHeight, double actionsHeight) {
    const double available = screenHeight ? *screenHeight - 420 : 480;
    const bool beside = actionsHeight > 0;
    const double reserve = beside ? actionsHeight + 12 : 0;
    const double floor = beside ? 150 : 220;
    return std::min(440.0, std::max(floor, available - reserve));
}

bool AWSCostsViewModel::showsSignInRow(const std::optional<CostError> &error, const std::optional<Note> &note) {
    return error && error->kind() == CostError::Kind::needsSignIn && note && note->action != Note::Action::openSettings;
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
        connect(monitor_, &CostMonitor::alertLimitsChanged, this, &AWSCostsViewModel::rebuild);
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
        rowCount_ = int(CostSnapshot::accounts(snapshot, monitor->now(), monitor->localNames()).size());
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

    const std::optional<CostError> noError;
    const std::optional<CostError> &error = monitor ? monitor->error() : noError;
    errorInfo_ = error ? std::optional<CostErrorCopy::Info>(CostErrorCopy::info(*error)) : std::nullopt;
    showsSignInRow_ = showsSignInRow(error, note_);
    rows_.clear();
    if (monitor) {
        const AccountCostRow::Context context = rowContext(currency, month, locale_, figures_.total);
        for (const AccountCost &account : CostSnapshot::accounts(snapshot, monitor->now(), monitor->localNames())) {
            AccountCostRow row{account, context, std::nullopt};
            const auto limit = monitor->alertLimits().constFind(account.id());
            if (limit != monitor->alertLimits().cend()) {
                row.alertLimit = *limit;
            }
            rows_.append(row.toVariant(expandedID_ == account.id()));
        }
    }
    emptyLoading_ = emptyLoading(isRefreshing_, snapshot.has_value());
    footerText_ = snapshot ? updatedText(snapshot->fetchedAt, now_) : QString();
    currency_ = currency.value_or(QString());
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

void AWSCostsViewModel::setActionsHeight(double height) {
    if (height == actionsHeight_) {
        return;
    }
    actionsHeight_ = height;
    emit changed();
}

void AWSCostsViewModel::setHost(QObject *host) {
    if (host_ == host) {
        return;
    }
    if (host_) {
        disconnect(host_, nullptr, this, nullptr);
    }
    host_ = host;
    if (auto *item = qobject_cast<QQuickItem *>(host)) {
        connect(item, &QQuickItem::windowChanged, this, &AWSCostsViewModel::changed);
    }
    emit changed();
}

void AWSCostsViewModel::setScreenHeight(std::optional<double> height) {
    screenOverridden_ = true;
    screenOverride_ = height;
    emit changed();
}

std::optional<double> AWSCostsViewModel::screenHeight() const {
    if (screenOverridden_) {
        return screenOverride_;
    }
    const QScreen *screen = nullptr;
    if (auto *item = qobject_cast<QQuickItem *>(host_.data()); item && item->window()) {
        screen = item->window()->screen();
    }
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return std::nullopt;
    }
    return screen->availableGeometry().height();
}

void AWSCostsViewModel::toggle(const QString &id) {
    if (expandedID_ == id) {
        expandedID_.reset();
    } else {
        expandedID_ = id;
    }
    rebuild();
}

void AWSCostsViewModel::startOver() {
    expandedID_.reset();
    if (copiedCommand_) {
        copiedCommand_ = false;
        emit copiedChanged();
    }
    rebuild();
}

void AWSCostsViewModel::copyCommand() {
    if (!hasCommand()) {
        return;
    }
    QGuiApplication::clipboard()->setText(errorCommand());
    copiedCommand_ = true;
    emit copiedChanged();
    // Each press has its own timer; whichever ends first shows the copy glyph again.
    QTimer::singleShot(copiedDuration, this, [this] {
        if (copiedCommand_) {
            copiedCommand_ = false;
            emit copiedChanged();
        }
    });
}

void AWSCostsViewModel::activateSignIn() {
    if (showsSignInRow_) {
        emit perform(noteActionKind(note_->action), QVariant());
    }
}

void AWSCostsViewModel::activateErrorAction() {
    if (!hasErrorAction()) {
        return;
    }
    const CostErrorCopy::Target &target = errorInfo_->action->target;
    if (target.kind == CostErrorCopy::Target::Kind::openSettings) {
        emit perform(QStringLiteral("awsSettings"), QVariant());
    } else {
        emit perform(QStringLiteral("openURL"), target.url);
    }
}

void AWSCostsViewModel::openBilling() {
    emit perform(QStringLiteral("openURL"), AWSLinks::billingConsole());
}

void AWSCostsViewModel::setAlertLimit(const QString &id, const QVariant &amount) {
    if (!monitor_ || !id.startsWith(QStringLiteral("account:"))) {
        return;
    }
    bool ok = false;
    const double value = amount.toDouble(&ok);
    const bool given = amount.isValid() && !amount.isNull() && ok && value > 0;
    monitor_->setAlertLimit(given ? std::optional<double>(value) : std::nullopt, id);
}

} // namespace tarnwick

#include "moc_AWSCostsViewModel.cpp"
