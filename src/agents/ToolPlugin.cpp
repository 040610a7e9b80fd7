/*
 * Finds a host tool's own command-line program on this computer and drives it to list, install,
 * reload and remove the app's plugin. The plugin's files are copied from the app's payload into a
 * staging folder, and the host is given that folder's path. New files go in only through a swap,
 * and before an install the old folder is moved aside, so that a refusal or failure can put it
 * back. Host replies are read as JSON, and blocking disk work runs on workers. An install starts
 * with consent(), whose result goes on to install() or cancel().
 */
#include "agents/ToolPlugin.h"

#include "platform/FolderSwap.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/RegularFile.h"
#include "platform/TreeRemoval.h"
#include "service/DebugLog.h"
#include "usage/WorkerTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace tarnwick {

namespace {

using platform::FolderSwap;
using platform::TreeRemoval;
using json = nlohmann::json;

// The longest wait for one piece of disk work. onWorker() turns a longer one into an error,
// statusOf() into "not up to date", and dropAside() ignores it.
constexpr std::chrono::minutes workerLimit{5};

// Never throws on bad JSON: the last argument turns exceptions off, and text that does not parse,
// empty text included, gives a discarded value. Such a value is neither object nor array, so
// objectAt() and stringAt() find nothing in it.
json parsed(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    return json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

// A missing key, a value that is not a string and a parent that is not an object all give nothing.
// Callers compare the result directly with a string, and an empty optional equals no string.
std::optional<QString> stringAt(const json &object, const char *key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(found->get<std::string>());
}

// The pointer leads into `object` itself, so the parsed value must stay alive and unchanged for as
// long as the result is used.
const json *objectAt(const json &object, const char *key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found != object.end() && found->is_object() ? &*found : nullptr;
}

// Runs blocking disk work on a worker; its exception comes back here.
template <typename Work> QCoro::Task<void> onWorker(Work work, QString path) {
    // The work returns nothing, so true is added as its result: awaitWorker() then gives a value
    // for finished work and none when the limit has passed.
    auto wrapped = [work = std::move(work)] {
        work();
        return true;
    };
    QFuture<bool> future = QtConcurrent::run(std::move(wrapped));
    const std::optional<bool> done = co_await awaitWorker(std::move(future), workerLimit);
    if (!done) {
        // Reported as the same error type as a failed copy or swap, so one catch clause in a
        // caller covers both.
        throw FolderSwap::Error(path, ETIMEDOUT);
    }
}

void logLater(const QString &line) {
    // Through the event loop, so a line from a worker's continuation lands on the main thread's log in order.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [line] { DebugLog::shared().log(line); }, Qt::QueuedConnection);
}

// The staging folder from the payload: a fresh copy beside it, then one swap.
void stageFiles(const QString &bundled, const QString &staged, const QString &name) {
    const QString parent = QFileInfo(staged).absolutePath();
    if (!QDir().mkpath(parent)) {
        // mkpath() only returns false; when errno holds no reason, EIO is given so that the error
        // never carries code 0.
        throw FolderSwap::Error(parent, errno != 0 ? errno : EIO);
    }
    // A hidden sibling of the staging folder, such as ".Paseo-" and a UUID beside "Paseo". The
    // UUID keeps two runs from writing into the same copy.
    const QString temporary =
        parent + QStringLiteral("/.") + name + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    try {
        FolderSwap::copyTree(bundled, temporary);
        FolderSwap::replace(temporary, staged);
    } catch (...) {
        // Reached when the copy or the swap throws: the partial copy is cleared away, then the
        // first error goes on to the caller.
        TreeRemoval::remove(temporary);
        throw;
    }
}

// Accepts both reply shapes that listed() reads, a bare array and an object around one. A non-zero
// exit status, or JSON that is a lone number or string, does not count as an answer.
bool isListedOk(const std::optional<ToolPlugin::Output> &output) {
    if (!output || output->status != 0) {
        return false;
    }
    const json value = parsed(output->text);
    return !value.is_discarded() && (value.is_array() || value.is_object());
}

} // namespace

// Also the file name of the host's command-line program, which find() appends to
// "/resources/bin/", so it must match that file exactly.
QString ToolPlugin::rawValue(Tool tool) {
    return tool == Tool::paseo ? QStringLiteral("paseo") : QStringLiteral("orca");
}

QString ToolPlugin::displayName(Tool tool) {
    return tool == Tool::paseo ? QStringLiteral("Paseo") : QStringLiteral("Orca");
}

// Used as the base name of the host's desktop entry: desktopEntry() looks for this text followed
// by ".desktop".
QString ToolPlugin::bundleIdentifier(Tool tool) {
    return tool == Tool::paseo ? QStringLiteral("sh.paseo.desktop") : QStringLiteral("com.stablyai.orca");
}

// The plugin's own name as the host knows it. listed() searches for it in the reply, and the
// remove, uninstall and reload commands pass it, so all of them depend on the same text.
QString ToolPlugin::identifier(Tool tool) {
    return tool == Tool::paseo ? QStringLiteral("tarnwick") : QStringLiteral("local.tarnwick");
}

// what_ is made by userText(), which reads the other three members. Members are initialised in the
// order of their declaration, so what_ has to be declared after kind_, tool_ and text_.
ToolPlugin::Failure::Failure(Kind kind, Tool tool, QString text)
    : kind_(kind)
    , tool_(tool)
    , text_(std::move(text))
    , what_(userText().toUtf8()) {}

QString ToolPlugin::Failure::userText() const {
    switch (kind_) {
    case Kind::notRunning:
        return displayName(tool_) + QStringLiteral(" is not running. Open it and try again.");
    case Kind::refused:
        return text_;
    case Kind::notBundled:
        return QStringLiteral("This build of Tarnwick does not include the plugin.");
    }
    return {};
}

ToolPlugin::ToolPlugin(Tool tool, QString command, std::optional<QString> bundled, QString staged, Runner run)
    : tool_(tool)
    , command_(std::move(command))
    , bundled_(std::move(bundled))
    , staged_(std::move(staged))
    , run_(std::move(run)) {}

// statusOf() compares this path with the one the host lists. If it changed, plugins installed from
// the old place would be reported as installed elsewhere and no longer be updated.
QString ToolPlugin::stagingFolder(Tool tool) {
    return platform::Paths::applicationSupport() + QStringLiteral("/Plugins/") + displayName(tool);
}

// The user's own data folder is searched before the system ones, and the first entry found wins.
// An unset or empty XDG_DATA_DIRS means the two standard folders; empty pieces are dropped, so
// "/opt/share::/usr/share" gives two folders. The result is empty when no folder has the entry.
QString ToolPlugin::desktopEntry(Tool tool) {
    QStringList folders = {platform::Paths::dataHome()};
    const QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    folders << (dirs.isEmpty() ? QStringList{QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")}
                               : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts));
    for (const QString &folder : folders) {
        const QString entry =
            folder + QStringLiteral("/applications/") + bundleIdentifier(tool) + QStringLiteral(".desktop");
        if (QFileInfo(entry).isFile()) {
            return entry;
        }
    }
    return {};
}

namespace {

// The program of a desktop entry's Exec line: its first word, quotes taken off.
QString execProgram(const QString &entryPath) {
    // A desktop entry is a few kilobytes; one far larger is not read.
    constexpr qint64 entryLimit = 1024 * 1024;
    const std::optional<QByteArray> bytes = platform::RegularFile::bytes(entryPath, 0, entryLimit);
    if (!bytes) {
        return {};
    }
    // Other groups of a desktop entry, such as its actions, may have Exec lines of their own; only
    // the one in the main group names the program.
    bool inMainGroup = false;
    const QStringList lines = QString::fromUtf8(*bytes).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || !line.startsWith(QStringLiteral("Exec"))) {
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The prefix test above also lets through longer keys such as "ExecOther", so the whole
        // key is compared here. Spaces around "=" are allowed.
        if (equals < 0 || line.left(equals).trimmed() != QStringLiteral("Exec")) {
            continue;
        }
        const QString value = line.mid(equals + 1).trimmed();
        // Quotes keep a path with spaces whole: "/opt/My App/app" %U gives /opt/My App/app, while
        // an unquoted /opt/app/app %U ends at the first space. A quote that is never closed gives
        // an empty result, which find() takes as not installed.
        if (value.startsWith(QLatin1Char('"'))) {
            const qsizetype close = value.indexOf(QLatin1Char('"'), 1);
            return close < 0 ? QString() : value.mid(1, close - 1);
        }
        return value.section(QLatin1Char(' '), 0, 0);
    }
    return {};
}

} // namespace

