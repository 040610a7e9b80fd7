#include "costs/aws/CostAlerts.h"

#include "platform/Preferences.h"

#include <QVariantMap>

#include <cmath>

namespace tarnwick {

namespace {

bool isNumber(const QVariant &value) {
    const int type = value.metaType().id();
    return type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int ||
           type == QMetaType::UInt || type == QMetaType::ULongLong || type == QMetaType::Float;
}

QVariantMap dictionary(const platform::Preferences &defaults, const QString &key) {
    return defaults.dictionaryValue(key).value_or(QVariantMap());
}

// "1,234" or "1 000,000": one comma, no point, and exactly three digits after the comma. `kept` holds only
// digits, points and commas.
bool ambiguousComma(const QString &kept) {
    if (kept.count(u',') != 1 || kept.contains(u'.')) {
        return false;
    }
    return kept.size() - kept.indexOf(u',') - 1 == 3;
}

} // namespace

QMap<QString, double> CostAlertStore::limits() const {
    QMap<QString, double> limits;
    const QVariantMap stored = dictionary(*defaults_, limitsKey);
    for (auto entry = stored.cbegin(); entry != stored.cend(); ++entry) {
        if (!isNumber(entry.value())) {
            return {};
        }
        limits.insert(entry.key(), entry.value().toDouble());
    }
    return limits;
}

QMap<QString, QString> CostAlertStore::notified() const {
    QMap<QString, QString> notified;
    const QVariantMap stored = dictionary(*defaults_, notifiedKey);
    for (auto entry = stored.cbegin(); entry != stored.cend(); ++entry) {
        if (entry.value().metaType().id() != QMetaType::QString) {
            return {};
        }
        notified.insert(entry.key(), entry.value().toString());
    }
    return notified;
}

void CostAlertStore::setLimit(std::optional<double> amount, const QString &subject) {
    QMap<QString, double> current = limits();
    if (amount) {
        current.insert(subject, *amount);
    } else {
        current.remove(subject);
    }
    QVariantMap stored;
    for (auto entry = current.cbegin(); entry != current.cend(); ++entry) {
        stored.insert(entry.key(), entry.value());
    }
    defaults_->setValue(limitsKey, stored);

    QMap<QString, QString> fired = notified();
    fired.remove(subject);
    QVariantMap months;
    for (auto entry = fired.cbegin(); entry != fired.cend(); ++entry) {
        months.insert(entry.key(), entry.value());
    }
    defaults_->setValue(notifiedKey, months);
}

void CostAlertStore::recordNotified(const QString &subject, const QString &month) {
    QMap<QString, QString> fired = notified();
    fired.insert(subject, month);
    QVariantMap months;
    for (auto entry = fired.cbegin(); entry != fired.cend(); ++entry) {
        months.insert(entry.key(), entry.value());
    }
    defaults_->setValue(notifiedKey, months);
}

namespace CostAlerts {

std::optional<double> parseAmount(const QString &text) {
    QString kept;
    for (const QChar character : text) {
        if ((character >= u'0' && character <= u'9') || character == u'.' || character == u',') {
            kept.append(character);
        }
    }
    if (ambiguousComma(kept)) {
        return std::nullopt;
    }
    kept.replace(u',', u'.');
    // One number in the C locale, all of it: digits with at most one point, and at least one digit.
    if (kept.count(u'.') > 1 || kept.size() == kept.count(u'.')) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = kept.toLatin1().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0) {
        return std::nullopt;
    }
    return value;
}

std::vector<Due> due(const std::vector<Subject> &subjects, const CostAlertStore &store, const QString &month) {
    const QMap<QString, double> limits = store.limits();
    std::vector<Due> found;
    if (limits.isEmpty()) {
        return found;
    }
    for (const Subject &subject : subjects) {
        const auto limit = limits.constFind(subject.id);
        if (limit == limits.cend() || !(subject.thisMonth > *limit)) {
            continue;
        }
        const QMap<QString, QString> fired = store.notified();
        const auto last = fired.constFind(subject.id);
        if (last != fired.cend() && *last == month) {
            continue;
        }
        found.push_back({subject, *limit});
    }
    return found;
}

} // namespace CostAlerts

} // namespace tarnwick
