/*
 * Turns a key, a progress value and a few flags into the rows of a three-step card, and keeps them
 * current. A row's action goes through runAction to making a key or to a copy. A new key is stored
 * first, because the copied lines, the walkthrough and the watch are all worked out from it.
 * steps() builds its rows afresh on each read, so changed() has to follow a change to the fields
 * it reads. The "Copied" waits and the watch loops are coroutines that nothing cancels: each
 * carries a number and does nothing more once a later number is out.
 */
#include "settings/CloudSectionState.h"

#include "agents/CloudSetupWalkthrough.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "service/ErrorText.h"
#include "service/FireAndForget.h"
#include "settings/SettingsStyle.h"

#include <QCoroTimer>
#include <QPointer>
#include <QtQml/QQmlExtensionPlugin>

// The walkthrough sheet's module, for every program that shows this card.
Q_IMPORT_QML_PLUGIN(Tarnwick_AgentsPlugin)

namespace tarnwick {

namespace {

// The action names double as the tags in copied_: steps() compares the tag with "env" and "host"
// to choose which button reads "Copied". Making a key copies under "env", so "make" is never a
// tag.
const QString makeAction = QStringLiteral("make");
const QString environmentAction = QStringLiteral("env");
const QString hostAction = QStringLiteral("host");

QCoro::Task<void> timerSleep(std::chrono::milliseconds duration) {
    co_await QCoro::sleepFor(duration);
}

} // namespace

CloudSectionState::CloudSectionState(platform::Preferences &preferences, const MakeKey &makeKey,
                                     const LoadInstances &loadInstances, Environment environment, QObject *parent)
    : QObject(parent)
    , preferences_(preferences)
    , makeKey_(makeKey)
    , loadInstances_(loadInstances)
    , environment_(std::move(environment)) {
    // Each missing function is filled in by itself, so a caller can replace one and keep the
    // desktop's others. copyToClipboard and makeCloudKey call these three without a check. An
    // empty sleep or log stays empty here and gets its fallback where it is used.
    const CloudSetupWalkthrough::Environment desktop = CloudSetupWalkthrough::desktopEnvironment();
    if (!environment_.copySecret) {
        environment_.copySecret = desktop.copySecret;
    }
    if (!environment_.copyText) {
        environment_.copyText = desktop.copyText;
    }
    if (!environment_.openPage) {
        environment_.openPage = desktop.openPage;
    }
    // Read once. From here on the member is the value in use, and setIncludesRepository keeps the
    // stored preference in step with it.
    includesRepository_ = PreferenceKeys::cloudSessionsIncludeRepository.boolean(preferences_);
    walkthrough_ =
        new CloudSetupWalkthrough({environment_.copySecret, environment_.copyText, environment_.openPage}, this);
    // The walkthrough's button takes the same path as the card's, so the busy_ guard covers both.
    connect(walkthrough_, &CloudSetupWalkthrough::makeNewKeyRequested, this, &CloudSectionState::requestCloudKey);
    connect(walkthrough_, &CloudSetupWalkthrough::doneRequested, this, &CloudSectionState::closeWalkthrough);
}

CloudSectionState::~CloudSectionState() = default;

// True without a key in hand too, when the service's list shows that a key is waiting or in use.
// Before the first answer progress_ is empty, which equals neither value, so the card counts as
// not started.
bool CloudSectionState::started() const {
    return cloudKey_.has_value() || progress_ == Progress::waiting || progress_ == Progress::receiving;
}

std::optional<QString> CloudSectionState::environmentText() const {
    if (!cloudKey_.has_value()) {
        return std::nullopt;
    }
    return CloudSessionsSetup::environmentText(*cloudKey_, includesRepository_);
}

// Read again on each look of the watch, so a changed ID counts from the next look without a
// restart.
std::optional<QString> CloudSectionState::storedKeyID() const {
    return preferences_.stringValue(CloudSessionsSetup::keyIdPreference);
}

// ---- Texts ------------------------------------------------------------------------------------------------------

QVariantMap CloudSectionState::stepRow(int number, bool done, QString title, QString detail) const {
    QVariantMap row;
    row.insert(QStringLiteral("mark"), done ? SettingsStyle::Done : SettingsStyle::Todo);
    row.insert(QStringLiteral("number"), number);
    // Has to come before the next insert, which moves title away and would leave this name without
    // its text.
    row.insert(QStringLiteral("accessibleName"), done ? QStringLiteral("Done: ") + title : title);
    row.insert(QStringLiteral("title"), std::move(title));
    row.insert(QStringLiteral("detail"), std::move(detail));
    row.insert(QStringLiteral("control"), QString());
    row.insert(QStringLiteral("prominent"), false);
    row.insert(QStringLiteral("enabled"), true);
    row.insert(QStringLiteral("dimmed"), false);
    row.insert(QStringLiteral("spinning"), false);
    row.insert(QStringLiteral("action"), QString());
    return row;
}

QVariantList CloudSectionState::steps() const {
    const QString address = CloudSessionsSetup::vendorDisplayAddress();
    const bool isStarted = started();
    const bool receiving = progress_ == Progress::receiving;
    const QString making = QStringLiteral("Making…");
    const QString pasteTitle = QStringLiteral("Paste into your cloud environment");

    QVariantMap first;
    // Three cases: nothing started; a key in hand, whose lines can be copied again; and started
    // without a key in hand, where the lines can't be rebuilt and the button makes a new key
    // instead.
    if (!isStarted) {
        first = stepRow(1, false, QStringLiteral("Copy your cloud settings"),
                        QStringLiteral("Claude Projects, ") + address +
                            QStringLiteral(" and the Claude app's cloud sessions run off this computer. This makes a "
                                           "key for them, copies the settings and opens ") +
                            address + QStringLiteral("."));
        first.insert(QStringLiteral("control"), busy_ ? making : QStringLiteral("Copy and open"));
        first.insert(QStringLiteral("prominent"), true);
        first.insert(QStringLiteral("enabled"), !busy_);
        first.insert(QStringLiteral("action"), makeAction);
    } else if (cloudKey_.has_value()) {
        first = stepRow(1, receiving, pasteTitle,
                        QStringLiteral("Copied. At ") + address +
                            QStringLiteral(", click the cloud button under the message box (it may say Auto). Under "
                                           "Cloud, hover your environment (Default unless you made others) and click "
                                           "the settings icon on its right. Paste into Environment variables. ") +
                            QStringLiteral("Anyone who shares the environment can read the key, so use a personal "
                                           "one."));
        first.insert(QStringLiteral("control"),
                     copied_ == environmentAction ? QStringLiteral("Copied") : QStringLiteral("Copy again"));
        first.insert(QStringLiteral("action"), environmentAction);
    } else {
        first = stepRow(1, receiving, pasteTitle,
                        receiving ? QStringLiteral("Your cloud key is in use.")
                                  : QStringLiteral("The app keeps the settings only until this window closes. Not "
                                                   "pasted yet? Make a new key: it copies them again and opens ") +
                                        address + QStringLiteral("."));
        first.insert(QStringLiteral("control"), busy_ ? making : QStringLiteral("New key and copy"));
        // Once usage arrives a new key is no longer the expected next move, so the button stays
        // but loses its emphasis.
        first.insert(QStringLiteral("prominent"), !receiving);
        first.insert(QStringLiteral("enabled"), !busy_);
        first.insert(QStringLiteral("action"), makeAction);
    }

    QVariantMap second = stepRow(2, receiving, QStringLiteral("Allow ") + CloudSessionsSetup::ingestHost(),
                                 QStringLiteral("In the same dialog, open Network access, keep Limited and add it to "
                                                "Allowed domains. Then click Save changes. The app can't see this "
                                                "setting, so it ticks when usage arrives."));
    second.insert(QStringLiteral("control"),
                  copied_ == hostAction ? QStringLiteral("Copied") : QStringLiteral("Copy domain"));
    second.insert(QStringLiteral("action"), hostAction);
    // Dimmed only: "enabled" keeps its true from stepRow, and copying the domain needs no key.
    second.insert(QStringLiteral("dimmed"), !isStarted);

    QVariantMap third;
    if (receiving) {
        third = stepRow(3, true, QStringLiteral("Cloud sessions are counting"),
                        QStringLiteral("They show as the Claude Code cloud instance."));
    } else {
        third = stepRow(3, false, QStringLiteral("Start a cloud session"),
                        isStarted ? QStringLiteral("Waiting for its first tokens. This ticks within a minute of them.")
                                  : QStringLiteral("New sessions pick up the settings; open ones don't."));
        third.insert(QStringLiteral("spinning"), isStarted);
        third.insert(QStringLiteral("dimmed"), !isStarted);
    }
    return {first, second, third};
}

QString CloudSectionState::repositoryNote() const {
    // Without the key the app can't produce new lines to paste, so the note tells the user which
    // variable to edit by hand.
    if (started() && !cloudKey_.has_value()) {
        return QStringLiteral("Files each cloud session under its project. Already set up? Add "
                              "OTEL_METRICS_INCLUDE_REPOSITORY=true to your environment's variables, or take it out.");
    }
    return QStringLiteral("Files each cloud session under its project. Only you see it.");
}

QVariantMap CloudSectionState::texts() {
    static const QVariantMap map{
        {QStringLiteral("repositoryTitle"), QStringLiteral("Include the repository name")},
        {QStringLiteral("showMe"), QStringLiteral("Show me where to click")},
        {QStringLiteral("showMeSymbol"), QStringLiteral("play.circle")},
    };
    return map;
}

// ---- Making the key ---------------------------------------------------------------------------------------------

void CloudSectionState::requestCloudKey() {
    // busy_ is set before the coroutine starts, so a second click during the wait ends here.
    // makeCloudKey doesn't test the flag itself, only clears it, so a direct call to it skips this
    // guard. makeKey_ refers to the caller's function and may still be empty.
    if (busy_ || !makeKey_) {
        return;
    }
    busy_ = true;
    error_.reset();
    emit changed();
    fireAndForget(makeCloudKey(), environment_.log);
}

QCoro::Task<void> CloudSectionState::makeCloudKey() {
    // The card can be destroyed while the service answers. The QPointer turns null then, and no
    // member may be touched after the wait until it has been checked.
    QPointer<CloudSectionState> self(this);
    std::optional<QString> key;
    // The error is kept as text because co_await isn't allowed in a catch block and the handling
    // belongs after the check of self.
    QString failure;
    try {
        key = co_await makeKey_();
    } catch (...) {
        failure = tarnwick::errorText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    if (!key.has_value()) {
        // Only the error and the busy flag change: a key from an earlier request stays in hand and
        // can still be copied.
        error_ = QStringLiteral("Couldn't make the key: ") + failure;
        (environment_.log != nullptr ? *environment_.log : DebugLog::shared())
            .log(QStringLiteral("Cloud sessions key: ") + failure);
        busy_ = false;
        emit changed();
        co_return;
    }
    // Must come before the steps below: environmentText() is empty without a key, and it is
    // dereferenced for the copy.
    cloudKey_ = std::move(key);
    emit changed();
    // Also takes the card back from receiving: if an older key was in use, the ticks go away until
    // usage is seen for the new one.
    setProgress(Progress::waiting);
    updateWalkthrough();
    copyToClipboard(*environmentText(), environmentAction, true);
    environment_.openPage(CloudSessionsSetup::vendorPage());
    setShowWalkthrough(true);
    // Cleared only after the copy and the page, so no second request can start in between.
    busy_ = false;
    emit changed();
    // A new key: the watch starts over for it.
    if (shown_) {
        restartWatch();
    }
}

// ---- Copies -----------------------------------------------------------------------------------------------------

void CloudSectionState::runAction(const QString &action) {
    if (action == makeAction) {
        requestCloudKey();
    } else if (action == environmentAction) {
        copyEnvironment();
    } else if (action == hostAction) {
        copyDomain();
    }
}

void CloudSectionState::copyEnvironment() {
    if (const std::optional<QString> text = environmentText()) {
        copyToClipboard(*text, environmentAction, true);
    }
}

void CloudSectionState::copyDomain() {
    copyToClipboard(CloudSessionsSetup::ingestHost(), hostAction, false);
}

void CloudSectionState::copyToClipboard(const QString &text, const QString &tag, bool secret) {
    (secret ? environment_.copySecret : environment_.copyText)(text);
    copied_ = tag;
    // Each copy takes the next number. With copies at 0 s and 1.5 s, the first wait ends at 2 s,
    // finds copies_ at 2 instead of 1 and leaves the mark; the second clears it at 3.5 s.
    const quint64 copy = ++copies_;
    emit changed();
    fireAndForget(clearCopiedMark(copy), environment_.log);
}

QCoro::Task<void> CloudSectionState::clearCopiedMark(quint64 copy) {
    QPointer<CloudSectionState> self(this);
    co_await sleep(copiedMarkTime);
    // Only the latest copy's own wait takes the mark off: a copy in between, of either kind, keeps its 2 s.
    if (self && self->copies_ == copy && self->copied_.has_value()) {
        self->copied_.reset();
        emit self->changed();
    }
}

void CloudSectionState::setIncludesRepository(bool on) {
    if (on == includesRepository_) {
        return;
    }
    // Set before the two calls below, since both read it through environmentText(). With a key in
    // hand the lines are copied again, so the clipboard matches the new choice.
    includesRepository_ = on;
    preferences_.setValue(includeRepositoryKey, on);
    emit includesRepositoryChanged();
    updateWalkthrough();
    if (cloudKey_.has_value()) {
        copyEnvironment();
    }
}

// ---- The walkthrough --------------------------------------------------------------------------------------------

void CloudSectionState::openWalkthrough() {
    setShowWalkthrough(true);
}

void CloudSectionState::closeWalkthrough() {
    setShowWalkthrough(false);
}

void CloudSectionState::setShowWalkthrough(bool shown) {
    // A key made from the open walkthrough ends here, so presented() runs once per opening and not
    // again for the new key.
    if (shown == showWalkthrough_) {
        return;
    }
    showWalkthrough_ = shown;
    if (shown) {
        walkthrough_->presented();
    }
    emit showWalkthroughChanged();
}

void CloudSectionState::updateWalkthrough() {
    // Passes on an empty optional while there is no key. Call it after each change to the key or
    // the repository choice, the two inputs of the text.
    walkthrough_->setEnvironmentVariables(environmentText());
}

// ---- The progress watch -----------------------------------------------------------------------------------------

void CloudSectionState::setProgress(Progress progress) {
    // The watch reports the same value look after look; without this test each one would make the
    // view rebuild its rows.
    if (progress_ != progress) {
        progress_ = progress;
        emit changed();
    }
}

void CloudSectionState::setShown(bool shown) {
    // A repeated true must not start another loop, nor ask the service at once again.
    if (shown == shown_) {
        return;
    }
    shown_ = shown;
    if (shown) {
        restartWatch();
    } else {
        stopWatch();
    }
}

void CloudSectionState::restartWatch() {
    // The new number retires a loop that is still asleep. Hiding and showing the card during run 1
    // gives 2, then 3; the old loop wakes, compares 3 with 1 and ends without a request.
    const quint64 run = ++watchRun_;
    if (!watching_) {
        // Set before the loop starts, because a QCoro task runs at once up to its first wait and
        // may already call stopWatch(). Set afterwards, watching_ could stay true with no loop
        // running.
        watching_ = true;
        emit watchingChanged();
    }
    fireAndForget(watchCloudProgress(run), environment_.log);
}

void CloudSectionState::stopWatch() {
    ++watchRun_;
    if (watching_) {
        watching_ = false;
        emit watchingChanged();
    }
}

QCoro::Task<void> CloudSectionState::watchCloudProgress(quint64 run) {
    QPointer<CloudSectionState> self(this);
    // Tests self first, as watchRun_ can't be read once the card is gone. Needed after each wait,
    // since the card may have been hidden, destroyed or given a new key meanwhile.
    const auto current = [&] { return self && self->watchRun_ == run; };
    while (current()) {
        if (loadInstances_) {
            const std::optional<std::vector<Instance>> instances = co_await loadInstances_();
            if (!current()) {
                co_return;
            }
            // An empty result says nothing about the key, so the last known progress stands.
            if (instances.has_value()) {
                const Progress found = CloudSessionsSetup::progress(*instances, storedKeyID());
                // A fresh key the service does not list yet stays at waiting.
                if (!(found == Progress::notStarted && cloudKey_.has_value())) {
                    setProgress(found);
                }
            }
        }
        // Waiting goes on, and so does a key in hand that isn't in use yet. Receiving ends the
        // watch, as does notStarted without a key; the next showing of the card or a new key
        // starts it again.
        const bool goOn = progress_ == Progress::waiting || (cloudKey_.has_value() && progress_ != Progress::receiving);
        if (!goOn) {
            stopWatch();
            co_return;
        }
        co_await sleep(watchInterval);
    }
}

QCoro::Task<void> CloudSectionState::sleep(std::chrono::milliseconds duration) {
    if (environment_.sleep) {
        co_await environment_.sleep(duration);
    } else {
        co_await timerSleep(duration);
    }
}

} // namespace tarnwick

#include "moc_CloudSectionState.cpp"