std::optional<ToolPlugin> ToolPlugin::find(Tool tool) {
    return find(tool, platform::Paths::appDataFolder());
}

// Goes from the desktop entry to the program it starts, and from there to the command-line program
// shipped in the same folder. A step that fails gives nothing, which means the host is not usable
// here; only a missing payload is tolerated.
std::optional<ToolPlugin> ToolPlugin::find(Tool tool, const QString &dataFolder) {
    const QString entry = desktopEntry(tool);
    if (entry.isEmpty()) {
        return std::nullopt;
    }
    QString program = execProgram(entry);
    if (program.isEmpty()) {
        return std::nullopt;
    }
    // An Exec line may hold a bare program name, which is then looked up in PATH.
    if (!QFileInfo(program).isAbsolute()) {
        program = QStandardPaths::findExecutable(program);
        if (program.isEmpty()) {
            return std::nullopt;
        }
    }
    // Links are followed because the resources folder lies beside the real program: /usr/bin/paseo
    // linked to /opt/Paseo/paseo leads to /opt/Paseo/resources/bin/paseo. The path is empty when
    // the file does not exist.
    const QString resolved = QFileInfo(program).canonicalFilePath();
    if (resolved.isEmpty()) {
        return std::nullopt;
    }
    const QString command = QFileInfo(resolved).absolutePath() + QStringLiteral("/resources/bin/") + rawValue(tool);
    const QFileInfo info(command);
    if (!info.isFile() || !info.isExecutable()) {
        return std::nullopt;
    }
    // Without a payload the plugin can still be listed and removed; consentOf() and stageIn() are
    // the ones that throw notBundled.
    std::optional<QString> bundled;
    if (!dataFolder.isEmpty()) {
        const QString payload = dataFolder + QStringLiteral("/Plugins/") + displayName(tool);
        if (FolderSwap::exists(payload)) {
            bundled = payload;
        }
    }
    return ToolPlugin(tool, command, bundled, stagingFolder(tool), &ToolPlugin::runCLI);
}

