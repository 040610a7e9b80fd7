#include "disk/DiskHistoryPageModel.h"

#include "disk/ByteCountText.h"
#include "platform/Paths.h"
#include "platform/Workspace.h"

#include <QFileInfo>

namespace tarnwick {

DiskHistoryPageModel::DiskHistoryPageModel(QObject *parent)
    : QObject(parent) {
    openFolder = [](const QUrl &url) {
        const platform::Workspace workspace;
        // The address is the app's own file URL; the outcome is not shown.
        (void)workspace.open(url, platform::Workspace::OpenPolicy::Trusted);
    };
}

QString DiskHistoryPageModel::sizeText(std::optional<qint64> bytes) {
    return ByteCountText::numeric(bytes.value_or(0));
}

QString DiskHistoryPageModel::historyFolder() {
    return platform::Paths::claudeFolder() + QStringLiteral("/projects");
}

QVariantMap DiskHistoryPageModel::texts() {
    return {
        {QStringLiteral("title"), QStringLiteral("Session history")},
        {QStringLiteral("about"), QStringLiteral("The record of your Claude Code sessions.")},
        {QStringLiteral("measuring"), QStringLiteral("Measuring")},
        {QStringLiteral("note"), QStringLiteral("Tarnwick never clears it. Claude Code removes old sessions itself, "
                                                "and most of the size is screenshots.")},
        {QStringLiteral("show"), QStringLiteral("Show in the file manager")},
    };
}

void DiskHistoryPageModel::setMonitorObject(QObject *monitor) {
    if (link_.hold(monitor, this, [this] { readMonitor(); }) && link_.monitor() == nullptr) {
        setHistoryBytes(std::nullopt);
    }
}

void DiskHistoryPageModel::readMonitor() {
    if (link_.monitor() != nullptr) {
        setHistoryBytes(link_.monitor()->historyBytes());
    }
}

void DiskHistoryPageModel::setHistoryBytes(std::optional<qint64> bytes) {
    if (bytes == bytes_) {
        return;
    }
    bytes_ = bytes;
    emit changed();
}

void DiskHistoryPageModel::showInFileManager() {
    const QString folder = historyFolder();
    if (!QFileInfo(folder).isDir() || !openFolder) {
        return;
    }
    openFolder(QUrl::fromLocalFile(folder));
}

} // namespace tarnwick

#include "moc_DiskHistoryPageModel.cpp"
