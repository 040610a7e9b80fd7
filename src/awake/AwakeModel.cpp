/*
 * Holds the shared keep-awake state and tells listeners when a part of it changes. Every setter
 * goes through assign(), which compares, stores and then emits that part's signal. Requests from
 * views arrive through send(), which passes them to the handler or, when none is set, applies them
 * to the model directly. The session lists and canCloseLid() are worked out from the stored state
 * at each call.
 */
#include "awake/AwakeModel.h"

namespace tarnwick {

namespace {

// Sets `field` and announces it only when the value differs.
template <typename T, typename Signal> void assign(AwakeModel *model, T &field, const T &value, Signal signal) {
    // Stopping on an equal value also ends the loop that would arise if a listener wrote the same
    // value back. The field is stored before the signal, so listeners already read the new value.
    if (field == value)
        return;
    field = value;
    emit(model->*signal)();
}

QList<AwakeSession> inState(const QList<AwakeSession> &sessions, AwakeSession::State state) {
    QList<AwakeSession> result;
    for (const AwakeSession &session : sessions) {
        // Skipped sessions are left out here, for both the working and the waiting list.
        if (session.state == state && !session.ignored)
            result.append(session);
    }
    return result;
}

} // namespace

AwakeModel::AwakeModel(bool lidAvailable, bool detectsWaiting, QObject *parent)
    : QObject(parent)
    , lidAvailable_(lidAvailable)
    , detectsWaiting_(detectsWaiting) {}

void AwakeModel::setSessions(const QList<AwakeSession> &sessions) {
    assign(this, sessions_, sessions, &AwakeModel::sessionsChanged);
}

void AwakeModel::setHold(const AwakeHold &hold) {
    assign(this, hold_, hold, &AwakeModel::holdChanged);
}

void AwakeModel::setSettings(const AwakeSettings &settings) {
    assign(this, settings_, settings, &AwakeModel::settingsChanged);
}

void AwakeModel::setPower(const AwakePower &power) {
    assign(this, power_, power, &AwakeModel::powerChanged);
}

void AwakeModel::setLog(const QList<AwakeLogEntry> &log) {
    assign(this, log_, log, &AwakeModel::logChanged);
}

void AwakeModel::setOthers(const QList<AwakeOther> &others) {
    assign(this, others_, others, &AwakeModel::othersChanged);
}

void AwakeModel::setLidHeldElsewhere(bool held) {
    assign(this, lidHeldElsewhere_, held, &AwakeModel::lidHeldElsewhereChanged);
}

void AwakeModel::setNow(const QDateTime &now) {
    assign(this, now_, now, &AwakeModel::nowChanged);
}

void AwakeModel::send(const AwakeIntent &intent) {
    // With a handler set, nothing in the model changes here. The handler has to publish the
    // outcome through the setters.
    if (perform_) {
        perform_(intent);
        return;
    }
    if (const auto *keep = std::get_if<AwakeIntent::KeepAwake>(&intent.value)) {
        setHold(AwakeHold::timer(keep->until));
    } else if (std::holds_alternative<AwakeIntent::LetSleep>(intent.value)) {
        setHold(AwakeHold::none());
    } else if (const auto *skip = std::get_if<AwakeIntent::Skip>(&intent.value)) {
        for (qsizetype i = 0; i < sessions_.size(); ++i) {
            if (sessions_.at(i).id == skip->sessionID) {
                // The session is edited in place, past assign(), so the comparison and the signal
                // are repeated here to keep the rule that only real changes are announced.
                if (sessions_.at(i).ignored != skip->skip) {
                    sessions_[i].ignored = skip->skip;
                    emit sessionsChanged();
                }
                return;
            }
        }
    }
}

QList<AwakeSession> AwakeModel::workingSessions() const {
    return inState(sessions_, AwakeSession::State::working);
}

QList<AwakeSession> AwakeModel::waitingSessions() const {
    return inState(sessions_, AwakeSession::State::waiting);
}

bool AwakeModel::canCloseLid() const {
    if (hold_.isNone())
        return false;
    if (!settings_.lidClosed)
        return false;
    if (settings_.helper != AwakeSettings::Helper::allowed)
        return false;
    // On mains power the answer is yes whatever `lidOnPowerOnly` says. On battery it is yes only
    // when that setting is off.
    return power_.onPower || !settings_.lidOnPowerOnly;
}

} // namespace tarnwick

#include "moc_AwakeModel.cpp"