// The default Runner. The parameters are taken by value because a coroutine keeps its own copies
// across the wait, while references could outlive what they refer to.
QCoro::Task<std::optional<ToolPlugin::Output>> ToolPlugin::runCLI(QString executable, QStringList arguments) {
    platform::ProcessRequest request;
    request.program = executable;
    request.arguments = arguments;
    // The child starts with the variables set here and not with those of the app, so its program
    // search does not depend on how the app was started.
    request.inheritEnvironment = false;
    request.setEnv(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin"));
    request.setEnv(QStringLiteral("HOME"), platform::Paths::home());
    request.timeout = std::chrono::seconds(60);
    platform::ProcessRunner runner;
    const platform::ProcessResult result = co_await runner.run(std::move(request));
    // No Output means the program gave no usable exit: it did not start, ran out of time, was
    // cancelled or died from a signal. A non-zero exit code still gives an Output, for the caller
    // to judge.
    if (result.failedToStart || result.timedOut || result.cancelled || result.signal != 0 || result.exitCode < 0) {
        co_return std::nullopt;
    }
    co_return Output{result.exitCode, QString::fromUtf8(result.stdoutData), QString::fromUtf8(result.stderrData)};
}

// Gives the path the plugin was installed from. For paseo, [{"id":"tarnwick","path":"/x"}] gives
// "/x"; for orca the array is at result.plugins, the name is in "pluginKey" and the path in
// source.reference. An entry without a path string gives nothing, just like a plugin that is not
// listed.
std::optional<QString> ToolPlugin::listed(Tool tool, const QString &reply) {
    const json value = parsed(reply);
    const json *plugins = nullptr;
    if (tool == Tool::orca) {
        const json *result = objectAt(value, "result");
        if (!result) {
            return std::nullopt;
        }
        const auto found = result->find("plugins");
        if (found == result->end() || !found->is_array()) {
            return std::nullopt;
        }
        plugins = &*found;
    } else {
        if (value.is_discarded() || !value.is_array()) {
            return std::nullopt;
        }
        plugins = &value;
    }
    // Checked for the whole list before the search: one entry that is not an object makes the
    // reply count as unreadable, even if the plugin stands before it.
    for (const json &entry : *plugins) {
        if (!entry.is_object()) {
            return std::nullopt;
        }
    }
    const char *key = tool == Tool::paseo ? "id" : "pluginKey";
    for (const json &entry : *plugins) {
        if (stringAt(entry, key) != identifier(tool)) {
            continue;
        }
        if (tool == Tool::paseo) {
            return stringAt(entry, "path");
        }
        const json *source = objectAt(entry, "source");
        return source ? stringAt(*source, "reference") : std::nullopt;
    }
    return std::nullopt;
}

// Splits at the line breaks from LF to CR and at the further ones of Unicode, then takes the first
// piece that is not empty: "\r\nNo access\nmore" gives "No access". Text with nothing but breaks
// comes back unchanged.
QString ToolPlugin::firstLine(const QString &text) {
    QStringList pieces = {QString()};
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 10 && u <= 13) || u == 0x85 || u == 0x2028 || u == 0x2029) {
            pieces << QString();
        } else {
            pieces.last() += c;
        }
    }
    for (const QString &piece : pieces) {
        if (!piece.isEmpty()) {
            return piece;
        }
    }
    return text;
}

