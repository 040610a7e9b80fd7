#include "agents/ClaudeCodeMod.h"

#include "agents/ClaudeCodePresence.h"
#include "platform/FolderSwap.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/RegularFile.h"
#include "platform/TreeRemoval.h"
#include "usage/WorkerTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace tarnwick {

namespace {

using platform::FolderSwap;
using platform::TreeRemoval;

const QString pluginId = QStringLiteral("tarnwick@tarnwick");
// A plugin's manifest is a few hundred bytes; one far larger is not a manifest.
constexpr qint64 manifestLimit = 1024 * 1024;

// Copies of the band and deletions are small, but the disk may be slow or hung; past this the operation
// reports a time-out instead of waiting on.
constexpr std::chrono::minutes workerLimit{5};

QStringList listCommand() {
    return {QStringLiteral("plugin"), QStringLiteral("list"), QStringLiteral("--json")};
}

QStringList installCommand() {
    return {QStringLiteral("plugin"),  QStringLiteral("install"), pluginId,
            QStringLiteral("--scope"), QStringLiteral("user"),    QStringLiteral("--yes"),
            QStringLiteral("--json")};
}

QStringList enableCommand() {
    return {QStringLiteral("plugin"), QStringLiteral("enable"), pluginId, QStringLiteral("--json")};
}

QStringList updateCommand() {
    return {QStringLiteral("plugin"),  QStringLiteral("update"), pluginId,
            QStringLiteral("--scope"), QStringLiteral("user"),   QStringLiteral("--yes"),
            QStringLiteral("--json")};
}

QStringList uninstallCommand() {
    return {QStringLiteral("plugin"), QStringLiteral("uninstall"), pluginId, QStringLiteral("--json")};
}

QStringList marketplaceRemoveCommand() {
    return {QStringLiteral("plugin"), QStringLiteral("marketplace"), QStringLiteral("remove"),
            QStringLiteral("tarnwick"), QStringLiteral("--json")};
}

bool saysAlready(const ClaudeCodeMod::Output &output) {
    return (output.stdoutText + output.stderrText).contains(QStringLiteral("already"), Qt::CaseInsensitive);
}

bool succeededOrAlready(const ClaudeCodeMod::Output &output) {
    return output.status == 0 || saysAlready(output);
}

std::optional<QString> stringMember(const nlohmann::json &object, const char *key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(found->get<std::string>());
}

// The first `count` user-perceived characters of `text`.
QString leftGraphemes(const QString &text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype position = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            return text;
        }
        position = next;
        ++seen;
    }
    return text.left(position);
}

QString trimSpacesAndTabs(const QString &text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == QLatin1Char(' ') || text[start] == QLatin1Char('\t'))) {
        ++start;
    }
    while (end > start && (text[end - 1] == QLatin1Char(' ') || text[end - 1] == QLatin1Char('\t'))) {
        --end;
    }
    return text.mid(start, end - start);
}

QString leadingPath(const QString &appPath) {
    const QString home = platform::Paths::home();
    QStringList parts = {home + QStringLiteral("/.local/bin"), QStringLiteral("/opt/homebrew/bin"),
                         QStringLiteral("/usr/local/bin")};
    parts << (appPath.isNull() ? QStringLiteral("/usr/bin:/bin") : appPath);
    return parts.join(QLatin1Char(':'));
}

platform::ProcessRequest requestFor(const QString &path, const QStringList &arguments,
                                    std::chrono::milliseconds timeout) {
    platform::ProcessRequest request;
    request.program = path;
    request.arguments = arguments;
    const QByteArray appPath = qgetenv("PATH");
    request.setEnv(QStringLiteral("PATH"),
                   leadingPath(qEnvironmentVariableIsSet("PATH") ? QString::fromLocal8Bit(appPath) : QString()));
    request.timeout = timeout;
    request.errorOutput = platform::ProcessRequest::ErrorOutput::Pipe;
    return request;
}

