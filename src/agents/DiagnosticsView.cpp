/*
 * Turns the current check list and two busy flags into texts, icon names and row maps, and runs
 * the coroutines that change them. startRun(), startFix() and startRescan() launch run(), fix()
 * and rescan(), which set a state, emit changed(), wait for the application's operation and then
 * write the outcome. The getters work from that state at each call, so a change of it must be
 * followed by changed(). After the operation's wait each coroutine compares its saved visit number
 * with visit_, which appear() raises, before it touches a member.
 */
#include "agents/DiagnosticsView.h"

#include "service/FireAndForget.h"

#include <QMetaObject>
#include <QPointer>
#include <QVariantMap>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <utility>

namespace tarnwick {

namespace {

using Kind = CheckStatus::Kind;

// A result the page cannot count as a completed run: the application was gone (its checks came back pending),
// or nothing was checked at all.
bool isCompletedRun(const QList<DiagnosticCheck> &checks) {
    if (checks.isEmpty()) {
        return false;
    }
    for (const DiagnosticCheck &check : checks) {
        if (!check.status.carriesMessage()) {
            return false;
        }
    }
    return true;
}

} // namespace

DiagnosticsView::DiagnosticsView(QList<DiagnosticCheck> checks, DiagnosticsOperations operations, QObject *parent)
    : DiagnosticsView(std::move(checks), std::move(operations), Options{}, parent) {}

// Members are initialised in the order the class declares them, initial_ before checks_: the copy
// has to be taken before the parameter is moved from, or appear() would go back to an empty list.
DiagnosticsView::DiagnosticsView(QList<DiagnosticCheck> checks, DiagnosticsOperations operations, Options options,
                                 QObject *parent)
    : QObject(parent)
    , initial_(checks)
    , checks_(std::move(checks))
    , operations_(std::move(operations))
    , options_(std::move(options)) {}

DiagnosticsView::~DiagnosticsView() = default;

QDateTime DiagnosticsView::now() const {
    return options_.now ? options_.now() : QDateTime::currentDateTimeUtc();
}

int DiagnosticsView::attentionCount() const {
    int count = 0;
    for (const DiagnosticCheck &check : checks_) {
        if (check.status.needsAttention()) {
            ++count;
        }
    }
    return count;
}

int DiagnosticsView::headlineCount() const {
    int count = 0;
    for (const DiagnosticCheck &check : checks_) {
        // A skipped check counts here only with notRun set; one skipped for another reason leaves
        // the headline good.
        if (check.status.needsAttention() || (check.status.kind == Kind::skipped && check.status.notRun)) {
            ++count;
        }
    }
    return count;
}

QString DiagnosticsView::summary() const {
    if (isRunning_) {
        return QStringLiteral("Checking your setup\u2026");
    }
    // A run that did not complete leaves lastRun_ empty, so this text can also stand after a first
    // run has ended.
    if (!lastRun_) {
        return QStringLiteral("Not checked yet");
    }
    // A check that could not be made did not pass: then the headline never reads as all passed.
    const int attention = headlineCount();
    if (attention == 0) {
        // Only what passed is counted as passed: a skipped check was not passed.
        qsizetype passed = 0;
        // With five checks passed and one skipped without notRun, headlineCount() is 0 and the
        // text is "All 5 checks passed".
        for (const DiagnosticCheck &check : checks_) {
            if (check.status.kind == Kind::passed) {
                ++passed;
            }
        }
        return QStringLiteral("All ") + QString::number(passed) + QStringLiteral(" checks passed");
    }
    if (attention == 1) {
        return QStringLiteral("1 check needs attention");
    }
    return QString::number(attention) + QStringLiteral(" checks need attention");
}

QString DiagnosticsView::detail() const {
    // Unlike summary(), this does not look at isRunning_: during a repeated run the time of the
    // last completed one stays on show.
    if (!lastRun_) {
        return QStringLiteral("Looks at your shell, tool configs, keys and telemetry.");
    }
    const QString time = shortTime(*lastRun_, options_.locale, options_.timeZone);
    // The hint uses attentionCount(), not headlineCount(): a check that could not be made turns
    // the headline to a warning but brings no mention of Fix.
    return QStringLiteral("Last run at ") + time +
           (attentionCount() > 0 ? QStringLiteral(". Use Fix where it's offered.") : QStringLiteral("."));
}

QString DiagnosticsView::headlineIcon() const {
    if (isRunning_) {
        return {};
    }
    return headlineCount() > 0 ? QStringLiteral("exclamationmark.triangle.fill")
                               : QStringLiteral("checkmark.circle.fill");
}

QString DiagnosticsView::headlineIconColour() const {
    if (isRunning_) {
        return {};
    }
    return headlineCount() > 0 ? QStringLiteral("warn") : QStringLiteral("good");
}

QString DiagnosticsView::runButtonText() const {
    return isRunning_ ? QStringLiteral("Checking") : QStringLiteral("Run again");
}

QString DiagnosticsView::rescanButtonText() const {
    return isRescanning_ ? QStringLiteral("Rescanning") : QStringLiteral("Rescan");
}

QString DiagnosticsView::reimportText() {
    return QStringLiteral(
        "Clears the session cache and imports every local session again. Use it if numbers look short.");
}

QVariantList DiagnosticsView::rows() const {
    QVariantList rows;
    for (qsizetype i = 0; i < checks_.size(); ++i) {
        const DiagnosticCheck &check = checks_.at(i);
        const Kind kind = check.status.kind;
        const bool busy = kind == Kind::running || kind == Kind::fixing;
        const QString colourName = statusColourName(check.status);
        // statusColor() would turn the empty name of a busy row into secondaryText, so a busy row
        // gets its empty icon colour here. "busyLabel" is filled for rows at rest too, as
        // "Checking"; it means something only while "busy" is true.
        rows.append(QVariantMap{
            {QStringLiteral("id"), check.id},
            {QStringLiteral("title"), check.title},
            {QStringLiteral("message"), rowMessage(check.status)},
            {QStringLiteral("messageColour"), messageColour(check.status)},
            {QStringLiteral("icon"), statusIcon(check.status)},
            {QStringLiteral("iconLabel"), statusIconLabel(check.status)},
            {QStringLiteral("iconColour"), busy ? QString() : statusColor(colourName)},
            {QStringLiteral("busy"), busy},
            {QStringLiteral("busyLabel"), kind == Kind::fixing ? QStringLiteral("Fixing") : QStringLiteral("Checking")},
            {QStringLiteral("showsFix"), offersFix(check)},
            {QStringLiteral("fixName"), QStringLiteral("Fix ") + check.title},
            {QStringLiteral("divider"), i > 0},
        });
    }
    return rows;
}

QString DiagnosticsView::statusIcon(const CheckStatus &status) {
    switch (status.kind) {
    case Kind::passed:
        return QStringLiteral("checkmark.circle.fill");
    case Kind::warning:
        return QStringLiteral("exclamationmark.triangle.fill");
    case Kind::failed:
        return QStringLiteral("xmark.circle.fill");
    case Kind::skipped:
        return QStringLiteral("minus.circle.fill");
    case Kind::pending:
        return QStringLiteral("circle");
    case Kind::running:
    case Kind::fixing:
        return {};
    }
    return {};
}

QString DiagnosticsView::statusColourName(const CheckStatus &status) {
    switch (status.kind) {
    case Kind::passed:
        return QStringLiteral("green");
    case Kind::warning:
        return QStringLiteral("yellow");
    case Kind::failed:
        return QStringLiteral("red");
    case Kind::skipped:
        return QStringLiteral("gray");
    case Kind::pending:
        return QStringLiteral("secondary");
    case Kind::running:
    case Kind::fixing:
        return {};
    }
    return {};
}

QString DiagnosticsView::statusIconLabel(const CheckStatus &status) {
    switch (status.kind) {
    case Kind::passed:
        return QStringLiteral("Passed");
    case Kind::warning:
        return QStringLiteral("Warning");
    case Kind::failed:
        return QStringLiteral("Failed");
    case Kind::skipped:
        return QStringLiteral("Skipped");
    case Kind::pending:
        return QStringLiteral("Not checked");
    case Kind::running:
    case Kind::fixing:
        return {};
    }
    return {};
}

QString DiagnosticsView::statusColor(const QString &name) {
    if (name == QLatin1String("green")) {
        return QStringLiteral("good");
    }
    if (name == QLatin1String("yellow")) {
        return QStringLiteral("warn");
    }
    if (name == QLatin1String("red")) {
        return QStringLiteral("danger");
    }
    return QStringLiteral("secondaryText");
}

QString DiagnosticsView::rowMessage(const CheckStatus &status) {
    switch (status.kind) {
    case Kind::passed:
    case Kind::warning:
    case Kind::failed:
    case Kind::skipped:
        return status.message;
    case Kind::pending:
        return QStringLiteral("Not checked yet");
    case Kind::running:
        return QStringLiteral("Checking...");
    case Kind::fixing:
        return QStringLiteral("Fixing...");
    }
    return {};
}

QString DiagnosticsView::messageColour(const CheckStatus &status) {
    switch (status.kind) {
    case Kind::warning:
        return QStringLiteral("warn");
    case Kind::failed:
        return QStringLiteral("danger");
    default:
        return QStringLiteral("secondaryText");
    }
}

bool DiagnosticsView::offersFix(const DiagnosticCheck &check) {
    return check.fixable && check.status.needsAttention();
}

QString DiagnosticsView::shortTime(const QDateTime &date, const QLocale &locale, const QTimeZone &zone) {
    const QDateTime there = zone.isValid() ? date.toTimeZone(zone) : date.toLocalTime();
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icuLocale));
    // ICU gives no formatter when it fails to create one; Qt's own short format then takes over,
    // with the time already in the right zone.
    if (!format) {
        return locale.toString(there.time(), QLocale::ShortFormat);
    }
    // The zone's offset at that moment, so a daylight-saving change is honoured.
    format->adoptTimeZone(new icu::SimpleTimeZone(there.offsetFromUtc() * 1000, icu::UnicodeString(u"local")));
    // The formatter now owns the zone object, so nothing here deletes it.
    icu::UnicodeString text;
    // The instant itself goes in as milliseconds since the epoch, not the converted `there`,
    // because the formatter adds the zone's offset: two hours east is 7200 s, handed over above as
    // 7200000 ms.
    format->format(static_cast<UDate>(date.toMSecsSinceEpoch()), text);
    std::string utf8;
    text.toUTF8String(utf8);
    return QString::fromStdString(utf8);
}

