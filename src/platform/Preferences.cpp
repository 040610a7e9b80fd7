// STAND-IN, to be dropped at merge: a memory-only Preferences so the service folder links and its tests
// run before the real, file-backed implementation lands. It keeps values in memory and never reads or
// writes filePath().
#include "platform/Preferences.h"

#include "platform/Paths.h"

#include <QMetaType>
#include <QVariantMap>

#include <utility>

namespace tarnwick::platform {

struct Preferences::Private {
    QString filePath;
    QVariantMap values;
};

namespace {

template <typename T> std::optional<T> typed(const QVariantMap &values, const QString &key, QMetaType type) {
    const auto found = values.constFind(key);
    if (found == values.constEnd() || found->metaType() != type) {
        return std::nullopt;
    }
    return found->value<T>();
}

} // namespace

Preferences::Preferences(QString filePath, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>()) {
    d->filePath = std::move(filePath);
}

Preferences::~Preferences() = default;

Preferences &Preferences::shared() {
    static Preferences instance(Paths::preferencesFile());
    return instance;
}

QString Preferences::filePath() const {
    return d->filePath;
}
bool Preferences::contains(const QString &key) const {
    return d->values.contains(key);
}
QVariant Preferences::value(const QString &key) const {
    return d->values.value(key);
}

void Preferences::setValue(const QString &key, const QVariant &value) {
    if (d->values.contains(key) && d->values.value(key) == value) {
        return;
    }
    d->values.insert(key, value);
    emit valueChanged(key);
}

void Preferences::remove(const QString &key) {
    if (d->values.remove(key) > 0) {
        emit valueChanged(key);
    }
}

QStringList Preferences::keys() const {
    return d->values.keys();
}

std::optional<bool> Preferences::boolValue(const QString &key) const {
    return typed<bool>(d->values, key, QMetaType::fromType<bool>());
}
std::optional<qint64> Preferences::integerValue(const QString &key) const {
    return typed<qint64>(d->values, key, QMetaType::fromType<qint64>());
}
std::optional<double> Preferences::doubleValue(const QString &key) const {
    if (auto integer = integerValue(key)) {
        return static_cast<double>(*integer);
    }
    return typed<double>(d->values, key, QMetaType::fromType<double>());
}
std::optional<QString> Preferences::stringValue(const QString &key) const {
    return typed<QString>(d->values, key, QMetaType::fromType<QString>());
}
std::optional<QByteArray> Preferences::dataValue(const QString &key) const {
    return typed<QByteArray>(d->values, key, QMetaType::fromType<QByteArray>());
}
std::optional<QVariantList> Preferences::arrayValue(const QString &key) const {
    return typed<QVariantList>(d->values, key, QMetaType::fromType<QVariantList>());
}
std::optional<QVariantMap> Preferences::dictionaryValue(const QString &key) const {
    return typed<QVariantMap>(d->values, key, QMetaType::fromType<QVariantMap>());
}

void Preferences::reload() {}

} // namespace tarnwick::platform
