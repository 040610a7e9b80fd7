#pragma once

#include "agents/ConfigService.h"
#include "platform/Clock.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/ServiceConfig.h"

#include "QtPrinters.h"
#include "RunTask.h"
#include "TempHome.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QTime>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <sys/stat.h>

namespace tarnwick {
inline void PrintTo(const ConfigService::ConfiguredSource &source, std::ostream *out) {
    *out << "{" << source.type.toStdString() << ", " << source.displayName.toStdString() << ", "
         << source.apiKey.toStdString() << "}";
}
} // namespace tarnwick

namespace tarnwick::test {

using json = nlohmann::json;

// A key with the service prefix, as the service hands them out.
inline QString serviceKey(const QString &rest = QStringLiteral("abcdefghijklmnop0123")) {
    return ServiceConfig::apiKeyPrefix() + rest;
}

// What a test knows about a file on disk: enough to tell whether it was rewritten.
struct FileStamp {
    bool exists = false;
    ino_t inode = 0;
    qint64 modifiedNanoseconds = 0;
    mode_t mode = 0;
    QByteArray bytes;

    bool operator==(const FileStamp &) const = default;
};

inline FileStamp stampOf(const QString &path) {
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return {};
    }
    FileStamp stamp;
    stamp.exists = true;
    stamp.inode = info.st_ino;
    stamp.modifiedNanoseconds = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.mode = info.st_mode & 07777;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        stamp.bytes = file.readAll();
    }
    return stamp;
}

inline mode_t modeOf(const QString &path) {
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : mode_t(0);
}

inline json parsedFile(const TempHome &home, const QString &relative) {
    const QByteArray bytes = home.read(relative);
    return json::parse(bytes.constBegin(), bytes.constEnd());
}

// The names in a folder, hidden ones included.
inline QStringList entriesOf(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Stands in for the search for command-line tools: knows a fixed set of commands and notes every question.
class FakeCommands {
public:
    explicit FakeCommands(QSet<QString> installed = {})
        : state_(std::make_shared<State>(State{std::move(installed), {}})) {}

    ConfigService::CommandLookup lookup() const {
        return [state = state_](QString command) { return answer(state, std::move(command)); };
    }
    const QStringList &asked() const { return state_->asked; }

private:
    struct State {
        QSet<QString> installed;
        QStringList asked;
    };
    static QCoro::Task<bool> answer(std::shared_ptr<State> state, QString command) {
        state->asked.append(command);
        co_return state->installed.contains(command);
    }
    std::shared_ptr<State> state_;
};

// A home folder of its own, a clock that stands still, a log in memory and a fake command search.
class AgentsTest : public ::testing::Test {
protected:
    static QDateTime startTime() { return QDateTime(QDate(2025, 3, 4), QTime(9, 15, 30), Qt::UTC); }

    ConfigService service(const FakeCommands &commands = FakeCommands()) {
        ConfigService::Dependencies dependencies;
        dependencies.clock = &clock;
        dependencies.log = &log;
        dependencies.commandLookup = commands.lookup();
        // A settings file that reads as half-written is read again at once: the test counts the pauses.
        dependencies.pause = [this](std::chrono::milliseconds) { ++pauses; };
        return ConfigService(home.path(), std::move(dependencies));
    }

    QStringList logMessages() const {
        QStringList messages;
        for (const DebugLog::Entry &entry : log.entries()) {
            messages.append(entry.message);
        }
        return messages;
    }

    TempHome home;
    int pauses = 0;
    platform::ManualClock clock{startTime()};
    DebugLog log{std::unique_ptr<DebugLogFile>()};
};

} // namespace tarnwick::test