void DiagnosticsView::appear() {
    ++visit_;
    checks_ = initial_;
    lastRun_.reset();
    // The flags are cleared by hand because a coroutine of the previous visit returns without
    // clearing them.
    isRunning_ = false;
    isRescanning_ = false;
    emit changed();
    // The run starts on the next turn of the event loop, so the visit first shows the pending rows. A visit
    // that was followed by another one meanwhile starts nothing.
    const quint64 visit = visit_;
    // With `this` as the context object, Qt drops the queued call if the page is destroyed before
    // its turn, so the lambda needs no QPointer.
    QMetaObject::invokeMethod(
        this,
        [this, visit] {
            if (visit == visit_) {
                fireAndForget(run());
            }
        },
        Qt::QueuedConnection);
}

void DiagnosticsView::startRun() {
    fireAndForget(run());
}

void DiagnosticsView::startFix(const QString &id) {
    for (const DiagnosticCheck &check : checks_) {
        if (check.id == id) {
            // fix() takes its check by value, since the row this reference names changes while the
            // task runs; the loop is left at once for the same reason.
            fireAndForget(fix(check));
            return;
        }
    }
}

void DiagnosticsView::startRescan() {
    fireAndForget(rescan());
}

// appear(), startRun() and fix() all come through here. What is needed after the wait lives in
// locals of the coroutine, so the test there can be made even when the page itself is gone.
QCoro::Task<void> DiagnosticsView::run() {
    const QPointer<DiagnosticsView> self(this);
    const quint64 visit = visit_;
    isRunning_ = true;
    for (DiagnosticCheck &check : checks_) {
        check.status = CheckStatus::running();
    }
    emit changed();

    // A copy: the operation outlives this page if the page goes while it runs.
    const auto runChecks = operations_.runChecks;
    // (No co_await inside a conditional expression: GCC 12 destroys its temporary too early.)
    QList<DiagnosticCheck> result = initial_;
    // Without the operation `result` stays at the initial list, so the rows fall back to their
    // starting state and the run ends at once.
    if (runChecks) {
        result = co_await runChecks();
    }
    // `self` is tested first: with the page destroyed, visit_ can no longer be read.
    if (!self || visit != visit_) {
        co_return;
    }
    checks_ = std::move(result);
    // A run that does not count as completed still replaces the rows, but the time of the last
    // completed one is kept.
    if (isCompletedRun(checks_)) {
        lastRun_ = now();
    }
    isRunning_ = false;
    emit changed();
}

