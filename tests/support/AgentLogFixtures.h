#pragma once

// The logs the agents' own command-line tools wrote in whole sessions against a stand-in model server
// (tools/agent-fixtures), with what that server sent: each scenario's expected.json. A test target that uses
// them defines TARNWICK_AGENT_LOGS as the fixtures' folder.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace tarnwick::test::agentlogs {

inline QString folder() {
    return QStringLiteral(TARNWICK_AGENT_LOGS);
}

inline QByteArray bytes(const QString &scenario, const QString &relative) {
    QFile file(folder() + QLatin1Char('/') + scenario + QLatin1Char('/') + relative);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("no fixture " + file.fileName().toStdString());
    return file.readAll();
}

inline nlohmann::json expected(const QString &scenario) {
    return nlohmann::json::parse(bytes(scenario, QStringLiteral("expected.json")).toStdString());
}

// Copies the files under a scenario's `subtree` (e.g. "projects") into `target`, keeping their relative paths.
inline void copyInto(const QString &scenario, const QString &subtree, const QString &target) {
    const QString from = folder() + QLatin1Char('/') + scenario + QLatin1Char('/') + subtree;
    QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString to = target + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        QDir().mkpath(QFileInfo(to).path());
        if (!QFile::copy(path, to))
            throw std::runtime_error("cannot copy " + path.toStdString());
    }
}

} // namespace tarnwick::test::agentlogs
