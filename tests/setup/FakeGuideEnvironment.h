/*
 * Lets a test script what a setup guide reads from the application and see what the guide asked of
 * it. `make` builds an environment whose functions call back into one fake: they append a line to
 * `calls`, then answer from the fake's public fields or write to them. A test sets the fields,
 * builds a guide over `make`, drives it and compares `calls`. The functions hold a pointer to the
 * fake, so it must stay where it is and outlive each guide made from it. The two gated coroutines
 * can be held halfway, to look at a guide whose action is still running.
 */
#pragma once

#include "agents/ClaudeCodeGuideStep.h"
#include "awake/AwakeGuideStep.h"
#include "costs/aws/AWSGuideStep.h"
#include "dictation/DictationGuideStep.h"
#include "quota/AlertsGuideStep.h"
#include "saver-app/ScreensaverGuideStep.h"
#include "setup/SetupGuide.h"
#include "sounds/SoundsGuideStep.h"

#include <QCoroSignal>
#include <QObject>
#include <QStringList>

#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tarnwick::test {

// Holds an asynchronous fake until the test opens it.
class Gate : public QObject {
    Q_OBJECT
public:
    // Looked at only as a call comes in. A call that is already waiting goes on by the signal, so
    // setting this to false by hand would not release it.
    bool closed = false;
    void open() {
        // Cleared before the signal: a waiting coroutine may be resumed from within the emit and
        // reach another gated call, which would wait again if the flag were still set.
        closed = false;
        emit opened();
    }
signals:
    void opened();
};

// A guide environment whose every function records its call (by the field's name, with its argument
// where it has one) and answers what the test set. The asynchronous ones finish at once unless `gate`
// is closed; then connectTool and addClaudeCodeMod wait for it. Its steps are the app's, in the app's order,
// the dictation step over the readings `make` is given (by default none: a build without dictation).
struct FakeGuideEnvironment {
    using Tool = SetupGuide::Tool;
    using BandState = ClaudeCodeGuideState::Band;
    using Permission = PaceNotifier::Permission;

    // Not owned. This pointer and `home` are copied when `make` runs, so both must be set before
    // it; a later change does not reach an environment that is already made.
    platform::Preferences *defaults = nullptr;
    QString home;
    // One list for all steps, in the order of the calls, so a test can compare sequences that run
    // across several functions.
    QStringList calls;

    // The answer to detectTools. Left empty it means a detection that found nothing, which the
    // guide tells apart from no detection yet.
    SetupGuide::ToolMap detected;
    std::map<Tool, QString> connectFailures; // tools whose connection fails, with the error's text
    Gate gate;

    // The answers from here on are read when the guide asks, not when `make` runs, so a test may
    // change them under a living guide; what the guide took in at its construction stays as it
    // was.
    bool awakeAvailable = true;
    bool awakeEnabled = false;
    int awakeQuietMinutes = 10;
    QStringList otherAwakeApps;
    bool dictationEnabled = false;
    // Unset means the system's default microphone; setMicrophone then records it as "(default)".
    std::optional<QString> selectedMicrophone;
    std::vector<DictationGuideState::Microphone> microphones;
    std::optional<QString> systemMicrophoneName;
    bool paceAlertsEnabled = true;
    // Answers of notificationPermission in turn; the last one repeats.
    std::deque<Permission> permissions{Permission::allowed};
    bool screensaverAvailable = true;
    bool screensaverInstalled = false;
    ScreensaverStyle screensaverStyle = ScreensaverStyle::matrix;
    // When set, installScreensaver throws this text and `screensaverInstalled` keeps its value.
    std::optional<QString> installFailure;
    bool awsConnected = false;
    // Answers of claudeCodeMod in turn; the last one repeats.
    std::deque<BandState> bandStates{BandState{BandState::Kind::notInstalled, std::nullopt}};
    // When set, reads the band's state instead (unrecorded).
    std::function<QCoro::Task<BandState>()> readBand;
    // When set, addClaudeCodeMod throws this text once it is past the gate.
    std::optional<QString> addFailure;
    // The entry and the volume of each preview, since the line in `calls` holds only the
    // function's name.
    std::vector<std::pair<SoundCueSettings::Entry, double>> previews;

    // Compares whole lines, argument included: after "connectTool codex" was recorded, counting
    // "connectTool" gives 0.
    int count(const QString &call) const { return static_cast<int>(calls.count(call)); }

