#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>

namespace tarnwick {

class TeamMonitor;

namespace platform {
class Clock;
class Workspace;
} // namespace platform

// The crew digest page: the chief of staff's newest digest from the team monitor, its decisions to tick off,
// and the asks to write a new one and to open the file. It keeps nothing of its own: every value is read from
// the monitor when asked for, and `changed` follows the monitor's digest, writing state, problem and crew.
// Main thread only.
class CrewDigestModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The crew section makes the digest page's model")
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    // Empty for none; never shown while a digest is being written.
    Q_PROPERTY(QString staleNote READ staleNote NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    // "loader", "empty" or "digest".
    Q_PROPERTY(QString mainArea READ mainArea NOTIFY changed)
    Q_PROPERTY(bool hasDigest READ hasDigest NOTIFY changed)
    Q_PROPERTY(QString bodyText READ bodyText NOTIFY changed)
    Q_PROPERTY(QString decisionsHeading READ decisionsHeading NOTIFY changed)
    Q_PROPERTY(int decisionCount READ decisionCount NOTIFY changed)
    // Per decision: id, done, text (styled text: the member in bold, then the question's inline Markdown),
    // accessibleName, accessibleValue ("Decided", "Waiting") and accessibleHint.
    Q_PROPERTY(QVariantList decisionRows READ decisionRows NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(bool showsAsk READ showsAsk NOTIFY changed)
    Q_PROPERTY(QString askTitle READ askTitle NOTIFY changed)
    Q_PROPERTY(bool askEnabled READ askEnabled NOTIFY changed)

public:
    using Close = std::function<void()>;

    // `monitor`, `clock` and `workspace` must outlive the model; the tasks it starts hold the monitor by a
    // guarded pointer and outlive the page.
    CrewDigestModel(TeamMonitor &monitor, const platform::Clock &clock, const platform::Workspace &workspace,
                    Close close, QObject *parent = nullptr);

    QString subtitle() const;
    QString staleNote() const;
    // What the page says while there is no digest yet.
    static QString emptyText() {
        return QStringLiteral("There is no digest yet. Once asked, Aurelia reads every charter, notebook and ledger "
                              "and tells you what needs your eye.");
    }
    QString mainArea() const;
    bool hasDigest() const;
    QString bodyText() const;
    QString decisionsHeading() const;
    int decisionCount() const;
    QVariantList decisionRows() const;
    QString problem() const;
    bool showsAsk() const;
    QString askTitle() const;
    bool askEnabled() const;

    // The dates are read in this zone and the names joined in this locale (tests; the user's by default).
    void setZone(const QTimeZone &zone) { zone_ = zone; }
    void setLocaleName(const QString &name) { localeName_ = name; }

    // "Ask for a digest", "Write a new one": finds the claude command line and has the monitor write.
    Q_INVOKABLE void ask();
    // Ticks or clears the decision at `index` of the rows, as it is shown now.
    Q_INVOKABLE void toggle(int index);
    // "Open the file": the digest in the default application for Markdown, else for plain text.
    Q_INVOKABLE void openFile();
    // "Done".
    Q_INVOKABLE void done();

    // The digest file `path` opened with the default application for text/markdown, else text/plain; nothing
    // when the desktop has neither.
    static QCoro::Task<void> openWithDefaultApplication(const platform::Workspace *workspace, QString path);

signals:
    void changed();

private:
    QPointer<TeamMonitor> monitor_;
    const platform::Clock &clock_;
    const platform::Workspace &workspace_;
    Close close_;
    QTimeZone zone_ = QTimeZone::systemTimeZone();
    QString localeName_;
};

} // namespace tarnwick
