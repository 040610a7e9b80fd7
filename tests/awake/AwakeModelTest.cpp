/*
 * Drives the awake model through its setters and intents and watches what it stores and announces.
 * A setter signals a change only when the new value differs from the stored one, an intent either
 * changes the model itself or goes to an installed callback, and answers such as the lid check are
 * worked out from the stored state. Tests build their own models, so nothing carries over between
 * them. Signal spies count from the moment they are made, so they are attached before the calls
 * they measure.
 */
#include "awake/AwakeModel.h"
#include "awake/AwakeView.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSignalSpy>
#include <QStringList>

using tarnwick::AwakeModel;
using tarnwick::AwakePower;
using tarnwick::AwakeView;

TEST(AwakeView, PagesInOrderAndHashedByPosition) {
    QStringList names;
    for (const AwakeView::Page page : AwakeView::allPages) {
        names << AwakeView::pageName(page);
        // With the same seed a page must hash like its plain position; a different hash for the
        // enum would fail here even if lookups still worked.
        EXPECT_EQ(qHash(page, 3u), qHash(static_cast<int>(page), 3u));
    }
    EXPECT_EQ(names, QStringList({"overview", "sessions", "agents", "timer", "apps", "lid", "limits", "log"}));
    QHash<AwakeView::Page, int> keyed;
    for (const AwakeView::Page page : AwakeView::allPages) {
        keyed.insert(page, static_cast<int>(page));
    }
    // QHash replaces the value of an equal key, so a size of 8 shows that no two pages compare
    // equal.
    EXPECT_EQ(keyed.size(), 8);
}

// This default reading is also what a new model holds, so until the first setPower call a model
// reports power, a battery of 100 and an open lid.
TEST(AwakePower, NoPowerInformationReadsAsOnPowerAtAHundred) {
    const AwakePower power;
    EXPECT_TRUE(power.onPower);
    EXPECT_EQ(power.battery, 100);
    EXPECT_FALSE(power.lidClosed);
}

TEST(AwakeModel, AnnouncesPowerOnlyWhenItChangesAndKeepsLidAvailabilityFixed) {
    AwakeModel model;
    EXPECT_TRUE(model.lidAvailable());
    EXPECT_EQ(model.power(), AwakePower());
    QSignalSpy changed(&model, &AwakeModel::powerChanged);

    // Equal to the reading the model starts with, so the setter has to stay silent.
    model.setPower(AwakePower{});
    EXPECT_EQ(changed.count(), 0);
    model.setPower(AwakePower{false, 20, true});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(model.onPower());
    EXPECT_EQ(model.battery(), 20);
    EXPECT_TRUE(model.lidClosed());
    // Reads by name through Qt's property system, as a QML binding does, so renaming the property
    // breaks this even if the getter stays.
    EXPECT_EQ(model.property("battery").toInt(), 20);
    model.setPower(AwakePower{false, 20, true});
    EXPECT_EQ(changed.count(), 1);

    const AwakeModel noLid(false);
    EXPECT_FALSE(noLid.lidAvailable());
}

namespace {

using tarnwick::AwakeHold;
using tarnwick::AwakeIntent;
using tarnwick::AwakeSession;
using tarnwick::AwakeSettings;
using State = AwakeSession::State;

// The Z makes this a UTC moment, so results do not depend on the zone of the machine.
const QDateTime noon = QDateTime::fromString(QStringLiteral("2025-06-01T12:00:00.000Z"), Qt::ISODateWithMs);

// Fields a caller does not choose get the same values in every call, so sessions differ just by
// id, state and the skipped flag.
AwakeSession session(const QString &id, State state, bool ignored = false) {
    AwakeSession s;
    s.id = id;
    s.state = state;
    s.doing = QStringLiteral("Thinking");
    s.since = noon;
    s.ignored = ignored;
    return s;
}

QStringList ids(const QList<AwakeSession> &sessions) {
    QStringList result;
    for (const AwakeSession &s : sessions)
        result << s.id;
    return result;
}

} // namespace

