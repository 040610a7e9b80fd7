/*
 * Keeps a set for lookup and a queue for age in step; a repeated text keeps its old place.
 */
#include "usage/RecentSet.h"

namespace tarnwick {

bool RecentSet::insert(const QString &id) {
    if (members.contains(id)) {
        return false;
    }
    members.insert(id);
    order.push_back(id);
    while (static_cast<qsizetype>(order.size()) > capacity && !order.empty()) {
        members.remove(order.front());
        order.pop_front();
    }
    return true;
}

} // namespace tarnwick
