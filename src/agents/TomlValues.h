#pragma once

#include <toml++/toml.h>

namespace tarnwick::tomlvalues {

// Whether two TOML values are the same: the same kinds, keys, elements and values, whatever their layout. Not a
// number equals itself here, and zero keeps its sign. For checking that an edit of someone else's file reads back
// with every value it held.
bool sameValues(const toml::node &a, const toml::node &b);

} // namespace tarnwick::tomlvalues
