#pragma once
#include <memory>


#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace tarnwick::platform {

// The application's preferences domain: typed values kept with their types in one JSON file
// (Paths::preferencesFile() for the app), written atomically on every change.
//
// Stored types: bool, qint64 (any integer), double, QString, QByteArray ("data"), QVariantList (array)
// and QVariantMap (dictionary), nested freely. A value reads back with the type it was stored with:
// a Boolean stays a Boolean, the string "true" stays a string, 3 stays an integer and 3.0 a double.
// Reads never fail: a damaged file reads as empty and is moved aside (never overwritten silently).
class Preferences : public QObject {
    Q_OBJECT
public:
    explicit Preferences(QString filePath, QObject *parent = nullptr);
    ~Preferences() override;

    // The application's own domain (Paths::preferencesFile()), made on first use. Services take a
    // Preferences& so tests can hand them one on a temporary file.
    static Preferences &shared();

    QString filePath() const;

    bool contains(const QString &key) const;
    // The stored value, or an invalid QVariant when the key is absent.
    QVariant value(const QString &key) const;
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    QStringList keys() const;

    // Typed reads: empty when the key is absent or holds another type (no conversion).
    std::optional<bool> boolValue(const QString &key) const;
    std::optional<qint64> integerValue(const QString &key) const;
    std::optional<double> doubleValue(const QString &key) const; // an integer reads as a double too
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<QByteArray> dataValue(const QString &key) const;
    std::optional<QVariantList> arrayValue(const QString &key) const;
    std::optional<QVariantMap> dictionaryValue(const QString &key) const;

    // Re-reads the file (another process or an older run may have changed it).
    void reload();

signals:
    // Emitted after a key was set (to a different value), removed, or changed by reload().
    void valueChanged(const QString &key);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tarnwick::platform
