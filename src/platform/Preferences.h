#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace tarnwick::platform {

// The application's preferences domain: typed values kept with their types in one JSON file
// (Paths::preferencesFile() for the app), written atomically on every change.
//
// Stored types: bool, qint64 (any integer), double, QString, QByteArray ("data"), QVariantList (array)
// and QVariantMap (dictionary), nested freely. A value reads back with the type it was stored with:
// a Boolean stays a Boolean, the string "true" stays a string, 3 stays an integer and 3.0 a double.
// Reads never fail: a damaged file reads as empty and is moved aside (never overwritten silently).
//
// On disk each value carries its type: {"type": "bool" | "integer" | "double" | "string" | "data" |
// "array" | "dictionary", "value": ...}, data as base64, doubles that JSON cannot hold (NaN, infinities)
// as the strings "nan", "inf" and "-inf". The file is replaced whole (AtomicFile, 0600, its folder made
// 0700) on every change; a file that cannot be decoded is renamed to "<name>.damaged-<UTC time>" beside
// it, and entries that still decode are kept. A failed write keeps the values in memory, sets
// lastWriteError() and emits writeFailed(); the next change writes everything again.
//
// Reads and writes may come from any thread; signals are emitted on the thread that made the change.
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
    // Stores a value of a type isStorable() accepts, converted to its stored form: any integer type to
    // qint64, float to double, QStringList to an array of strings, QVariantHash to a dictionary. An
    // invalid QVariant removes the key. A value of another type (or an array or dictionary holding one,
    // or an unsigned integer above the qint64 range) is ignored: nothing changes and nothing is written.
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

    // Whether setValue() can store this value.
    static bool isStorable(const QVariant &value);
    // The reason the last write of the file failed, or empty when it succeeded (or none was needed).
    QString lastWriteError() const;

signals:
    // Emitted after a key was set (to a different value), removed, or changed by reload().
    void valueChanged(const QString &key);
    // Emitted when the file could not be written; the values stay in memory. `userText` names the path
    // and the system's reason.
    void writeFailed(const QString &userText);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tarnwick::platform
