#pragma once

#include "ui/shell/ShellPlace.h"

#include <QString>
#include <QVariantList>

#include <vector>

namespace tarnwick {

// One row of a feature's page list in the sidebar: the place the row opens and its title, shown verbatim.
struct ShellPageEntry {
    ShellPlace place;
    QString title;

    bool operator==(const ShellPageEntry &) const = default;

    // The rows a page list draws for `entries` while the window shows `current`: one map per entry, in order,
    // with "title" and "selected" (the entry's place is `current`). Each place occurs at most once in a list, so
    // at most one row is selected.
    static QVariantList rows(const std::vector<ShellPageEntry> &entries, const ShellPlace &current);
};

} // namespace tarnwick
