/*
 * Turns the model's agent sessions and other sleep-holding programs into rows of plain values that
 * a QML page can show. Small helpers each work out one part of a row, and sessionRows() and
 * otherRows() gather the parts into maps. The rows are built afresh from model_ at each read, and
 * the one signal changed() tells the page to read again. Clicks go the other way: toggleSkip()
 * sends an intent to the model and changes nothing here, so a row looks different only after the
 * model publishes.
 */
#include "awake/AwakeSessionsPageModel.h"

#include "awake/AwakeModel.h"
#include "awake/AwakeText.h"
#include "disk/DiskStyle.h"

#include <algorithm>

namespace tarnwick {

namespace {

using State = AwakeSession::State;

// Gives a state's place in the page's order, lowest first. sorted() compares nothing else, so
// renumbering these moves rows on the page.
int stateRank(State state) {
    switch (state) {
    case State::working:
        return 0;
    case State::waiting:
        return 1;
    case State::finished:
        return 2;
    case State::ended:
        return 3;
    }
    // Reached only by a value outside the enumeration, which then ranks with the ended sessions.
    return 3;
}

const QString separator = QStringLiteral(" · ");

} // namespace

AwakeSessionsPageModel::AwakeSessionsPageModel(QObject *parent)
    : QObject(parent) {}

// Sorts a copy, so the caller's list keeps its order. Finished A, working B, waiting C, working D
// comes out as B, D, C, A.
QList<AwakeSession> AwakeSessionsPageModel::sorted(const QList<AwakeSession> &sessions) {
    QList<AwakeSession> list = sessions;
    std::stable_sort(list.begin(), list.end(), [](const AwakeSession &a, const AwakeSession &b) {
        return stateRank(a.state) < stateRank(b.state);
    });
    return list;
}

AwakeSessionsPageModel::Chip AwakeSessionsPageModel::chip(const AwakeSession &session) {
    // Has to come before the switch, or a skipped session that is still working would show
    // "Working".
    if (session.ignored)
        return {QStringLiteral("Not waited for"), DiskStyle::Plain, false};
    switch (session.state) {
    case State::working:
        return {QStringLiteral("Working"), DiskStyle::Busy, false};
    case State::waiting:
        return {QStringLiteral("Waiting on you"), DiskStyle::Warn, false};
    case State::finished:
        return {QStringLiteral("Finished"), DiskStyle::Good, true};
    // Falls out to the last return, which also gives values outside the enumeration a chip.
    case State::ended:
        break;
    }
    return {QStringLiteral("Closed"), DiskStyle::Plain, false};
}

QString AwakeSessionsPageModel::caption(const AwakeSession &session, const QDateTime &now) {
    const QString tool =
        session.tool == AwakeSession::Tool::claude ? QStringLiteral("Claude Code") : QStringLiteral("Codex");
    // The lastToken test guards the dereference: a working session without a token yet falls back
    // to `since`. A waiting session shows `since` even when it has a token time.
    const QString when = session.state == State::working && session.lastToken
                             ? QStringLiteral("last token ") + AwakeText::ago(*session.lastToken, now)
                             : AwakeText::ago(session.since, now);
    return tool + separator + session.doing + separator + when;
}

double AwakeSessionsPageModel::rowOpacity(const AwakeSession &session) {
    return session.ignored || session.state == State::finished || session.state == State::ended ? 0.6 : 1.0;
}

// The skip mark plays no part: a skipped session that is still working keeps its link, because
// that link is how the skip is undone.
bool AwakeSessionsPageModel::hasLink(const AwakeSession &session) {
    return session.state == State::working || session.state == State::waiting;
}

// Names what a click will do, not how things stand, so it has to agree with linkHelp() and with
// the negation in toggleSkip().
QString AwakeSessionsPageModel::linkTitle(const AwakeSession &session) {
    return session.ignored ? QStringLiteral("Wait") : QStringLiteral("Don\u2019t wait");
}

QString AwakeSessionsPageModel::linkHelp(const AwakeSession &session) {
    return session.ignored ? QStringLiteral("Keep the computer awake for this session again")
                           : QStringLiteral("Let the computer sleep without waiting for this session");
}

QString AwakeSessionsPageModel::otherLine(const AwakeOther &other) const {
    const QString clock = calendar_ ? AwakeText::clockTime(other.since, *calendar_) : AwakeText::clockTime(other.since);
    return other.reason + QStringLiteral(" · since ") + clock;
}

QObject *AwakeSessionsPageModel::modelObject() const {
    return model_.data();
}

void AwakeSessionsPageModel::setModelObject(QObject *model) {
    // An object of another type casts to null and is handled like a cleared model.
    auto *awake = qobject_cast<AwakeModel *>(model);
    if (awake == model_)
        return;
    // The old connections have to go before the handles are cleared, or the former model would
    // keep triggering changed() here.
    for (const auto &connection : std::as_const(connections_))
        disconnect(connection);
    connections_.clear();
    model_ = awake;
    if (awake != nullptr) {
        connections_ << connect(awake, &AwakeModel::sessionsChanged, this, &AwakeSessionsPageModel::changed)
                     << connect(awake, &AwakeModel::othersChanged, this, &AwakeSessionsPageModel::changed)
                     << connect(awake, &AwakeModel::nowChanged, this, &AwakeSessionsPageModel::changed);
    }
    emit changed();
}

// Only otherLine() reads the calendar, but changed() is shared, so the session rows are read again
// too.
void AwakeSessionsPageModel::setCalendar(std::shared_ptr<const icu::Calendar> calendar) {
    calendar_ = std::move(calendar);
    emit changed();
}

QVariantList AwakeSessionsPageModel::sessionRows() const {
    QVariantList rows;
    if (model_ == nullptr)
        return rows;
    // sorted() returns its list by value and the loop keeps that list alive, so `session` stays
    // valid for the whole pass.
    for (const AwakeSession &session : sorted(model_->sessions())) {
        const Chip state = chip(session);
        rows.append(QVariantMap{
            {QStringLiteral("id"), session.id},
            {QStringLiteral("project"), session.project},
            {QStringLiteral("caption"), caption(session, model_->now())},
            {QStringLiteral("chipText"), state.text},
            {QStringLiteral("chipTone"), state.tone},
            {QStringLiteral("chipTick"), state.tick},
            {QStringLiteral("opacity"), rowOpacity(session)},
            {QStringLiteral("hasLink"), hasLink(session)},
            {QStringLiteral("linkTitle"), linkTitle(session)},
            {QStringLiteral("linkHelp"), linkHelp(session)},
            {QStringLiteral("ignored"), session.ignored},
        });
    }
    return rows;
}

int AwakeSessionsPageModel::sessionCount() const {
    return model_ != nullptr ? int(model_->sessions().size()) : 0;
}

QVariantList AwakeSessionsPageModel::otherRows() const {
    QVariantList rows;
    if (model_ == nullptr)
        return rows;
    // Counts all rows, not those of one id: ids a, a, b give the keys a#0, a#1, b#2. A key
    // therefore changes when an earlier row goes away.
    int position = 0;
    for (const AwakeOther &other : model_->others()) {
        // Two processes of one program share an id; the position keeps their rows apart.
        rows.append(QVariantMap{
            {QStringLiteral("key"), other.id + QLatin1Char('#') + QString::number(position++)},
            {QStringLiteral("name"), other.name},
            {QStringLiteral("line"), otherLine(other)},
            {QStringLiteral("chipText"), QStringLiteral("Not Tarnwick")},
        });
    }
    return rows;
}

int AwakeSessionsPageModel::otherCount() const {
    return model_ != nullptr ? int(model_->others().size()) : 0;
}

QVariantMap AwakeSessionsPageModel::texts() {
    return {
        {QStringLiteral("title"), QStringLiteral("Sessions")},
        {QStringLiteral("about"), QStringLiteral("What each agent is doing right now.")},
        {QStringLiteral("emptyTitle"), QStringLiteral("Nobody is working")},
        {QStringLiteral("emptyText"),
         QStringLiteral("A session shows up here when Claude Code or Codex starts a turn.")},
        {QStringLiteral("othersTitle"), QStringLiteral("Also keeping it awake")},
        {QStringLiteral("othersNote"),
         QStringLiteral("Tarnwick leaves these alone. Your computer sleeps once they let go too.")},
        {QStringLiteral("emptyArt"), QStringLiteral("chair")},
    };
}

// Works from the mark the row showed, not the model's present one. Two quick clicks on a row shown
// as not skipped both send skip(id, true), so the second does not undo the first.
void AwakeSessionsPageModel::toggleSkip(const QString &sessionID, bool ignoredShown) {
    if (model_ != nullptr)
        model_->send(AwakeIntent::skip(sessionID, !ignoredShown));
}

} // namespace tarnwick

#include "moc_AwakeSessionsPageModel.cpp"
