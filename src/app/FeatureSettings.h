#pragma once

#include <any>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace tarnwick {

// What the app's environment sets for particular features, each value under a type of its feature's own
// (keep-awake's reading of the machine, whether dictation starts at launch, the scanners' timer): the delegate
// hands them on knowing none of them, and a feature that finds none of its own does as the app does by itself.
// A plain value: copies hold copies. Main thread only.
class FeatureSettings {
public:
    // Sets the value of type T, replacing one set before.
    template <typename T> void set(T value) { values_.insert_or_assign(std::type_index(typeid(T)), std::move(value)); }
    // The value of type T, or null when none is set.
    template <typename T> const T *find() const {
        const auto at = values_.find(std::type_index(typeid(T)));
        return at == values_.end() ? nullptr : std::any_cast<T>(&at->second);
    }
    template <typename T> T *find() {
        const auto at = values_.find(std::type_index(typeid(T)));
        return at == values_.end() ? nullptr : std::any_cast<T>(&at->second);
    }

private:
    std::unordered_map<std::type_index, std::any> values_;
};

} // namespace tarnwick
