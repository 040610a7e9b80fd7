#include "quota/ClaudeSignInNotifier.h"

#include "platform/Clock.h"
#include "platform/Notifications.h"
#include "platform/Preferences.h"
#include "platform/SystemLog.h"
#include "service/DebugLog.h"

#include <QTimer>

#include <nlohmann/json.hpp>
#include <unicode/datefmt.h>
#include <unicode/simpletz.h>
#include <unicode/unistr.h>

#include <cmath>
#include <exception>
#include <memory>
#include <string>

namespace tarnwick {

namespace {

using Level = platform::SystemLog::Level;
using nlohmann::json;

constexpr ClaudeSignInNotifier::Stage allStages[] = {
    ClaudeSignInNotifier::Stage::dayBefore, ClaudeSignInNotifier::Stage::twoHours, ClaudeSignInNotifier::Stage::ended,
    ClaudeSignInNotifier::Stage::nextMorning};

double secondsSince1970(const QDateTime &date) {
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
}

double secondsBetween(const QDateTime &from, const QDateTime &to) {
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

QDateTime local(const QDateTime &date, const ClaudeSignInNotifier::Calendar &calendar) {
    return calendar.timeZone.isValid() ? date.toTimeZone(calendar.timeZone) : date.toLocalTime();
}

qint64 roundedMinutes(double seconds) {
    return static_cast<qint64>(std::round(seconds / 60.0)); // halves away from zero
}

// The date as the locale writes a short time of day, in the calendar's zone at that moment.
QString shortTime(const QDateTime &date, const ClaudeSignInNotifier::Calendar &calendar) {
    const QDateTime there = local(date, calendar);
    const icu::Locale locale(calendar.locale.name().toUtf8().constData());
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    if (!format) {
        return calendar.locale.toString(there.time(), QLocale::ShortFormat);
    }
    // The offset the zone has at that moment: right across daylight-saving changes, and for zones that
    // only name an offset.
    format->adoptTimeZone(new icu::SimpleTimeZone(there.offsetFromUtc() * 1000, icu::UnicodeString(u"local")));
    icu::UnicodeString text;
    format->format(static_cast<UDate>(date.toMSecsSinceEpoch()), text);
    std::string utf8;
    text.toUTF8String(utf8);
    return QString::fromStdString(utf8);
}

} // namespace

// --- Ledger

std::optional<QByteArray> ClaudeSignInNotifier::Ledger::encoded() const {
    if (!std::isfinite(episode)) {
        return std::nullopt;
    }
    json object = json::object();
    object["episode"] = episode;
    json names = json::array();
    for (const Stage stage : sent) {
        names.push_back(stageName(stage).toStdString());
    }
    object["sent"] = std::move(names);
    if (endedNoticeAt) {
        const std::optional<double> seconds = platform::Clock::referenceSeconds(*endedNoticeAt);
        if (!seconds || !std::isfinite(*seconds)) {
            return std::nullopt;
        }
        object["endedNoticeAt"] = *seconds;
    }
    return QByteArray::fromStdString(object.dump());
}

std::optional<ClaudeSignInNotifier::Ledger> ClaudeSignInNotifier::Ledger::decoded(const QByteArray &bytes) {
    const json object = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto episode = object.find("episode");
    const auto sent = object.find("sent");
    if (episode == object.end() || !episode->is_number() || sent == object.end() || !sent->is_array()) {
        return std::nullopt;
    }
    Ledger ledger;
    ledger.episode = episode->get<double>();
    for (const json &name : *sent) {
        if (!name.is_string()) {
            return std::nullopt;
        }
        const std::optional<Stage> stage = stageFromName(QString::fromStdString(name.get<std::string>()));
        if (!stage) {
            return std::nullopt; // one unknown stage spoils the whole ledger
        }
        ledger.sent.insert(*stage);
    }
    if (const auto notice = object.find("endedNoticeAt"); notice != object.end() && !notice->is_null()) {
        if (!notice->is_number()) {
            return std::nullopt;
        }
        const QDateTime date = platform::Clock::fromReferenceSeconds(notice->get<double>());
        if (!date.isValid()) {
            return std::nullopt; // a damaged number, not a date
        }
        ledger.endedNoticeAt = date;
    }
    return ledger;
}

// --- Notifier

ClaudeSignInNotifier::Calendar ClaudeSignInNotifier::Calendar::current() {
    return Calendar{QTimeZone::systemTimeZone(), QLocale()};
}

platform::Notifications::Category ClaudeSignInNotifier::category() {
    return platform::Notifications::Category{categoryIdentifier, {{signInActionIdentifier, signInActionTitle}}};
}

ClaudeSignInNotifier::ClaudeSignInNotifier(platform::Preferences &defaults, PaceNotifier &pace,
                                           platform::Notifications &centre, platform::Clock &clock,
                                           platform::SystemLog &systemLog, std::function<void()> signIn,
                                           Calendar calendar, QObject *parent)
    : QObject(parent)
    , defaults_(defaults)
    , pace_(&pace)
    , centre_(centre)
    , clock_(clock)
    , systemLog_(systemLog)
    , calendar_(std::move(calendar)) {
    if (signIn) {
        connect(this, &ClaudeSignInNotifier::signInRequested, this, std::move(signIn));
    }
    QPointer<ClaudeSignInNotifier> self(this);
    pace.addResponseHandler(
        [self](const PaceNotifier::Response &response) { return self && self->handleResponse(response); });
}

ClaudeSignInNotifier::~ClaudeSignInNotifier() = default;

bool ClaudeSignInNotifier::alertsEnabled(const platform::Preferences &defaults) {
    return PreferenceKeys::claudeSignInAlertsEnabled.boolean(defaults);
}

QString ClaudeSignInNotifier::stageName(Stage stage) {
    switch (stage) {
    case Stage::dayBefore:
        return QStringLiteral("dayBefore");
    case Stage::twoHours:
        return QStringLiteral("twoHours");
    case Stage::ended:
        return QStringLiteral("ended");
    case Stage::nextMorning:
        return QStringLiteral("nextMorning");
    }
    return {};
}

std::optional<ClaudeSignInNotifier::Stage> ClaudeSignInNotifier::stageFromName(const QString &name) {
    for (const Stage stage : allStages) {
        if (stageName(stage) == name) {
            return stage;
        }
    }
    return std::nullopt;
}

ClaudeSignInNotifier::Ledger ClaudeSignInNotifier::loadLedger(const ClaudeSignInState &state) const {
    const double key = state.date() ? secondsSince1970(*state.date()) : 0;
    if (const std::optional<QByteArray> bytes = defaults_.dataValue(ledgerKey)) {
        if (std::optional<Ledger> stored = Ledger::decoded(*bytes);
            stored && std::fabs(stored->episode - key) < sameEpisodeSeconds) {
            return *stored;
        }
    }
    Ledger fresh;
    fresh.episode = key;
    return fresh;
}

void ClaudeSignInNotifier::saveLedger(const Ledger &ledger) {
    if (const std::optional<QByteArray> bytes = ledger.encoded()) {
        defaults_.setValue(ledgerKey, *bytes);
    }
}

std::optional<ClaudeSignInNotifier::Stage> ClaudeSignInNotifier::decideStage(const ClaudeSignInState &state,
                                                                             const Ledger &ledger, const QDateTime &now,
                                                                             bool present, const Calendar &calendar) {
    switch (state.kind()) {
    case ClaudeSignInState::Kind::ok:
    case ClaudeSignInState::Kind::unknown:
        return std::nullopt;
    case ClaudeSignInState::Kind::endingSoon: {
        // endingSoon always has its date; without one it could only be near.
        const bool withinTwoHours = !state.date() || secondsBetween(now, *state.date()) <= twoHoursSeconds;
        const Stage candidate = withinTwoHours ? Stage::twoHours : Stage::dayBefore;
        // A stage already covered, or a later one, means nothing is due.
        if (!ledger.sent.empty() && *ledger.sent.rbegin() >= candidate) {
            return std::nullopt;
        }
        return candidate;
    }
    case ClaudeSignInState::Kind::ended: {
        if (ledger.sent.count(Stage::ended) == 0) {
            return Stage::ended;
        }
        if (!present || !ledger.endedNoticeAt || ledger.sent.count(Stage::nextMorning) != 0) {
            return std::nullopt;
        }
        const QDateTime today = local(now, calendar);
        const QDate noticeDay = local(*ledger.endedNoticeAt, calendar).date();
        if (today.date() > noticeDay && today.time().hour() >= morningHour) {
            return Stage::nextMorning;
        }
        return std::nullopt;
    }
    }
    return std::nullopt;
}

QString ClaudeSignInNotifier::hoursText(double seconds) {
    const qint64 minutes = roundedMinutes(seconds);
    if (minutes <= 1) {
        return QStringLiteral("1 minute");
    }
    if (minutes <= 44) {
        return QStringLiteral("%1 minutes").arg(minutes);
    }
    if (minutes <= 89) {
        return QStringLiteral("1 hour");
    }
    return QStringLiteral("%1 hours").arg(static_cast<qint64>(std::round(static_cast<double>(minutes) / 60.0)));
}

ClaudeSignInNotifier::Content ClaudeSignInNotifier::content(Stage stage, const std::optional<QDateTime> &date,
                                                            const QDateTime &now, const Calendar &calendar) {
    const QString signInAgain = QStringLiteral("Sign in again to keep your usage limits in Tarnwick.");
    switch (stage) {
    case Stage::dayBefore: {
        const bool today = date && local(*date, calendar).date() == local(now, calendar).date();
        QString body = QStringLiteral("Your usage limits in Tarnwick will pause");
        if (date) {
            body += QStringLiteral(" at ") + shortTime(*date, calendar);
        }
        body += QStringLiteral(" unless you sign in again.");
        return {QStringLiteral("Claude Code sign-in ends ") +
                    (today ? QStringLiteral("today") : QStringLiteral("tomorrow")),
                body};
    }
    case Stage::twoHours: {
        const double seconds = date ? secondsBetween(now, *date) : twoHoursSeconds;
        return {QStringLiteral("Claude Code sign-in ends in ") + hoursText(seconds), signInAgain};
    }
    case Stage::ended:
        return {QStringLiteral("Claude Code signed out"), signInAgain};
    case Stage::nextMorning:
        return {QStringLiteral("Claude Code is still signed out"),
                QStringLiteral("Your usage limits are paused until you sign in again.")};
    }
    return {};
}

void ClaudeSignInNotifier::evaluate(const ClaudeSignInState &state, bool present, const QDateTime &now) {
    if (state.kind() == ClaudeSignInState::Kind::ok && !(state == lastState_)) {
        // A renewed login starts a fresh episode and takes its stale alert away, alerts on or off.
        defaults_.remove(ledgerKey);
        QCoro::Task<bool> withdrawing = centre_.withdraw(requestIdentifier);
        Q_UNUSED(withdrawing); // runs on by itself
    }
    if (!alertsEnabled(defaults_) || state.kind() == ClaudeSignInState::Kind::unknown) {
        lastState_ = state;
        return;
    }
    const Ledger ledger = loadLedger(state);
    const std::optional<Stage> stage = decideStage(state, ledger, now, present, calendar_);
    const bool pausedAfterFailure = lastFailure_ && secondsBetween(*lastFailure_, now) < retryAfterFailureSeconds;
    if (stage && !inFlight_ && !pausedAfterFailure) {
        const Content alert = content(*stage, state.date(), now, calendar_);
        inFlight_ = true;
        QCoro::Task<void> posting = post(alert.title, alert.body, *stage, ledger, now);
        Q_UNUSED(posting);
    }
    lastState_ = state;
}

QCoro::Task<void> ClaudeSignInNotifier::post(QString title, QString body, Stage stage, Ledger ledger, QDateTime now) {
    QPointer<ClaudeSignInNotifier> self(this);
    try {
        // The permission helpers are the pace notifier's: one query and one request for the whole app.
        QPointer<PaceNotifier> pace = pace_;
        PaceNotifier::Permission answer = PaceNotifier::Permission::unavailable;
        if (pace) {
            answer = co_await pace->permission();
        }
        if (!self) {
            co_return;
        }
        if (answer == PaceNotifier::Permission::notAsked) {
            bool granted = false;
            if (pace) {
                granted = co_await pace->requestAuthorization();
            }
            if (!self) {
                co_return;
            }
            if (granted) {
                answer = PaceNotifier::Permission::allowed;
            } else {
                fail(PaceNotifier::notGrantedReason);
            }
        } else if (answer == PaceNotifier::Permission::denied) {
            fail(PaceNotifier::deniedReason);
        }
        if (answer == PaceNotifier::Permission::allowed) {
            platform::Notifications::Request request;
            request.identifier = requestIdentifier;
            request.title = title;
            request.body = body;
            request.categoryIdentifier = categoryIdentifier;
            const platform::Notifications::PostResult result = co_await centre_.post(request);
            if (!self) {
                co_return;
            }
            if (result.ok()) {
                for (const Stage covered : allStages) {
                    if (covered <= stage) {
                        ledger.sent.insert(covered);
                    }
                }
                if (stage == Stage::ended) {
                    ledger.endedNoticeAt = now;
                }
                saveLedger(ledger);
                lastFailure_.reset();
                logOutcome(false, QStringLiteral("Claude sign-in notification posted: ") + title);
            } else if (result.status == platform::Notifications::Status::Failed) {
                fail(result.errorText);
            }
            // Unavailable: the server went away in between, which leaves no trace.
        }
    } catch (const std::exception &error) {
        if (self) {
            fail(QString::fromUtf8(error.what()));
        }
    }
    if (self) {
        self->inFlight_ = false;
    }
}

void ClaudeSignInNotifier::fail(const QString &reason) {
    lastFailure_ = clock_.now();
    logOutcome(true, QStringLiteral("Claude sign-in notification not shown: ") + reason);
}

void ClaudeSignInNotifier::logOutcome(bool failure, const QString &line) {
    systemLog_.write(failure ? Level::error : Level::standard, line);
    DebugLog::shared().log(line);
}

bool ClaudeSignInNotifier::handleResponse(const PaceNotifier::Response &response) {
    if (response.identifier != requestIdentifier && response.categoryIdentifier != categoryIdentifier) {
        return false;
    }
    if (response.actionIdentifier == platform::Notifications::defaultActionIdentifier ||
        response.actionIdentifier == signInActionIdentifier) {
        // After the response has been answered, in a later turn of the event loop.
        QTimer::singleShot(0, this, [this] { emit signInRequested(); });
    }
    return true;
}

} // namespace tarnwick

#include "moc_ClaudeSignInNotifier.cpp"
