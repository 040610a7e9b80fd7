/*
 * Offers a secret on the clipboard with a hint for clipboard managers, then hands one delayed
 * clearing to the caller's schedule or to a timer.
 */
#include "platform/SecretClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

namespace tarnwick::platform {

void copySecretToClipboard(const QString &secret, const SecretClearSchedule &schedule) {
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return;
    }
    auto *data = new QMimeData;
    data->setText(secret);
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    clipboard->setMimeData(data, QClipboard::Clipboard);

    // The closure may outlive the clipboard, and the guarded pointer then reads as null. It also
    // keeps its own copy of the secret, needed for the comparison, until it is destroyed.
    QPointer<QClipboard> held(clipboard);
    auto clear = [held, secret] {
        if (held && held->text(QClipboard::Clipboard) == secret) {
            held->clear(QClipboard::Clipboard);
        }
    };
    const auto lifetime = std::chrono::duration_cast<std::chrono::milliseconds>(secretClipboardLifetime);
    if (schedule) {
        schedule(lifetime, std::move(clear));
    } else {
        QTimer::singleShot(lifetime, QCoreApplication::instance(), std::move(clear));
    }
}

} // namespace tarnwick::platform
