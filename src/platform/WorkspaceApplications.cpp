#include "platform/Workspace.h"

#include "platform/DetachedProcess.h"
#include "platform/ProcessRunner.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtGlobal>

namespace tarnwick::platform {

namespace {

// A desktop entry's string value with its escapes (\s \n \t \r \\) resolved.
QString unescapedValue(const QString &value) {
    QString result;
    result.reserve(value.size());
    for (qsizetype at = 0; at < value.size(); ++at) {
        const QChar c = value[at];
        if (c != u'\\' || at + 1 == value.size()) {
            result += c;
            continue;
        }
        const QChar next = value[++at];
        switch (next.unicode()) {
        case 's':
            result += u' ';
            break;
        case 'n':
            result += u'\n';
            break;
        case 't':
            result += u'\t';
            break;
        case 'r':
            result += u'\r';
            break;
        default:
            result += next;
            break;
        }
    }
    return result;
}

QStringList applicationFolders() {
    QStringList folders;
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome)) {
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    }
    folders << dataHome;
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) {
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    }
    for (const QString &folder : dataDirs.split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder)) {
            folders << folder;
        }
    }
    for (QString &folder : folders) {
        folder += QStringLiteral("/applications/");
    }
    return folders;
}

// Splits an Exec line into words: spaces separate them, double quotes group them (with \" \` \$ \\ inside).
std::optional<QStringList> execWords(const QString &exec) {
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype at = 0; at < exec.size(); ++at) {
        const QChar c = exec[at];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && at + 1 < exec.size()) {
                word += exec[++at];
            } else {
                word += c;
            }
        } else if (c == u'"') {
            quoted = true;
            inWord = true;
        } else if (c == u' ' || c == u'\t') {
            if (inWord) {
                words << word;
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) {
        return std::nullopt;
    }
    if (inWord) {
        words << word;
    }
    return words;
}

} // namespace

Workspace::Workspace() = default;
Workspace::~Workspace() = default;

QStringList Workspace::execArguments(const QString &exec, const QString &file) {
    const std::optional<QStringList> words = execWords(exec);
    // The program is a plain word: a field code there would make the file itself the program.
    if (!words || words->isEmpty() || words->first().isEmpty() || words->first().contains(u'%')) {
        return {};
    }
    QStringList arguments;
    bool placed = false;
    for (const QString &word : *words) {
        QString argument;
        bool onlyCodes = true;
        for (qsizetype at = 0; at < word.size(); ++at) {
            if (word[at] != u'%' || at + 1 == word.size()) {
                argument += word[at];
                onlyCodes = false;
                continue;
            }
            const QChar code = word[++at];
            if (code == u'%') {
                argument += u'%';
                onlyCodes = false;
            } else if (code == u'f' || code == u'F' || code == u'u' || code == u'U') {
                // One file, once: a second code would hand it over twice.
                if (!placed) {
                    argument += file;
                    placed = true;
                    onlyCodes = false;
                }
            }
        }
        if (!onlyCodes || (argument.isEmpty() && !word.contains(u'%'))) {
            arguments << argument;
        }
    }
    if (!placed) {
        arguments << file;
    }
    return arguments;
}

std::optional<Workspace::Application> Workspace::applicationEntry(const QString &id) {
    if (!id.endsWith(QStringLiteral(".desktop")) || id.contains(u'/') || id.startsWith(u'.')) {
        return std::nullopt;
    }
    for (const QString &folder : applicationFolders()) {
        const RegularFile::Result file = RegularFile::read(folder + id);
        if (file.state != RegularFile::State::readable) {
            continue;
        }
        auto decoder = QStringDecoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(file.bytes);
        bool inEntry = false;
        Application application;
        application.id = id;
        bool hidden = false;
        bool isApplication = false;
        for (const QString &raw : text.split(u'\n')) {
            const QString line = raw.trimmed();
            if (line.startsWith(u'[')) {
                inEntry = line == QStringLiteral("[Desktop Entry]");
                continue;
            }
            if (!inEntry || line.startsWith(u'#')) {
                continue;
            }
            const qsizetype equals = line.indexOf(u'=');
            if (equals <= 0) {
                continue;
            }
            const QString key = line.left(equals).trimmed();
            const QString value = unescapedValue(line.mid(equals + 1).trimmed());
            if (key == QStringLiteral("Name")) {
                application.name = value;
            } else if (key == QStringLiteral("Exec")) {
                application.exec = value;
            } else if (key == QStringLiteral("Hidden")) {
                hidden = value == QStringLiteral("true");
            } else if (key == QStringLiteral("Type")) {
                isApplication = value == QStringLiteral("Application");
            }
        }
        // The first entry of that name hides the ones after it, usable or not.
        if (hidden || !isApplication || application.name.isEmpty() ||
            execArguments(application.exec, QStringLiteral("/x")).isEmpty()) {
            return std::nullopt;
        }
        return application;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<Workspace::Application>> Workspace::defaultApplication(QString contentType) const {
    // The type reaches xdg-mime as one argument, but it must still be a type and never an option.
    static const QRegularExpression plainType(
        QStringLiteral("^[A-Za-z0-9][A-Za-z0-9.+_-]*/[A-Za-z0-9][A-Za-z0-9.+_-]*$"));
    if (!plainType.match(contentType).hasMatch()) {
        co_return std::nullopt;
    }
    if (!runner_) {
        runner_ = std::make_unique<ProcessRunner>();
    }
    ProcessRequest request;
    request.program = QStringLiteral("xdg-mime");
    request.arguments = QStringList{QStringLiteral("query"), QStringLiteral("default"), contentType};
    request.errorOutput = ProcessRequest::ErrorOutput::Null;
    request.timeout = std::chrono::seconds(10);
    request.stdoutCap = 64 * 1024;
    const ProcessResult result = co_await runner_->run(request);
    if (!result.succeeded()) {
        co_return std::nullopt;
    }
    const QString id = QString::fromUtf8(result.stdoutData).trimmed();
    std::optional<Application> application = applicationEntry(id);
    co_return application;
}

bool Workspace::openWith(const Application &application, const QString &file) const {
    QStringList arguments = execArguments(application.exec, file);
    if (arguments.isEmpty() || !QFileInfo(file).isAbsolute()) {
        return false;
    }
    const QString program = arguments.takeFirst();
    return DetachedProcess::start({program, arguments, {}});
}

QCoro::Task<Workspace::SourceResult> Workspace::openSourceFile(QString path) const {
    // Only a file is given to an editor; a folder is shown where it is.
    if (!QFileInfo(path).isFile()) {
        const RevealResult shown = co_await reveal(path);
        co_return shown == RevealResult::Failed ? SourceResult::Failed : SourceResult::Revealed;
    }
    const QString source = QStringLiteral("text/x-csrc");
    std::optional<Application> application = co_await defaultApplication(source);
    if (!application) {
        const QString plain = QStringLiteral("text/plain");
        application = co_await defaultApplication(plain);
    }
    if (application && openWith(*application, path)) {
        co_return SourceResult::Opened;
    }
    const RevealResult revealed = co_await reveal(path);
    co_return revealed == RevealResult::Failed ? SourceResult::Failed : SourceResult::Revealed;
}

} // namespace tarnwick::platform