ClaudeCodeMod::Output outputOf(const platform::ProcessResult &result) {
    ClaudeCodeMod::Output output;
    if (result.failedToStart) {
        output.status = -1;
        output.stderrText = result.errorText;
        return output;
    }
    // As the system reports it: the exit status, or the number of the signal that ended the run.
    output.status = result.signal != 0 ? result.signal : result.exitCode;
    output.stdoutText = QString::fromUtf8(result.stdoutData);
    output.stderrText = QString::fromUtf8(result.stderrData);
    return output;
}

} // namespace

ClaudeCodeMod::Failure::Failure(Kind kind, QString said)
    : kind_(kind)
    , said_(std::move(said))
    , what_(userText().toUtf8()) {}

QString ClaudeCodeMod::Failure::userText() const {
    switch (kind_) {
    case Kind::claudeSaid:
        return QStringLiteral("Claude Code said: ") + said_;
    case Kind::claudeMissing:
        return ClaudeCodePresence::missingTitle() + QLatin1Char('.');
    case Kind::notBundled:
        return QStringLiteral("This build of Tarnwick doesn't include the Claude Code band.");
    }
    return {};
}

ClaudeCodeMod::ClaudeCodeMod(std::optional<QString> bundledURL, QString installedURL, QStringList portraits,
                             std::optional<Runner> claude)
    : bundledURL_(std::move(bundledURL))
    , installedURL_(std::move(installedURL))
    , portraits_(std::move(portraits))
    , claude_(std::move(claude)) {}

std::optional<QString> ClaudeCodeMod::standardBundledURL() {
    const QString data = platform::Paths::appDataFolder();
    if (data.isEmpty()) {
        return std::nullopt;
    }
    const QString folder = data + QStringLiteral("/ClaudeCode/tarnwick");
    if (!FolderSwap::exists(folder + QStringLiteral("/.claude-plugin/plugin.json"))) {
        return std::nullopt;
    }
    return folder;
}

QString ClaudeCodeMod::standardInstalledURL() {
    return platform::Paths::applicationSupport() + QStringLiteral("/ClaudeCode/tarnwick");
}

QStringList ClaudeCodeMod::standardPortraits() {
    const QString data = platform::Paths::appDataFolder();
    if (data.isEmpty()) {
        return {};
    }
    const QDir folder(data);
    QStringList portraits;
    const QStringList names =
        folder.entryList({QStringLiteral("crew-*.jpg")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        portraits << folder.filePath(name);
    }
    return portraits;
}

ClaudeCodeMod::Runner ClaudeCodeMod::runnerFor(QString path) {
    return [path](QStringList arguments) -> QCoro::Task<Output> {
        return run(path, std::move(arguments), std::chrono::seconds(120));
    };
}

QCoro::Task<ClaudeCodeMod> ClaudeCodeMod::standard() {
    // Found as every page finds Claude Code: without the command the band is never offered as addable.
    const std::optional<QString> path = co_await ClaudeCodePresence::findCommand();
    std::optional<Runner> runner;
    if (path) {
        runner = runnerFor(*path);
    }
    co_return ClaudeCodeMod(standardBundledURL(), standardInstalledURL(), standardPortraits(), std::move(runner));
}

ClaudeCodeMod ClaudeCodeMod::standardWithoutRunner() {
    return ClaudeCodeMod(standardBundledURL(), standardInstalledURL(), standardPortraits(), std::nullopt);
}

QCoro::Task<ClaudeCodeMod::Output> ClaudeCodeMod::run(QString path, QStringList arguments,
                                                      std::chrono::milliseconds timeout) {
    platform::ProcessRunner runner;
    platform::ProcessRequest request = requestFor(path, arguments, timeout);
    const platform::ProcessResult result = co_await runner.run(std::move(request));
    co_return outputOf(result);
}

ClaudeCodeMod::Output ClaudeCodeMod::runBlocking(const QString &path, const QStringList &arguments,
                                                 std::chrono::milliseconds timeout) {
    return outputOf(platform::ProcessRunner::runAndWait(requestFor(path, arguments, timeout)));
}

std::optional<nlohmann::json> ClaudeCodeMod::listedPlugin(const QString &reply) {
    const QByteArray bytes = reply.toUtf8();
    const nlohmann::json value = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (value.is_discarded() || !value.is_array()) {
        return std::nullopt;
    }
    for (const nlohmann::json &element : value) {
        if (!element.is_object()) {
            return std::nullopt;
        }
    }
    for (const nlohmann::json &element : value) {
        if (stringMember(element, "id") == pluginId) {
            return element;
        }
    }
    return std::nullopt;
}

std::optional<QString> ClaudeCodeMod::version(const QString &folder) {
    const std::optional<QByteArray> read =
        platform::RegularFile::bytes(folder + QStringLiteral("/.claude-plugin/plugin.json"), 0, manifestLimit);
    if (!read) {
        return std::nullopt;
    }
    const QByteArray &bytes = *read;
    const nlohmann::json value = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        return std::nullopt;
    }
    return stringMember(value, "version");
}

