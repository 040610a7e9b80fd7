/*
 * Lists the Awake pages for the sidebar and keeps the shell place that marks the selected one. The
 * rows are built on demand from the model's lid state and the current place, so a change of model
 * or place also announces new rows. Choosing a row goes through the same setter as a place set
 * from outside.
 */
#include "awake/AwakeSidebarPagesModel.h"
#include "awake/AwakePlace.h"

#include "awake/AwakeModel.h"

namespace tarnwick {

AwakeSidebarPagesModel::AwakeSidebarPagesModel(QObject *parent)
    : QObject(parent) {}

std::vector<ShellPageEntry> AwakeSidebarPagesModel::pages(bool lidAvailable) {
    using Page = AwakeView::Page;
    std::vector<ShellPageEntry> list{
        {AwakePlace::of(Page::overview), QStringLiteral("Overview")},
        {AwakePlace::of(Page::sessions), QStringLiteral("Sessions")},
        {AwakePlace::of(Page::agents), QStringLiteral("Agents")},
        {AwakePlace::of(Page::timer), QStringLiteral("Timer")},
        {AwakePlace::of(Page::apps), QStringLiteral("Apps")},
    };
    // Inserted before Limits, so this shifts the later rows: Limits is index 5 without the lid
    // page and 6 with it.
    if (lidAvailable) {
        list.push_back({AwakePlace::of(Page::lid), QStringLiteral("Lid closed")});
    }
    list.push_back({AwakePlace::of(Page::limits), QStringLiteral("Limits")});
    list.push_back({AwakePlace::of(Page::log), QStringLiteral("Log")});
    return list;
}

QObject *AwakeSidebarPagesModel::modelObject() const {
    return model_.data();
}

void AwakeSidebarPagesModel::setModelObject(QObject *model) {
    auto *awake = qobject_cast<AwakeModel *>(model);
    if (awake == model_) {
        return;
    }
    model_ = awake;
    emit modelChanged();
    emit rowsChanged();
}

void AwakeSidebarPagesModel::setPlace(const ShellPlace &place) {
    if (place == place_) {
        return;
    }
    place_ = place;
    // The rows carry the selection, so they change along with the place.
    emit placeChanged();
    emit rowsChanged();
}

QVariantList AwakeSidebarPagesModel::rows() const {
    return ShellPageEntry::rows(entries(), place_);
}

void AwakeSidebarPagesModel::choose(int index) {
    const std::vector<ShellPageEntry> list = entries();
    // The index comes from QML and may be negative or past the end of a list that has since become
    // shorter.
    if (index < 0 || index >= static_cast<int>(list.size())) {
        return;
    }
    setPlace(list[static_cast<size_t>(index)].place);
}

// Both rows() and choose() use this list, so an index means the same page in both.
std::vector<ShellPageEntry> AwakeSidebarPagesModel::entries() const {
    return pages(model_ != nullptr && model_->lidAvailable());
}

} // namespace tarnwick

#include "moc_AwakeSidebarPagesModel.cpp"
