#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QVariant>

namespace tarnwick::test {

// The desktop portal's Settings interface on its own connection to the test's private session bus,
// owning a name of its own (`service`) rather than org.freedesktop.portal.Desktop: the appearance under
// test is told that name, while the process's shared appearance, which every view test reads, keeps
// following the palette whatever an earlier test's portal said. Settings are set from the test; a portal
// of the old kind answers only Read (a variant inside a variant) and knows no ReadOne.
class FakeSettingsPortal : public QDBusVirtualObject {
public:
    static inline const QString service = QStringLiteral("org.tarnwick.TestSettingsPortal");

    // Owns the portal's name at once unless `claimNow` is false (then claimName() does).
    explicit FakeSettingsPortal(bool legacyOnly = false, bool claimNow = true);
    void claimName();
    ~FakeSettingsPortal() override;

    // Sets a value without telling anyone (for the initial read).
    void set(const QString &nameSpace, const QString &key, const QVariant &value);
    // Sets a value and emits SettingChanged, as the portal does when the desktop setting changes.
    void change(const QString &nameSpace, const QString &key, const QVariant &value);
    int readCount() const;

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    QDBusConnection connection_;
    bool legacyOnly_;
    mutable QMutex mutex_; // messages may be handled on the bus's own thread
    int reads_ = 0;
    QMap<QPair<QString, QString>, QVariant> values_;
};

} // namespace tarnwick::test
