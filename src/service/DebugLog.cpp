#include "service/DebugLog.h"

#include "app/AppIdentity.h"
#include "platform/Paths.h"
#include "service/DebugLogFile.h"
#include "service/ServiceConfig.h"

#include <QFile>
#include <QLocale>
#include <QMetaObject>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <array>
#include <utility>

#include <sys/utsname.h>

namespace tarnwick {

namespace {

struct RedactionRule {
    QRegularExpression pattern;
    QString replacement;
};

QRegularExpression compiled(const QString &pattern, QRegularExpression::PatternOptions options = {}) {
    QRegularExpression expression(pattern, options);
    Q_ASSERT_X(expression.isValid(), "DebugLog", "a redaction pattern does not compile");
    expression.optimize();
    return expression;
}

// Built once per process. The prefixes are build settings of known characters, escaped all the same.
const std::array<RedactionRule, 3> &redactionRules() {
    static const std::array<RedactionRule, 3> rules = [] {
        const QString vendor = ServiceConfig::vendorApiKeyPrefix();
        const QString service = ServiceConfig::apiKeyPrefix();
        return std::array<RedactionRule, 3>{{
            {compiled(QRegularExpression::escape(vendor) + QStringLiteral("[A-Za-z0-9_-]+")),
             vendor + QStringLiteral("[redacted]")},
            // The word in any case, also inside a longer word; white space in the Unicode sense
            // (line breaks and no-break spaces included), so a header split oddly is still caught.
            {compiled(QStringLiteral("[Bb][Ee][Aa][Rr][Ee][Rr]\\s+[A-Za-z0-9._~+/=-]+"),
                      QRegularExpression::UseUnicodePropertiesOption),
             QStringLiteral("Bearer [redacted]")},
            {compiled(QRegularExpression::escape(service) + QStringLiteral("[A-Za-z0-9]{16,}")),
             service + QStringLiteral("[redacted]")},
        }};
    }();
    return rules;
}

QDateTime systemNow() {
    return QDateTime::currentDateTime();
}

QByteArray readSmallFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.read(64 * 1024);
}

} // namespace

DebugLog &DebugLog::shared() {
    static DebugLog instance(platform::Paths::logs());
    return instance;
}

DebugLog::DebugLog(std::unique_ptr<DebugLogFile> file, Clock clock, QObject *parent)
    : QObject(parent)
    , file_(std::move(file))
    , clock_(clock ? std::move(clock) : Clock(systemNow)) {
    if (file_) {
        // The writer thread's word is carried to this object's thread; a word still under way when
        // the log goes is dropped with it.
        file_->setFailureObserver([this](const QString &sentence) {
            QMetaObject::invokeMethod(
                this,
                [this, sentence] {
                    fileProblem_ = sentence;
                    if (!sentence.isEmpty()) {
                        emit fileProblemFound(sentence);
                    }
                },
                Qt::QueuedConnection);
        });
        // The header is neither redacted nor kept in memory.
        file_->write(headerLine(), clock_());
    }
}

DebugLog::DebugLog(const QString &directory, Clock clock, QObject *parent)
    : DebugLog(std::make_unique<DebugLogFile>(directory), std::move(clock), parent) {}

// Destroying the file object writes out whatever is still queued; failures met then are told on
// standard error only.
DebugLog::~DebugLog() {
    if (file_) {
        file_->setFailureObserver({});
    }
}

void DebugLog::logFromAnyThread(const QString &message) {
    if (QThread::currentThread() == thread()) {
        log(message);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, message] { log(message); }, Qt::QueuedConnection);
}

void DebugLog::log(const QString &message) {
    Q_ASSERT_X(QThread::currentThread() == thread(), "DebugLog::log", "the log is used on its own thread only");
    const QDateTime now = clock_();
    const QString redacted = redact(message);
    entries_.append(Entry{QUuid::createUuid(), now, redacted});
    const bool trimmed = entries_.size() > maxEntries;
    if (trimmed) {
        entries_.remove(0, entries_.size() - maxEntries);
    }
    // Queued before observers hear of the change, so a line an observer logs in turn still reaches
    // the file after this one.
    if (file_) {
        file_->write(redacted, now);
    }
    emit entriesChanged();
    if (trimmed) {
        emit entriesChanged();
    }
}

QString DebugLog::exportText() const {
    const QLocale locale;
    QStringList lines;
    lines.reserve(entries_.size());
    for (const Entry &entry : entries_) {
        lines.append(QLatin1Char('[') + locale.toString(entry.timestamp.toLocalTime(), QStringLiteral("HH:mm:ss")) +
                     QStringLiteral("] ") + entry.message);
    }
    return lines.join(QLatin1Char('\n'));
}

void DebugLog::flush() {
    if (file_) {
        file_->flush();
    }
}

QString DebugLog::redact(const QString &message) {
    QString text = message;
    for (const RedactionRule &rule : redactionRules()) {
        text.replace(rule.pattern, rule.replacement);
    }
    return text;
}

QString DebugLog::headerLine() {
    return QStringLiteral("--- ") + AppIdentity::userAgent() + QStringLiteral(", ") + operatingSystemText() +
           QStringLiteral(", started");
}

QString DebugLog::operatingSystemText() {
    QByteArray osRelease = readSmallFile(QStringLiteral("/etc/os-release"));
    if (osRelease.isEmpty()) {
        osRelease = readSmallFile(QStringLiteral("/usr/lib/os-release"));
    }
    QString name = prettyNameFromOsRelease(osRelease);
    if (name.isEmpty()) {
        name = QStringLiteral("Linux"); // what os-release itself says to assume
    }
    utsname system{};
    if (::uname(&system) == 0) {
        const QString release = QString::fromLocal8Bit(system.release).simplified();
        if (!release.isEmpty()) {
            name += QLatin1Char(' ') + release;
        }
    }
    return name;
}

QString DebugLog::prettyNameFromOsRelease(const QByteArray &contents) {
    const QByteArray key = "PRETTY_NAME=";
    for (const QByteArray &rawLine : contents.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (!line.startsWith(key)) {
            continue;
        }
        // Shell-style value: double quotes with \" \\ \$ \` escapes, single quotes verbatim, or bare.
        const QByteArray value = line.mid(key.size());
        QByteArray unquoted;
        if (value.startsWith('"')) {
            for (qsizetype i = 1; i < value.size() && value[i] != '"'; ++i) {
                if (value[i] == '\\' && i + 1 < value.size()) {
                    ++i;
                }
                unquoted.append(value[i]);
            }
        } else if (value.startsWith('\'')) {
            const qsizetype end = value.indexOf('\'', 1);
            unquoted = value.mid(1, end < 0 ? -1 : end - 1);
        } else {
            unquoted = value;
        }
        // One line of plain text whatever the file holds.
        return QString::fromUtf8(unquoted).simplified();
    }
    return {};
}

} // namespace tarnwick

#include "moc_DebugLog.cpp"