QCoro::Task<void> DiagnosticsView::fix(DiagnosticCheck check) {
    const QPointer<DiagnosticsView> self(this);
    const quint64 visit = visit_;
    // The row's position is looked up once, before the wait, and used again afterwards; -1 means
    // the check has left the list and nothing is done.
    qsizetype position = -1;
    for (qsizetype i = 0; i < checks_.size(); ++i) {
        if (checks_.at(i).id == check.id) {
            position = i;
            break;
        }
    }
    if (position < 0) {
        co_return;
    }
    checks_[position].status = CheckStatus::fixing();
    emit changed();

    const auto onFix = operations_.onFix;
    // No value means the repair worked; a missing onFix counts the same and goes straight to a new
    // run.
    std::optional<QString> failure;
    if (onFix) {
        failure = co_await onFix(check.id);
    }
    if (!self || visit != visit_) {
        co_return;
    }
    if (failure) {
        // A run that ended meanwhile may have put in a shorter list, so the position is checked
        // again before it is used.
        if (position < checks_.size()) {
            checks_[position].status = CheckStatus::failed(*failure);
            emit changed();
        }
        co_return;
    }
    // A successful fix does not mark its row passed; a full run finds out what holds now and puts
    // all rows, this one included, back to running. No member is used after it, so no further test
    // of `self` is needed.
    co_await run();
}

QCoro::Task<void> DiagnosticsView::rescan() {
    const QPointer<DiagnosticsView> self(this);
    const quint64 visit = visit_;
    isRescanning_ = true;
    emit changed();
    if (const auto onForceRescan = operations_.onForceRescan) {
        co_await onForceRescan();
    }
    if (!self || visit != visit_) {
        co_return;
    }
    isRescanning_ = false;
    emit changed();
}

} // namespace tarnwick

#include "moc_DiagnosticsView.cpp"
