#include "service/PreferenceKeys.h"

#include "platform/Preferences.h"

#include <QtGlobal>

#include <algorithm>

namespace tarnwick {

bool PreferenceKey::boolean(const platform::Preferences &preferences) const {
    Q_ASSERT(rule == ReadRule::booleanOrDefault);
    return preferences.boolValue(key()).value_or(booleanDefault);
}

QString PreferenceKey::choice(const platform::Preferences &preferences) const {
    Q_ASSERT(rule == ReadRule::choiceOrDefault);
    if (const std::optional<QString> stored = preferences.stringValue(key())) {
        for (const QLatin1String allowed : choices) {
            if (*stored == allowed) {
                return *stored;
            }
        }
    }
    return QString(stringDefault);
}

QString PreferenceKey::string(const platform::Preferences &preferences) const {
    Q_ASSERT(rule == ReadRule::stringOrDefault);
    return preferences.stringValue(key()).value_or(QString(stringDefault));
}

QVariant PreferenceKey::defaultValue() const {
    switch (rule) {
    case ReadRule::booleanOrDefault:
        return booleanDefault;
    case ReadRule::choiceOrDefault:
    case ReadRule::stringOrDefault:
        return QString(stringDefault);
    case ReadRule::storedOrNone:
        return {};
    }
    return {};
}

const PreferenceKey *PreferenceKeys::find(const QString &name) {
    for (const PreferenceKey *row : all) {
        if (name == row->name) {
            return row;
        }
    }
    return nullptr;
}

const PreferenceKey *PreferenceKeyTable::declare(const QString &owner, Keys keys) {
    for (auto at = keys.begin(); at != keys.end(); ++at) {
        const QString name = (*at)->key();
        const bool earlierAmongThem =
            std::any_of(keys.begin(), at, [&name](const PreferenceKey *key) { return name == key->name; });
        if (earlierAmongThem || declared(name) != nullptr) {
            return *at;
        }
    }
    for (const PreferenceKey *key : keys) {
        declared_.push_back({owner, key});
    }
    return nullptr;
}

const PreferenceKeyTable::Declared *PreferenceKeyTable::declared(const QString &name) const {
    const auto at = std::find_if(declared_.begin(), declared_.end(),
                                 [&name](const Declared &each) { return name == each.key->name; });
    return at == declared_.end() ? nullptr : &*at;
}

const PreferenceKey *PreferenceKeyTable::find(const QString &name) const {
    const Declared *const at = declared(name);
    return at == nullptr ? nullptr : at->key;
}

QString PreferenceKeyTable::owner(const QString &name) const {
    const Declared *const at = declared(name);
    return at == nullptr ? QString() : at->owner;
}

std::vector<const PreferenceKey *> PreferenceKeyTable::keys() const {
    std::vector<const PreferenceKey *> keys;
    keys.reserve(declared_.size());
    for (const Declared &each : declared_) {
        keys.push_back(each.key);
    }
    return keys;
}

} // namespace tarnwick