QString ClaudeCodeMod::check(const Output &output) {
    const QStringList lines = output.stdoutText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QByteArray bytes = line->toUtf8();
        const nlohmann::json value = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        if (value.is_discarded() || !value.is_object()) {
            continue;
        }
        std::optional<QString> text = stringMember(value, "error");
        if (!text) {
            text = stringMember(value, "message");
        }
        if (text && !text->isEmpty()) {
            return leftGraphemes(*text, 240);
        }
    }
    const QString stream = output.stderrText.isEmpty() ? output.stdoutText : output.stderrText;
    const QStringList streamLines = stream.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!streamLines.isEmpty()) {
        const QString first = trimSpacesAndTabs(streamLines.first());
        if (!first.isEmpty()) {
            return leftGraphemes(first, 240);
        }
    }
    return QStringLiteral("it stopped with code %1.").arg(output.status);
}

bool ClaudeCodeMod::isOlder(const std::optional<QString> &version, const QString &than) {
    if (!version) {
        return true;
    }
    const auto numbers = [](const QString &text) {
        std::vector<qint64> result;
        const QStringList pieces = text.split(QLatin1Char('.'), Qt::SkipEmptyParts);
        for (const QString &piece : pieces) {
            // Digits only after an optional sign; toLongLong alone would take spaces too.
            static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
            bool ok = false;
            const qint64 number = integer.match(piece).hasMatch() ? piece.toLongLong(&ok, 10) : 0;
            result.push_back(ok ? number : 0);
        }
        return result;
    };
    const std::vector<qint64> first = numbers(*version);
    const std::vector<qint64> second = numbers(than);
    const size_t length = std::max(first.size(), second.size());
    for (size_t index = 0; index < length; ++index) {
        const qint64 a = index < first.size() ? first[index] : 0;
        const qint64 b = index < second.size() ? second[index] : 0;
        if (a != b) {
            return a < b;
        }
    }
    return false;
}

QCoro::Task<ClaudeCodeMod::State> ClaudeCodeMod::state() const {
    return stateOf(*this);
}

QCoro::Task<void> ClaudeCodeMod::add() const {
    return addTo(*this);
}

QCoro::Task<void> ClaudeCodeMod::switchOn() const {
    return switchOnIn(*this);
}

QCoro::Task<bool> ClaudeCodeMod::update() const {
    return updateIn(*this);
}

QCoro::Task<void> ClaudeCodeMod::remove() const {
    return removeFrom(*this);
}

