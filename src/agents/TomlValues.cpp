/*
 * Compares two parsed TOML trees by recursion, going down through tables and arrays to single
 * values. The kinds are compared first, so each as_ call in the switch gives a non-null pointer on
 * both sides. The first difference ends the walk with false.
 */
#include "agents/TomlValues.h"

#include <cmath>
#include <cstddef>

namespace tarnwick::tomlvalues {

bool sameValues(const toml::node &a, const toml::node &b) {
    if (a.type() != b.type()) {
        return false;
    }
    switch (a.type()) {
    case toml::node_type::table: {
        const toml::table &left = *a.as_table();
        const toml::table &right = *b.as_table();
        // Equal sizes plus every left key found on the right prove the same key set, so keys found
        // only on the right need no second loop. Key order does not count.
        if (left.size() != right.size()) {
            return false;
        }
        for (const auto &[key, value] : left) {
            const toml::node *other = right.get(key.str());
            if (other == nullptr || !sameValues(value, *other)) {
                return false;
            }
        }
        return true;
    }
    case toml::node_type::array: {
        const toml::array &left = *a.as_array();
        const toml::array &right = *b.as_array();
        if (left.size() != right.size()) {
            return false;
        }
        // Order counts here: [1, 2] and [2, 1] differ.
        for (size_t i = 0; i < left.size(); ++i) {
            if (!sameValues(left[i], right[i])) {
                return false;
            }
        }
        return true;
    }
    case toml::node_type::floating_point: {
        const double left = a.as_floating_point()->get();
        const double right = b.as_floating_point()->get();
        // NaN == NaN is false in C++, so without this test a tree holding nan would differ from
        // itself.
        if (std::isnan(left) || std::isnan(right)) {
            return std::isnan(left) && std::isnan(right);
        }
        // 0.0 == -0.0 is true, so the sign bit is compared as well to tell them apart.
        return left == right && std::signbit(left) == std::signbit(right);
    }
    case toml::node_type::string:
        return a.as_string()->get() == b.as_string()->get();
    case toml::node_type::integer:
        return a.as_integer()->get() == b.as_integer()->get();
    case toml::node_type::boolean:
        return a.as_boolean()->get() == b.as_boolean()->get();
    case toml::node_type::date:
        return a.as_date()->get() == b.as_date()->get();
    case toml::node_type::time:
        return a.as_time()->get() == b.as_time()->get();
    case toml::node_type::date_time:
        return a.as_date_time()->get() == b.as_date_time()->get();
    case toml::node_type::none:
        return true;
    }
    return false;
}

} // namespace tarnwick::tomlvalues
