#pragma once

#include <QSet>
#include <QString>

#include <deque>

namespace tarnwick {

// A bounded set of recently seen texts: once more than `capacity` are kept, the oldest is forgotten.
struct RecentSet {
    qsizetype capacity = 4000;
    QSet<QString> members;
    std::deque<QString> order; // the same texts, oldest first

    // True when `id` was not yet a member (it is one now).
    bool insert(const QString &id);
};

} // namespace tarnwick
