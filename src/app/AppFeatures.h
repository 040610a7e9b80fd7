#pragma once

#include "app/AppFeature.h"

#include <QString>

#include <memory>
#include <typeinfo>
#include <vector>

namespace tarnwick {

// The app's features as made from its list, in list order. It owns them and ends them in reverse order (the last
// made goes first), so a feature may rely on every earlier one for as long as it lives. Main thread only.
class AppFeatures {
public:
    AppFeatures() = default;
    ~AppFeatures() { clear(); }
    AppFeatures(const AppFeatures &) = delete;
    AppFeatures &operator=(const AppFeatures &) = delete;

    // Takes `feature` after those already in, declaring its preference keys under `name`; null is ignored. A key
    // whose name is declared already (a shared one, or another feature's) stops the app, naming the key and both
    // owners.
    void add(QString name, std::unique_ptr<AppFeature> feature);
    // The preference keys of the app: the shared ones and those of every feature taken so far.
    const PreferenceKeyTable &preferenceKeys() const { return keys_; }
    // Ends every feature, the last made first.
    void clear();

    // The first feature of type T, or null when none is.
    template <typename T> T *find() const {
        for (const Made &made : features_) {
            if (T *const feature = dynamic_cast<T *>(made.feature.get())) {
                return feature;
            }
        }
        return nullptr;
    }
    // The same, for a feature the caller cannot do without: a list without it stops the app, naming the type.
    template <typename T> T &require() const {
        T *const feature = find<T>();
        if (feature == nullptr) {
            missing(typeid(T).name());
        }
        return *feature;
    }
    // The feature made under `name`, or null.
    AppFeature *named(const QString &name) const;

    bool empty() const { return features_.empty(); }
    std::size_t size() const { return features_.size(); }

private:
    struct Made {
        QString name;
        std::unique_ptr<AppFeature> feature;
    };

public:
    // The features in list order, as `for (AppFeature *feature : features)`.
    class Iterator {
    public:
        using Base = std::vector<Made>::const_iterator;
        explicit Iterator(Base at)
            : at_(at) {}
        AppFeature *operator*() const { return at_->feature.get(); }
        Iterator &operator++() {
            ++at_;
            return *this;
        }
        bool operator==(const Iterator &other) const = default;

    private:
        Base at_;
    };
    Iterator begin() const { return Iterator(features_.begin()); }
    Iterator end() const { return Iterator(features_.end()); }

private:
    [[noreturn]] static void missing(const char *type);
    [[noreturn]] static void declaredTwice(const QString &key, const QString &feature, const QString &owner);

    std::vector<Made> features_;
    PreferenceKeyTable keys_ = sharedKeys();
    static PreferenceKeyTable sharedKeys();
};

} // namespace tarnwick
