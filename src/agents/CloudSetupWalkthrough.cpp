/*
 * Drives a fixed list of steps through the index step_, which back, forward and presented move.
 * Two of the steps have a button, whose title and effect both depend on that index and on whether
 * a key's text is set. Copying goes through the functions of the given Environment and leaves one
 * mark, copied_, that the title reads. State is changed before the matching signal goes out, so a
 * handler reads the new values.
 */
#include "agents/CloudSetupWalkthrough.h"

#include "agents/CloudSessionsSetup.h"
#include "platform/SecretClipboard.h"
#include "platform/Workspace.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tarnwick {

// The steps are built from the two members before them, which works because members are
// initialised in the order the class declares them: steps_ must stay declared after both. The host
// is read once here, so a later change of the ingest URL does not reach this object.
CloudSetupWalkthrough::CloudSetupWalkthrough(Environment environment, QObject *parent)
    : QObject(parent)
    , environment_(std::move(environment))
    , displayAddress_(CloudSessionsSetup::vendorDisplayAddress())
    , ingestHost_(CloudSessionsSetup::ingestHost())
    , steps_(makeSteps(displayAddress_, ingestHost_)) {}

CloudSetupWalkthrough::Environment CloudSetupWalkthrough::desktopEnvironment() {
    Environment environment;
    environment.copySecret = [](const QString &text) { platform::copySecretToClipboard(text); };
    environment.copyText = [](const QString &text) {
        if (QClipboard *clipboard = QGuiApplication::clipboard()) {
            clipboard->clear();
            clipboard->setText(text);
        }
    };
    environment.openPage = [](const QUrl &url) {
        const platform::Workspace workspace;
        workspace.open(url, platform::Workspace::OpenPolicy::OutsideData);
    };
    return environment;
}

QList<CloudSetupWalkthrough::Step> CloudSetupWalkthrough::makeSteps(const QString &displayAddress,
                                                                    const QString &ingestHost) {
    // The order is relied on elsewhere: actionTitle and pressAction know the paste step as index 2
    // and the domain step as index 3. A step inserted before them must shift those numbers too.
    return {
        {QStringLiteral("Click the cloud button"),
         QStringLiteral("On ") + displayAddress + QStringLiteral(", under the message box. It may say Auto.")},
        {QStringLiteral("Open your environment's settings"),
         QStringLiteral("Under Cloud, hover your environment (Default unless you made others) and click the settings "
                        "icon on its right.")},
        {QStringLiteral("Paste into Environment variables"),
         QStringLiteral("Open Environment variables and paste the Tarnwick settings. Anyone who shares the "
                        "environment can read the key, so use a personal one.")},
        {QStringLiteral("Allow ") + ingestHost,
         QStringLiteral("Open Network access, keep Limited and add it to Allowed domains.")},
        {QStringLiteral("Save, then start a new session"),
         QStringLiteral("Click Save changes. Sessions started from now on count; ones already open don't.")},
    };
}

QString CloudSetupWalkthrough::counter() const {
    // The index starts at 0, so the first of the five steps reads "Step 1 of 5".
    return QStringLiteral("Step %1 of %2").arg(step_ + 1).arg(stepCount());
}

QString CloudSetupWalkthrough::actionTitle() const {
    // There is a single mark, so the two buttons never both read "Copied": copying the domain and
    // then going back to index 2 shows "Copy settings" again.
    const bool copiedHere = copied_ == (step_ == 2 ? environmentTag : hostTag);
    switch (step_) {
    case 2:
        if (!environmentVariables_.has_value()) {
            return QStringLiteral("New key and copy");
        }
        return copiedHere ? QStringLiteral("Copied") : QStringLiteral("Copy settings");
    case 3:
        return copiedHere ? QStringLiteral("Copied") : QStringLiteral("Copy domain");
    default:
        // The empty title is what makes hasAction false for steps without a button.
        return {};
    }
}

QString CloudSetupWalkthrough::forwardTitle() const {
    return isLastStep() ? QStringLiteral("Done") : QStringLiteral("Next");
}

void CloudSetupWalkthrough::setEnvironmentVariables(std::optional<QString> text) {
    // No text and an empty text differ here: an empty one still counts as present, and the button
    // then offers a copy, not a new key.
    if (text != environmentVariables_) {
        environmentVariables_ = std::move(text);
        emit actionChanged();
    }
}

void CloudSetupWalkthrough::presented() {
    // Both facts are taken before the reset, which would erase them. Shown again on the first step
    // with something marked, the sheet emits actionChanged alone.
    const bool moved = step_ != 0;
    const bool marked = copied_.has_value();
    step_ = 0;
    copied_.reset();
    if (moved) {
        emit stepChanged();
    }
    if (moved || marked) {
        emit actionChanged();
    }
}

void CloudSetupWalkthrough::back() {
    if (step_ > 0) {
        --step_;
        emit stepChanged();
        // The button's title depends on the step but is notified by actionChanged only, so each
        // move has to emit both signals.
        emit actionChanged();
    }
}

void CloudSetupWalkthrough::forward() {
    // Returning here also keeps step_ within the list, which title and detail index directly.
    if (isLastStep()) {
        emit doneRequested();
        return;
    }
    ++step_;
    emit stepChanged();
    emit actionChanged();
}

void CloudSetupWalkthrough::dismiss() {
    emit doneRequested();
}

void CloudSetupWalkthrough::pressAction() {
    switch (step_) {
    case 2:
        if (environmentVariables_.has_value()) {
            copy(*environmentVariables_, environmentTag, true);
        } else {
            // Nothing is copied or marked on this press; once a text arrives through
            // setEnvironmentVariables, the next press copies it.
            emit makeNewKeyRequested();
        }
        break;
    case 3:
        copyDomain();
        break;
    default:
        break;
    }
}

void CloudSetupWalkthrough::copyDomain() {
    copy(ingestHost_, hostTag, false);
}

void CloudSetupWalkthrough::openPage() {
    if (environment_.openPage) {
        environment_.openPage(CloudSessionsSetup::vendorPage());
    }
}

void CloudSetupWalkthrough::copy(const QString &text, const QString &tag, bool secret) {
    // The flag picks the clipboard function, so a text holding the key must be passed with true to
    // be put there as a secret.
    const auto &put = secret ? environment_.copySecret : environment_.copyText;
    if (put) {
        put(text);
    }
    // Pressing again puts the text on the clipboard anew, but the mark is unchanged and no signal
    // follows.
    if (copied_ != tag) {
        copied_ = tag;
        emit actionChanged();
    }
}

} // namespace tarnwick

#include "moc_CloudSetupWalkthrough.cpp"
