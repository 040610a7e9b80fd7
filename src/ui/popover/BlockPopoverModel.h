#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// The texts of the screen shown while the service blocks this version of the app, and the one rule among
// them: the service's message, or a fixed sentence when it sent none.
class BlockPopoverModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(QString shownMessage READ shownMessage NOTIFY messageChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString quitTitle READ quitTitle CONSTANT)
    Q_PROPERTY(QString downloadTitle READ downloadTitle CONSTANT)

public:
    explicit BlockPopoverModel(QObject *parent = nullptr);

    // An empty message shows the fixed sentence; a blank one is shown as it came.
    static QString shownMessage(const QString &message);

    static QString title() { return QStringLiteral("Update required"); }
    static QString quitTitle() { return QStringLiteral("Quit Tarnwick"); }
    static QString downloadTitle() { return QStringLiteral("Download Now"); }
    static QString unsupportedText() { return QStringLiteral("This version is no longer supported."); }

    QString message() const { return message_; }
    void setMessage(const QString &message);
    QString shownMessage() const { return shownMessage(message_); }

signals:
    void messageChanged();

private:
    QString message_;
};

} // namespace tarnwick