// Turns the "error" object of an orca reply into a Failure. Two known codes get wording of their
// own; otherwise the first line of the host's message is shown, or a fixed sentence when there is
// none.
ToolPlugin::Failure ToolPlugin::hostError(Tool tool, const QString &replyText) {
    const json value = parsed(replyText);
    const json *error = objectAt(value, "error");
    // A named object, because `object` below is a reference and needs something that lives until
    // the end of the function.
    const json none = json::object();
    const json &object = error ? *error : none;
    const std::optional<QString> code = stringAt(object, "code");
    if (code == QStringLiteral("runtime_unavailable")) {
        return Failure::notRunning(tool);
    }
    if (code == QStringLiteral("plugin_system_disabled")) {
        return Failure::refused(QStringLiteral(
            "Plugins are turned off in Orca. Turn them on in Orca's Settings, under Plugins, and try again."));
    }
    if (const std::optional<QString> message = stringAt(object, "message")) {
        return Failure::refused(firstLine(*message));
    }
    return Failure::refused(QStringLiteral("Orca could not install the plugin."));
}

QString ToolPlugin::failureText(const Output &output) {
    // Standard output is tried before standard error. In each, text before the first "{" is
    // skipped and everything from there on must parse as one JSON value; a stream that yields no
    // message passes the search on to the next.
    for (const QString &stream : {output.text, output.errors}) {
        const qsizetype brace = stream.indexOf(QLatin1Char('{'));
        if (brace < 0) {
            continue;
        }
        const json value = parsed(stream.mid(brace));
        const json *error = objectAt(value, "error");
        if (!error) {
            continue;
        }
        // The wording meant for users is preferred to the general message.
        std::optional<QString> message = stringAt(*error, "userMessage");
        if (!message) {
            message = stringAt(*error, "message");
        }
        if (!message) {
            continue;
        }
        QString line = firstLine(*message);
        if (line.startsWith(QStringLiteral("Request failed: "))) {
            // The prefix is 16 characters long, its last space included: "Request failed: disk
            // full" becomes "disk full". Both must change together.
            line = line.mid(16);
        }
        return line;
    }
    return QStringLiteral("Paseo could not do that and did not say why.");
}

// This method and the five below it hand a copy of the object to a static coroutine. The copy
// lives in the coroutine, so the task stays valid even if the ToolPlugin it was called on is gone
// before it ends.
QCoro::Task<ToolPlugin::Status> ToolPlugin::status() const {
    return statusOf(*this);
}
QCoro::Task<std::optional<ToolPlugin::Consent>> ToolPlugin::consent() const {
    return consentOf(*this);
}
QCoro::Task<void> ToolPlugin::install(Consent consent) const {
    return installIn(*this, std::move(consent));
}
QCoro::Task<void> ToolPlugin::cancel(Consent consent) const {
    return restore(*this, std::move(consent));
}
QCoro::Task<void> ToolPlugin::remove() const {
    return removeFrom(*this);
}
QCoro::Task<void> ToolPlugin::update() const {
    return updateIn(*this);
}
QCoro::Task<void> ToolPlugin::stage() const {
    return stageIn(*this);
}

