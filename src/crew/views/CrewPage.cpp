#include "crew/views/CrewPage.h"

#include <type_traits>

namespace tarnwick {

size_t qHash(const CrewPage &page, size_t seed) noexcept {
    seed = qHashMulti(seed, static_cast<int>(page.kind()));
    return std::visit(
        [seed](const auto &value) -> size_t {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return seed;
            } else if constexpr (std::is_same_v<T, QString>) {
                return qHashMulti(seed, value);
            } else if constexpr (std::is_same_v<T, CrewPage::File>) {
                return qHashMulti(seed, value.member, value.kind);
            } else if constexpr (std::is_same_v<T, CrewPage::Assign>) {
                return qHashMulti(seed, value.first, value.second);
            } else if constexpr (std::is_same_v<T, CrewPage::Run>) {
                return qHashMulti(seed, value.id, value.date);
            } else {
                return qHashMulti(seed, value.member, value.id);
            }
        },
        page.payload());
}

QString CrewPage::caseName(Case which) {
    switch (which) {
    case Case::changes:
        return QStringLiteral("changes");
    case Case::file:
        return QStringLiteral("file");
    case Case::assign:
        return QStringLiteral("assign");
    case Case::run:
        return QStringLiteral("run");
    case Case::report:
        return QStringLiteral("report");
    case Case::submit:
        return QStringLiteral("submit");
    case Case::update:
        return QStringLiteral("update");
    case Case::overview:
        return QStringLiteral("overview");
    case Case::calendar:
        return QStringLiteral("calendar");
    case Case::digest:
        return QStringLiteral("digest");
    case Case::hire:
        return QStringLiteral("hire");
    }
    return {};
}

} // namespace tarnwick
