#pragma once

#include "ui/shell/ShellPlace.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <vector>

namespace tarnwick {

// One row of a feature's page list in the sidebar: the place the row opens and its title, shown verbatim, and
// the places reached from its page that it stands for while they show (About for Diagnostics and Logs).
struct ShellPageEntry {
    ShellPlace place;
    QString title;
    QList<ShellPlace> standsFor = {};

    bool operator==(const ShellPageEntry &) const = default;

    // Whether the row is marked while the window shows `current`.
    bool holds(const ShellPlace &current) const { return place == current || standsFor.contains(current); }

    // The rows a page list draws for `entries` while the window shows `current`: one map per entry, in order,
    // with "title" and "selected" (the entry holds `current`). Each place occurs at most once in a list, so at
    // most one row is selected.
    static QVariantList rows(const std::vector<ShellPageEntry> &entries, const ShellPlace &current);
};

} // namespace tarnwick
