#include "CrewSidebarPagesModel.h"

namespace tarnwick {

CrewSidebarPagesModel::CrewSidebarPagesModel(QObject *parent)
    : QObject(parent) {}

const std::vector<std::pair<CrewPage, QString>> &CrewSidebarPagesModel::pages() {
    static const std::vector<std::pair<CrewPage, QString>> list{
        {CrewPage::overview(), QStringLiteral("Today")},
        {CrewPage::hire(), QStringLiteral("Hire")},
        {CrewPage::calendar(), QStringLiteral("Calendar")},
        {CrewPage::digest(), QStringLiteral("Digest")},
    };
    return list;
}

std::vector<ShellPageEntry> CrewSidebarPagesModel::entries() {
    std::vector<ShellPageEntry> list;
    for (const auto &[page, title] : pages()) {
        list.push_back({ShellPlace::crew(page), title});
    }
    return list;
}

void CrewSidebarPagesModel::setPlace(const ShellPlace &place) {
    if (place == place_) {
        return;
    }
    place_ = place;
    emit placeChanged();
}

QVariantList CrewSidebarPagesModel::rows() const {
    return ShellPageEntry::rows(entries(), place_);
}

void CrewSidebarPagesModel::choose(int index) {
    const auto list = entries();
    if (index < 0 || index >= static_cast<int>(list.size())) {
        return;
    }
    setPlace(list[static_cast<size_t>(index)].place);
}

} // namespace tarnwick
