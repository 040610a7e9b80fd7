#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class QFileDialog;

namespace tarnwick::platform {

// Asks the user for folders: the desktop portal's file chooser (org.freedesktop.portal.FileChooser.OpenFile
// with directory true) on the session bus, or a QFileDialog in directory mode where no portal answers (one
// folder per use, and only in a widget application). The answer comes later through chosen(); while a request
// is open a second one is ignored. Main thread only.
class FolderChooser : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString title;
        QString acceptLabel;
        bool multiple = false;
        // The folder the chooser opens in, when there is one.
        std::optional<QString> currentFolder;
    };

    explicit FolderChooser(QDBusConnection sessionBus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~FolderChooser() override;

    // Starts a request; false, and nothing asked, while an earlier one is still open.
    bool choose(const Request &request);
    bool isOpen() const { return open_; }

signals:
    // The chosen folders' paths; empty when the user cancelled or nothing could be asked.
    void chosen(const QStringList &folders);

private slots:
    void portalResponded(uint response, const QVariantMap &results);

private:
    void listen(const QString &path);
    void stopListening();
    void askDialog(const Request &request);
    void finish(const QStringList &folders);

    QDBusConnection bus_;
    bool open_ = false;
    QString listening_;
    QPointer<QFileDialog> dialog_;
    quint64 requests_ = 0;
};

} // namespace tarnwick::platform
