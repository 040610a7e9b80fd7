#pragma once

#include "ui/kit/Glyph.h"

#include <vector>

namespace tarnwick::test {

// Icons no registry takes, each with a part of the reason its warning gives: none at all, a symbol the kit does
// not have, a symbol's name where path data belongs (the mix-up that once drew nothing), path data cut short and
// a two-tone icon whose accent is a name.
struct RefusedGlyph {
    const char *name;
    Glyph glyph;
    const char *fault;
};

inline std::vector<RefusedGlyph> refusedGlyphs() {
    return {
        {"no icon", Glyph(), "it has no icon"},
        {"an unknown symbol", Glyph::symbol("no.such.symbol"), "the kit has no symbol named \"no.such.symbol\""},
        {"a symbol's name as path data", Glyph::line("chart.bar"), "\"chart.bar\" is not path data"},
        {"path data cut short", Glyph::line("M3 3h10v", 16), "\"M3 3h10v\" is not path data"},
        {"an accent that is a name", Glyph::twoTone({"M4 8h16", "bell", nullptr}), "\"bell\" is not path data"},
    };
}

} // namespace tarnwick::test