TEST(AwakeModel, StartsEmptyAndAnnouncesEachPropertyOnlyWhenItChanges) {
    AwakeModel model;
    EXPECT_TRUE(model.sessions().isEmpty());
    EXPECT_TRUE(model.hold().isNone());
    EXPECT_TRUE(model.log().isEmpty());
    EXPECT_TRUE(model.others().isEmpty());
    EXPECT_FALSE(model.lidHeldElsewhere());
    EXPECT_TRUE(model.detectsWaiting());
    EXPECT_FALSE(model.perform());

    // Made after the checks of the starting values; the counts below therefore cover just the
    // setter calls that follow.
    QSignalSpy sessions(&model, &AwakeModel::sessionsChanged);
    QSignalSpy hold(&model, &AwakeModel::holdChanged);
    QSignalSpy settings(&model, &AwakeModel::settingsChanged);
    QSignalSpy now(&model, &AwakeModel::nowChanged);
    QSignalSpy others(&model, &AwakeModel::othersChanged);
    QSignalSpy log(&model, &AwakeModel::logChanged);
    QSignalSpy lid(&model, &AwakeModel::lidHeldElsewhereChanged);

    const QList<AwakeSession> list{session("a", State::working)};
    model.setSessions(list);
    model.setSessions(list);
    model.setHold(AwakeHold::quiet(noon, noon.addSecs(600)));
    model.setHold(AwakeHold::quiet(noon, noon.addSecs(600)));
    // Holds are compared to the millisecond: 600 s equals 600'000 ms, so this end is 1 ms later
    // and counts as the second change.
    model.setHold(AwakeHold::quiet(noon, noon.addMSecs(600'001)));
    AwakeSettings changed;
    changed.quietMinutes = 20;
    model.setSettings(changed);
    model.setSettings(changed);
    model.setNow(noon);
    // QDateTime compares moments and not offsets: 12:00Z and 13:00+01:00 are equal, so no signal
    // is due. The next call moves on by 1 ms and brings the count to 2.
    model.setNow(noon.toOffsetFromUtc(3600)); // the same moment
    model.setNow(noon.addMSecs(1));
    model.setOthers({tarnwick::AwakeOther{"pid-4", "caffeinate", "Holds sleep off", noon}});
    model.setLog({tarnwick::AwakeLogEntry{QUuid::createUuid(), noon, tarnwick::AwakeLogEntry::Kind::stayed, "t", "d"}});
    // False is the starting value, so just the call after this one announces a change.
    model.setLidHeldElsewhere(false);
    model.setLidHeldElsewhere(true);

    EXPECT_EQ(sessions.count(), 1);
    EXPECT_EQ(hold.count(), 2);
    EXPECT_EQ(settings.count(), 1);
    EXPECT_EQ(now.count(), 2);
    EXPECT_EQ(others.count(), 1);
    EXPECT_EQ(log.count(), 1);
    EXPECT_EQ(lid.count(), 1);
    EXPECT_EQ(model.settings().quietMinutes, 20);
    EXPECT_EQ(model.property("settings").value<AwakeSettings>(), changed);
    EXPECT_EQ(model.property("hold").value<AwakeHold>(), AwakeHold::quiet(noon, noon.addMSecs(600'001)));

    // The second constructor argument decides whether waiting is detected; left out, it is true,
    // as checked at the start.
    const AwakeModel fixed(false, false);
    EXPECT_FALSE(fixed.detectsWaiting());
}

TEST(AwakeModel, SendWithoutAnEngineAppliesTheIntentItself) {
    AwakeModel model;
    // Two sessions share an id on purpose, to show which one a skip reaches.
    model.setSessions(
        {session("same", State::working), session("same", State::finished), session("other", State::working)});
    QSignalSpy sessions(&model, &AwakeModel::sessionsChanged);

    // Without an end the intent becomes an open-ended timer; with one, the end is carried into the
    // hold unchanged.
    model.send(AwakeIntent::keepAwake(std::nullopt));
    EXPECT_EQ(model.hold(), AwakeHold::timer(std::nullopt));
    model.send(AwakeIntent::keepAwake(noon));
    EXPECT_EQ(model.hold(), AwakeHold::timer(noon));
    model.send(AwakeIntent::letSleep());
    EXPECT_EQ(model.hold(), AwakeHold::none());

    model.send(AwakeIntent::skip("same", true));
    EXPECT_TRUE(model.sessions().at(0).ignored);
    EXPECT_FALSE(model.sessions().at(1).ignored) << "only the first session with the id";
    EXPECT_FALSE(model.sessions().at(2).ignored);
    EXPECT_EQ(sessions.count(), 1);
    // An unknown id leaves the list as it is, so the count stays at 1.
    model.send(AwakeIntent::skip("nobody", true));
    EXPECT_EQ(sessions.count(), 1);
    model.send(AwakeIntent::skip("same", false));
    EXPECT_FALSE(model.sessions().at(0).ignored);
    EXPECT_EQ(sessions.count(), 2);
}

TEST(AwakeModel, SendWithAnEngineOnlyHandsTheIntentOver) {
    AwakeModel model;
    model.setSessions({session("a", State::working)});
    model.setHold(AwakeHold::agents());
    QList<AwakeIntent> sent;
    // The callback writes to the list by reference, so nothing may be sent once that list is gone.
    model.setPerform([&](const AwakeIntent &intent) { sent.append(intent); });
    QSignalSpy hold(&model, &AwakeModel::holdChanged);
    QSignalSpy sessions(&model, &AwakeModel::sessionsChanged);

    model.send(AwakeIntent::keepAwake(std::nullopt));
    model.send(AwakeIntent::letSleep());
    model.send(AwakeIntent::skip("a", true));
    EXPECT_EQ(sent, (QList<AwakeIntent>{AwakeIntent::keepAwake(std::nullopt), AwakeIntent::letSleep(),
                                        AwakeIntent::skip("a", true)}));
    // With a callback installed the model must not apply the intent as well; hold and sessions
    // change when someone calls the setters.
    EXPECT_EQ(model.hold(), AwakeHold::agents());
    EXPECT_FALSE(model.sessions().at(0).ignored);
    EXPECT_EQ(hold.count(), 0);
    EXPECT_EQ(sessions.count(), 0);
}

TEST(AwakeModel, WorkingAndWaitingSessionsLeaveOutSkippedOnesAndKeepTheOrder) {
    AwakeModel model;
    model.setSessions({session("w1", State::working), session("skipped", State::working, true),
                       session("f", State::finished), session("q1", State::waiting), session("e", State::ended),
                       session("q-skipped", State::waiting, true), session("w2", State::working),
                       session("q2", State::waiting)});
    // The skipped flag wins over the state, and finished or ended sessions belong to neither list.
    EXPECT_EQ(ids(model.workingSessions()), QStringList({"w1", "w2"}));
    EXPECT_EQ(ids(model.waitingSessions()), QStringList({"q1", "q2"}));
}

TEST(AwakeModel, CanCloseLidChecksItsConditionsInOrder) {
    struct Case {
        const char *name;
        AwakeHold hold;
        bool lidClosed;
        AwakeSettings::Helper helper;
        bool onPower;
        bool lidOnPowerOnly;
        bool expected;
    };
    using Helper = AwakeSettings::Helper;
    // Each refused row breaks one condition and lets the others pass, so a wrong result points at
    // that condition. The two battery rows differ in the power-only setting, which decides whether
    // running on battery matters.
    const Case cases[] = {
        {"no hold, everything else allowed", AwakeHold::none(), true, Helper::allowed, true, false, false},
        {"lid setting off", AwakeHold::agents(), false, Helper::allowed, true, false, false},
        {"helper not set up", AwakeHold::agents(), true, Helper::notSetUp, true, false, false},
        {"on power", AwakeHold::agents(), true, Helper::allowed, true, true, true},
        {"battery, power only", AwakeHold::timer(std::nullopt), true, Helper::allowed, false, true, false},
        {"battery allowed", AwakeHold::apps({"Codex"}), true, Helper::allowed, false, false, true},
    };
    for (const Case &c : cases) {
        // A new model for each row, built with the lid available, keeps one row's settings from
        // reaching the next.
        AwakeModel model;
        model.setHold(c.hold);
        AwakeSettings settings;
        settings.lidClosed = c.lidClosed;
        settings.helper = c.helper;
        settings.lidOnPowerOnly = c.lidOnPowerOnly;
        model.setSettings(settings);
        model.setPower(AwakePower{c.onPower, 50, false});
        EXPECT_EQ(model.canCloseLid(), c.expected) << c.name;
    }
}