QCoro::Task<ClaudeCodeMod::State> ClaudeCodeMod::stateOf(ClaudeCodeMod self) {
    if (!self.claude_) {
        co_return State::of(State::Kind::claudeMissing);
    }
    const QStringList listCommandArguments = listCommand();
    const Output listed = co_await (*self.claude_)(listCommandArguments);
    const std::optional<nlohmann::json> entry = listedPlugin(listed.stdoutText);
    if (!entry) {
        co_return State::of(self.bundledURL_ ? State::Kind::notInstalled : State::Kind::notBundled);
    }
    std::optional<QString> version = stringMember(*entry, "folderVersion");
    if (!version) {
        version = stringMember(*entry, "version");
    }
    const auto enabled = entry->find("enabled");
    if (enabled != entry->end() && enabled->is_boolean() && !enabled->get<bool>()) {
        co_return State::switchedOff(std::move(version));
    }
    co_return State::installed(std::move(version));
}

QCoro::Task<void> ClaudeCodeMod::installFilesOnWorker(ClaudeCodeMod self) {
    auto work = [self] {
        self.installFiles();
        return true;
    };
    QFuture<bool> future = QtConcurrent::run(std::move(work));
    const std::optional<bool> done = co_await awaitWorker(std::move(future), workerLimit);
    if (!done) {
        throw FolderSwap::Error(self.installedURL_, ETIMEDOUT);
    }
}

QCoro::Task<void> ClaudeCodeMod::removeCopyOnWorker(QString path) {
    auto work = [path] {
        if (!FolderSwap::exists(path)) {
            return 0;
        }
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
        return error.value();
    };
    QFuture<int> future = QtConcurrent::run(std::move(work));
    const std::optional<int> error = co_await awaitWorker(std::move(future), workerLimit);
    if (!error) {
        throw FolderSwap::Error(path, ETIMEDOUT);
    }
    if (*error != 0) {
        throw FolderSwap::Error(path, *error);
    }
}

QCoro::Task<void> ClaudeCodeMod::addTo(ClaudeCodeMod self) {
    if (!self.claude_) {
        throw Failure(Failure::Kind::claudeMissing);
    }
    if (!self.bundledURL_) {
        throw Failure(Failure::Kind::notBundled);
    }
    co_await installFilesOnWorker(self);
    const QStringList addArguments = {QStringLiteral("plugin"), QStringLiteral("marketplace"), QStringLiteral("add"),
                                      self.installedURL_, QStringLiteral("--json")};
    const Output added = co_await (*self.claude_)(addArguments);
    if (!succeededOrAlready(added)) {
        throw Failure(Failure::Kind::claudeSaid, check(added));
    }
    const QStringList installCommandArguments = installCommand();
    const Output installed = co_await (*self.claude_)(installCommandArguments);
    if (!succeededOrAlready(installed)) {
        throw Failure(Failure::Kind::claudeSaid, check(installed));
    }
    // "already" can come with an error that left nothing installed: only Claude Code's list tells.
    const State now = co_await stateOf(self);
    if (now.kind == State::Kind::switchedOff) {
        co_await switchOnIn(self);
    } else if (now.kind != State::Kind::installed) {
        throw Failure(Failure::Kind::claudeSaid, check(installed));
    }
    co_await updateIn(self);
}

QCoro::Task<void> ClaudeCodeMod::switchOnIn(ClaudeCodeMod self) {
    if (!self.claude_) {
        throw Failure(Failure::Kind::claudeMissing);
    }
    const QStringList enableCommandArguments = enableCommand();
    const Output enabled = co_await (*self.claude_)(enableCommandArguments);
    if (!succeededOrAlready(enabled)) {
        throw Failure(Failure::Kind::claudeSaid, check(enabled));
    }
}

