#include "service/PreferenceKeys.h"

#include "platform/Preferences.h"

#include <QtGlobal>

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

QVariant PreferenceKey::defaultValue() const {
    switch (rule) {
    case ReadRule::booleanOrDefault:
        return booleanDefault;
    case ReadRule::choiceOrDefault:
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

} // namespace tarnwick
