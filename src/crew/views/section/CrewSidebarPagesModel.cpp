#include "CrewSidebarPagesModel.h"

#include "crew/views/CrewPlace.h"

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
        list.push_back({CrewPlace::of(page), title});
    }
    return list;
}

void CrewSidebarPagesModel::setShell(QObject *shell) {
    if (shell == shell_) {
        return;
    }
    disconnect(shellConnection_);
    shell_ = shell;
    if (shell != nullptr && shell->metaObject()->indexOfSignal("placeChanged()") >= 0) {
        shellConnection_ = connect(shell, SIGNAL(placeChanged()), this, SLOT(shellMoved()));
    }
    emit shellChanged();
    shellMoved();
}

void CrewSidebarPagesModel::shellMoved() {
    if (shell_ == nullptr) {
        return;
    }
    const QVariant place = shell_->property("place");
    if (place.canConvert<ShellPlace>()) {
        setPlace(place.value<ShellPlace>());
    }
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
    if (shell_ != nullptr) {
        QMetaObject::invokeMethod(shell_.data(), "go", Q_ARG(QVariant, QVariant::fromValue(place_)));
    }
}

} // namespace tarnwick

#include "moc_CrewSidebarPagesModel.cpp"
