#pragma once

#include "service/DebugLog.h"
#include "service/DebugLogFile.h"

#include "QtPrinters.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

#include <sys/stat.h>

namespace tarnwick::test {

using ScopedEnv = ScopedEnvironment;

// What Claude Code keeps in ~/.claude/.credentials.json, built member by member.
struct StoredLogin {
    std::optional<QString> accessToken = QStringLiteral("access-token-value");
    std::optional<qint64> expiresAt;
    std::optional<QString> refreshToken = QStringLiteral("refresh-token-value");
    std::optional<QString> subscriptionType = QStringLiteral("max");
    std::optional<QString> rateLimitTier = QStringLiteral("default_claude_max_20x");
    std::optional<qint64> refreshTokenExpiresAt;
    std::optional<QString> loginEnded;

    QByteArray toJson() const {
        nlohmann::json oauth = nlohmann::json::object();
        const auto text = [&](const char *key, const std::optional<QString> &value) {
            if (value) {
                oauth[key] = value->toStdString();
            }
        };
        text("accessToken", accessToken);
        text("refreshToken", refreshToken);
        text("subscriptionType", subscriptionType);
        text("rateLimitTier", rateLimitTier);
        text("loginEnded", loginEnded);
        if (expiresAt) {
            oauth["expiresAt"] = *expiresAt;
        }
        if (refreshTokenExpiresAt) {
            oauth["refreshTokenExpiresAt"] = *refreshTokenExpiresAt;
        }
        nlohmann::json file = {{"claudeAiOauth", oauth}, {"mcpOAuth", nlohmann::json::object()}};
        return QByteArray::fromStdString(file.dump());
    }
};

inline qint64 msAt(const QDateTime &date) {
    return date.toMSecsSinceEpoch();
}

inline mode_t modeOf(const QString &path) {
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : mode_t(0);
}

// The names in a folder, hidden ones included.
inline QStringList entriesOf(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

inline QStringList messagesOf(const DebugLog &log) {
    QStringList messages;
    for (const DebugLog::Entry &entry : log.entries()) {
        messages.append(entry.message);
    }
    return messages;
}

// A home folder of its own, with no claude command line anywhere the app would look: PATH holds an empty
// folder of the home and the system's own folders, and the login shell is /bin/sh, whose profile sets the
// system's folders too. Tests that must not find a terminal emulator either use onlyEmptyPath().
class ClaudeTest : public ::testing::Test {
protected:
    ClaudeTest()
        : path_("PATH", QFile::encodeName(home.mkdir(QStringLiteral("empty-path"))) + ":/usr/bin:/bin")
        , shell_("SHELL", QByteArray("/bin/sh"))
        , terminal_("TERMINAL", std::nullopt)
        , tmpdir_("TMPDIR", QFile::encodeName(home.mkdir(QStringLiteral("tmp")))) {}

    void SetUp() override {
        for (const char *fixed :
             {"/home/linuxbrew/.linuxbrew/bin/claude", "/usr/local/bin/claude", "/usr/local/sbin/claude",
              "/usr/bin/claude", "/usr/sbin/claude", "/bin/claude", "/sbin/claude"}) {
            if (QFile::exists(QString::fromLatin1(fixed))) {
                GTEST_SKIP() << fixed << " exists on this machine";
            }
        }
    }

    // An executable #!/bin/sh script at `relative` in the home folder; returns its absolute path.
    QString script(const QString &relative, const QByteArray &body) const {
        return home.write(relative, "#!/bin/sh\n" + body, 0755);
    }
    // A fake claude in ~/.local/bin.
    QString fakeClaude(const QByteArray &body) const { return script(QStringLiteral(".local/bin/claude"), body); }

    // PATH with nothing on it at all.
    void onlyEmptyPath() { emptyPath_.emplace("PATH", QFile::encodeName(home.file(QStringLiteral("empty-path")))); }

    QString credentialsPath() const { return home.file(QStringLiteral(".claude/.credentials.json")); }
    void writeLogin(const StoredLogin &login) const {
        home.write(QStringLiteral(".claude/.credentials.json"), login.toJson(), 0600);
    }

    QStringList messages() const { return messagesOf(log); }
    // Lines logged since the last call.
    QStringList newMessages() {
        const QStringList all = messages();
        const QStringList fresh = all.mid(seen_);
        seen_ = int(all.size());
        return fresh;
    }

    TempHome home;
    DebugLog log{std::unique_ptr<DebugLogFile>()};

private:
    ScopedEnv path_;
    ScopedEnv shell_;
    ScopedEnv terminal_;
    ScopedEnv tmpdir_;
    std::optional<ScopedEnv> emptyPath_;
    int seen_ = 0;
};

} // namespace tarnwick::test
