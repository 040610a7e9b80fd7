/*
 * Turns a bare tool name into the absolute path of an executable: first from a list of folders,
 * then from the login shell, then from the PATH variable, ending at the first hit. The name is
 * checked before any of these, and each candidate, the shell's answer included, has to pass
 * isExecutableFile(). Only the shell step suspends the lookup. What follows it uses the
 * coroutine's own copy of the search and static methods, so it does not need the object.
 */
#include "platform/ToolFinder.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::platform {

namespace {

constexpr qsizetype maximumNameLength = 255;
constexpr qsizetype shellOutputCap = 64 * 1024;

bool isHorizontalSpace(QChar character) {
    return character == QLatin1Char('\t') || character.category() == QChar::Separator_Space;
}

QString trimHorizontalSpace(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isHorizontalSpace(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

// An empty folder has to be refused here, since joining it would give "/name", a file in the root
// folder. A relative folder gives a relative candidate, which isExecutableFile() turns down.
std::optional<QString> inFolder(const QString &folder, const QString &name) {
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    const QString candidate = QDir::cleanPath(folder + QLatin1Char('/') + name);
    if (ToolFinder::isExecutableFile(candidate)) {
        return candidate;
    }
    return std::nullopt;
}

} // namespace

ToolFinder::ToolFinder(QObject *parent)
    : QObject(parent) {}

ToolFinder::~ToolFinder() = default;

// A run ended here comes back to find() as cancelled, and find() then gives up at once without
// going on to the PATH step.
void ToolFinder::stop() {
    runner_.stop();
}

QStringList ToolFinder::defaultFolders() {
    return {QStringLiteral("/usr/local/bin"), Paths::inHome(QStringLiteral(".local/bin")), QStringLiteral("/usr/bin"),
            QStringLiteral("/bin")};
}

bool ToolFinder::isValidToolName(const QString &name) {
    if (name.isEmpty() || name.size() > maximumNameLength || name == QLatin1String(".") ||
        name == QLatin1String("..") || name.startsWith(QLatin1Char('-'))) {
        return false;
    }
    // Ranges are compared by code unit, so letters and digits outside ASCII are refused, and so is
    // '/': a name can't lead out of the folder it is joined to.
    for (const QChar character : name) {
        const char16_t unit = character.unicode();
        const bool allowed = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
                             (unit >= u'0' && unit <= u'9') || unit == u'.' || unit == u'_' || unit == u'-' ||
                             unit == u'+';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

// The regular-file test is needed because folders carry execute permission too. AT_EACCESS checks
// with the effective user and group, where plain access() would use the real ones.
bool ToolFinder::isExecutableFile(const QString &path) {
    if (!path.startsWith(QLatin1Char('/'))) {
        return false;
    }
    const QByteArray bytes = QFile::encodeName(path);
    struct stat info = {};
    // stat follows symbolic links: a link to an executable file counts, a link to a folder does not.
    return ::stat(bytes.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::faccessat(AT_FDCWD, bytes.constData(), X_OK, AT_EACCESS) == 0;
}

QString ToolFinder::loginShell() {
    const QString fromEnvironment = qEnvironmentVariable("SHELL");
    if (isExecutableFile(fromEnvironment)) {
        return fromEnvironment;
    }
    // The entry lives in storage that the C library reuses on later password lookups, so the shell
    // is copied into a QString straight away.
    if (const passwd *entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_shell != nullptr) {
        const QString fromAccount = QString::fromLocal8Bit(entry->pw_shell);
        if (isExecutableFile(fromAccount)) {
            return fromAccount;
        }
    }
    return QStringLiteral("/bin/sh");
}

std::optional<QString> ToolFinder::pathFromShellOutput(const QByteArray &output) {
    // Skipping empty parts drops the piece after the final line break: "Welcome\n/usr/bin/git\n"
    // ends in "/usr/bin/git". An answer that is no path, such as the bare word "command -v" prints
    // for a builtin, fails the check below.
    static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\x{000B}\\f\\r\\x{0085}\\x{2028}\\x{2029}]"));
    const QStringList lines = QString::fromUtf8(output).split(lineBreaks, Qt::SkipEmptyParts);
    if (lines.isEmpty()) {
        return std::nullopt;
    }
    const QString path = trimHorizontalSpace(lines.last());
    if (isExecutableFile(path)) {
        return path;
    }
    return std::nullopt;
}

std::optional<QString> ToolFinder::searchPathVariable(const QString &name, const QString &pathVariable) {
    if (!isValidToolName(name)) {
        return std::nullopt;
    }
    // An empty entry means the current folder to a shell, and a relative one a folder under it: either would
    // let whatever folder the app happens to work in decide what runs. Only absolute entries count.
    for (const QString &folder : pathVariable.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (!folder.startsWith(QLatin1Char('/'))) {
            continue;
        }
        if (auto found = inFolder(folder, name)) {
            return found;
        }
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> ToolFinder::find(ToolSearch search) {
    if (!isValidToolName(search.name)) {
        co_return std::nullopt;
    }
    // An empty list is not the same as no list: it skips the folder step altogether, while
    // std::nullopt brings in the defaults.
    const QStringList folders = search.folders.value_or(defaultFolders());
    for (const QString &folder : folders) {
        if (auto found = inFolder(folder, search.name)) {
            co_return found;
        }
    }

    if (search.useLoginShell) {
        // A given shell that can't be executed is passed over silently in favour of loginShell().
        const QString shell = isExecutableFile(search.shell) ? search.shell : loginShell();
        ProcessRequest request;
        request.program = shell;
        // The name passed the check above: it holds no character a shell treats specially.
        request.arguments = {QStringLiteral("-l"), QStringLiteral("-c"), QStringLiteral("command -v ") + search.name};
        if (const QString home = Paths::home(); QFileInfo(home).isDir()) {
            request.workingDirectory = home;
        }
        request.timeout = search.shellTimeout;
        request.stdoutCap = shellOutputCap;
        request.stderrCap = shellOutputCap;
        const ProcessResult result = co_await runner_.run(std::move(request));
        // `this` is not used past this point: the finder may be gone.
        if (result.cancelled) {
            co_return std::nullopt;
        }
        // A run that did not succeed, or an answer that is not an executable's path, is no final
        // answer: the lookup goes on to PATH.
        if (result.succeeded()) {
            if (auto found = pathFromShellOutput(result.stdoutData)) {
                co_return found;
            }
        }
    }

    if (search.usePath) {
        co_return searchPathVariable(search.name, qEnvironmentVariable("PATH"));
    }
    co_return std::nullopt;
}

} // namespace tarnwick::platform

#include "moc_ToolFinder.cpp"
