/*
 * Gives pages their text names and makes them usable as keys in Qt's hash containers.
 */
#include "awake/AwakeView.h"

namespace tarnwick {

QString AwakeView::pageName(Page page) {
    switch (page) {
    case Page::overview:
        return QStringLiteral("overview");
    case Page::sessions:
        return QStringLiteral("sessions");
    case Page::agents:
        return QStringLiteral("agents");
    case Page::timer:
        return QStringLiteral("timer");
    case Page::apps:
        return QStringLiteral("apps");
    case Page::lid:
        return QStringLiteral("lid");
    case Page::limits:
        return QStringLiteral("limits");
    case Page::log:
        return QStringLiteral("log");
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

size_t qHash(AwakeView::Page page, size_t seed) noexcept {
    // The leading `::` is needed: in this namespace a plain qHash finds the overload for Page,
    // which takes no int.
    return ::qHash(static_cast<int>(page), seed);
}

} // namespace tarnwick
