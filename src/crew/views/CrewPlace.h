#pragma once

#include "crew/views/CrewPage.h"
#include "ui/shell/ShellPlace.h"

#include <optional>

namespace tarnwick {

// The shell window's places of the crew: its key with one of its pages (named in logs by its case alone, so no
// member's name is written there).
struct CrewPlace {
    static QString key() { return QStringLiteral("crew"); }
    static ShellPlace of(const CrewPage &page) { return ShellPlace::of(key(), page, CrewPage::caseName(page.kind())); }
    // The page of a crew place; none for another feature's place.
    static std::optional<CrewPage> page(const ShellPlace &place) {
        return place.feature() == key() ? place.page<CrewPage>() : std::nullopt;
    }
};

} // namespace tarnwick
