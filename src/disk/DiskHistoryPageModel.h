#pragma once

#include "disk/DiskMonitorLink.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tarnwick {

// The session history page: how much room Claude Code's session history (~/.claude/projects) takes, as the
// disk monitor measured it, and the pill that opens that folder in the file manager. Nothing is cleared here.
class DiskHistoryPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *monitor READ monitorObject WRITE setMonitorObject NOTIFY changed)
    Q_PROPERTY(bool measured READ measured NOTIFY changed)
    // The measured size; while none is known, "0 KB", which the page keeps hidden under the loader so that
    // it holds the number's place.
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    explicit DiskHistoryPageModel(QObject *parent = nullptr);

    static QString sizeText(std::optional<qint64> bytes);
    // ~/.claude/projects of the user's home, whatever Claude folder the monitor was given.
    static QString historyFolder();
    static QVariantMap texts();

    QObject *monitorObject() const { return link_.monitor(); }
    void setMonitorObject(QObject *monitor);
    void setHistoryBytes(std::optional<qint64> bytes);

    bool measured() const { return bytes_.has_value(); }
    QString sizeText() const { return sizeText(bytes_); }

    // Opens the history folder in the file manager; nothing when it is not there.
    Q_INVOKABLE void showInFileManager();

    // Where the folder goes; the default opens it through the desktop's opener. Tests hand in their own.
    std::function<void(const QUrl &)> openFolder;

signals:
    void changed();

private:
    void readMonitor();

    DiskMonitorLink link_;
    std::optional<qint64> bytes_;
};

} // namespace tarnwick
