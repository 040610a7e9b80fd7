#pragma once

#include "agents/CloudSessionsSetup.h"
#include "agents/CloudSetupWalkthrough.h"
#include "service/Instance.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace tarnwick {

class DebugLog;

namespace platform {
class Preferences;
}

// The state of the Tools page's "Claude Code in the cloud" card: it makes a service key for cloud sessions,
// copies the environment lines with the key, opens the vendor's page, presents the walkthrough and watches the
// account's keys until usage from the cloud key arrives. The key lives only here, in memory, for as long as the
// settings window does. The watch asks the service only while the card can be seen (setShown): the Tools page
// is the shown tab of a visible window. Main thread only.
class CloudSectionState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings view makes the cloud section's state")
    Q_PROPERTY(bool started READ started NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool hasKey READ hasKey NOTIFY changed)
    // One map per step row: "mark" (SettingsStyle.Mark), "number", "title", "detail", "accessibleName",
    // "control" (the button's title, empty for none), "prominent", "enabled", "dimmed", "spinning" and
    // "action" ("make", "env", "host" or empty).
    Q_PROPERTY(QVariantList steps READ steps NOTIFY changed)
    Q_PROPERTY(QString repositoryNote READ repositoryNote NOTIFY changed)
    Q_PROPERTY(bool includesRepository READ includesRepository NOTIFY includesRepositoryChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(bool showWalkthrough READ showWalkthrough NOTIFY showWalkthroughChanged)
    Q_PROPERTY(tarnwick::CloudSetupWalkthrough *walkthrough READ walkthrough CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    using Progress = CloudSessionsSetup::Progress;
    using MakeKey = std::function<QCoro::Task<QString>()>;
    using LoadInstances = std::function<QCoro::Task<std::optional<std::vector<Instance>>>()>;

    // What the card does outside itself. Empty members take the desktop's (clipboard, browser, timers,
    // DebugLog::shared()).
    struct Environment {
        // The environment lines hold the key: they go on the clipboard as a secret.
        std::function<void(const QString &)> copySecret = {};
        std::function<void(const QString &)> copyText = {};
        std::function<void(const QUrl &)> openPage = {};
        // The waits: 2 s for a "Copied" mark, 20 s between two looks at the account's keys.
        std::function<QCoro::Task<void>(std::chrono::milliseconds)> sleep = {};
        DebugLog *log = nullptr;
    };

    static constexpr std::chrono::milliseconds copiedMarkTime{2000};
    static constexpr std::chrono::milliseconds watchInterval{20000};
    static inline const QString includeRepositoryKey = PreferenceKeys::cloudSessionsIncludeRepository.key();

    // `makeKey` and `loadInstances` are read when they are needed (the application sets them after the view is
    // made): they must outlive this state. `preferences` too.
    CloudSectionState(platform::Preferences &preferences, const MakeKey &makeKey, const LoadInstances &loadInstances,
                      Environment environment, QObject *parent = nullptr);
    ~CloudSectionState() override;

    const std::optional<QString> &cloudKey() const { return cloudKey_; }
    bool hasKey() const { return cloudKey_.has_value(); }
    const std::optional<Progress> &progress() const { return progress_; }
    bool busy() const { return busy_; }
    const std::optional<QString> &error() const { return error_; }
    bool hasError() const { return error_.has_value(); }
    QString errorText() const { return error_.value_or(QString()); }
    const std::optional<QString> &copied() const { return copied_; }
    bool showWalkthrough() const { return showWalkthrough_; }
    bool includesRepository() const { return includesRepository_; }
    CloudSetupWalkthrough *walkthrough() const { return walkthrough_; }
    bool isWatching() const { return watching_; }
    bool started() const;

    QVariantList steps() const;
    QString repositoryNote() const;
    static QVariantMap texts();

    // The environment lines for the key in hand with the current repository choice; none without a key.
    std::optional<QString> environmentText() const;

    // "Copy and open", "New key and copy" and the walkthrough's new-key button: one key at a time.
    Q_INVOKABLE void requestCloudKey();
    // A step row's button, by its "action".
    Q_INVOKABLE void runAction(const QString &action);
    Q_INVOKABLE void copyEnvironment();
    Q_INVOKABLE void copyDomain();
    Q_INVOKABLE void setIncludesRepository(bool on);
    Q_INVOKABLE void openWalkthrough();
    Q_INVOKABLE void closeWalkthrough();
    // Whether the card can be seen now; the watch runs only then and starts again each time it shows.
    Q_INVOKABLE void setShown(bool shown);

    QCoro::Task<void> makeCloudKey();

signals:
    void changed();
    void includesRepositoryChanged();
    void showWalkthroughChanged();
    void watchingChanged();

private:
    void copyToClipboard(const QString &text, const QString &tag, bool secret);
    QCoro::Task<void> clearCopiedMark(quint64 copy);
    void setProgress(Progress progress);
    void setShowWalkthrough(bool shown);
    void updateWalkthrough();
    void restartWatch();
    void stopWatch();
    QCoro::Task<void> watchCloudProgress(quint64 run);
    QCoro::Task<void> sleep(std::chrono::milliseconds duration);
    std::optional<QString> storedKeyID() const;
    QVariantMap stepRow(int number, bool done, QString title, QString detail) const;

    platform::Preferences &preferences_;
    const MakeKey &makeKey_;
    const LoadInstances &loadInstances_;
    Environment environment_;
    CloudSetupWalkthrough *walkthrough_ = nullptr;

    std::optional<QString> cloudKey_;
    std::optional<Progress> progress_;
    bool busy_ = false;
    std::optional<QString> error_;
    std::optional<QString> copied_;
    quint64 copies_ = 0;
    bool showWalkthrough_ = false;
    bool includesRepository_ = false;
    bool shown_ = false;
    bool watching_ = false;
    quint64 watchRun_ = 0;
};

} // namespace tarnwick
