/*
 * Maps each popover page to its raw name and its tab title, and back from a raw name.
 */
#include "ui/popover/PopoverPage.h"

namespace tarnwick {

QString popoverPageRawValue(PopoverPage page) {
    switch (page) {
    case PopoverPage::claude:
        return QStringLiteral("claude");
    case PopoverPage::team:
        return QStringLiteral("team");
    case PopoverPage::aws:
        return QStringLiteral("aws");
    }
    // Reached only by a value outside the enum, as the three cases all return.
    return QStringLiteral("claude");
}

QString popoverPageTitle(PopoverPage page) {
    switch (page) {
    case PopoverPage::claude:
        return QStringLiteral("Code");
    case PopoverPage::team:
        return QStringLiteral("Agents");
    case PopoverPage::aws:
        return QStringLiteral("Infra");
    }
    return QStringLiteral("Code");
}

std::optional<PopoverPage> popoverPageFromRawValue(const QString &raw) {
    // A page missing from this list would not be found by its raw name.
    for (PopoverPage page : {PopoverPage::claude, PopoverPage::team, PopoverPage::aws}) {
        if (raw == popoverPageRawValue(page)) {
            return page;
        }
    }
    return std::nullopt;
}

} // namespace tarnwick
