#pragma once

#include <QString>

#include <string>

// The strict readers of the GitHub replies and of the snapshot file: a value of another shape throws
// `Rejected`, which each reader catches once at its top.
namespace tarnwick::actions::reading {

struct Rejected {};

template <typename Json> const Json &object(const Json &value) {
    if (!value.is_object()) {
        throw Rejected{};
    }
    return value;
}

template <typename Json> const Json &required(const Json &parent, const char *key) {
    const auto found = object(parent).find(key);
    if (found == parent.end()) {
        throw Rejected{};
    }
    return *found;
}

// Missing and null alike are absent.
template <typename Json> const Json *optional(const Json &parent, const char *key) {
    const auto found = object(parent).find(key);
    if (found == parent.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

template <typename Json> QString string(const Json &value) {
    if (!value.is_string()) {
        throw Rejected{};
    }
    return QString::fromStdString(value.template get_ref<const std::string &>());
}

template <typename Json> double number(const Json &value) {
    if (!value.is_number()) {
        throw Rejected{};
    }
    return value.template get<double>();
}

template <typename Json> bool boolean(const Json &value) {
    if (!value.is_boolean()) {
        throw Rejected{};
    }
    return value.template get<bool>();
}

template <typename Json> const Json &array(const Json &value) {
    if (!value.is_array()) {
        throw Rejected{};
    }
    return value;
}

} // namespace tarnwick::actions::reading
