#include "app/AppFeatures.h"

#include <QtGlobal>

#include <utility>

namespace tarnwick {

PreferenceKeyTable AppFeatures::sharedKeys() {
    PreferenceKeyTable keys;
    keys.declare(QStringLiteral("shared"), PreferenceKeys::all);
    return keys;
}

void AppFeatures::add(QString name, std::unique_ptr<AppFeature> feature) {
    if (!feature) {
        return;
    }
    if (const PreferenceKey *const clash = keys_.declare(name, feature->preferenceKeys())) {
        const QString owner = keys_.owner(clash->key());
        declaredTwice(clash->key(), name, owner.isEmpty() ? name : owner);
    }
    features_.push_back({std::move(name), std::move(feature)});
}

void AppFeatures::clear() {
    // One at a time from the back, each out of the list before it ends: what a feature reaches as it ends still
    // finds every earlier one, and never it.
    while (!features_.empty()) {
        std::unique_ptr<AppFeature> last = std::move(features_.back().feature);
        features_.pop_back();
        last.reset();
    }
}

AppFeature *AppFeatures::named(const QString &name) const {
    for (const Made &made : features_) {
        if (made.name == name) {
            return made.feature.get();
        }
    }
    return nullptr;
}

void AppFeatures::missing(const char *type) {
    qFatal("The feature list makes a feature before the one of type %s it takes, or leaves that out", type);
}

void AppFeatures::declaredTwice(const QString &key, const QString &feature, const QString &owner) {
    qFatal("The preference key %s of the feature %s is declared already by %s", qPrintable(key), qPrintable(feature),
           qPrintable(owner));
}

} // namespace tarnwick
