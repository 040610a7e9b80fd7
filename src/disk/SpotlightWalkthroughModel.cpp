#include "disk/SpotlightWalkthroughModel.h"

#include <QFileInfo>

namespace tarnwick {

SpotlightWalkthroughModel::SpotlightWalkthroughModel(QList<SpotlightGuard::Folder> folders, QObject *parent)
    : QObject(parent)
    , folders_(std::move(folders)) {}

QList<SpotlightWalkthroughModel::Step> SpotlightWalkthroughModel::steps(qsizetype groups) {
    const bool one = groups == 1;
    return {
        {QStringLiteral("Open Search settings"), QStringLiteral("Settings opens on Search.")},
        {QStringLiteral("Click Search Locations"), QStringLiteral("It lists the folders that search looks in.")},
        {one ? QStringLiteral("Switch off the folder's location") : QStringLiteral("Switch off the folders' locations"),
         QStringLiteral("Show ") + (one ? QStringLiteral("it") : QStringLiteral("them")) +
             QStringLiteral(" in the file manager to see where ") +
             (one ? QStringLiteral("it lies") : QStringLiteral("they lie")) +
             QStringLiteral(". Then switch off, or remove, the location in the list that holds ") +
             (one ? QStringLiteral("it") : QStringLiteral("each one")) + QStringLiteral(".")},
        {QStringLiteral("Close Search Locations, then Done"),
         QStringLiteral("No password is needed. Tarnwick counts again over the next few minutes and marks ") +
             (one ? QStringLiteral("the folder") : QStringLiteral("each folder")) + QStringLiteral(" Not indexed.")},
    };
}

QString SpotlightWalkthroughModel::helpTitle(int step, qsizetype groups) {
    if (step <= 1) {
        return QStringLiteral("Open Search settings");
    }
    if (step == 2) {
        return groups == 1 ? QStringLiteral("Show it in the file manager")
                           : QStringLiteral("Show them in the file manager");
    }
    return {};
}

QString SpotlightWalkthroughModel::header(int step) {
    return QStringLiteral("Step %1 of %2").arg(step + 1).arg(stepCount());
}

QString SpotlightWalkthroughModel::sceneFolder(const QList<SpotlightGuard::Folder> &folders) {
    if (folders.isEmpty() || folders.first().paths.isEmpty()) {
        return QStringLiteral("Code");
    }
    return QFileInfo(folders.first().paths.first()).fileName();
}

QStringList SpotlightWalkthroughModel::allPaths(const QList<SpotlightGuard::Folder> &folders) {
    QStringList paths;
    for (const SpotlightGuard::Folder &folder : folders) {
        paths += folder.paths;
    }
    return paths;
}

QString SpotlightWalkthroughModel::groupTitles() const {
    QStringList titles;
    for (const SpotlightGuard::Folder &folder : folders_) {
        titles << folder.title;
    }
    return titles.join(QStringLiteral(", "));
}

QString SpotlightWalkthroughModel::forwardTitle() const {
    return step_ < stepCount() - 1 ? QStringLiteral("Next") : QStringLiteral("Done");
}

void SpotlightWalkthroughModel::back() {
    if (step_ > 0) {
        --step_;
        emit stepChanged();
    }
}

void SpotlightWalkthroughModel::forward() {
    if (step_ < stepCount() - 1) {
        ++step_;
        emit stepChanged();
        return;
    }
    emit done();
}

void SpotlightWalkthroughModel::help() {
    if (step_ <= 1) {
        if (openSettings) {
            openSettings();
        }
    } else if (step_ == 2 && reveal) {
        reveal(allPaths(folders_));
    }
}

} // namespace tarnwick

#include "moc_SpotlightWalkthroughModel.cpp"