    // The fake comes in as a parameter because parameters are copied into the coroutine's frame.
    // Captures of a lambda that is itself a coroutine stay in the lambda object and would dangle
    // if that went away while the coroutine is suspended.
    static QCoro::Task<SetupGuide::ToolMap> detect(FakeGuideEnvironment *fake) {
        fake->calls << QStringLiteral("detectTools");
        SetupGuide::ToolMap answer = fake->detected; // co_return of a member would move from it
        co_return answer;
    }
    static QCoro::Task<void> connect(FakeGuideEnvironment *fake, Tool tool) {
        // Recorded before the wait, so a test can see that the call has begun while the gate is
        // still closed.
        fake->calls << QStringLiteral("connectTool ") + SetupGuide::rawValue(tool);
        if (fake->gate.closed) {
            co_await qCoro(&fake->gate, &Gate::opened);
        }
        // Looked up after the wait, so a failure set or cleared while the call was held still
        // counts.
        const auto failure = fake->connectFailures.find(tool);
        if (failure != fake->connectFailures.end()) {
            throw std::runtime_error(failure->second.toStdString());
        }
    }
    static QCoro::Task<Permission> permission(FakeGuideEnvironment *fake) {
        fake->calls << QStringLiteral("notificationPermission");
        // The queue must hold at least one answer, as the front of an empty deque is undefined.
        const Permission answer = fake->permissions.front();
        // With notAsked and allowed queued, the first call answers notAsked and the second and
        // later ones allowed.
        if (fake->permissions.size() > 1) {
            fake->permissions.pop_front();
        }
        co_return answer;
    }
    // Only records. What the user decided is the next entry of `permissions`, which the test
    // queues itself.
    static QCoro::Task<void> request(FakeGuideEnvironment *fake) {
        fake->calls << QStringLiteral("requestNotificationPermission");
        co_return;
    }
    // Nothing ties this to addBand: a test that wants the added band confirmed queues both states,
    // such as notInstalled and then installed. The same rule of at least one entry holds as for
    // `permissions`.
    static QCoro::Task<BandState> band(FakeGuideEnvironment *fake) {
        fake->calls << QStringLiteral("claudeCodeMod");
        const BandState answer = fake->bandStates.front();
        if (fake->bandStates.size() > 1) {
            fake->bandStates.pop_front();
        }
        co_return answer;
    }
    static QCoro::Task<void> addBand(FakeGuideEnvironment *fake) {
        fake->calls << QStringLiteral("addClaudeCodeMod");
        if (fake->gate.closed) {
            co_await qCoro(&fake->gate, &Gate::opened);
        }
        if (fake->addFailure) {
            throw std::runtime_error(fake->addFailure->toStdString());
        }
        co_return;
    }

    AwakeGuideState::Access awakeAccess() {
        AwakeGuideState::Access access;
        access.available = [this] {
            calls << QStringLiteral("awakeAvailable");
            return awakeAvailable;
        };
        access.enabled = [this] {
            calls << QStringLiteral("awakeEnabled");
            return awakeEnabled;
        };
        access.quietMinutes = [this] {
            calls << QStringLiteral("awakeQuietMinutes");
            return awakeQuietMinutes;
        };
        access.set = [this](bool on, int minutes) {
            calls
                << QStringLiteral("setAwake %1 %2").arg(on ? QStringLiteral("on") : QStringLiteral("off")).arg(minutes);
            // Written back to the fields the getters answer from, so a guide made later over the
            // same fake starts from what this one stored.
            awakeEnabled = on;
            awakeQuietMinutes = minutes;
        };
        access.otherApps = [this] {
            calls << QStringLiteral("otherAwakeApps");
            return otherAwakeApps;
        };
        return access;
    }

    SoundsGuideState::Access soundsAccess() {
        SoundsGuideState::Access access;
        access.preferences = defaults;
        access.home = home;
        // Plays nothing; the entry is moved into `previews` together with the volume the guide
        // worked out.
        access.preview = [this](SoundCueSettings::Entry entry, double volume) {
            calls << QStringLiteral("previewSound");
            previews.emplace_back(std::move(entry), volume);
        };
        return access;
    }

