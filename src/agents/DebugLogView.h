#pragma once

#include "service/DebugLog.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>

namespace tarnwick {

namespace platform {
class Workspace;
}

// The lines of the debug log page, one row per entry of the observed DebugLog, oldest first, keyed by the
// entry's id: when the log changes, lines that left it are removed at the front and new ones appended at the
// end, so the list keeps its place.
class DebugLogLineListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The debug log page makes its line list")

public:
    enum Role {
        TimeRole = Qt::UserRole + 1, // "HH:mm:ss", 24-hour clock, in the page's time zone
        MessageRole,                 // the already redacted message
        IsErrorRole,                 // shown in the danger colour (DebugLogView::isError)
        EntryIdRole,                 // the entry's id as text
    };

    DebugLogLineListModel(DebugLog &log, QTimeZone timeZone, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Brings the rows in line with the log's entries.
    void update();

private:
    QPointer<DebugLog> log_;
    QTimeZone timeZone_;
    QList<DebugLog::Entry> entries_;
};

// The debug log page ("Logs"): the recent lines of the app's debug log, live, errors in red, a button that
// copies them all and one that shows the log file in the file manager. It keeps no log of its own. The texts
// and rules live here; the QML only lays them out. Main thread only.
class DebugLogView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the debug log page's view")
    Q_PROPERTY(QAbstractListModel *lines READ lines CONSTANT)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY entriesChanged)
    Q_PROPERTY(bool hasLogFile READ hasLogFile CONSTANT)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(QString copyText READ copyText NOTIFY copiedChanged)
    Q_PROPERTY(QString copyIcon READ copyIcon NOTIFY copiedChanged)
    // Whether the end of the list is on screen; the page writes it, and new lines pull the list to the end
    // only while it is true.
    Q_PROPERTY(bool atBottom READ atBottom WRITE setAtBottom NOTIFY atBottomChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString logFileText READ logFileText CONSTANT)
    // Every line as the list shows it ("HH:mm:ss message"), one a line: what a screen reader reads of the list.
    Q_PROPERTY(QString shownText READ shownText NOTIFY entriesChanged)

public:
    static constexpr std::chrono::milliseconds copiedDuration{1500};

    struct Options {
        // Where the copy goes. Empty: the application clipboard, as plain text.
        std::function<void(QString text)> copyToClipboard;
        // Shows the log file. Empty: platform::Workspace::reveal on the app's own workspace.
        platform::Workspace *workspace = nullptr;
        // Runs `then` once `delay` has passed (the end of "Copied"). Empty: a single-shot timer on this view.
        std::function<void(std::chrono::milliseconds delay, std::function<void()> then)> after;
        QTimeZone timeZone = QTimeZone::systemTimeZone();
    };

    explicit DebugLogView(DebugLog &log, QObject *parent = nullptr);
    DebugLogView(DebugLog &log, Options options, QObject *parent = nullptr);
    ~DebugLogView() override;

    QAbstractListModel *lines() { return &lines_; }
    bool isEmpty() const;
    QString shownText() const;
    bool hasLogFile() const;
    QString logFilePath() const;
    bool copied() const { return copied_; }
    QString copyText() const;
    QString copyIcon() const;
    bool atBottom() const { return atBottom_; }
    void setAtBottom(bool atBottom);

    static QString title() { return QStringLiteral("Recent activity"); }
    static QString subtitle();
    static QString emptyText() { return QStringLiteral("Nothing logged yet."); }
    static QString logFileText() { return QStringLiteral("Log file"); }

    // Whether a message is shown as an error: it holds (in any case) "fail", "error", "denied", "invalid",
    // "unauthorized", "expired" or "timed out", or "http " followed by a 4xx or 5xx status.
    static bool isError(const QString &message);

    // Puts every recent line on the clipboard and shows "Copied" for a moment; a second copy meanwhile starts
    // a second timer, and the first still ends "Copied" on time.
    Q_INVOKABLE void copyAll();
    // Shows the log file selected in the file manager.
    Q_INVOKABLE void revealLogFile();

signals:
    void entriesChanged();
    void copiedChanged();
    void atBottomChanged();
    // Just before and just after the log's entries change: the page notes whether the end is on screen
    // before the new line moves it, and follows the end afterwards when it was.
    void linesAboutToChange();
    void linesChanged();

private:
    QPointer<DebugLog> log_;
    Options options_;
    DebugLogLineListModel lines_;
    std::shared_ptr<platform::Workspace> ownWorkspace_;
    bool copied_ = false;
    bool atBottom_ = true;
};

} // namespace tarnwick
