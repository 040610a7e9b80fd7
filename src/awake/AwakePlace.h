#pragma once

#include "awake/AwakeView.h"
#include "ui/shell/ShellPlace.h"

#include <optional>

namespace tarnwick {

// The shell window's places of the Awake feature: its key with one of its pages.
struct AwakePlace {
    static QString key() { return QStringLiteral("awake"); }
    static ShellPlace of(AwakeView::Page page) { return ShellPlace::of(key(), page, AwakeView::pageName(page)); }
    // The page of an Awake place; none for another feature's place.
    static std::optional<AwakeView::Page> page(const ShellPlace &place) {
        return place.feature() == key() ? place.page<AwakeView::Page>() : std::nullopt;
    }
};

} // namespace tarnwick
