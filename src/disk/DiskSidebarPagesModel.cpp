#include "disk/DiskSidebarPagesModel.h"

#include "disk/DiskItem.h"
#include "disk/DiskPlace.h"
#include "disk/DiskView.h"

namespace tarnwick {

namespace {

QString itemsTitle(DiskItem::Kind kind) {
    switch (kind) {
    case DiskItem::Kind::scratch:
        return QStringLiteral("Scratch");
    case DiskItem::Kind::version:
        return QStringLiteral("Old versions");
    case DiskItem::Kind::build:
        return QStringLiteral("Build folders");
    case DiskItem::Kind::npx:
        return QStringLiteral("npx tools");
    case DiskItem::Kind::simulator:
        break;
    }
    return {};
}

} // namespace

DiskSidebarPagesModel::DiskSidebarPagesModel(QObject *parent)
    : QObject(parent) {}

std::vector<ShellPageEntry> DiskSidebarPagesModel::pages() {
    using Page = DiskView::Page;
    std::vector<ShellPageEntry> list{
        {DiskPlace::of(Page::overview()), QStringLiteral("Overview")},
        {DiskPlace::of(Page::worktrees()), QStringLiteral("Worktrees")},
    };
    for (const DiskItem::Kind kind : DiskItem::allKinds) {
        // The simulators have no row in the sidebar; kinds this system never has no row at all.
        if (kind != DiskItem::Kind::simulator && DiskItem::foundHere(kind)) {
            list.push_back({DiskPlace::of(Page::items(kind)), itemsTitle(kind)});
        }
    }
    list.push_back({DiskPlace::of(Page::automation()), QStringLiteral("Automation")});
    list.push_back({DiskPlace::of(Page::sharing()), QStringLiteral("Sharing")});
    list.push_back({DiskPlace::of(Page::history()), QStringLiteral("History")});
    return list;
}

std::vector<ShellPageEntry> DiskSidebarPagesModel::speedPages() {
    using Page = DiskView::Page;
    return {
        // Each row reads as its page's title.
        {DiskPlace::of(Page::spotlight()), QStringLiteral("File indexing")},
        {DiskPlace::of(Page::backups()), QStringLiteral("Backups")},
        {DiskPlace::of(Page::icloud()), QStringLiteral("Synced folders")},
    };
}

void DiskSidebarPagesModel::setPlace(const ShellPlace &place) {
    if (place == place_) {
        return;
    }
    place_ = place;
    emit placeChanged();
}

QVariantList DiskSidebarPagesModel::rows() const {
    return ShellPageEntry::rows(pages(), place_);
}

QVariantList DiskSidebarPagesModel::speedRows() const {
    return ShellPageEntry::rows(speedPages(), place_);
}

void DiskSidebarPagesModel::choose(int index) {
    chooseIn(pages(), index);
}

void DiskSidebarPagesModel::chooseSpeed(int index) {
    chooseIn(speedPages(), index);
}

void DiskSidebarPagesModel::chooseIn(const std::vector<ShellPageEntry> &list, int index) {
    if (index < 0 || index >= static_cast<int>(list.size())) {
        return;
    }
    setPlace(list[static_cast<size_t>(index)].place);
}

} // namespace tarnwick

#include "moc_DiskSidebarPagesModel.cpp"