QCoro::Task<bool> ClaudeCodeMod::updateIn(ClaudeCodeMod self) {
    if (!self.claude_) {
        co_return false;
    }
    const std::optional<QString> copyVersion = version(self.installedURL_);
    if (!copyVersion) {
        co_return false;
    }
    const QStringList listCommandArguments = listCommand();
    const Output listed = co_await (*self.claude_)(listCommandArguments);
    const std::optional<nlohmann::json> entry = listedPlugin(listed.stdoutText);
    if (!entry) {
        co_return false;
    }
    if (!isOlder(stringMember(*entry, "version"), *copyVersion)) {
        co_return false;
    }
    const QStringList updateCommandArguments = updateCommand();
    const Output updated = co_await (*self.claude_)(updateCommandArguments);
    if (updated.status != 0) {
        throw Failure(Failure::Kind::claudeSaid, check(updated));
    }
    co_return true;
}

QCoro::Task<void> ClaudeCodeMod::removeFrom(ClaudeCodeMod self) {
    if (!self.claude_) {
        co_await removeCopyOnWorker(self.installedURL_);
        co_return;
    }
    const QStringList uninstallCommandArguments = uninstallCommand();
    const Output uninstalled = co_await (*self.claude_)(uninstallCommandArguments);
    const QStringList marketplaceRemoveCommandArguments = marketplaceRemoveCommand();
    co_await (*self.claude_)(marketplaceRemoveCommandArguments);
    if (uninstalled.status != 0) {
        // Removed only when a list that worked no longer names the band: a band switched off is still
        // there, and a list that failed tells nothing.
        const QStringList listCommandArguments = listCommand();
        const Output listed = co_await (*self.claude_)(listCommandArguments);
        const QByteArray bytes = listed.stdoutText.toUtf8();
        const nlohmann::json value = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        const bool listWorked = listed.status == 0 && !value.is_discarded() && value.is_array();
        if (!listWorked || listedPlugin(listed.stdoutText)) {
            throw Failure(Failure::Kind::claudeSaid, check(uninstalled));
        }
    }
    co_await removeCopyOnWorker(self.installedURL_);
}

bool ClaudeCodeMod::refreshInstalledCopy() const {
    if (!bundledURL_ || !FolderSwap::exists(installedURL_)) {
        return false;
    }
    const std::optional<QString> bundled = version(*bundledURL_);
    if (!bundled) {
        return false;
    }
    if (!isOlder(version(installedURL_), *bundled)) {
        return false;
    }
    installFiles();
    return true;
}

void ClaudeCodeMod::installFiles() const {
    if (!bundledURL_) {
        throw Failure(Failure::Kind::notBundled);
    }
    const QString parent = QFileInfo(installedURL_).absolutePath();
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(parent).toStdString()), error);
    if (error) {
        throw FolderSwap::Error(parent, error.value());
    }
    const QString temporary =
        parent + QStringLiteral("/.tarnwick-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    try {
        FolderSwap::copyTree(*bundledURL_, temporary);
    } catch (...) {
        TreeRemoval::remove(temporary);
        throw;
    }
    try {
        for (const char *name : {"tests", "tsconfig.json"}) {
            const QString path = temporary + QLatin1Char('/') + QLatin1String(name);
            if (FolderSwap::exists(path)) {
                std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
                if (error) {
                    throw FolderSwap::Error(path, error.value());
                }
            }
        }
        const QString portraits = temporary + QStringLiteral("/portraits");
        std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(portraits).toStdString()), error);
        if (error) {
            throw FolderSwap::Error(portraits, error.value());
        }
        for (const QString &portrait : portraits_) {
            const QString target = portraits + QLatin1Char('/') + QFileInfo(portrait).fileName();
            std::filesystem::copy_file(std::filesystem::path(QFile::encodeName(portrait).toStdString()),
                                       std::filesystem::path(QFile::encodeName(target).toStdString()),
                                       std::filesystem::copy_options::overwrite_existing, error);
            if (error) {
                throw FolderSwap::Error(portrait, error.value());
            }
        }
        FolderSwap::replace(temporary, installedURL_);
    } catch (...) {
        TreeRemoval::remove(temporary);
        throw;
    }
}

} // namespace tarnwick