    ScreensaverGuideState::Access screensaverAccess() {
        ScreensaverGuideState::Access access;
        access.available = [this] {
            calls << QStringLiteral("screensaverAvailable");
            return screensaverAvailable;
        };
        access.installed = [this] {
            calls << QStringLiteral("screensaverInstalled");
            return screensaverInstalled;
        };
        access.style = [this] {
            calls << QStringLiteral("screensaverStyle");
            return screensaverStyle;
        };
        access.setStyle = [this](ScreensaverStyle style) {
            calls << QStringLiteral("setScreensaverStyle ") + style.rawValue();
            screensaverStyle = style;
        };
        access.install = [this] {
            calls << QStringLiteral("installScreensaver");
            if (installFailure) {
                // Thrown straight out of the call, as installing is not a coroutine here; the flag
                // below is then never reached.
                throw std::runtime_error(installFailure->toStdString());
            }
            screensaverInstalled = true;
        };
        return access;
    }

    DictationGuideState::Access dictationAccess() {
        DictationGuideState::Access access;
        access.enabled = [this] {
            calls << QStringLiteral("dictationEnabled");
            return dictationEnabled;
        };
        access.setEnabled = [this](bool on) {
            calls << (on ? QStringLiteral("setDictationEnabled on") : QStringLiteral("setDictationEnabled off"));
            dictationEnabled = on;
        };
        access.microphones = [this] {
            calls << QStringLiteral("microphones");
            return microphones;
        };
        access.systemMicrophoneName = [this] {
            calls << QStringLiteral("systemMicrophoneName");
            return systemMicrophoneName;
        };
        access.selectedMicrophone = [this] {
            calls << QStringLiteral("selectedMicrophone");
            return selectedMicrophone;
        };
        access.setMicrophone = [this](std::optional<QString> uid) {
            // The line is built before the next one moves `uid` away.
            calls << QStringLiteral("setMicrophone ") + uid.value_or(QStringLiteral("(default)"));
            selectedMicrophone = std::move(uid);
        };
        return access;
    }

    SetupGuide::Environment make(std::shared_ptr<GuideDictation> dictation = {}) {
        SetupGuide::Environment env;
        ClaudeCodeGuideState::Access claudeCode;
        // `readBand` is looked at on each call, so a test may set it after `make`. While it is
        // set, a read takes nothing from `bandStates`.
        claudeCode.read = [this] { return readBand ? readBand() : band(this); };
        claudeCode.add = [this] { return addBand(this); };
        // The order of the addStep calls is the order in which the guide walks the steps. Sign-in,
        // tools and done are not added, because the guide brings those itself.
        env.addStep(ClaudeCodeGuideStep::definition(std::move(claudeCode)));
        env.addStep(SoundsGuideStep::definition(soundsAccess()));
        env.addStep(AwakeGuideStep::definition(awakeAccess()));
        env.addStep(DictationGuideStep::definition(dictationAccess(), std::move(dictation)));
        AlertsGuideState::Access alerts;
        alerts.enabled = [this] {
            calls << QStringLiteral("paceAlertsEnabled");
            return paceAlertsEnabled;
        };
        alerts.setEnabled = [this](bool on) {
            calls << (on ? QStringLiteral("setPaceAlertsEnabled on") : QStringLiteral("setPaceAlertsEnabled off"));
            paceAlertsEnabled = on;
        };
        alerts.permission = [this] { return permission(this); };
        alerts.requestPermission = [this] { return request(this); };
        env.addStep(AlertsGuideStep::definition(std::move(alerts)));
        env.addStep(ScreensaverGuideStep::definition(screensaverAccess()));
        env.addStep(AWSGuideStep::definition({.connected = [this] {
            calls << QStringLiteral("awsConnected");
            return awsConnected;
        }}));
        env.defaults = defaults;
        // The tools step belongs to the guide itself, so its functions sit on the environment and
        // not in a step's definition.
        env.detectTools = [this] { return detect(this); };
        env.connectTool = [this](Tool tool) { return connect(this, tool); };
        env.disconnectTool = [this](Tool tool) {
            calls << QStringLiteral("disconnectTool ") + SetupGuide::rawValue(tool);
        };
        return env;
    }
};

// The sounds step's state of a guide made over the fake.
inline SoundsGuideState &soundsOf(const SetupGuide &guide) {
    // Dereferenced unchecked, so the guide must have this step. With a temporary guide, use the
    // reference within the same expression, as the state may go when the guide does.
    return *guide.stateOf<SoundsGuideState>(SetupGuide::Step::sounds);
}

// The dictation step's state of a guide made over the fake.
inline DictationGuideState &dictationOf(const SetupGuide &guide) {
    // The same conditions hold as for soundsOf.
    return *guide.stateOf<DictationGuideState>(SetupGuide::Step::dictation);
}

} // namespace tarnwick::test