QCoro::Task<ToolPlugin::Status> ToolPlugin::statusOf(ToolPlugin self) {
    const QStringList arguments =
        self.tool_ == Tool::paseo
            ? QStringList{QStringLiteral("plugin"), QStringLiteral("ls"), QStringLiteral("--json")}
            : QStringList{QStringLiteral("plugin"), QStringLiteral("list"), QStringLiteral("--json")};
    const std::optional<Output> output = co_await self.run_(self.command_, arguments);
    // A failed run, a non-zero exit and an unreadable reply are all taken as the host not running.
    if (!isListedOk(output)) {
        co_return Status::of(Status::Kind::notRunning);
    }
    const std::optional<QString> path = listed(self.tool_, output->text);
    if (!path) {
        co_return Status::of(Status::Kind::notInstalled);
    }
    // An exact text comparison: the same folder written in another way counts as installed
    // elsewhere.
    if (*path != self.staged_) {
        co_return Status::of(Status::Kind::installedElsewhere);
    }
    // With no payload there is nothing newer to offer, so the plugin counts as up to date.
    if (!self.bundled_) {
        co_return Status::installed(true);
    }
    auto compare = [bundled = *self.bundled_, staged = self.staged_] {
        return FolderSwap::sameContents(bundled, staged);
    };
    QFuture<bool> future = QtConcurrent::run(std::move(compare));
    const std::optional<bool> same = co_await awaitWorker(std::move(future), workerLimit);
    // A comparison that did not finish in time counts as different, which makes updateIn() stage
    // the files again.
    co_return Status::installed(same.value_or(false));
}

QCoro::Task<void> ToolPlugin::stageIn(ToolPlugin self) {
    if (!self.bundled_) {
        throw Failure::notBundled();
    }
    // The worker gets its own copies of the strings and touches nothing of the coroutine.
    auto work = [bundled = *self.bundled_, staged = self.staged_, name = displayName(self.tool_)] {
        stageFiles(bundled, staged, name);
    };
    co_await onWorker(std::move(work), self.staged_);
}

// Undoes a staging. Nothing happens unless `staged` is set. With an empty keptAside there was no
// folder before, so the new one is removed; otherwise the old one is swapped back in.
QCoro::Task<void> ToolPlugin::restore(ToolPlugin self, Consent consent) {
    if (!consent.staged) {
        co_return;
    }
    auto work = [aside = consent.keptAside, staged = self.staged_] {
        if (aside.isEmpty()) {
            TreeRemoval::remove(staged);
        } else {
            FolderSwap::replace(aside, staged);
        }
    };
    co_await onWorker(std::move(work), self.staged_);
}

namespace {

// Removes a folder that is no longer needed, and does nothing for an empty path. Unlike onWorker()
// it does not throw when the time limit passes, so slow clearing up does not turn a finished
// install into a failed one.
QCoro::Task<void> dropAside(QString aside) {
    if (aside.isEmpty()) {
        co_return;
    }
    auto work = [aside] {
        TreeRemoval::remove(aside);
        return true;
    };
    QFuture<bool> future = QtConcurrent::run(std::move(work));
    co_await awaitWorker(std::move(future), workerLimit);
}

} // namespace

// Moves the staged folder aside before new contents go in, so a cancelled question or a failed install can put
// back what the host loads from there; empty when nothing was staged.
QCoro::Task<QString> ToolPlugin::setAside(ToolPlugin self) {
    const QString staged = self.staged_;
    if (!FolderSwap::exists(staged)) {
        co_return QString();
    }
    // In the same parent folder, since rename() cannot move a folder to another file system.
    const QString aside = QFileInfo(staged).absolutePath() + QStringLiteral("/.") + displayName(self.tool_) +
                          QStringLiteral("-previous-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto work = [staged, aside] {
        if (::rename(QFile::encodeName(staged).constData(), QFile::encodeName(aside).constData()) != 0) {
            // errno belongs to the thread that made the call, so it has to be read here on the
            // worker and carried back in the exception.
            throw FolderSwap::Error(staged, errno);
        }
    };
    co_await onWorker(std::move(work), staged);
    co_return aside;
}

