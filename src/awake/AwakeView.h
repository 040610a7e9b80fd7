#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>

namespace tarnwick {

// The Awake feature's pages. The shell keeps the current one inside its place.
struct AwakeView {
    AwakeView() = delete;

    enum class Page { overview, sessions, agents, timer, apps, lid, limits, log };

    // Every page in order.
    static constexpr std::array<Page, 8> allPages{Page::overview, Page::sessions, Page::agents, Page::timer,
                                                  Page::apps,     Page::lid,      Page::limits, Page::log};

    // The case's name ("overview" … "log"), for logs and tests.
    static QString pageName(Page page);
};

// Hashes the page's position in the order above.
size_t qHash(AwakeView::Page page, size_t seed = 0) noexcept;

} // namespace tarnwick
