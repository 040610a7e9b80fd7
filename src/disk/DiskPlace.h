#pragma once

#include "disk/DiskView.h"
#include "ui/shell/ShellPlace.h"

#include <optional>

namespace tarnwick {

// The shell window's places of the clean-up feature: its key with one of its pages.
struct DiskPlace {
    static QString key() { return QStringLiteral("cleanUp"); }
    static ShellPlace of(const DiskView::Page &page) { return ShellPlace::of(key(), page, page.name()); }
    // The page of a clean-up place; none for another feature's place.
    static std::optional<DiskView::Page> page(const ShellPlace &place) {
        return place.feature() == key() ? place.page<DiskView::Page>() : std::nullopt;
    }
};

} // namespace tarnwick