// Gives the question to put to the user, or nothing when the host installed the plugin without
// asking. For orca the files are already staged when the question is returned, so that Consent
// must go on to installIn() or restore(), which settle the folder kept aside.
QCoro::Task<std::optional<ToolPlugin::Consent>> ToolPlugin::consentOf(ToolPlugin self) {
    if (!self.bundled_) {
        throw Failure::notBundled();
    }
    if (self.tool_ == Tool::paseo) {
        // Nothing is staged before the user says yes: Paseo loads the staging folder as it is.
        co_return Consent(
            QStringLiteral("Paseo runs this plugin's code on this computer with your account's access, and "
                           "its screen inside the Paseo app. Paseo asks you once more the next time you "
                           "open it."),
            std::nullopt);
    }
    // Orca's question needs the staged path: the previous contents wait beside it until the answer.
    Consent pending;
    pending.staged = true;
    const QString staged = self.staged_;
    // Stands before the try block: if the move itself fails, the old folder is still in place and
    // there is nothing to restore.
    pending.keptAside = co_await setAside(self);
    std::optional<Output> output;
    std::exception_ptr failure;
    try {
        co_await stageIn(self);
        const QStringList arguments = {QStringLiteral("plugin"), QStringLiteral("install"), staged,
                                       QStringLiteral("--json")};
        output = co_await self.run_(self.command_, arguments);
    } catch (...) {
        // C++ does not allow co_await inside a catch block, so the exception is kept here and the
        // restoring is done after it.
        failure = std::current_exception();
    }
    if (failure) {
        // Put the old contents back before the failure goes on; a failure of that is secondary.
        try {
            co_await restore(self, pending);
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    // A run without output becomes a discarded value, so that it takes the same path as an
    // unreadable reply. The exit status is not looked at: for orca the "error" member decides.
    const json value = output ? parsed(output->text) : json(json::value_t::discarded);
    if (value.is_discarded() || !value.is_object()) {
        co_await restore(self, pending);
        throw Failure::notRunning(Tool::orca);
    }
    const json *error = objectAt(value, "error");
    if (!error) {
        co_await dropAside(pending.keptAside); // installed without asking
        co_return std::nullopt;
    }
    const json *data = objectAt(*error, "data");
    const std::optional<QString> fingerprint = data ? stringAt(*data, "approvalFingerprint") : std::nullopt;
    // Only an approval_required error with a fingerprint is a question for the user; any other
    // error is a refusal, so the old files go back first. Past this point a fingerprint exists,
    // which also means that `data` is not null.
    if (stringAt(*error, "code") != QStringLiteral("approval_required") || !fingerprint) {
        co_await restore(self, pending);
        throw hostError(Tool::orca, output->text);
    }
    const json *grants = objectAt(*data, "grants");
    QString text = QStringLiteral("Orca says: ");
    const std::optional<QString> description = grants ? stringAt(*grants, "executionDescription") : std::nullopt;
    text += description.value_or(QStringLiteral("Runs its own code on this computer."));
    bool hasCapabilities = false;
    if (grants) {
        const auto capabilities = grants->find("capabilities");
        // A list that is missing, empty or not an array counts as asking for no further access,
        // and the sentence below is added.
        hasCapabilities = capabilities != grants->end() && capabilities->is_array() && !capabilities->empty();
    }
    if (!hasCapabilities) {
        text += QStringLiteral(" It asks Orca for no other access.");
    }
    pending.text = text;
    // The fingerprint ties the user's yes to this request: installIn() sends it back with
    // --approve.
    pending.fingerprint = fingerprint;
    co_return pending;
}

QCoro::Task<void> ToolPlugin::installIn(ToolPlugin self, Consent consent) {
    const QString name = displayName(self.tool_);
    if (self.tool_ == Tool::orca) {
        // Without a fingerprint there is no approval to send, so no install command is run and
        // only the folder kept aside is removed.
        if (!consent.fingerprint) {
            co_await dropAside(consent.keptAside);
            co_return;
        }
        // Repeats the install from consentOf() with the approval added. The files are not staged
        // again, so the host gets the folder it asked about.
        const QStringList arguments = {QStringLiteral("plugin"), QStringLiteral("install"),   self.staged_,
                                       QStringLiteral("--json"), QStringLiteral("--approve"), *consent.fingerprint};
        const std::optional<Output> output = co_await self.run_(self.command_, arguments);
        const json value = output ? parsed(output->text) : json(json::value_t::discarded);
        if (value.is_discarded() || !value.is_object()) {
            co_await restore(self, consent);
            throw Failure::notRunning(Tool::orca);
        }
        if (objectAt(value, "error")) {
            co_await restore(self, consent);
            throw hostError(Tool::orca, output->text);
        }
        co_await dropAside(consent.keptAside);
        logLater(name + QStringLiteral(" plugin installed"));
        co_return;
    }
    // Paseo loads the staging folder as it is: a failed install must not leave new code there.
    Consent pending;
    pending.staged = true;
    // The consent for paseo was given before anything was staged, so the old folder is moved aside
    // only now and recorded in a Consent made here.
    pending.keptAside = co_await setAside(self);
    std::optional<Output> output;
    std::exception_ptr failure;
    try {
        co_await stageIn(self);
        const Status now = co_await statusOf(self);
        // A plugin that is already listed, from the staging folder or from elsewhere, is taken off
        // the list before the new install. When the host is not running this is skipped, and the
        // install below reports the failure.
        if (now.kind != Status::Kind::notInstalled && now.kind != Status::Kind::notRunning) {
            const QStringList arguments = {QStringLiteral("plugin"), QStringLiteral("remove"), identifier(self.tool_),
                                           QStringLiteral("--json")};
            co_await self.run_(self.command_, arguments);
        }
        const QStringList arguments = {QStringLiteral("plugin"), QStringLiteral("install"), self.staged_,
                                       QStringLiteral("--json")};
        output = co_await self.run_(self.command_, arguments);
        if (!output) {
            // Thrown inside the try block on purpose: this failure and the refusal below then pass
            // through the same restoring as a failed staging.
            throw Failure::notRunning(Tool::paseo);
        }
        if (output->status != 0) {
            throw Failure::refused(failureText(*output));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure while restoring is swallowed, so the caller learns why the install failed and not
    // what went wrong afterwards.
    if (failure) {
        try {
            co_await restore(self, pending);
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    co_await dropAside(pending.keptAside);
    logLater(name + QStringLiteral(" plugin installed"));
}

// Asks the host to drop the plugin and then deletes the staging folder. For orca the reply's
// "error" member tells of a refusal, for paseo the exit status does.
QCoro::Task<void> ToolPlugin::removeFrom(ToolPlugin self) {
    if (self.tool_ == Tool::orca) {
        const QStringList arguments = {QStringLiteral("plugin"), QStringLiteral("uninstall"), identifier(self.tool_),
                                       QStringLiteral("--json")};
        const std::optional<Output> output = co_await self.run_(self.command_, arguments);
        const json value = output ? parsed(output->text) : json(json::value_t::discarded);
        if (value.is_discarded() || !value.is_object()) {
            throw Failure::notRunning(Tool::orca);
        }
        if (objectAt(value, "error")) {
            throw hostError(Tool::orca, output->text);
        }
    } else {
        const QStringList arguments = {QStringLiteral("plugin"), QStringLiteral("remove"), identifier(self.tool_),
                                       QStringLiteral("--json")};
        const std::optional<Output> output = co_await self.run_(self.command_, arguments);
        if (!output) {
            throw Failure::notRunning(Tool::paseo);
        }
        if (output->status != 0) {
            throw Failure::refused(failureText(*output));
        }
    }
    // Comes last because each failure above throws: the files stay in place as long as the host
    // may still load them.
    co_await dropAside(self.staged_);
    logLater(displayName(self.tool_) + QStringLiteral(" plugin removed"));
}

QCoro::Task<void> ToolPlugin::updateIn(ToolPlugin self) {
    if (self.tool_ == Tool::orca) {
        co_return;
    }
    const Status now = co_await statusOf(self);
    // Goes on only for a plugin that is installed from the staging folder and differs from the
    // payload. One that is current, missing or installed elsewhere, or a host that is not running,
    // is left alone.
    if (now != Status::installed(false)) {
        co_return;
    }
    try {
        co_await stageIn(self);
    } catch (const Failure &failure) {
        logLater(QStringLiteral("Paseo plugin update failed: ") + failure.userText());
        co_return;
    } catch (const FolderSwap::Error &error) {
        logLater(QStringLiteral("Paseo plugin update failed: ") + error.userText());
        co_return;
    }
    // The reload follows the swap, since the host reads the plugin from the staging folder and
    // would load the old files if asked earlier.
    const QStringList arguments = {QStringLiteral("plugin"), QStringLiteral("reload"), identifier(self.tool_)};
    co_await self.run_(self.command_, arguments);
    logLater(QStringLiteral("Paseo plugin updated"));
}

} // namespace tarnwick
